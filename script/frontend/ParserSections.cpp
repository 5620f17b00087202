#include "script/frontend/Parser.h"

#include "script/frontend/ParserHelpers.h"
#include "script/frontend/ParserMessages.h"

namespace Script {

using namespace ParserMessages;

namespace {

// Puts a counter back when a body ends or fails.
struct Raise {
    int& counter;
    explicit Raise(int& c) : counter(c) { ++counter; }
    ~Raise() { --counter; }
};

} // namespace

void Parser::notInPure(const Token& token)
{
    addError(token, QStringLiteral("%1 не се пише в оценяван код - той само смята").arg(token.text));
}

StmtPtr Parser::parseSection()
{
    const Token& word = next();
    const QString name = QStringLiteral("РАЗДЕЛ");
    auto section = std::make_unique<SectionStmt>();
    parseOneOrTwo(section->title, section->subtitle);
    expectBlockHeaderEnd(name);
    section->body = parseBlock(name, word, {u"КРАЙ"});
    expectWord(u"КРАЙ");
    finishFrom(*section, word);
    return section;
}

StmtPtr Parser::parseWork()
{
    const Token& word = next();
    const QString name = QStringLiteral("РАБОТИ");
    if (functionsOnly)
        addError(word, QStringLiteral("РАБОТИ се пише в метода - общите функции показват на възела, от който са викани"));
    auto work = std::make_unique<WorkStmt>();
    const Token& nodeToken = current();
    work->node = expectName(QStringLiteral("името на възела от СХЕМА (РАБОТИ възел „текст“)"));
    work->nodePosition = positionOf(nodeToken);
    if (!atEndOfLine())
        work->text = parseExpression(fromOnly());
    {
        Raise inWork(context->workDepth);
        expectBlockHeaderEnd(name);
        work->body = parseBlock(name, word, {u"КРАЙ"});
        expectWord(u"КРАЙ");
    }
    finishFrom(*work, word);
    return work;
}

StmtPtr Parser::parseUpdate()
{
    const Token& word = next();
    if (functionsOnly)
        addError(word, QStringLiteral("ОБНОВИ се пише в метода - възлите са на неговата СХЕМА"));
    auto update = std::make_unique<UpdateStmt>();
    const Token& nodeToken = current();
    update->node = expectName(QStringLiteral("името на възела от СХЕМА (ОБНОВИ възел; стойност)"));
    update->nodePosition = positionOf(nodeToken);
    expect(TokenKind::Separator, QStringLiteral("„;“ и стойността (ОБНОВИ възел; стойност [; „значка“])"));
    parseOneOrTwo(update->value, update->badge);
    finishFrom(*update, word);
    return update;
}

StmtPtr Parser::parseView()
{
    const Token& word = next();
    auto view = std::make_unique<ViewStmt>();
    if (acceptWord(u"ЧАТ")) {
        view->view = ViewKind::Chat;
    } else if (acceptWord(u"СХЕМА")) {
        view->view = ViewKind::Schema;
    } else if (atWord(u"СКРИПТ")) {
        throw errorAt(current(), QStringLiteral("към „Скрипт“ превключва само ученият - ИЗГЛЕД е ЧАТ или СХЕМА"));
    } else {
        throw expected(QStringLiteral("ЧАТ или СХЕМА"));
    }
    finishFrom(*view, word);
    return view;
}

ExprPtr Parser::parseWait()
{
    const Token& word = next();
    if (pure)
        notInPure(word);
    if (parallelDepth > 0)
        addError(word, QStringLiteral("ИЗЧАКАЙ не се пише в ПАРАЛЕЛНО - клоновете само връщат резултат с ВЪРНИ"));
    if (functionsOnly)
        addError(word, QStringLiteral("ИЗЧАКАЙ се пише в метода - възлите са на неговата СХЕМА"));
    auto wait = std::make_unique<WaitExpr>();
    const Token& nodeToken = current();
    wait->node = expectName(QStringLiteral("името на възела от СХЕМА (ИЗЧАКАЙ възел; „въпрос“; [„Да“; „Не“])"));
    wait->nodePosition = positionOf(nodeToken);
    expect(TokenKind::Separator, QStringLiteral("„;“ и въпросът (ИЗЧАКАЙ възел; „въпрос“; [„Да“; „Не“])"));
    parseOneOrTwo(wait->question, wait->choices);
    finishFrom(*wait, word);
    return wait;
}

ExprPtr Parser::parseParallel()
{
    const Token& word = next();
    const QString name = QStringLiteral("ПАРАЛЕЛНО");
    if (pure)
        notInPure(word);
    if (parallelDepth > 0)
        addError(word, QStringLiteral("ПАРАЛЕЛНО в ПАРАЛЕЛНО не е позволено"));
    auto parallel = std::make_unique<ParallelExpr>();
    expectWord(u"ЗА");
    if (acceptWord(u"ВСЕКИ")) {
        parallel->variable = expectName(QStringLiteral("името на променливата"));
        expectWord(u"В");
        parallel->items = parseExpression(fromOnly());
    } else {
        parallel->counted = true;
        parallel->variable =
            expectName(QStringLiteral("името на променливата (ПАРАЛЕЛНО ЗА ВСЕКИ x В … или ПАРАЛЕЛНО ЗА i ОТ 1 ДО 4)"));
        expectWord(u"ОТ");
        parallel->from = parseExpression(ExprOptions());
        expectWord(u"ДО");
        parallel->to = parseExpression(ExprOptions());
        if (acceptWord(u"СТЪПКА"))
            parallel->step = parseExpression(ExprOptions());
    }
    if (acceptWord(u"НАВЕДНЪЖ"))
        parallel->atOnce = parseExpression(ExprOptions());
    {
        Raise inParallel(parallelDepth);
        expectBlockHeaderEnd(name);
        parallel->body = parseBlock(name, word, {u"КРАЙ"});
        expectWord(u"КРАЙ");
    }
    finishFrom(*parallel, word);
    return parallel;
}

} // namespace Script
