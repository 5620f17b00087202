#include "script/frontend/Parser.h"

#include "script/frontend/Keywords.h"
#include "script/frontend/ParserMessages.h"
#include "script/numbers/WholeNumber.h"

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
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + orWord + words.last();
}

} // namespace

bool Parser::lineEndsAfter(const Token& separator) const
{
    return current().kind != TokenKind::End && current().line != separator.line;
}

void Parser::addLineEndError(const Token& separator, const QString& what)
{
    Diagnostic d;
    d.message = expectedPrefix + what + endOfLineNote;
    d.line = separator.line;
    d.column = separator.column + separator.length;
    d.offset = separator.offset + separator.length;
    d.length = 1;
    diagnostics.append(d);
}

void Parser::parseHeader(Header& header)
{
    while (current().kind == TokenKind::Word && current().allCaps
           && Keywords::header().contains(current().text)) {
        const Token& word = current();
        bool lineEnded = false;
        try {
            next();
            const QString w = word.text;
            if (w == u"МЕТОД" || w == u"ФУНКЦИИ" || w == u"ЗАДАЧА") {
                if (!header.name.isEmpty()) {
                    throw errorAt(word, w == kindWord(header) ? w + twiceSuffix : oneScriptKind);
                }
                const QString what = w == u"МЕТОД" ? whatMethodName
                    : w == u"ФУНКЦИИ"              ? whatLibraryName
                                                   : whatTaskName;
                const QString name = expectConstantText(what).trimmed();
                if (name.isEmpty())
                    throw errorAt(word, w + needsNameMiddle + w + needsNameExample);
                header.name = name;
                header.isFunctions = w == u"ФУНКЦИИ";
                header.isTask = w == u"ЗАДАЧА";
            } else if (w == u"ВЕРСИЯ") {
                header.version = expectConstantText(whatVersion);
            } else if (w == u"АВТОР") {
                header.author = expectConstantText(whatAuthor);
            } else if (w == u"СТАТИЯ") {
                header.paper = expectConstantText(whatPaper);
                if (accept(TokenKind::Separator))
                    header.paperUrl = expectConstantText(whatPaperUrl).trimmed();
            } else if (w == u"ОПИСАНИЕ") {
                header.description = expectConstantText(whatDescription);
            } else if (w == u"БИБЛИОТЕКА") {
                header.library = expectConstantText(whatIncludedLibrary).trimmed();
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
                    if (lineEndsAfter(tokens.at(pos - 1))) {
                        // The line break after a separator was joined away;
                        // the fault is this line's, and the next header line
                        // must still be read.
                        addLineEndError(tokens.at(pos - 1), requirementChoice());
                        lineEnded = true;
                        break;
                    }
                }
            } else if (w == u"ТАВАН" || w == u"ЛИМИТ") {
                const bool cap = w == u"ТАВАН";
                expectWord(cap ? u"ЗАЯВКИ" : u"СТЪПКИ");
                const Token& number = expect(TokenKind::Number, cap ? whatRequestCap : whatStepLimit);
                const double low = cap ? 10 : 10000;
                const double high = cap ? 100000 : 100000000;
                const double value = number.number;
                if (!(value >= low && value <= high) || !Script::WholeNumber::isWhole(value)) {
                    throw errorAt(number,
                                  integerRange.arg(
                                      cap ? QStringLiteral("ТАВАН ЗАЯВКИ") : QStringLiteral("ЛИМИТ СТЪПКИ"),
                                      QString::number(qint64(low)), QString::number(qint64(high))));
                }
                if (cap)
                    header.requestCap = int(std::llround(value));
                else
                    header.stepLimit = std::llround(value);
            } else if (w == u"ВКЛЮЧИ") {
                const QString name = expectConstantText(whatLibraryName).trimmed();
                if (name.isEmpty())
                    throw errorAt(word, includeNeedsName);
                if (!header.includes.contains(name))
                    header.includes.append(name);
            } else if (w == u"РАЗВИВА") {
                const QString name = expectName(whatEvolvedFunction);
                if (header.evolves.contains(name))
                    throw errorAt(word, evolvesTwice.arg(name));
                header.evolves.append(name);
            }
            if (!lineEnded)
                expectEndOfStatement();
        } catch (const ParseError& error) {
            diagnostics.append(error.diagnostic);
            skipToNextLine();
        }
        skipNewLines();
    }
}

} // namespace Script
