#include "script/frontend/Parser.h"

#include "script/frontend/ParserMessages.h"

#include <QScopeGuard>

namespace Script {

using namespace ParserMessages;

namespace {

ExprOptions noOptions()
{
    return ExprOptions();
}

} // namespace

ExprPtr Parser::parseAggregate(AggregateKind kind, ExprOptions options)
{
    const Token& word = current();
    const bool mayBeCall = (kind == AggregateKind::Sum || kind == AggregateKind::Average)
        && peek(1).kind == TokenKind::LeftParen && !options.inProjection;
    if (!mayBeCall) {
        ExprPtr node = parseAggregateBody(kind, options);
        if (!node)
            throw expected(whatQueryFrom.arg(word.text));
        return node;
    }

    // СУМА(x) is the function unless an ОТ follows the parenthesized value.
    // Where no ОТ can end that value the call is read at once; only the
    // rest is tried as an aggregate first.
    const int start = pos;
    const int close = closingParen(pos + 1);
    const bool tryAggregate = (close < 0 || fromMayEndValueAt(qMin(close + 1, int(tokens.size()) - 1)))
        && !m_failedAggregates->contains(word.offset);
    if (tryAggregate) {
        const qsizetype mark = diagnostics.size();
        const int links = m_links;
        const int weight = m_weight;
        const qsizetype outside = context->callsOutsideWork.size();
        try {
            if (ExprPtr node = parseAggregateBody(kind, options))
                return node;
        } catch (const ParseError& error) {
            if (error.limit)
                throw;
        }
        m_failedAggregates->insert(word.offset);
        pos = start;
        diagnostics.erase(diagnostics.begin() + mark, diagnostics.end());
        context->callsOutsideWork.resize(outside);
        m_links = links;
        m_weight = weight;
    }
    next();
    auto call = std::make_unique<CallExpr>();
    call->name = word.text;
    call->builtin = true;
    call->site = nextSite();
    ExprOptions options2;
    options2.allowFrom = true;
    parseArguments(call->args, options2);
    finishFrom(*call, word);
    return call;
}

ExprPtr Parser::parseAggregateBody(AggregateKind kind, ExprOptions options)
{
    const Token& word = next();
    ExprOptions valueOptions;
    valueOptions.inAggregate = true;
    // СРЕДНО(x) nests as deep as the call СРЕДНО(x): its parentheses are the
    // level, not the value around them as well.
    const bool inParentheses = current().kind == TokenKind::LeftParen;
    if (inParentheses)
        --m_depth;
    const auto recount = qScopeGuard([&] {
        if (inParentheses)
            ++m_depth;
    });
    ExprPtr value = parseExpression(valueOptions);
    markRowContext(value.get());
    auto aggregate = std::make_unique<AggregateExpr>();
    aggregate->aggregate = kind;
    if (options.inProjection && !(options.nested && atWord(u"ОТ"))) {
        aggregate->value = std::move(value);
        finishFrom(*aggregate, word);
        return aggregate;
    }
    if (!atWord(u"ОТ"))
        return nullptr;
    next();
    aggregate->value = std::move(value);
    aggregate->source = parseSource();
    if (acceptWord(u"КЪДЕТО")) {
        aggregate->condition = parseExpression(noOptions());
        markRowContext(aggregate->condition.get());
    }
    finishFrom(*aggregate, word);
    return aggregate;
}

ExprPtr Parser::parseCount(ExprOptions options)
{
    const Token& word = current();
    auto aggregate = std::make_unique<AggregateExpr>();
    aggregate->aggregate = AggregateKind::Count;
    if (isWord(peek(1), u"ОТ") && !options.inAggregate && (options.nested || !options.inProjection)) {
        next();
        next();
        aggregate->source = parseSource();
        if (acceptWord(u"КЪДЕТО")) {
            aggregate->condition = parseExpression(noOptions());
            markRowContext(aggregate->condition.get());
        }
        finishFrom(*aggregate, word);
        return aggregate;
    }
    next();
    if (options.inProjection) {
        aggregate->bareCount = true;
        finishFrom(*aggregate, word);
        return aggregate;
    }
    auto field = std::make_unique<FieldExpr>();
    field->name = word.text;
    finishFrom(*field, word);
    return field;
}

ExprPtr Parser::parseSelect()
{
    const Token& word = next();
    auto select = std::make_unique<SelectExpr>();
    ExprOptions projection;
    projection.inProjection = true;
    for (;;) {
        SelectExpr::Column column;
        column.expr = parseExpression(projection);
        markRowContext(column.expr.get());
        if (acceptWord(u"КАТО"))
            column.alias = expectAlias();
        select->columns.push_back(std::move(column));
        if (!accept(TokenKind::Separator))
            break;
    }
    expectWord(u"ОТ");
    select->source = parseSource();
    if (acceptWord(u"КЪДЕТО"))
        select->where = parseCondition();
    if (acceptWord(u"ГРУПИРАЙ")) {
        expectWord(u"ПО");
        do {
            select->groupBy.push_back(parseCondition());
        } while (accept(TokenKind::Separator));
    }
    if (acceptWord(u"ПОДРЕДИ")) {
        expectWord(u"ПО");
        do {
            SelectExpr::Order order;
            order.expr = parseCondition();
            if (acceptWord(u"НАДОЛУ"))
                order.descending = true;
            else
                acceptWord(u"НАГОРЕ");
            select->orderBy.push_back(std::move(order));
        } while (accept(TokenKind::Separator));
    }
    if (acceptWord(u"ПЪРВИТЕ"))
        select->limit = parseExpression(noOptions());
    finishFrom(*select, word);
    return select;
}

QString Parser::expectAlias()
{
    if (current().kind == TokenKind::Text)
        return expectConstantText(whatColumnName);
    if (current().kind == TokenKind::Word)
        return next().text;
    throw expected(whatColumnAfterAs);
}

ExprPtr Parser::parseDistinct()
{
    const Token& word = next();
    auto distinct = std::make_unique<DistinctExpr>();
    expectWord(u"НА");
    distinct->value = parsePostfix(noOptions());
    markRowContext(distinct->value.get());
    expectWord(u"В");
    distinct->source = parseSource();
    if (acceptWord(u"КЪДЕТО"))
        distinct->condition = parseCondition();
    finishFrom(*distinct, word);
    return distinct;
}

std::unique_ptr<QuerySource> Parser::parseSource()
{
    const Token& first = current();
    auto source = std::make_unique<QuerySource>();
    if (first.kind == TokenKind::Text) {
        source->tables.push_back(parseTextToken(next()));
        while (atWord(u"И") && peek(1).kind == TokenKind::Text) {
            next();
            source->tables.push_back(parseTextToken(next()));
        }
    } else {
        source->expr = parsePostfix(noOptions());
    }
    finishFrom(*source, first);
    return source;
}

ExprPtr Parser::parseCondition()
{
    ExprPtr condition = parseExpression(noOptions());
    markRowContext(condition.get());
    return condition;
}

void Parser::markRowContext(Expr* expr)
{
    if (!expr)
        return;
    switch (expr->kind) {
    case ExprKind::List:
        static_cast<ListExpr*>(expr)->rowContext = true;
        break;
    case ExprKind::Select:
    case ExprKind::Distinct:
        return;
    case ExprKind::Aggregate:
        if (static_cast<AggregateExpr*>(expr)->source)
            return;
        break;
    default:
        break;
    }
    std::vector<const Expr*> children;
    expr->collectChildren(children);
    for (const Expr* child : children)
        markRowContext(const_cast<Expr*>(child));
}

} // namespace Script
