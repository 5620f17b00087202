#include "script/frontend/Stmt.h"

namespace Script {

Block::Block() = default;
Block::~Block() = default;
Block::Block(Block&&) noexcept = default;
Block& Block::operator=(Block&&) noexcept = default;

Stmt::~Stmt() = default;

} // namespace Script
