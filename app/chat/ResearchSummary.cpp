/*
 * Builds the text a conversation gets from saved memory, and beside it a short line of leaders.
 * fromMemory appends to one string in a fixed order: counts, directions and guidance if present,
 * the ranking, then details of hypotheses the question names. The leaders come from the same
 * ranking loop, so both agree on order and Elo. Long fields are cut by character count to bound
 * the text.
 */
#include "app/chat/ResearchSummary.h"

#include "app/chat/ChatMessages.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace ResearchSummary {

namespace {

constexpr int rankedShown = 8;
constexpr int leadersShown = 3;
constexpr int statementChars = 300;
constexpr int detailChars = 1500;

// Unicode properties make Cyrillic letters word characters; without them \b would not match before
// a Cyrillic "Н" at the start of a question.
const QRegularExpression namedId(QStringLiteral("\\b[HhНн](\\d+)\\b"),
                                 QRegularExpression::UseUnicodePropertiesOption);

QString rounded(double elo)
{
    return QString::number(std::lround(elo)); // halves away from zero
}

// Either alphabet and case ends as a Latin "H" plus the digits as typed: "н3" and "H3" give one
// "H3", while "H03" stays "H03".
QSet<QString> idsNamedIn(const QString& question)
{
    QSet<QString> ids;
    for (auto it = namedId.globalMatch(question); it.hasNext();)
        ids.insert(QLatin1Char('H') + it.next().captured(1));
    return ids;
}

int countWithStatus(const ContextMemory& memory, const QString& status)
{
    int n = 0;
    for (const Hypothesis& h : memory.hyps)
        n += h.status == status ? 1 : 0;
    return n;
}

} // namespace

Part fromMemory(const ContextMemory& memory, const QString& question)
{
    Part out;
    QString& text = out.text;
    text +=
        ChatMessages::memoryCounts.arg(QString::number(memory.cycle), QString::number(memory.hyps.size()),
                                       QString::number(countWithStatus(memory, QStringLiteral("reviewed"))),
                                       QString::number(countWithStatus(memory, QStringLiteral("rejected"))),
                                       QString::number(countWithStatus(memory, QStringLiteral("merged"))),
                                       QString::number(memory.matches.size()));
    if (!memory.directions.isEmpty()) {
        QStringList titles;
        for (const Direction& d : memory.directions)
            titles << d.title;
        text += ChatMessages::memoryDirections.arg(titles.join(QStringLiteral("; ")));
    }
    if (!memory.guidance.isEmpty())
        text += ChatMessages::memoryGuidance.arg(memory.guidance.join(QStringLiteral("; ")));

    text += ChatMessages::memoryRanking;
    const QList<Hypothesis> ranked = memory.ranked();
    QStringList leaders;
    for (int r = 0; r < std::min<qsizetype>(rankedShown, ranked.size()); ++r) {
        const Hypothesis& h = ranked.at(r);
        // A negative score means none was given; 0 is a real score and prints as "0.0".
        const QString score = h.score >= 0 ? QString::number(h.score, 'f', 1) : ChatMessages::memoryNoScore;
        // One pass: a "%1" inside a title must stay as written.
        text += ChatMessages::memoryRanked.arg(QString::number(r + 1), h.id, h.title, rounded(h.elo),
                                               QString::number(h.wins), QString::number(h.matches), score,
                                               h.status, h.statement.left(statementChars));
        if (r < leadersShown)
            leaders << ChatMessages::memoryLeader.arg(h.id, h.title, rounded(h.elo));
    }
    out.leaders = leaders.join(QStringLiteral(", "));

    // Looks through all hypotheses, not just the ranked ones shown, so one in twelfth place still
    // gets its details. They follow memory order, once per hypothesis however often it is named;
    // unknown ids add nothing.
    const QSet<QString> named = idsNamedIn(question);
    if (!named.isEmpty()) {
        for (const Hypothesis& h : memory.hyps) {
            if (named.contains(h.id)) {
                text += ChatMessages::memoryNamed.arg(
                    h.id, h.status, h.brief(), h.rationale.left(detailChars), h.review.left(detailChars));
            }
        }
    }
    return out;
}

} // namespace ResearchSummary
