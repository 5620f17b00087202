#pragma once

// Parses a text and keeps the printed tree and diagnostics, for golden tests.

#include "script/frontend/Parser.h"
#include "script/support/SyntaxPrinter.h"

namespace ParserTesting {

struct Parsed {
    QString tree;
    QString diagnostics;
};

inline Parsed parse(const QString& text, const Script::Dialect& dialect = Script::Dialect::scientist())
{
    const auto program = Script::Parser::parse(text, dialect);
    return {SyntaxPrinter::program(*program), SyntaxPrinter::diagnostics(program->diagnostics)};
}

} // namespace ParserTesting
