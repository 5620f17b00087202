/*
 * Parses the smallest parts of an expression: literals, names, calls, texts, lists and records.
 * The kind of the current token picks the path, and words in capitals go through a fixed order of
 * checks that separates keywords, tables, fields and functions. Parentheses, arguments and
 * elements lead back into parseExpression(). Two cases need more than one pass over the tokens: an
 * expression inside a text gets a parser of its own, and a bracket is tried as a list before it is
 * read as a column name.
 */
#include "script/frontend/Parser.h"

#include "script/frontend/FunctionTable.h"
#include "script/frontend/Keywords.h"
#include "script/frontend/Lexer.h"
#include "script/frontend/NearestName.h"
#include "script/frontend/ParserDepth.h"
#include "script/frontend/ParserHelpers.h"
#include "script/frontend/ParserMessages.h"

#include <cmath>

namespace Script {

using namespace ParserMessages;

namespace {

// Guards the column reading in parseListOrColumn(): a bracket that starts with a digit or a sign
// keeps its list error.
bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= 128 && c.isLetter());
}

// Refuses characters that point to a list or other syntax. The text of [[1]; [2]] holds inner
// brackets, so it can only be a list.
bool canBeColumnName(const QString& raw)
{
    if (raw.isEmpty())
        return false;
    for (QChar c : raw) {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case u'"':
        case u';':
        case u'[':
        case u']':
        case u'{':
        case u'}':
        case 0x201C:
        case 0x201D:
        case 0x201E:
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace

// Options for what stands inside parentheses or arguments. Of the caller's settings only
// inProjection survives, and nested then records that the expression is no longer at the top of
// the projection.
ExprOptions Parser::innerOptions(ExprOptions options)
{
    ExprOptions inner = fromOnly();
    if (options.inProjection) {
        inner.inProjection = true;
        inner.nested = true;
    }
    return inner;
}

ExprPtr Parser::parsePrimary(ExprOptions options)
{
    const Token& t = current();
    switch (t.kind) {
    case TokenKind::Word:
        return t.allCaps ? parseUpperWord(options) : parseNameOrCall(options);
    case TokenKind::Number: {
        // Past the largest double the digits would read as Infinity.
        if (!std::isfinite(t.number))
            throw errorAt(t, numberTooLarge);
        next();
        auto literal = std::make_unique<LiteralExpr>();
        literal->literal = LiteralKind::Number;
        literal->number = t.number;
        literal->text = t.text;
        finishFrom(*literal, t);
        return literal;
    }
    case TokenKind::BadNumber:
        throw errorAt(t, notANumber.arg(t.text));
    case TokenKind::Text:
        next();
        return parseTextToken(t);
    case TokenKind::LeftParen: {
        next();
        ExprPtr inner = parseExpression(innerOptions(options));
        expect(TokenKind::RightParen, QStringLiteral("„)“"));
        // No node is made for the parentheses; the flag on the inner one is their only trace.
        inner->parenthesized = true;
        return inner;
    }
    case TokenKind::LeftBracket:
        return parseListOrColumn();
    case TokenKind::LeftBrace:
        return parseRecord();
    case TokenKind::BareComma:
    case TokenKind::Invalid: {
        ParseError error;
        specialTokenError(t, &error);
        throw error;
    }
    default:
        throw expected(whatValue);
    }
}

ExprPtr Parser::parseNameOrCall(ExprOptions options)
{
    const Token& name = next();
    if (current().kind == TokenKind::LeftParen) {
        auto call = std::make_unique<CallExpr>();
        call->name = intern(name.text);
        // Taken before the arguments are parsed, so an outer call gets its site ahead of the calls
        // inside it.
        call->site = nextSite();
        parseArguments(call->args, innerOptions(options));
        finishFrom(*call, name);
        return call;
    }
    auto variable = std::make_unique<NameExpr>();
    variable->name = intern(name.text);
    variable->site = nextSite();
    finishFrom(*variable, name);
    return variable;
}

// Accepts () as no arguments. After a separator another expression must follow, so a trailing
// separator is an error here, unlike in lists and records.
void Parser::parseArguments(ExprList& args, ExprOptions options)
{
    expect(TokenKind::LeftParen, QStringLiteral("„(“"));
    if (accept(TokenKind::RightParen))
        return;
    for (;;) {
        args.push_back(parseExpression(options));
        if (!accept(TokenKind::Separator))
            break;
    }
    expect(TokenKind::RightParen, whatCloseParen);
}

// The order of the checks matters. Words with their own syntax come first, then predefined tables,
// and only what is left is judged by whether a parenthesis follows: without one it may be a field,
// with one it must be a known function.
ExprPtr Parser::parseUpperWord(ExprOptions options)
{
    const Token& t = current();
    const QString& w = t.text;

    if (w == u"ИСТИНА" || w == u"ЛЪЖА" || w == u"НИЩО") {
        next();
        auto literal = std::make_unique<LiteralExpr>();
        literal->literal = w == u"ИСТИНА" ? LiteralKind::BoolTrue
            : w == u"ЛЪЖА"                ? LiteralKind::BoolFalse
                                          : LiteralKind::Nothing;
        finishFrom(*literal, t);
        return literal;
    }
    if (w == u"НАДОЛУ" || w == u"НАГОРЕ") {
        next();
        auto keyword = std::make_unique<KeywordExpr>();
        keyword->word = w;
        finishFrom(*keyword, t);
        return keyword;
    }
    if (w == u"СУМА")
        return parseAggregate(AggregateKind::Sum, options);
    if (w == u"СРЕДНО")
        return parseAggregate(AggregateKind::Average, options);
    if (w == u"НАЙ-МАЛКО")
        return parseAggregate(AggregateKind::Minimum, options);
    if (w == u"НАЙ-МНОГО")
        return parseAggregate(AggregateKind::Maximum, options);
    if (w == u"БРОЙ")
        return parseCount(options);
    if (w == u"ВЗЕМИ")
        return parseSelect();
    if (w == u"СТОЙНОСТИТЕ")
        return parseDistinct();
    if (w == u"ИЗБОР")
        return parseWidget(WidgetKind::Choice);
    if (w == u"ЧИСЛОВО")
        return parseWidget(WidgetKind::NumberField);
    if (w == u"ТЕКСТОВО")
        return parseWidget(WidgetKind::TextField);
    if (w == u"ПЛЪЗГАЧ")
        return parseWidget(WidgetKind::Slider);
    if (w == u"ОТМЕТКА")
        return parseWidget(WidgetKind::CheckBox);
    if (w == u"ПАРАЛЕЛНО")
        throw errorAt(t, parallelPlacement);
    if (w == u"ИЗЧАКАЙ")
        throw errorAt(t, waitPlacement);
    if (w == u"ПАМЕТ")
        throw errorAt(t, memoryFromCostivo);
    if (w == u"НЕТО" || w == u"РЕД" || w == u"БУТОН")
        throw errorAt(t, costivoFunction.arg(w));
    if (dialect.predefined.contains(w)) {
        next();
        auto table = std::make_unique<TableExpr>();
        table->name = w;
        finishFrom(*table, t);
        return table;
    }

    const bool isFunction = Keywords::functions().contains(w);
    if (peek(1).kind != TokenKind::LeftParen) {
        // Without this check a keyword standing where a value is missing would be taken for a
        // field name.
        if (Keywords::clauses().contains(w) || Keywords::blockWords().contains(w)
            || Keywords::statements().contains(w) || Keywords::header().contains(w))
            throw expected(whatValue);
        // A word that is no function becomes a field here without further lookup. A function name
        // passes only if it is also listed as a field.
        if (!isFunction || Keywords::functionsThatAreFields().contains(w)) {
            next();
            auto field = std::make_unique<FieldExpr>();
            field->name = w;
            finishFrom(*field, t);
            return field;
        }
        throw errorAt(t, functionNeedsParens.arg(w));
    }
    if (!isFunction) {
        const QString nearest = NearestName::closest(w, FunctionTable::names());
        throw errorAt(t, nearest.isEmpty() ? noFunction.arg(w) : noFunctionSuggest.arg(w, nearest));
    }
    noteCall(t);
    next();
    auto call = std::make_unique<CallExpr>();
    call->name = w;
    call->builtin = true;
    call->site = nextSite();
    parseArguments(call->args, innerOptions(options));
    finishFrom(*call, t);
    return call;
}

// Literal parts are copied, while each expression part is tokenized from its own range of the
// source and read by a separate parser that takes over this one's state.
ExprPtr Parser::parseTextToken(const Token& token)
{
    auto text = std::make_unique<TextExpr>();
    text->offset = token.offset;
    text->length = token.length;
    text->line = token.line;
    text->column = token.column;
    for (const TextPart& part : token.parts) {
        if (!part.expression) {
            text->parts.push_back({part.text, nullptr});
            continue;
        }
        DepthGuard guard(*this, token);
        Parser sub(source, prepare(Lexer::tokenize(source, part.start, part.end, &diagnostics)), diagnostics,
                   dialect);
        sub.context = context;
        // Code that must be pure stays pure inside {…}.
        sub.pure = pure;
        sub.allowRandom = allowRandom;
        // Carrying the depth over keeps nesting through texts within the same count, instead of
        // starting afresh in each one.
        sub.m_depth = m_depth;
        sub.m_failedAggregates = m_failedAggregates;
        sub.m_sites = m_sites;
        sub.m_names = m_names;
        sub.skipNewLines();
        if (sub.current().kind == TokenKind::End)
            throw errorAt(token, emptyInterpolation);
        ExprPtr expr;
        try {
            expr = sub.parseExpression(fromOnly());
        } catch (ParseError& error) {
            // The inner parser meets its end at the close of the interpolation, so the message
            // must not speak of the end of the script. The catch is by reference, so the rethrown
            // error carries the new wording.
            error.diagnostic.message.replace(endOfScript, interpolationEnd);
            throw;
        }
        sub.skipNewLines();
        // One expression must fill the whole interpolation; anything left over is an error.
        if (sub.current().kind != TokenKind::End)
            throw sub.errorAt(sub.current(), unexpectedInInterpolation.arg(describe(sub.current())));
        // Hands the heaviest inner chain up, so the enclosing chain counts it like one in
        // parentheses.
        m_weight = qMax(m_weight, sub.m_weight);
        text->parts.push_back({QString(), std::move(expr)});
    }
    return text;
}

// Must start at an opening bracket, which brings the count to 1. For [a [b] c] the count runs 1,
// 2, 1, 0 and the index of the last bracket is returned; -1 means that none matches.
int Parser::findClosingBracket(int from) const
{
    int count = 0;
    for (int i = from; i < tokens.size(); ++i) {
        const TokenKind kind = tokens.at(i).kind;
        if (kind == TokenKind::End)
            return -1;
        if (kind == TokenKind::LeftBracket) {
            ++count;
        } else if (kind == TokenKind::RightBracket) {
            if (--count == 0)
                return i;
        }
    }
    return -1;
}

// A bracket can be read in two ways. The list is tried first, and if it succeeds the raw text is
// kept beside it as a possible column name: [цена] is a list of one item that also carries цена.
// If it fails, the text alone may still name a column.
ExprPtr Parser::parseListOrColumn()
{
    const int openIndex = pos;
    const Token& open = current();
    const int close = findClosingBracket(openIndex);
    QString raw;
    bool column = false;
    if (close >= 0 && tokens.at(close).line == open.line) {
        // With brackets at offsets 10 and 15, this takes the 4 characters from 11 on.
        raw = source.mid(open.offset + 1, tokens.at(close).offset - open.offset - 1).trimmed();
        column = canBeColumnName(raw);
    }
    const qsizetype mark = diagnostics.size();
    const int links = m_links;
    const int weight = m_weight;
    try {
        ExprPtr list = parseList();
        if (column)
            static_cast<ListExpr*>(list.get())->column = raw;
        return list;
    } catch (const ParseError& error) {
        // A limit error goes on to the caller even if the text could be a column. The test of
        // column must precede raw.at(0), as it guarantees that raw is not empty.
        if (error.limit || !column || !isLetter(raw.at(0)))
            throw;
    }
    // Not a valid list, but a column name such as [дата на раждане].
    diagnostics.erase(diagnostics.begin() + mark, diagnostics.end());
    // An error thrown inside parseExpression() skips the lines that restore these counters, so the
    // failed attempt would otherwise weigh on the enclosing chain.
    m_links = links;
    m_weight = weight;
    // The failed attempt may have stopped anywhere, so the position is set from the bracket found
    // beforehand.
    pos = close + 1;
    auto columnExpr = std::make_unique<ColumnExpr>();
    columnExpr->name = raw;
    finishFrom(*columnExpr, open);
    return columnExpr;
}

// The loop tests for the closing bracket before each item, which admits both an empty list and a
// trailing separator.
ExprPtr Parser::parseList()
{
    const Token& open = next();
    auto list = std::make_unique<ListExpr>();
    while (current().kind != TokenKind::RightBracket) {
        list->items.push_back(parseExpression(fromOnly()));
        if (!accept(TokenKind::Separator))
            break;
    }
    expect(TokenKind::RightBracket, whatCloseBracket);
    finishFrom(*list, open);
    return list;
}

// keys and values run in parallel: the value of keys[i] is values[i]. An empty record and a
// trailing separator are accepted.
ExprPtr Parser::parseRecord()
{
    const Token& open = next();
    auto record = std::make_unique<RecordExpr>();
    while (current().kind != TokenKind::RightBrace) {
        const Token& keyToken = current();
        QString key;
        if (keyToken.kind == TokenKind::Text)
            key = expectConstantText(whatFieldName);
        else if (keyToken.kind == TokenKind::Word)
            key = intern(next().text);
        else
            throw expected(whatRecordField);
        // Tested before the value is read, so the error points at the second use of the key.
        if (record->keys.contains(key))
            throw errorAt(keyToken, fieldTwice.arg(key));
        expect(TokenKind::Colon, whatColonAfterField);
        record->keys.append(key);
        record->values.push_back(parseExpression(fromOnly()));
        if (!accept(TokenKind::Separator))
            break;
    }
    expect(TokenKind::RightBrace, whatCloseBrace);
    finishFrom(*record, open);
    return record;
}

// Takes the name as raw source text rather than as tokens, so it may contain spaces or words that
// are otherwise keywords. The bracket must close on the same line.
QString Parser::parseBracketName()
{
    const Token& open = current();
    const int close = findClosingBracket(pos);
    if (close < 0 || tokens.at(close).line != open.line)
        throw errorAt(open, bracketNotClosed);
    const QString name = source.mid(open.offset + 1, tokens.at(close).offset - open.offset - 1).trimmed();
    if (name.isEmpty())
        throw errorAt(open, emptyColumnName);
    // The tokens inside the brackets are skipped unread, as the name has already been cut from the
    // source.
    pos = close + 1;
    return name;
}

} // namespace Script
