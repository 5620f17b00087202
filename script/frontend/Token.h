#pragma once

#include <QList>
#include <QString>

namespace Script {

enum class TokenKind {
    Word,
    Number,
    BadNumber,
    Text,
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Caret,
    Ampersand,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    PlusAssign,
    MinusAssign,
    LeftParen,
    RightParen,
    LeftBracket,
    RightBracket,
    LeftBrace,
    RightBrace,
    Dot,
    Colon,
    Separator,
    BareComma,
    Comment,
    NewLine,
    End,
    Invalid,
};

// A piece of a text token: literal characters, or the source range of one
// {…} interpolation, which the parser reads later at its true position.
struct TextPart {
    bool expression = false;
    QString text;
    int start = 0;
    int end = 0;
};

struct Token {
    TokenKind kind = TokenKind::End;
    QString text;
    int offset = 0;
    int length = 0;
    int line = 0;
    int column = 0;
    bool allCaps = false;
    double number = 0;
    QList<TextPart> parts;
    bool block = false;
};

} // namespace Script

Q_DECLARE_TYPEINFO(Script::TextPart, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Script::Token, Q_RELOCATABLE_TYPE);
