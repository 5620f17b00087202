#pragma once

#include <memory>
#include <vector>

namespace Script {

// The place of a syntax-tree node in the source text (UTF-16 offsets,
// 1-based line and column of its first token).
struct Node {
    int offset = 0;
    int length = 0;
    int line = 0;
    int column = 0;
};

struct Stmt;

// The statement list of a block, in source order.
struct Block {
    std::vector<std::unique_ptr<Stmt>> statements;

    Block();
    ~Block();
    Block(Block&&) noexcept;
    Block& operator=(Block&&) noexcept;
};

} // namespace Script
