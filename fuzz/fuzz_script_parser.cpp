// Feeds arbitrary input to the script lexer and parser. The first byte picks
// how the rest is read (UTF-8, or raw UTF-16 code units so that unpaired
// surrogates reach the lexer) and which dialect parses it.

#include "script/frontend/Lexer.h"
#include "script/frontend/Parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkTokens(const Script::Source& source, const QList<Script::Token>& tokens)
{
    check(!tokens.isEmpty() && tokens.last().kind == Script::TokenKind::End);
    int previousEnd = 0;
    for (const Script::Token& t : tokens) {
        check(t.offset >= previousEnd && t.length >= 0 && t.offset + t.length <= source.text.size());
        check(t.line >= 1 && t.column >= 1);
        for (const Script::TextPart& p : t.parts) {
            if (p.expression)
                check(p.start >= t.offset && p.start <= p.end && p.end <= t.offset + t.length);
        }
        previousEnd = t.offset + t.length;
    }
}

void checkDiagnostics(const Script::Source& source, const QList<Script::Diagnostic>& diagnostics)
{
    for (const Script::Diagnostic& d : diagnostics) {
        check(!d.message.isEmpty());
        check(d.offset >= 0 && d.offset <= source.text.size() && d.length >= 0);
        check(d.line >= 0 && d.line <= source.lineStarts.size());
        (void)d.toString();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    QString text;
    if (mode & 1)
        text = QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    else
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    static const Script::Dialect* const dialects[] = {&Script::Dialect::scientist(), &Script::Dialect::experiment(),
                                                      &Script::Dialect::candidate(), &Script::Dialect::evaluation()};
    const Script::Dialect& dialect = *dialects[(mode >> 1) & 3];

    const Script::Source source(text);
    QList<Script::Diagnostic> lexerDiagnostics;
    checkTokens(source, Script::Lexer::tokenize(source, &lexerDiagnostics));
    checkDiagnostics(source, lexerDiagnostics);

    const auto program = Script::Parser::parse(text, dialect);
    check(program != nullptr);
    checkDiagnostics(program->source, program->diagnostics);

    if (mode & 8) {
        QList<Script::Diagnostic> diagnostics;
        const auto expr = Script::Parser::parseExpression(text, &diagnostics, dialect);
        check(expr || !diagnostics.isEmpty());
        std::vector<const Script::Expr*> children;
        if (expr)
            expr->collectChildren(children);
    }
    return 0;
}
