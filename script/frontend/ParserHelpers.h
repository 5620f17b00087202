#pragma once

#include "script/frontend/Expr.h"
#include "script/frontend/Node.h"
#include "script/frontend/Token.h"

namespace Script {

// Small helpers shared by the parser's files, kept in one place so they agree.

// Options for an expression that may read rows with ОТ.
inline ExprOptions fromOnly()
{
    ExprOptions options;
    options.allowFrom = true;
    return options;
}

// The source position of a token, as a node carries it.
inline Node positionOf(const Token& token)
{
    Node node;
    node.offset = token.offset;
    node.length = token.length;
    node.line = token.line;
    node.column = token.column;
    return node;
}

} // namespace Script
