/*
 * Turns the session's state into what the detail panel shows for one node: a map of title, status,
 * figures and sections from detail(), and the list of answers from answers(). Both ask
 * RunState::detailNode for the node, so from the same context they speak of the same one. The demo
 * draws on the recorded scenario, and only for a node that is active or visited; other runs draw
 * on what the session holds. Nothing is kept between calls.
 */
#include "app/views/DetailPanel.h"

#include "app/sessions/Attachments.h"
#include "app/sessions/EarlierRun.h"
#include "app/views/DetailItems.h"
#include "app/views/NumberText.h"
#include "app/views/RunState.h"
#include "app/views/StripRows.h"
#include "app/views/ViewMessages.h"

#include <QJsonArray>
#include <QJsonObject>

namespace DetailPanel {

namespace {

// A section as the demo's scenario records it: "w" and "cut" mark bold and
// struck-through items only as the integer 1.
QVariantMap scenarioSection(const QJsonObject& recorded)
{
    QVariantList items;
    for (const QJsonValue& value : recorded.value("items").toArray()) {
        const QJsonObject o = value.toObject();
        // The default has to be given again here: an override replaces the one in item() even when
        // it is empty.
        const QJsonValue tone = o.value("tone");
        // Going through QVariant turns a recorded number into text, 5 into "5", where
        // QJsonValue::toString would give an empty string.
        items.append(DetailItems::item(o.value("t").toVariant().toString(),
                                       {{"sub", o.value("sub").toVariant().toString()},
                                        {"lvl", o.value("lvl").toVariant().toInt()},
                                        {"bold", o.value("w").isDouble() && o.value("w").toDouble() == 1},
                                        {"cut", o.value("cut").isDouble() && o.value("cut").toDouble() == 1},
                                        {"tag", o.value("tag").toVariant().toString()},
                                        {"tone", tone.isString() ? tone.toString() : QStringLiteral("muted")},
                                        {"val", o.value("val").toVariant().toString()}}));
    }
    return {{"h", recorded.value("h").toVariant().toString()},
            {"note", recorded.value("note").toVariant().toString()},
            {"items", items}};
}

// A section an engine reported: its items in the full item form, their
// links only where the session may open them.
QVariantMap reportedSection(const Views::Context& ctx, const QVariant& element)
{
    // Works on a copy of the whole section, so keys not handled below pass through as the engine
    // gave them.
    QVariantMap section = element.toMap();
    QVariantList items;
    for (const QVariant& value : section.value("items").toList()) {
        const QVariantMap given = value.toMap();
        QVariantMap item = DetailItems::item(given.value("t").toString(), given);
        // Must come after item(), which has just copied the engine's own link in with `given`. A
        // refused link leaves the item in place with an empty url.
        item["url"] = DetailItems::safeLink(ctx, given.value("url").toString());
        items.append(item);
    }
    section["items"] = items;
    section["note"] = section.value("note").toString();
    // Only a table that has "rows" is rebuilt; a section without one gains no "table" key. `table`
    // is a copy, hence the write back into the section at the end.
    if (QVariantMap table = section.value("table").toMap(); table.contains("rows")) {
        QVariantList rows;
        for (const QVariant& row : table.value("rows").toList()) {
            QVariantList cells;
            for (const QVariant& cell : row.toList())
                cells.append(NumberText::typographic(cell.toString()));
            // Wrapped in a QVariant so that the row goes in as one element. Appending the bare
            // list would join its cells to `rows`: two rows of three cells would become six
            // entries.
            rows.append(QVariant(cells));
        }
        table["rows"] = rows;
        // A list of texts, not a string list: QML reads only a list as an
        // array, and without its columns the table draws every cell at once.
        QVariantList columns;
        for (const QString& column : table.value("columns").toStringList())
            columns.append(column);
        table["columns"] = columns;
        section["table"] = table;
    }
    return section;
}

// Figures an engine reported, their numbers signed as every view signs them.
QVariantList reportedMetrics(const QVariantList& given)
{
    QVariantList metrics;
    for (const QVariant& element : given) {
        QVariantMap metric = element.toMap();
        const QVariant value = metric.value("v");
        // Only texts are rewritten; a figure given as a number keeps its type.
        if (value.typeId() == QMetaType::QString)
            metric["v"] = NumberText::typographic(value.toString());
        metrics.append(metric);
    }
    return metrics;
}

// The two flags are found independently, so a node can be active and visited at once; each reader
// chooses which to test first.
struct NodeState {
    QString node;
    bool active = false;
    bool visited = false;
};

NodeState stateOf(const Views::Context& ctx, const QString& node, const QHash<QString, int>& visits)
{
    // A node missing from `visits` counts as 0 visits, so as not visited.
    return {node, RunState::isActive(ctx, node), visits.value(node) > 0};
}

} // namespace

QVariantMap detail(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    const QString node = RunState::detailNode(ctx);
    const QVariantMap info = RunState::nodeInfo(ctx, node);
    const QHash<QString, int> visits = RunState::visits(ctx);
    const NodeState state = stateOf(ctx, node, visits);

    QVariantList metrics;
    QVariantList sections;
    if (s.demo) {
        if (state.active || state.visited) {
            const QJsonObject recorded = ctx.scenario.details.value(node).toObject();
            for (const QJsonValue& metric : recorded.value("metrics").toArray())
                metrics.append(metric.toObject().toVariantMap());
            for (const QJsonValue& value : recorded.value("sections").toArray())
                sections.append(scenarioSection(value.toObject()));
        }
    } else if (auto it = s.details.constFind(node); it != s.details.cend()) {
        // An entry in the session's details is used even when it is empty; the counts for the goal
        // below stand in only when there is no entry at all.
        metrics = reportedMetrics(it->value("metrics").toList());
        for (const QVariant& element : it->value("sections").toList())
            sections.append(reportedSection(ctx, element));
    } else if (!s.scripted && (node == u"goal" || node == u"scientist")) {
        metrics = {
            QVariantMap{{"k", ViewMessages::metricConstraints}, {"v", QString::number(s.constraints.size())}},
            QVariantMap{{"k", ViewMessages::metricPapers},
                        {"v", QString::number(Attachments::allOf(s).size())}},
            QVariantMap{{"k", ViewMessages::metricCriteria}, {"v", QStringLiteral("4")}}};
    }
    // Added after whichever branch ran, so these sections come last, and a node with nothing else
    // to show is not "empty" if it has one.
    sections.append(StripRows::customSections(ctx, node));

    QString title = info.value("title").toString();
    if (const QString tot = info.value("tot").toString(); !tot.isEmpty())
        title += QStringLiteral(" · ") + tot;
    QString status = ViewMessages::statusNotRun;
    // Active is tested before visited, so a node at work again reads as working and not as done.
    // The "state" value below follows the same order and has to stay in step with it.
    if (state.active) {
        status = ViewMessages::statusWorking;
    } else if (state.visited) {
        // A node's badge takes the place of the default ending after the "done" text.
        const QHash<QString, QString> badges = RunState::badges(ctx);
        const auto badge = badges.constFind(node);
        status =
            ViewMessages::statusDone + (badge != badges.cend() ? *badge : ViewMessages::statusDoneDefault);
    }

    QVariantMap out{{"nodeId", node},
                    {"title", title},
                    {"state",
                     state.active        ? "active"
                         : state.visited ? "done"
                                         : "idle"},
                    {"status", status},
                    {"empty", metrics.isEmpty() && sections.isEmpty()},
                    {"metrics", metrics},
                    {"sections", sections}};
    // The key is left out, not set empty, when the node has no icon.
    if (info.contains("icon"))
        out.insert("icon", info.value("icon"));
    return out;
}

// Gathers up to three sources in a fixed order: the demo's recorded answers, those EarlierRun
// shows for the node, then its replies in the chat.
QList<AnswerRow> answers(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    const QString node = RunState::detailNode(ctx);
    QList<AnswerRow> out;
    const auto add = [&out](const QString& time, const QString& text) {
        // Numbered by position across all the sources: after two rows the next gets 3. The label
        // is also the row's identity, so putting a source earlier would renumber the rows after
        // it.
        out.append({ViewMessages::answerLabel.arg(out.size() + 1), time, text});
    };

    if (s.demo) {
        const NodeState state = stateOf(ctx, node, RunState::visits(ctx));
        if (state.active || state.visited) {
            const QJsonArray recorded = ctx.scenario.answers.value(node).toArray();
            // A visited node shows all its recorded answers, one active but not yet visited at
            // most the first: of three recorded, three or one; of none, none.
            const qsizetype taken = state.visited ? recorded.size() : std::min<qsizetype>(1, recorded.size());
            int first = -1;
            for (int i = 0; i < ctx.scenario.steps.size() && first < 0; ++i) {
                if (ctx.scenario.steps.at(i).node == node)
                    first = i;
            }
            for (int i = 0; i < taken; ++i)
                add(RunState::timeAt(ctx, first + i), recorded.at(i).toVariant().toString());
        }
    }
    for (const QVariant& element : EarlierRun::shownAnswers(s).value(node)) {
        const QVariantMap answer = element.toMap();
        add(answer.value("time").toString(), answer.value("text").toString());
    }
    // The scientist's own messages are passed over; only what this node replied counts as an
    // answer.
    for (const Sessions::ChatEntry& entry : s.extra) {
        if (!entry.user && entry.node == node)
            add(entry.time, entry.text);
    }
    return out;
}

} // namespace DetailPanel
