#include "script/frontend/Parser.h"

#include "script/frontend/Keywords.h"
#include "script/frontend/ParserMessages.h"

#include <cmath>

namespace Script {

using namespace ParserMessages;

namespace {

QString kindWord(const Header& header)
{
    if (header.isFunctions)
        return QStringLiteral("ФУНКЦИИ");
    if (header.isTask)
        return QStringLiteral("ЗАДАЧА");
    return QStringLiteral("МЕТОД");
}

QString requirementChoice()
{
    const QStringList& words = Keywords::requirements();
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" или ") + words.last();
}

} // namespace

void Parser::parseHeader(Header& header)
{
    while (current().kind == TokenKind::Word && current().allCaps && Keywords::header().contains(current().text)) {
        const Token& word = current();
        try {
            next();
            const QString w = word.text;
            if (w == u"МЕТОД" || w == u"ФУНКЦИИ" || w == u"ЗАДАЧА") {
                if (!header.name.isEmpty()) {
                    throw errorAt(word, w == kindWord(header)
                                            ? w + QStringLiteral(" е повече от веднъж")
                                            : QStringLiteral("скриптът е или МЕТОД, или ФУНКЦИИ, или ЗАДАЧА - само едно от трите"));
                }
                const QString what = w == u"МЕТОД"     ? QStringLiteral("името на метода")
                                   : w == u"ФУНКЦИИ" ? QStringLiteral("името на скрипта с общи функции")
                                                     : QStringLiteral("името на задачата");
                const QString name = expectConstantText(what).trimmed();
                if (name.isEmpty())
                    throw errorAt(word, w + QStringLiteral(" иска име: ") + w + QStringLiteral(" „Име“"));
                header.name = name;
                header.isFunctions = w == u"ФУНКЦИИ";
                header.isTask = w == u"ЗАДАЧА";
            } else if (w == u"ВЕРСИЯ") {
                header.version = expectConstantText(QStringLiteral("версията"));
            } else if (w == u"АВТОР") {
                header.author = expectConstantText(QStringLiteral("авторът"));
            } else if (w == u"СТАТИЯ") {
                header.paper = expectConstantText(QStringLiteral("цитатът на статията"));
                if (accept(TokenKind::Separator))
                    header.paperUrl = expectConstantText(QStringLiteral("връзката към статията")).trimmed();
            } else if (w == u"ОПИСАНИЕ") {
                header.description = expectConstantText(QStringLiteral("описанието"));
            } else if (w == u"БИБЛИОТЕКА") {
                header.library = expectConstantText(QStringLiteral("името на библиотеката")).trimmed();
            } else if (w == u"ИЗИСКВА") {
                for (;;) {
                    const Token& t = current();
                    if (t.kind != TokenKind::Word || !t.allCaps || !Keywords::requirements().contains(t.text))
                        throw expected(requirementChoice());
                    next();
                    if (!header.requirements.contains(t.text))
                        header.requirements.append(t.text);
                    if (!accept(TokenKind::Separator))
                        break;
                }
            } else if (w == u"ТАВАН" || w == u"ЛИМИТ") {
                const bool cap = w == u"ТАВАН";
                expectWord(cap ? u"ЗАЯВКИ" : u"СТЪПКИ");
                const Token& number = expect(TokenKind::Number, cap ? QStringLiteral("броят заявки (ТАВАН ЗАЯВКИ 300)")
                                                                    : QStringLiteral("броят стъпки (ЛИМИТ СТЪПКИ 5000000)"));
                const double low = cap ? 10 : 10000;
                const double high = cap ? 100000 : 100000000;
                const double value = number.number;
                if (!(value >= low && value <= high) || std::abs(value - std::round(value)) > 1e-9) {
                    throw errorAt(number, QStringLiteral("%1 е цяло число от %2 до %3")
                                              .arg(cap ? QStringLiteral("ТАВАН ЗАЯВКИ") : QStringLiteral("ЛИМИТ СТЪПКИ"),
                                                   QString::number(qint64(low)), QString::number(qint64(high))));
                }
                if (cap)
                    header.requestCap = int(std::llround(value));
                else
                    header.stepLimit = std::llround(value);
            } else if (w == u"ВКЛЮЧИ") {
                const QString name = expectConstantText(QStringLiteral("името на скрипта с общи функции")).trimmed();
                if (name.isEmpty())
                    throw errorAt(word, QStringLiteral("ВКЛЮЧИ иска име: ВКЛЮЧИ „турнири“"));
                if (!header.includes.contains(name))
                    header.includes.append(name);
            } else if (w == u"РАЗВИВА") {
                const QString name =
                    expectName(QStringLiteral("името на функцията, която се развива (РАЗВИВА приоритет)"));
                if (header.evolves.contains(name))
                    throw errorAt(word, QStringLiteral("РАЗВИВА %1 е повече от веднъж").arg(name));
                header.evolves.append(name);
            }
            expectEndOfStatement();
        } catch (const ParseError& error) {
            diagnostics.append(error.diagnostic);
            skipToNextLine();
        }
        skipNewLines();
    }
}

// The diagram and the parameter cards are read here only as far as the
// program frame needs: their extent, so that their lines are not taken for
// commands.
void Parser::parseSchema(Schema& schema)
{
    const Token& opener = next();
    schema.present = true;
    expectBlockHeaderEnd(QStringLiteral("СХЕМА"));
    skipSection(opener, u"ЕТАП");
    finishFrom(schema, opener);
}

ParamsBlock Parser::parseParams()
{
    const Token& opener = next();
    ParamsBlock block;
    block.title = expectConstantText(QStringLiteral("заглавието на картата"));
    expectBlockHeaderEnd(QStringLiteral("ПАРАМЕТРИ"));
    skipSection(opener, QStringView());
    finishFrom(block, opener);
    return block;
}

void Parser::skipSection(const Token& opener, QStringView nestedWord)
{
    // Starts on the first body line; every КРАЙ at a line start closes the
    // innermost open part.
    QList<const Token*> open{&opener};
    for (;;) {
        skipNewLines();
        const Token& t = current();
        if (t.kind == TokenKind::End)
            throw errorAt(t, blockNotClosed.arg(open.last()->text, QString::number(open.last()->line)));
        if (isWord(t, u"КРАЙ")) {
            open.removeLast();
            if (open.isEmpty()) {
                next();
                return;
            }
        } else if (!nestedWord.isEmpty() && isWord(t, nestedWord)) {
            open.append(&t);
        }
        skipToNextLine();
    }
}

ExprPtr Parser::parseWidget(WidgetKind)
{
    throw errorAt(current(), QStringLiteral("полетата за въвеждане се пишат само в блок ПАРАМЕТРИ „Заглавие“ … КРАЙ"));
}

// Host-call bookkeeping for the program checks is recorded by a later stage;
// the parser already calls this at every call of a language function.
void Parser::noteCall(const Token&) {}

} // namespace Script
