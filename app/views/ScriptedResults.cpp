#include "app/views/ScriptedViews.h"

#include "app/views/NumberText.h"
#include "app/views/ScriptedMessages.h"

#include <algorithm>
#include <cmath>

// The results panel of a scripted run: the method's ranking, best first,
// with its summary tiles and the name of its last document.
namespace Views {

namespace {

// The row's measure: the rounded number, or no value (null) where there is
// none, which the panel shows as „—“. A NaN would differ from itself and
// make every rebuild look like a change.
QVariant measureValue(double measure)
{
    return std::isnan(measure) ? QVariant() : QVariant(ScriptedRecords::displayRounded(measure));
}

} // namespace

QVariantMap ScriptedViews::results(const Context& ctx) const
{
    using namespace ScriptedRecords;
    const Sessions::Session& s = ctx.session;
    const QString field = s.ranking.value("field").toString();
    const QString unit = s.ranking.value("unit").toString();

    struct Candidate {
        QVariantMap record;
        double measure = 0;
    };
    QList<Candidate> candidates;
    for (const QVariant& element : s.ranking.value("rows").toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap record = element.toMap();
        // A candidate the method left without a measure (not yet tested,
        // not scored) has none: read as 0 it would claim a result.
        const QVariant value = record.value(field);
        const double measure = value.isValid() && !value.isNull() ? value.toDouble() : qQNaN();
        candidates.append({std::move(record), measure});
    }
    // A measure that is not a number ranks last; compared as is it would
    // leave the sort without a consistent order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (std::isnan(a.measure) || std::isnan(b.measure))
            return !std::isnan(a.measure) && std::isnan(b.measure);
        return a.measure > b.measure;
    });

    QVariantList rows;
    rows.reserve(candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QVariantMap& record = candidates.at(i).record;
        const QVariant id = aliasValue(record, columnAliases(Alias::Id));
        const QString title = aliasValue(record, columnAliases(Alias::Title)).toString();
        rows.append(QVariantMap{
            {"id", id.isValid() ? id.toString() : QString::number(i + 1)},
            {"title", title.isEmpty() ? ScriptedMessages::untitled : title},
            {"rank", int(i + 1)},
            {"elo", measureValue(candidates.at(i).measure)},
            {"score", QString()},
            {"verdict", QString()},
            {"verdictLabel", QString()},
            {"status", QStringLiteral("reviewed")},
            {"statusLabel", QString()},
            {"wins", 0},
            {"matches", 0},
            {"origin", QString()},
            {"scientist", false},
            {"fresh", false},
        });
    }

    QVariantList tiles{QVariantMap{{"k", ScriptedMessages::tileCandidates}, {"v", qint64(rows.size())}}};
    if (!candidates.isEmpty()) {
        tiles.append(QVariantMap{
            {"k", ScriptedMessages::tileBest.arg(unit.isEmpty() ? field : unit)},
            {"v",
             std::isnan(candidates.first().measure)
                 ? ScriptedMessages::noMeasure
                 : NumberText::of(displayRounded(candidates.first().measure))},
        });
    }
    if (s.round >= 1) {
        tiles.append(QVariantMap{
            {"k", ScriptedMessages::tileRound},
            {"v",
             s.rounds < 1 ? QString::number(s.round) : ScriptedMessages::roundOf.arg(s.round).arg(s.rounds)},
        });
    }

    const QString lastDocument =
        s.documents.isEmpty() ? QString() : s.documents.last().toMap().value("name").toString();
    return {
        {"rows", rows},
        {"dropped", QVariantList()},
        {"reviewed", 0},
        {"cycle", s.round},
        {"matches", 0},
        {"hasOverview", !lastDocument.isEmpty()},
        {"overviewTitle", lastDocument},
        {"overviewSub", ScriptedMessages::overviewSub},
        {"running", s.runStatus == RunStatus::Running},
        {"scripted", true},
        {"tiles", tiles},
        {"measure", field},
        {"unit", unit},
        {"cycleLabel", s.round >= 1 ? ScriptedMessages::cycleLabel.arg(s.round) : QString()},
    };
}

} // namespace Views
