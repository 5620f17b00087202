#include "script/frontend/Parser.h"

#include "script/frontend/Keywords.h"
#include "script/frontend/ParserDepth.h"
#include "script/frontend/ParserHelpers.h"
#include "script/frontend/ParserMessages.h"

#include <QScopeGuard>

namespace Script {

using namespace ParserMessages;

namespace {

const QSet<QString>& methodCommands()
{
    static const QSet<QString> words{"ПОКАЗАТЕЛ", "ТАБЛИЦА", "РАЗДЕЛ", "ТОЧКА",    "КАЖИ",
                                     "РАБОТИ",    "ОТЧЕТ",   "ОБНОВИ", "КЛАСАЦИЯ", "ДОКУМЕНТ",
                                     "КРЪГ",      "ИЗГЛЕД",  "РОЛЯ"};
    return words;
}

} // namespace

StmtPtr Parser::parseStatement()
{
    // A command inside an expression (the body of ПАРАЛЕЛНО) leaves the
    // links of that expression's chain as they were; its own chains weigh on.
    const int outerLinks = m_links;
    const int outerWeight = m_weight;
    const auto restoreChain = qScopeGuard([&] {
        m_links = outerLinks;
        m_weight = qMax(outerWeight, m_weight);
    });

    const Token& t = current();
    if (t.kind != TokenKind::Word || !t.allCaps)
        return parseAssignmentOrCall();
    const QString& w = t.text;

    if (pure && Keywords::impureStatements().contains(w) && !(w == u"ЛОГ" && allowRandom) && w != u"ИЗЧАКАЙ"
        && w != u"ПАРАЛЕЛНО")
        notInPure(t);

    if (w == u"АКО")
        return parseIf();
    if (w == u"ЗА")
        return parseFor();
    if (w == u"ДОКАТО")
        return parseWhile();
    if (w == u"ПРЕКЪСНИ" || w == u"ПРОДЪЛЖИ") {
        next();
        StmtPtr jump;
        if (w == u"ПРЕКЪСНИ")
            jump = std::make_unique<BreakStmt>();
        else
            jump = std::make_unique<ContinueStmt>();
        finishFrom(*jump, t);
        return jump;
    }
    if (w == u"ИЗБЕРИ")
        return parseSwitch();
    if (w == u"ВЪРНИ")
        return parseReturn();
    if (w == u"ГЛОБАЛНА")
        return parseGlobal();
    if (w == u"ОПИТАЙ")
        return parseTry();
    if (w == u"СПРИ") {
        next();
        auto stop = std::make_unique<StopStmt>();
        stop->message = parseExpression(fromOnly());
        finishFrom(*stop, t);
        return stop;
    }
    if (w == u"ЛОГ")
        return parseLog();
    if (w == u"НАПРЕДЪК") {
        next();
        auto progress = std::make_unique<ProgressStmt>();
        parseOneOrTwo(progress->percent, progress->text);
        finishFrom(*progress, t);
        return progress;
    }
    if (w == u"ИЗЧАКАЙ" || w == u"ПАРАЛЕЛНО") {
        auto statement = std::make_unique<ExprStmt>();
        statement->expr = w == u"ИЗЧАКАЙ" ? parseWait() : parseParallel();
        finishFrom(*statement, t);
        return statement;
    }

    if (methodCommands().contains(w)) {
        if (parallelDepth > 0)
            addError(t, notInParallel.arg(w));
        if (w == u"ПОКАЗАТЕЛ")
            return parseMetric();
        if (w == u"РАЗДЕЛ")
            return parseSection();
        if (w == u"РАБОТИ")
            return parseWork();
        if (w == u"ОБНОВИ")
            return parseUpdate();
        if (w == u"ИЗГЛЕД")
            return parseView();
        return parseMethodCommand(t);
    }

    if (Keywords::costivoOnly().contains(w) || (w == u"ДОБАВИ" && isWord(peek(1), u"РЕД")))
        throw errorAt(t, costivoCommand.arg(w));
    if (Keywords::header().contains(w))
        throw errorAt(t, w + headerWordSuffix);
    if (w == u"СХЕМА" || w == u"ПАРАМЕТРИ")
        throw errorAt(t, w + topLevelSuffix);
    return parseAssignmentOrCall();
}

StmtPtr Parser::parseMethodCommand(const Token& word)
{
    next();
    const QString& w = word.text;
    StmtPtr statement;
    if (w == u"ТАБЛИЦА") {
        auto table = std::make_unique<TableStmt>();
        table->value = parseExpression(fromOnly());
        statement = std::move(table);
    } else if (w == u"ТОЧКА") {
        auto item = std::make_unique<ItemStmt>();
        parseOneOrTwo(item->text, item->details);
        statement = std::move(item);
    } else if (w == u"КАЖИ") {
        auto say = std::make_unique<SayStmt>();
        say->text = parseExpression(fromOnly());
        statement = std::move(say);
    } else if (w == u"ОТЧЕТ") {
        auto report = std::make_unique<ReportStmt>();
        parseOneOrTwo(report->text, report->summary);
        statement = std::move(report);
    } else if (w == u"КЛАСАЦИЯ") {
        auto ranking = std::make_unique<RankingStmt>();
        ranking->items = parseExpression(fromOnly());
        expect(TokenKind::Separator, whatRankingField);
        parseOneOrTwo(ranking->field, ranking->measure);
        statement = std::move(ranking);
    } else if (w == u"ДОКУМЕНТ") {
        auto document = std::make_unique<DocumentStmt>();
        document->title = parseExpression(fromOnly());
        expect(TokenKind::Separator, whatDocumentText);
        document->text = parseExpression(fromOnly());
        statement = std::move(document);
    } else if (w == u"КРЪГ") {
        auto round = std::make_unique<RoundStmt>();
        parseOneOrTwo(round->number, round->total);
        statement = std::move(round);
    } else {
        auto role = std::make_unique<RoleStmt>();
        role->text = parseExpression(fromOnly());
        statement = std::move(role);
    }
    finishFrom(*statement, word);
    return statement;
}

void Parser::parseOneOrTwo(ExprPtr& first, ExprPtr& second)
{
    first = parseExpression(fromOnly());
    if (accept(TokenKind::Separator))
        second = parseExpression(fromOnly());
}

StmtPtr Parser::parseMetric()
{
    const Token& word = next();
    auto metric = std::make_unique<MetricStmt>();
    metric->label = parseExpression(fromOnly());
    expect(TokenKind::Separator, whatMetricValue);
    parseOneOrTwo(metric->value, metric->unit);
    finishFrom(*metric, word);
    return metric;
}

StmtPtr Parser::parseReturn()
{
    const Token& word = next();
    auto statement = std::make_unique<ReturnStmt>();
    if (!atEndOfLine())
        statement->value = parseExpression(fromOnly());
    finishFrom(*statement, word);
    return statement;
}

StmtPtr Parser::parseGlobal()
{
    const Token& word = next();
    auto statement = std::make_unique<GlobalStmt>();
    do {
        statement->names.append(expectName(whatGlobalName));
    } while (accept(TokenKind::Separator));
    finishFrom(*statement, word);
    return statement;
}

StmtPtr Parser::parseLog()
{
    const Token& word = next();
    auto statement = std::make_unique<LogStmt>();
    do {
        statement->values.push_back(parseExpression(fromOnly()));
    } while (accept(TokenKind::Separator));
    finishFrom(*statement, word);
    return statement;
}

Block Parser::parseBlock(const QString& name, const Token& opener,
                         std::initializer_list<QStringView> endWords)
{
    DepthGuard guard(*this, opener);
    Block block;
    for (;;) {
        skipNewLines();
        const Token& t = current();
        if (t.kind == TokenKind::End)
            throw errorAt(t, blockNotClosed.arg(name, QString::number(opener.line)));
        for (QStringView word : endWords) {
            if (isWord(t, word))
                return block;
        }
        try {
            if (isWord(t, u"ФУНКЦИЯ"))
                throw errorAt(t, functionAtTopLevel);
            if (t.kind == TokenKind::Word && t.allCaps && Keywords::blockWords().contains(t.text))
                throw errorAt(t, unexpectedBlockWord(t));
            block.statements.push_back(parseStatement());
            expectEndOfStatement();
        } catch (const ParseError& error) {
            diagnostics.append(error.diagnostic);
            skipToNextLine();
        }
    }
}

StmtPtr Parser::parseIf()
{
    const Token& word = next();
    const QString name = QStringLiteral("АКО");
    auto statement = std::make_unique<IfStmt>();
    statement->conditions.push_back(parseExpression(fromOnly()));
    expectBlockHeaderEnd(name);
    statement->branches.push_back(parseBlock(name, word, {u"ИНАЧЕ", u"КРАЙ"}));
    while (atWord(u"ИНАЧЕ")) {
        next();
        if (acceptWord(u"АКО")) {
            statement->conditions.push_back(parseExpression(fromOnly()));
            expectBlockHeaderEnd(QStringLiteral("ИНАЧЕ АКО"));
            statement->branches.push_back(parseBlock(name, word, {u"ИНАЧЕ", u"КРАЙ"}));
            continue;
        }
        expectBlockHeaderEnd(QStringLiteral("ИНАЧЕ"));
        statement->hasElse = true;
        statement->elseBody = parseBlock(name, word, {u"КРАЙ"});
        break;
    }
    expectWord(u"КРАЙ");
    finishFrom(*statement, word);
    return statement;
}

StmtPtr Parser::parseFor()
{
    const Token& word = next();
    if (acceptWord(u"ВСЕКИ")) {
        const QString name = QStringLiteral("ЗА ВСЕКИ");
        auto statement = std::make_unique<ForEachStmt>();
        statement->variable = expectName(whatVariableName);
        statement->site = nextSite();
        expectWord(u"В");
        statement->items = parseExpression(fromOnly());
        expectBlockHeaderEnd(name);
        statement->body = parseBlock(name, word, {u"КРАЙ"});
        expectWord(u"КРАЙ");
        finishFrom(*statement, word);
        return statement;
    }
    const QString name = QStringLiteral("ЗА");
    auto statement = std::make_unique<ForRangeStmt>();
    statement->variable = expectName(whatLoopVariable);
    statement->site = nextSite();
    expectWord(u"ОТ");
    statement->from = parseExpression(ExprOptions());
    expectWord(u"ДО");
    statement->to = parseExpression(ExprOptions());
    if (acceptWord(u"СТЪПКА"))
        statement->step = parseExpression(ExprOptions());
    expectBlockHeaderEnd(name);
    statement->body = parseBlock(name, word, {u"КРАЙ"});
    expectWord(u"КРАЙ");
    finishFrom(*statement, word);
    return statement;
}

StmtPtr Parser::parseWhile()
{
    const Token& word = next();
    const QString name = QStringLiteral("ДОКАТО");
    auto statement = std::make_unique<WhileStmt>();
    statement->condition = parseExpression(fromOnly());
    expectBlockHeaderEnd(name);
    statement->body = parseBlock(name, word, {u"КРАЙ"});
    expectWord(u"КРАЙ");
    finishFrom(*statement, word);
    return statement;
}

StmtPtr Parser::parseSwitch()
{
    const Token& word = next();
    const QString name = QStringLiteral("ИЗБЕРИ");
    auto statement = std::make_unique<SwitchStmt>();
    statement->subject = parseExpression(fromOnly());
    expectBlockHeaderEnd(name);
    for (;;) {
        skipNewLines();
        const Token& t = current();
        if (t.kind == TokenKind::End)
            throw errorAt(t, blockNotClosed.arg(name, QString::number(word.line)));
        if (isWord(t, u"СЛУЧАЙ")) {
            const Token& caseWord = next();
            CaseClause clause = parseCaseClause(caseWord);
            expectBlockHeaderEnd(QStringLiteral("СЛУЧАЙ"));
            clause.body = parseBlock(name, word, {u"СЛУЧАЙ", u"ИНАЧЕ", u"КРАЙ"});
            statement->cases.push_back(std::move(clause));
        } else if (isWord(t, u"ИНАЧЕ")) {
            next();
            expectBlockHeaderEnd(QStringLiteral("ИНАЧЕ"));
            statement->hasElse = true;
            statement->elseBody = parseBlock(name, word, {u"КРАЙ"});
            expectWord(u"КРАЙ");
            break;
        } else if (isWord(t, u"КРАЙ")) {
            expectWord(u"КРАЙ");
            break;
        } else {
            throw expected(whatCaseClause);
        }
    }
    finishFrom(*statement, word);
    return statement;
}

CaseClause Parser::parseCaseClause(const Token& caseWord)
{
    CaseClause clause;
    BinaryOp op;
    if (comparisonOf(current(), op)) {
        next();
        clause.kind = CaseKind::Compare;
        clause.op = op;
        clause.values.push_back(parseExpression(fromOnly()));
    } else if (acceptWord(u"МЕЖДУ")) {
        clause.kind = CaseKind::Between;
        clause.low = parseArithmetic(fromOnly());
        expectWord(u"И");
        clause.high = parseArithmetic(fromOnly());
    } else {
        clause.kind = CaseKind::Values;
        do {
            clause.values.push_back(parseExpression(fromOnly()));
        } while (accept(TokenKind::Separator));
    }
    finishFrom(clause, caseWord);
    return clause;
}

StmtPtr Parser::parseTry()
{
    const Token& word = next();
    const QString name = QStringLiteral("ОПИТАЙ");
    auto statement = std::make_unique<TryStmt>();
    expectBlockHeaderEnd(name);
    statement->body = parseBlock(name, word, {u"ПРИ"});
    expectWord(u"ПРИ");
    expectWord(u"ГРЕШКА");
    if (current().kind == TokenKind::Word && !current().allCaps)
        statement->errorName = intern(next().text);
    statement->site = nextSite();
    expectBlockHeaderEnd(QStringLiteral("ПРИ ГРЕШКА"));
    statement->handler = parseBlock(name, word, {u"КРАЙ"});
    expectWord(u"КРАЙ");
    finishFrom(*statement, word);
    return statement;
}

StmtPtr Parser::parseAssignmentOrCall()
{
    const Token& first = current();
    if (first.kind != TokenKind::Word)
        throw errorAt(first, expectedCommand + describe(first));
    if (!first.allCaps) {
        const TokenKind after = peek(1).kind;
        if (after != TokenKind::Equal && after != TokenKind::PlusAssign && after != TokenKind::MinusAssign
            && after != TokenKind::LeftParen && after != TokenKind::LeftBracket && after != TokenKind::Dot) {
            const QString upper = first.text.toUpper();
            if (Keywords::statements().contains(upper) || Keywords::blockWords().contains(upper)) {
                ParseError error = errorAt(first, lowerCaseKeyword.arg(first.text, upper));
                error.diagnostic.fix = upper;
                throw error;
            }
        }
    }

    ExprPtr target = parsePostfix(fromOnly());
    const Token& op = current();
    if (op.kind != TokenKind::Equal && op.kind != TokenKind::PlusAssign
        && op.kind != TokenKind::MinusAssign) {
        if (target->kind != ExprKind::Call)
            throw errorAt(*target, bareExpression);
        auto statement = std::make_unique<ExprStmt>();
        statement->expr = std::move(target);
        finishFrom(*statement, first);
        return statement;
    }
    if (target->kind == ExprKind::Member && static_cast<const MemberExpr*>(target.get())->bracketed)
        throw errorAt(*target, columnsReadOnly);
    if (target->kind != ExprKind::Name && target->kind != ExprKind::Index && target->kind != ExprKind::Member)
        throw errorAt(*target, assignTarget.arg(op.text));
    next();
    auto statement = std::make_unique<AssignStmt>();
    statement->op = op.kind == TokenKind::Equal ? AssignOp::Set
        : op.kind == TokenKind::PlusAssign      ? AssignOp::Add
                                                : AssignOp::Subtract;
    statement->target = std::move(target);
    if (atWord(u"ПАРАЛЕЛНО"))
        statement->value = parseParallel();
    else if (atWord(u"ИЗЧАКАЙ"))
        statement->value = parseWait();
    else
        statement->value = parseExpression(fromOnly());
    finishFrom(*statement, first);
    return statement;
}

} // namespace Script
