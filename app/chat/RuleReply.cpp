#include "app/chat/RuleReply.h"

#include "app/chat/ChatMessages.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace RuleReply {

namespace {

constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression questionStart(
    QStringLiteral("^(кога|колко|защо|какво|как|кои|коя|кое|кой|къде|докъде|дали|има ли|готов[аио]?)\\b"),
    unicode);

// A request is said in its own clause: a sentence, a part between commas, or
// a part joined by "и", "а", "но", "или".
const QRegularExpression clauseBreak(QStringLiteral("[,.;:!?…\\n—–]+|\\s+(?:и|а|но|или)\\s+"), unicode);
const QRegularExpression wordBreak(QStringLiteral("[^\\w]+"), unicode);

// Imperative and "да"-forms of stopping and finishing: "приключи" and
// "завърши" also read as past tense, hence the clause test below.
const QRegularExpression
    stopVerb(QStringLiteral("^(спри|спрете|спрем|спреш|спирай|спирайте|спираме|"
                            "приключи|приключете|приключим|приключиш|приключвай|приключвайте|приключваме|"
                            "прекрати|прекратете|прекратим|прекратиш|прекратявай|прекратявайте|"
                            "финализирай|финализирайте|финализираме|финализираш|"
                            "завърши|завършете|завършим|завършиш|завършвай|завършвайте|завършваме)$"),
             unicode);

// Words that may lead a request to stop without changing it ("моля, спри",
// "нека да приключим", "мисля, че е време да спрем"). A negation or a
// subordinate word ("не", "докато", "когато", "ако") is not among them.
const QSet<QString> requestLead = {
    QStringLiteral("моля"),    QStringLiteral("сега"),   QStringLiteral("вече"),
    QStringLiteral("веднага"), QStringLiteral("просто"), QStringLiteral("нека"),
    QStringLiteral("да"),      QStringLiteral("хайде"),  QStringLiteral("искам"),
    QStringLiteral("искаме"),  QStringLiteral("може"),   QStringLiteral("можеш"),
    QStringLiteral("можете"),  QStringLiteral("можем"),  QStringLiteral("трябва"),
    QStringLiteral("време"),   QStringLiteral("е"),      QStringLiteral("тук"),
    QStringLiteral("направо"), QStringLiteral("добре"),  QStringLiteral("окей"),
    QStringLiteral("значи"),   QStringLiteral("тогава"), QStringLiteral("че"),
    QStringLiteral("мисля"),   QStringLiteral("смятам"), QStringLiteral("предлагам"),
    QStringLiteral("по"),      QStringLiteral("ами"),    QStringLiteral("така"),
    QStringLiteral("вие"),     QStringLiteral("ти"),
};

// "Стига толкова", "Достатъчно!", "Това е достатъчно": the words alone, as an
// interjection; "стига да…" and "достатъчно е да…" are conditions.
const QRegularExpression enoughAlone(
    QStringLiteral(
        "^(?:(?:добре|вече|мисля че|че) )?(?:(?:това|толкова) (?:ни |ми )?е (?:вече )?)?"
        "(?:стига|достатъчно)(?: ни| ми)?(?: е)?(?: вече)?(?: толкова| за днес| засега| с това| дотук)?$"),
    unicode);

// A clause that sets a condition ("ако не намериш нищо, приключвай", "спри,
// когато…"): the message is guidance for later, not a request to finish now.
const QRegularExpression
    conditionStart(QStringLiteral("^(ако|когато|щом|докато|след като|преди да|в случай че)\\b"), unicode);

bool asksToStop(const QStringList& words)
{
    if (enoughAlone.match(words.join(QLatin1Char(' '))).hasMatch())
        return true;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // "спри да търсиш…" stops one activity, not the run.
        if (stopVerb.match(words.at(i)).hasMatch())
            return i + 1 == words.size() || words.at(i + 1) != u"да";
        if (!requestLead.contains(words.at(i)))
            return false;
    }
    return false;
}

bool isFinishRequest(const QString& q)
{
    QList<QStringList> clauses;
    for (const QString& clause : q.split(clauseBreak, Qt::SkipEmptyParts)) {
        const QStringList words = clause.split(wordBreak, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        if (conditionStart.match(words.join(QLatin1Char(' '))).hasMatch())
            return false;
        clauses << words;
    }
    return std::any_of(clauses.cbegin(), clauses.cend(), asksToStop);
}

} // namespace

Kind kindOf(const QString& message)
{
    const QString q = message.trimmed().toLower();
    if (questionStart.match(q).hasMatch())
        return Kind::Question;
    if (isFinishRequest(q))
        return Kind::Finish;
    if (q.endsWith(QLatin1Char('?')))
        return Kind::Question;
    return Kind::Guidance;
}

Agents::ChatReply reply(const QString& message, RunStatus runStatus, const QString& now,
                        const QString& leaders)
{
    const bool running = runStatus == RunStatus::Running;
    Agents::ChatReply out;
    out.payload = message;
    switch (kindOf(message)) {
    case Kind::Guidance:
        out.action = QStringLiteral("guidance");
        out.reply = running ? ChatMessages::ruleGuidanceRunning : ChatMessages::ruleGuidanceStopped;
        break;
    case Kind::Finish:
        out.action = QStringLiteral("finish");
        out.reply = running ? ChatMessages::ruleFinishRunning : ChatMessages::ruleFinishStopped;
        break;
    case Kind::Question:
        out.action = QStringLiteral("none");
        if (runStatus == RunStatus::Review)
            out.reply = ChatMessages::ruleQuestionReview;
        else if (running)
            out.reply = now.isEmpty() ? ChatMessages::ruleQuestionRunning
                                      : ChatMessages::ruleQuestionRunning + QLatin1Char(' ') + now;
        else
            out.reply = ChatMessages::ruleQuestionStopped;
        if (!leaders.isEmpty())
            out.reply += ChatMessages::ruleLeaders + leaders + QLatin1Char('.');
        break;
    }
    return out;
}

} // namespace RuleReply
