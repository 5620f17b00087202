/*
 * Works out the figures shown beside a session's parameters and usage: expected requests and
 * matches, the weights' sum, the current cycle, and the usage as chips or as a sentence. For a
 * demo session the request count comes from queries() and the other usage figures are constants;
 * other sessions are read from their usage and summary maps. Entries absent from those maps read
 * as zero, empty or the given default.
 */
#include "app/views/Estimates.h"

#include <algorithm>
#include <cmath>

namespace Estimates {

namespace {

// Demo figures shown in place of a run's usage.
constexpr int demoSearches = 12;
constexpr int demoHypotheses = 12;
constexpr int demoLeaderElo = 1284;

int rounded(double x)
{
    return int(std::round(x)); // halves away from zero
}

QVariantList chip(const QString& label, const QVariant& value)
{
    return {label, value};
}

} // namespace

int queries(const QVariantMap& params)
{
    // A missing factor reads as 0 and makes the estimate 0. With hyps 12, k 3, b 2, d 3 and t3 on,
    // 216 * 0.7 = 151.2; a mode other than "Бърз" doubles that to 302.4, returned as 302.
    double x = params.value("hyps").toDouble() * params.value("k").toDouble() * params.value("b").toDouble()
        * params.value("d").toDouble();
    x *= params.value("t3").toBool() ? 0.7 : 1.0;
    x *= params.value("t2").toBool() ? 1.3 : 1.0;
    x *= params.value("mode").toString() == u"Бърз" ? 1.0 : 2.0;
    return rounded(x);
}

int matches(const QVariantMap& params)
{
    const double h = params.value("hyps").toDouble();
    // All pairs times 0.85: 12 hypotheses make 66 pairs, 56.1, so 56 matches.
    return rounded(h * (h - 1) * 0.5 * 0.85);
}

int weightSum(const QVariantMap& params)
{
    return params.value("wNov").toInt() + params.value("wTest").toInt() + params.value("wApp").toInt()
        + params.value("wCost").toInt();
}

QString totSummary(const QVariantMap& params)
{
    return QStringLiteral("k=%1 b=%2 d=%3")
        .arg(params.value("k").toInt())
        .arg(params.value("b").toInt())
        .arg(params.value("d").toInt());
}

int cycle(const Sessions::Session& s)
{
    if (s.demo)
        return 1;
    // Takes the larger of the two cycles, so the number does not fall back while the summary lags
    // behind the live steps.
    const int n = s.scripted ? s.round : std::max(s.summary.value("cycle", 1).toInt(), s.liveCycle);
    return n < 2 ? 1 : n;
}

QVariantList usageChips(const Sessions::Session& s)
{
    if (s.demo) {
        return {chip("заявки", queries(s.params)), chip("търсения", demoSearches),
                chip("хипотези", demoHypotheses), chip("водач Elo", demoLeaderElo)};
    }
    QVariantList chips{chip("заявки", s.usage.value("calls", 0)),
                       chip("търсения", s.usage.value("openAlexSearches", 0))};
    if (!s.scripted) {
        const QString leader = QStringLiteral("%1 · %2")
                                   .arg(s.summary.value("leader").toString())
                                   .arg(s.summary.value("leaderElo").toInt());
        // The QVariant wrapper keeps a chip as one nested element; streaming the bare list would
        // append its label and value as two separate entries.
        chips << QVariant(chip("хипотези", s.summary.value("hyps", 0))) << QVariant(chip("водач", leader));
        return chips;
    }
    if (s.round > 0) {
        // Without a total of at least 1 the round stands alone, "2" instead of "2 / 5".
        const QString round =
            s.rounds < 1 ? QString::number(s.round) : QStringLiteral("%1 / %2").arg(s.round).arg(s.rounds);
        chips << QVariant(chip("кръг", round));
    }
    chips << QVariant(chip("документи", int(s.documents.size())));
    return chips;
}

QString usageText(const Sessions::Session& s)
{
    if (s.demo)
        return QStringLiteral("%1 заявки към модела · %2 търсения в OpenAlex")
            .arg(queries(s.params))
            .arg(demoSearches);
    QString text = QStringLiteral("%1 заявки към модела · %2 търсения в OpenAlex")
                       .arg(s.usage.value("calls").toInt())
                       .arg(s.usage.value("openAlexSearches").toInt());
    // These parts appear for counts above zero, so a run without them keeps the short sentence.
    if (const int evaluations = s.usage.value("evaluations").toInt(); evaluations > 0)
        text += QStringLiteral(" · %1 оценявания").arg(evaluations);
    if (const int runs = s.usage.value("runs").toInt(); runs > 0)
        text += QStringLiteral(" · %1 изпълнения").arg(runs);
    return text;
}

} // namespace Estimates
