/*
 * Prints a parsed script as text by walking its nodes recursively. program() hands functions to
 * function() and commands to stmt(); stmt() prints its parts through expr() and nested bodies
 * through block(), which comes back to stmt() for each statement. Operators are written in prefix
 * form inside parentheses, so the text shows how the parser grouped them. No state is kept between
 * calls, and the nodes are only read. Golden rows are compared as exact strings, so a changed
 * space, separator or keyword here changes the expected text of the rows that contain it.
 */
#pragma once

// A compact one-line form of a syntax tree, for golden tests.

#include "script/frontend/Program.h"

#include <QStringList>

namespace SyntaxPrinter {

using namespace Script;

// Declared ahead because the helpers below call expr() before its body appears, and expr() in turn
// needs block() for a parallel body, while block() reaches expr() again through stmt().
QString expr(const Expr* e);
QString block(const Block& b);

// The operator's numeric value is the index into the table, so the names must stand in the order
// of BinaryOp: value 0 prints +, 8 prints <> and 17 prints ИЛИ. An operator inserted in the enum
// needs its name at the same position here, or later ones print wrongly; one past 17 would index
// beyond the array.
inline QString opName(BinaryOp op)
{
    static const char* const names[] = {"+", "-", "*", "/", "%", "^", "&", "=", "<>", "<", "<=", ">", ">=",
                                        "В", "СЪДЪРЖА", "ЗАПОЧВА_С", "И", "ИЛИ"};
    // The table holds Cyrillic words as UTF-8 bytes, so a Latin-1 conversion would garble them.
    return QString::fromUtf8(names[int(op)]);
}

// Works like opName(): the names follow the order of AggregateKind, from 0 for СУМА to 4 for
// НАЙ-МНОГО, and must be extended together with it.
inline QString aggregateName(AggregateKind k)
{
    static const char* const names[] = {"СУМА", "БРОЙ", "СРЕДНО", "НАЙ-МАЛКО", "НАЙ-МНОГО"};
    return QString::fromUtf8(names[int(k)]);
}

// Nothing is escaped, so a quote or a line break within the text appears in the output as it is.
inline QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// An empty list gives an empty string, so a caller that puts a space or a keyword in front has to
// test for emptiness first. A null item still takes its place, as the word null.
inline QString list(const ExprList& items, const QString& separator = QStringLiteral(" "))
{
    QStringList parts;
    for (const auto& item : items)
        parts.append(expr(item.get()));
    return parts.join(separator);
}

// A missing source prints as ?, unlike a missing expression, which prints as null. A source with
// an expression prints just that and its tables are ignored; otherwise the tables are wrapped, so
// two names A and B give tables(A B).
inline QString source(const QuerySource* s)
{
    if (!s)
        return QStringLiteral("?");
    if (s->expr)
        return expr(s->expr.get());
    return QStringLiteral("tables(") + list(s->tables) + QLatin1Char(')');
}

inline QString expr(const Expr* e)
{
    // A null child becomes a visible word, so an incomplete node can be printed and compared too.
    // Callers that want an absent part left out must test the pointer themselves or use
    // optional().
    if (!e)
        return QStringLiteral("null");
    // Each case casts to the node type that belongs to the kind without a runtime check, so a
    // node's kind and its real type must agree.
    switch (e->kind) {
    case ExprKind::Literal: {
        auto* l = static_cast<const LiteralExpr*>(e);
        switch (l->literal) {
        case LiteralKind::Number:
            // The node's stored text is printed as it stands, with no number formatting that could
            // round it or change its form.
            return l->text;
        case LiteralKind::BoolTrue:
            return QStringLiteral("ИСТИНА");
        case LiteralKind::BoolFalse:
            return QStringLiteral("ЛЪЖА");
        case LiteralKind::Nothing:
            return QStringLiteral("НИЩО");
        }
        return QString();
    }
    case ExprKind::Text: {
        auto* t = static_cast<const TextExpr*>(e);
        // The common text made of one plain part prints as a bare "abc". Anything else gets the
        // text(...) wrapper with expressions in braces: a plain part followed by the name x gives
        // text("abc" {x}), a lone expression gives text({x}), and no parts at all give text().
        if (t->parts.size() == 1 && !t->parts.front().expr)
            return quoted(t->parts.front().text);
        QStringList parts;
        for (const auto& p : t->parts)
            parts.append(p.expr ? QLatin1Char('{') + expr(p.expr.get()) + QLatin1Char('}') : quoted(p.text));
        return QStringLiteral("text(") + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    case ExprKind::List: {
        auto* l = static_cast<const ListExpr*>(e);
        QString s = QLatin1Char('[') + list(l->items, QStringLiteral("; ")) + QLatin1Char(']');
        // The column and the row mark are suffixes added only when set, in this order. A list of 1
        // and 2 with column c and rowContext prints as [1; 2]@c!row, and without them as [1; 2].
        if (!l->column.isEmpty())
            s += QStringLiteral("@") + l->column;
        if (l->rowContext)
            s += QStringLiteral("!row");
        return s;
    }
    case ExprKind::Record: {
        auto* r = static_cast<const RecordExpr*>(e);
        QStringList parts;
        // Keys and values are separate lists paired by position, so there must be a value for
        // every key. Pairs print in stored order, which makes the order of keys part of the golden
        // text.
        for (int i = 0; i < r->keys.size(); ++i)
            parts.append(r->keys.at(i) + QStringLiteral(": ") + expr(r->values.at(i).get()));
        return QLatin1Char('{') + parts.join(QStringLiteral("; ")) + QLatin1Char('}');
    }
    case ExprKind::Name:
        return static_cast<const NameExpr*>(e)->name;
    case ExprKind::Field:
        return QStringLiteral("field(") + static_cast<const FieldExpr*>(e)->name + QLatin1Char(')');
    case ExprKind::Column:
        return QStringLiteral("column(") + static_cast<const ColumnExpr*>(e)->name + QLatin1Char(')');
    case ExprKind::Table:
        return QStringLiteral("table(") + static_cast<const TableExpr*>(e)->name + QLatin1Char(')');
    case ExprKind::Member: {
        auto* m = static_cast<const MemberExpr*>(e);
        // The kind of bracket records the bracketed flag, so member[x, n] and member(x, n) stay
        // distinct in a golden row although object and name are equal.
        return (m->bracketed ? QStringLiteral("member[") : QStringLiteral("member(")) + expr(m->object.get())
            + QStringLiteral(", ") + m->name + (m->bracketed ? QLatin1Char(']') : QLatin1Char(')'));
    }
    case ExprKind::Index: {
        auto* i = static_cast<const IndexExpr*>(e);
        return QStringLiteral("index(") + expr(i->object.get()) + QStringLiteral(", ") + expr(i->index.get())
            + QLatin1Char(')');
    }
    case ExprKind::Call: {
        auto* c = static_cast<const CallExpr*>(e);
        // Case tells the two sorts of call apart: CALL( for a builtin and call( for the rest. The
        // space comes only with arguments, so f prints as call(f) and, with 1 and 2, as call(f 1
        // 2).
        QString s = (c->builtin ? QStringLiteral("CALL(") : QStringLiteral("call(")) + c->name;
        if (!c->args.empty())
            s += QLatin1Char(' ') + list(c->args);
        return s + QLatin1Char(')');
    }
    case ExprKind::Keyword:
        return QStringLiteral("kw(") + static_cast<const KeywordExpr*>(e)->word + QLatin1Char(')');
    case ExprKind::Unary: {
        auto* u = static_cast<const UnaryExpr*>(e);
        // The parentheses show how far the sign reaches: (- (^ a b)) negates the power, while (^
        // (- a) b) raises the negated value.
        return (u->logicalNot ? QStringLiteral("(НЕ ") : QStringLiteral("(- ")) + expr(u->operand.get())
            + QLatin1Char(')');
    }
    case ExprKind::Binary: {
        auto* b = static_cast<const BinaryExpr*>(e);
        // Both operands print in full inside the parentheses, so precedence is readable: a sum of
        // 1 and the product of 2 and 3 gives (+ 1 (* 2 3)), and the other grouping gives (* (+ 1
        // 2) 3).
        return QLatin1Char('(') + opName(b->op) + QLatin1Char(' ') + expr(b->left.get()) + QLatin1Char(' ')
            + expr(b->right.get()) + QLatin1Char(')');
    }
    case ExprKind::Between: {
        auto* b = static_cast<const BetweenExpr*>(e);
        return QStringLiteral("(МЕЖДУ ") + expr(b->value.get()) + QLatin1Char(' ') + expr(b->low.get())
            + QLatin1Char(' ') + expr(b->high.get()) + QLatin1Char(')');
    }
    case ExprKind::Aggregate: {
        auto* a = static_cast<const AggregateExpr*>(e);
        QString s = QLatin1Char('(') + aggregateName(a->aggregate);
        // The two flags are printed as marks stuck to the name, * for shortcut and ! for
        // bareCount, independently of each other. Value, source and condition follow only when
        // present, so a bare count over x prints as (БРОЙ! ОТ x).
        if (a->shortcut)
            s += QLatin1Char('*');
        if (a->bareCount)
            s += QLatin1Char('!');
        if (a->value)
            s += QLatin1Char(' ') + expr(a->value.get());
        if (a->source)
            s += QStringLiteral(" ОТ ") + source(a->source.get());
        if (a->condition)
            s += QStringLiteral(" КЪДЕТО ") + expr(a->condition.get());
        return s + QLatin1Char(')');
    }
    case ExprKind::Select: {
        auto* q = static_cast<const SelectExpr*>(e);
        QStringList cols;
        // The alias is added only when there is one, so column a named b prints as a КАТО b and an
        // unnamed column as plain a.
        for (const auto& c : q->columns)
            cols.append(expr(c.expr.get()) + (c.alias.isEmpty() ? QString() : QStringLiteral(" КАТО ") + c.alias));
        QString s = QStringLiteral("(ВЗЕМИ ") + cols.join(QStringLiteral("; ")) + QStringLiteral(" ОТ ")
            + source(q->source.get());
        // Optional clauses are left out when absent and otherwise follow in a fixed order:
        // condition, grouping, ordering, limit. The order comes from this code, so the output
        // doesn't tell in which order a text gave them.
        if (q->where)
            s += QStringLiteral(" КЪДЕТО ") + expr(q->where.get());
        if (!q->groupBy.empty())
            s += QStringLiteral(" ГРУПИРАЙ ") + list(q->groupBy, QStringLiteral("; "));
        if (!q->orderBy.empty()) {
            QStringList keys;
            // Only a descending key is marked; a key without НАДОЛУ is ascending.
            for (const auto& o : q->orderBy)
                keys.append(expr(o.expr.get()) + (o.descending ? QStringLiteral(" НАДОЛУ") : QString()));
            s += QStringLiteral(" ПОДРЕДИ ") + keys.join(QStringLiteral("; "));
        }
        if (q->limit)
            s += QStringLiteral(" ПЪРВИТЕ ") + expr(q->limit.get());
        return s + QLatin1Char(')');
    }
    case ExprKind::Distinct: {
        auto* d = static_cast<const DistinctExpr*>(e);
        QString s = QStringLiteral("(СТОЙНОСТИТЕ ") + expr(d->value.get()) + QStringLiteral(" В ")
            + source(d->source.get());
        if (d->condition)
            s += QStringLiteral(" КЪДЕТО ") + expr(d->condition.get());
        return s + QLatin1Char(')');
    }
    case ExprKind::Widget:
        // None of the node's contents are printed, so golden rows can show that a widget was
        // parsed and where, but can't tell two widgets apart.
        return QStringLiteral("(widget)");
    case ExprKind::Wait: {
        auto* w = static_cast<const WaitExpr*>(e);
        QString s = QStringLiteral("(ИЗЧАКАЙ ") + w->node + QLatin1Char(' ') + expr(w->question.get());
        if (w->choices)
            s += QLatin1Char(' ') + expr(w->choices.get());
        return s + QLatin1Char(')');
    }
    case ExprKind::Parallel: {
        auto* p = static_cast<const ParallelExpr*>(e);
        QString s = QStringLiteral("(ПАРАЛЕЛНО ") + p->variable;
        // The counted flag decides which fields are used: from, to and the optional step for a
        // counted run, items otherwise.
        if (p->counted) {
            s += QStringLiteral(" ОТ ") + expr(p->from.get()) + QStringLiteral(" ДО ") + expr(p->to.get());
            if (p->step)
                s += QStringLiteral(" СТЪПКА ") + expr(p->step.get());
        } else {
            s += QStringLiteral(" В ") + expr(p->items.get());
        }
        if (p->atOnce)
            s += QStringLiteral(" НАВЕДНЪЖ ") + expr(p->atOnce.get());
        // This is the one expression with a body of statements, so here expr() goes on into
        // block() and stmt().
        return s + QLatin1Char(' ') + block(p->body) + QLatin1Char(')');
    }
    }
    // Reached only for a kind with no case above. The switch has no default, which lets a compiler
    // that warns about unhandled enumerators point at a newly added kind.
    return QStringLiteral("?");
}

// Prints an optional part together with its leading space, so callers append the result directly:
// СТЪПКА with the value 2 gives " СТЪПКА 2", and a null pointer gives nothing. Calling expr()
// instead would print the word null. Statements whose optional part has no keyword pass ";" as the
// word.
inline QString optional(const char* word, const ExprPtr& e)
{
    return e ? QLatin1Char(' ') + QString::fromUtf8(word) + QLatin1Char(' ') + expr(e.get()) : QString();
}

// Unlike expr(), this reads the kind at once, so the statement must not be null.
inline QString stmt(const Stmt* s)
{
    switch (s->kind) {
    case StmtKind::Assign: {
        auto* a = static_cast<const AssignStmt*>(s);
        // Indexed by the assignment operator's value, 0 to 2, so the order must match its enum.
        static const char* const ops[] = {"=", "+=", "-="};
        return expr(a->target.get()) + QLatin1Char(' ') + QString::fromUtf8(ops[int(a->op)]) + QLatin1Char(' ')
            + expr(a->value.get());
    }
    case StmtKind::Expr:
        return expr(static_cast<const ExprStmt*>(s)->expr.get());
    case StmtKind::If: {
        auto* i = static_cast<const IfStmt*>(s);
        QString out;
        // Condition k belongs to branch k, so there must be a branch for each condition.
        // Conditions a and b give АКО a {...} ИНАЧЕ АКО b {...}.
        for (size_t k = 0; k < i->conditions.size(); ++k)
            out += (k ? QStringLiteral(" ИНАЧЕ АКО ") : QStringLiteral("АКО ")) + expr(i->conditions[k].get())
                + QLatin1Char(' ') + block(i->branches[k]);
        // The flag is tested and not the body, so an else without statements still shows, as ИНАЧЕ
        // {}.
        if (i->hasElse)
            out += QStringLiteral(" ИНАЧЕ ") + block(i->elseBody);
        return out;
    }
    case StmtKind::ForEach: {
        auto* f = static_cast<const ForEachStmt*>(s);
        return QStringLiteral("ЗА ВСЕКИ ") + f->variable + QStringLiteral(" В ") + expr(f->items.get())
            + QLatin1Char(' ') + block(f->body);
    }
    case StmtKind::ForRange: {
        auto* f = static_cast<const ForRangeStmt*>(s);
        // Without a step nothing is printed for it, so no default value is implied. From 1 to 10
        // by 2 prints as ЗА i ОТ 1 ДО 10 СТЪПКА 2 {...}.
        return QStringLiteral("ЗА ") + f->variable + QStringLiteral(" ОТ ") + expr(f->from.get())
            + QStringLiteral(" ДО ") + expr(f->to.get()) + optional("СТЪПКА", f->step) + QLatin1Char(' ')
            + block(f->body);
    }
    case StmtKind::While: {
        auto* w = static_cast<const WhileStmt*>(s);
        return QStringLiteral("ДОКАТО ") + expr(w->condition.get()) + QLatin1Char(' ') + block(w->body);
    }
    case StmtKind::Break:
        return QStringLiteral("ПРЕКЪСНИ");
    case StmtKind::Continue:
        return QStringLiteral("ПРОДЪЛЖИ");
    case StmtKind::Switch: {
        auto* w = static_cast<const SwitchStmt*>(s);
        QString out = QStringLiteral("ИЗБЕРИ ") + expr(w->subject.get());
        for (const auto& c : w->cases) {
            out += QStringLiteral(" СЛУЧАЙ ");
            // The case's kind decides which fields count: Between reads low and high, Compare
            // reads the operator and the values, and the remaining kind lists its values.
            // Alternatives 1 and 2 print as СЛУЧАЙ 1; 2, a comparison as СЛУЧАЙ > 5.
            if (c.kind == CaseKind::Between)
                out += QStringLiteral("МЕЖДУ ") + expr(c.low.get()) + QLatin1Char(' ') + expr(c.high.get());
            else if (c.kind == CaseKind::Compare)
                out += opName(c.op) + QLatin1Char(' ') + list(c.values);
            else
                out += list(c.values, QStringLiteral("; "));
            out += QLatin1Char(' ') + block(c.body);
        }
        if (w->hasElse)
            out += QStringLiteral(" ИНАЧЕ ") + block(w->elseBody);
        return out;
    }
    case StmtKind::Global:
        return QStringLiteral("ГЛОБАЛНА ") + static_cast<const GlobalStmt*>(s)->names.join(QStringLiteral("; "));
    case StmtKind::Return: {
        auto* r = static_cast<const ReturnStmt*>(s);
        // A return without a value prints the keyword alone and not a null, so the two forms
        // differ in the golden text.
        return r->value ? QStringLiteral("ВЪРНИ ") + expr(r->value.get()) : QStringLiteral("ВЪРНИ");
    }
    case StmtKind::Try: {
        auto* t = static_cast<const TryStmt*>(s);
        // The error name is optional; without one the handler's block follows ПРИ ГРЕШКА directly.
        return QStringLiteral("ОПИТАЙ ") + block(t->body) + QStringLiteral(" ПРИ ГРЕШКА")
            + (t->errorName.isEmpty() ? QString() : QLatin1Char(' ') + t->errorName) + QLatin1Char(' ')
            + block(t->handler);
    }
    case StmtKind::Stop:
        return QStringLiteral("СПРИ ") + expr(static_cast<const StopStmt*>(s)->message.get());
    case StmtKind::Log:
        return QStringLiteral("ЛОГ ") + list(static_cast<const LogStmt*>(s)->values, QStringLiteral("; "));
    case StmtKind::Progress: {
        auto* p = static_cast<const ProgressStmt*>(s);
        return QStringLiteral("НАПРЕДЪК ") + expr(p->percent.get()) + optional(";", p->text);
    }
    case StmtKind::Metric: {
        auto* m = static_cast<const MetricStmt*>(s);
        return QStringLiteral("ПОКАЗАТЕЛ ") + expr(m->label.get()) + QStringLiteral(" ; ") + expr(m->value.get())
            + optional(";", m->unit);
    }
    case StmtKind::Table:
        return QStringLiteral("ТАБЛИЦА ") + expr(static_cast<const TableStmt*>(s)->value.get());
    case StmtKind::Section: {
        auto* x = static_cast<const SectionStmt*>(s);
        return QStringLiteral("РАЗДЕЛ ") + expr(x->title.get()) + optional(";", x->subtitle) + QLatin1Char(' ')
            + block(x->body);
    }
    case StmtKind::Item: {
        auto* x = static_cast<const ItemStmt*>(s);
        return QStringLiteral("ТОЧКА ") + expr(x->text.get()) + optional(";", x->details);
    }
    case StmtKind::Say:
        return QStringLiteral("КАЖИ ") + expr(static_cast<const SayStmt*>(s)->text.get());
    case StmtKind::Work: {
        auto* w = static_cast<const WorkStmt*>(s);
        return QStringLiteral("РАБОТИ ") + w->node + (w->text ? QLatin1Char(' ') + expr(w->text.get()) : QString())
            + QLatin1Char(' ') + block(w->body);
    }
    case StmtKind::Report: {
        auto* r = static_cast<const ReportStmt*>(s);
        return QStringLiteral("ОТЧЕТ ") + expr(r->text.get()) + optional(";", r->summary);
    }
    case StmtKind::Update: {
        auto* u = static_cast<const UpdateStmt*>(s);
        return QStringLiteral("ОБНОВИ ") + u->node + QStringLiteral(" ; ") + expr(u->value.get())
            + optional(";", u->badge);
    }
    case StmtKind::Ranking: {
        auto* r = static_cast<const RankingStmt*>(s);
        return QStringLiteral("КЛАСАЦИЯ ") + expr(r->items.get()) + QStringLiteral(" ; ") + expr(r->field.get())
            + optional(";", r->measure);
    }
    case StmtKind::Document: {
        auto* d = static_cast<const DocumentStmt*>(s);
        return QStringLiteral("ДОКУМЕНТ ") + expr(d->title.get()) + QStringLiteral(" ; ") + expr(d->text.get());
    }
    case StmtKind::Round: {
        auto* r = static_cast<const RoundStmt*>(s);
        return QStringLiteral("КРЪГ ") + expr(r->number.get()) + optional(";", r->total);
    }
    case StmtKind::View:
        // Chat is the only kind tested, so any other value prints as ИЗГЛЕД СХЕМА; a further view
        // kind would need its own branch to be told apart.
        return static_cast<const ViewStmt*>(s)->view == ViewKind::Chat ? QStringLiteral("ИЗГЛЕД ЧАТ")
                                                                         : QStringLiteral("ИЗГЛЕД СХЕМА");
    case StmtKind::Role:
        return QStringLiteral("РОЛЯ ") + expr(static_cast<const RoleStmt*>(s)->text.get());
    }
    return QStringLiteral("?");
}

// Braces are printed even for an empty block, as {}, so a missing body can't be mistaken for the
// end of a statement. Statements are joined with "; " and not with line breaks, which keeps a
// nested body on its command's line.
inline QString block(const Block& b)
{
    QStringList parts;
    for (const auto& s : b.statements)
        parts.append(stmt(s.get()));
    return QLatin1Char('{') + parts.join(QStringLiteral("; ")) + QLatin1Char('}');
}

inline QString function(const FunctionDecl& f)
{
    QStringList params;
    // A default value is attached with =, so a parameter a and a parameter b with default 2 print
    // as (a; b=2).
    for (const auto& p : f.params)
        params.append(p.defaultValue ? p.name + QLatin1Char('=') + expr(p.defaultValue.get()) : p.name);
    return QStringLiteral("ФУНКЦИЯ ") + f.name + QLatin1Char('(') + params.join(QStringLiteral("; "))
        + QStringLiteral(") ") + block(f.body);
}

// Functions first, then the top-level commands, each on its own line.
inline QString program(const Program& p)
{
    // Functions and commands are kept in two lists, so the output doesn't show how they were
    // interleaved in the text. An empty program gives an empty string.
    QStringList lines;
    for (const auto& f : p.functions)
        lines.append(function(*f));
    for (const auto& s : p.statements.statements)
        lines.append(stmt(s.get()));
    return lines.join(QLatin1Char('\n'));
}

// Diagnostics as "line:column+length message" lines.
inline QString diagnostics(const QList<Diagnostic>& list)
{
    QStringList lines;
    for (const auto& d : list)
        lines.append(QStringLiteral("%1:%2+%3 %4").arg(QString::number(d.line), QString::number(d.column),
                                                       QString::number(d.length), d.message));
    return lines.join(QLatin1Char('\n'));
}

} // namespace SyntaxPrinter
