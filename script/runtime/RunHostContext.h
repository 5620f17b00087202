#pragma once

#include "script/runtime/RunHost.h"

// The call context of the calling thread: a branch's state between its
// beginBranch and endBranch, null elsewhere (the top level).
namespace Script::RunHostContext {

inline thread_local MethodRunner::RunHost::BranchState* current = nullptr;

} // namespace Script::RunHostContext
