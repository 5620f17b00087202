#pragma once

// Parses a text and keeps the printed tree and diagnostics, for golden tests.

#include "script/frontend/Parser.h"
#include "script/support/SyntaxPrinter.h"

#include <QtTest>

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

// Columns of a golden table: the text, its printed tree, its printed diagnostics.
inline void addParseColumns()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("diagnostics");
}

// Checks the current row of such a table.
inline void compareParseRow()
{
    QFETCH(QString, text);
    QFETCH(QString, tree);
    QFETCH(QString, diagnostics);
    const Parsed p = parse(text);
    QCOMPARE(p.tree, tree);
    QCOMPARE(p.diagnostics, diagnostics);
}

} // namespace ParserTesting
