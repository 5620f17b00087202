// Feeds arbitrary input to the script lexer and parser. The first byte picks
// how the rest is read (UTF-8, or raw UTF-16 code units so that unpaired
// surrogates reach the lexer) and which dialect parses it.

#include "FuzzScriptInput.h"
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

// Walks the whole tree the way the checks and the interpreter will.
int walk(const Script::Expr* e);

int walk(const Script::Block& block);

int walk(const Script::Expr* e)
{
    if (!e)
        return 0;
    check(e->offset >= 0 && e->length >= 0);
    std::vector<const Script::Expr*> children;
    e->collectChildren(children);
    int n = 1;
    for (const Script::Expr* child : children)
        n += walk(child);
    if (e->kind == Script::ExprKind::Parallel)
        n += walk(static_cast<const Script::ParallelExpr*>(e)->body);
    return n;
}

int walk(const Script::Block& block)
{
    int n = 0;
    for (const auto& s : block.statements) {
        check(s->offset >= 0 && s->length >= 0);
        switch (s->kind) {
        case Script::StmtKind::Assign: {
            auto* a = static_cast<const Script::AssignStmt*>(s.get());
            n += walk(a->target.get()) + walk(a->value.get());
            break;
        }
        case Script::StmtKind::Expr:
            n += walk(static_cast<const Script::ExprStmt*>(s.get())->expr.get());
            break;
        case Script::StmtKind::If: {
            auto* i = static_cast<const Script::IfStmt*>(s.get());
            check(i->conditions.size() == i->branches.size() && !i->conditions.empty());
            for (const auto& b : i->branches)
                n += walk(b);
            n += walk(i->elseBody);
            break;
        }
        case Script::StmtKind::ForEach:
            n += walk(static_cast<const Script::ForEachStmt*>(s.get())->body);
            break;
        case Script::StmtKind::ForRange:
            n += walk(static_cast<const Script::ForRangeStmt*>(s.get())->body);
            break;
        case Script::StmtKind::While:
            n += walk(static_cast<const Script::WhileStmt*>(s.get())->body);
            break;
        case Script::StmtKind::Switch: {
            auto* w = static_cast<const Script::SwitchStmt*>(s.get());
            for (const auto& c : w->cases)
                n += walk(c.body);
            n += walk(w->elseBody);
            break;
        }
        case Script::StmtKind::Try: {
            auto* t = static_cast<const Script::TryStmt*>(s.get());
            n += walk(t->body) + walk(t->handler);
            break;
        }
        case Script::StmtKind::Section:
            n += walk(static_cast<const Script::SectionStmt*>(s.get())->body);
            break;
        case Script::StmtKind::Work:
            n += walk(static_cast<const Script::WorkStmt*>(s.get())->body);
            break;
        default:
            break;
        }
        ++n;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const FuzzScriptInput input(data, size);
    const uint8_t mode = input.mode;
    const QString& text = input.text;
    const Script::Dialect& dialect = *input.dialect;

    const Script::Source source(text);
    QList<Script::Diagnostic> lexerDiagnostics;
    checkTokens(source, Script::Lexer::tokenize(source, &lexerDiagnostics));
    checkDiagnostics(source, lexerDiagnostics);

    const auto program = Script::Parser::parse(text, dialect);
    check(program != nullptr);
    checkDiagnostics(program->source, program->diagnostics);
    walk(program->statements);
    for (const auto& f : program->functions)
        walk(f->body);
    for (int line = 0; line <= program->source.lineStarts.size() + 1; ++line)
        (void)program->source.line(line);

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
