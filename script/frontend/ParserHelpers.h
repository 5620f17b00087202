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

// +1 for an opening bracket of any kind, -1 for a closing one, else 0.
inline int bracketStep(TokenKind kind)
{
    switch (kind) {
    case TokenKind::LeftParen:
    case TokenKind::LeftBracket:
    case TokenKind::LeftBrace:
        return 1;
    case TokenKind::RightParen:
    case TokenKind::RightBracket:
    case TokenKind::RightBrace:
        return -1;
    default:
        return 0;
    }
}

} // namespace Script
