#pragma once

#include "script/interpreter/TreeWalker.h"
#include "script/interpreter/compact/CompactCode.h"

#include <memory>

namespace Script::Compact {

// Compiles a function body or a program's top level into a compact body,
// over the names resolved for it (`sites`, `siteCount`). Statements it does
// not compile are executed by the tree walker from the compact body.
std::unique_ptr<CompactBody> compileBody(const Block& body, const TreeWalker::SiteRef* sites, int siteCount,
                                         bool function);

} // namespace Script::Compact
