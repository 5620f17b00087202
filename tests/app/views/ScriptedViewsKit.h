#pragma once
// A scripted method described from a hand-made schema, and sessions that
// run it, for the scripted views' tests. No controller is involved.

#include "app/views/SchemaView.h"
#include "app/views/ScriptedViews.h"

#include <QDateTime>
#include <QStringList>

namespace ScriptedViewsKit {

// Node specs "name:kind" with kind one of h (human), a (agent), d (data),
// r (result), t (tool); links "from>to".
inline Views::MethodInfo method(const QStringList& nodes, const QStringList& links = {})
{
    Script::Schema schema;
    schema.present = true;
    int offset = 0;
    for (const QString& spec : nodes) {
        Script::SchemaNode node;
        node.offset = offset += 10;
        node.name = spec.section(QLatin1Char(':'), 0, 0);
        node.title = QStringLiteral("Карта ") + node.name;
        const QString kind = spec.section(QLatin1Char(':'), 1, 1);
        node.kind = kind == u"h"   ? Script::NodeKind::Human
                    : kind == u"d" ? Script::NodeKind::Data
                    : kind == u"r" ? Script::NodeKind::Result
                    : kind == u"t" ? Script::NodeKind::Tool
                                   : Script::NodeKind::Agent;
        schema.nodes.append(node);
    }
    for (const QString& spec : links) {
        Script::SchemaEdge edge;
        edge.offset = offset += 10;
        edge.from = spec.section(QLatin1Char('>'), 0, 0);
        edge.to = spec.section(QLatin1Char('>'), 1, 1);
        schema.edges.append(edge);
    }
    const Script::SchemaView view = Script::SchemaView::build(schema, Script::SchemaView::cardOptions());
    Views::MethodInfo info;
    info.name = QStringLiteral("Тест");
    info.nodes = view.nodes;
    info.edges = view.edges;
    info.diagramNodes = int(view.nodes.size());
    for (const QVariantMap& stage : view.stages)
        info.stages.append(stage);
    info.width = view.width;
    info.height = view.height;
    return info;
}

inline Sessions::Session session(RunStatus status = RunStatus::Running)
{
    Sessions::Session s;
    s.id = QStringLiteral("00000000-0000-4000-8000-0000000000aa");
    s.scripted = true;
    s.runStatus = status;
    s.created = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
    return s;
}

// Live steps "node" (finished) or "node*" (still working).
inline QList<Sessions::LiveEntry> steps(const QStringList& specs)
{
    QList<Sessions::LiveEntry> out;
    for (QString spec : specs) {
        Sessions::LiveEntry entry;
        entry.working = spec.endsWith(QLatin1Char('*'));
        if (entry.working)
            spec.chop(1);
        entry.node = spec;
        entry.text = QStringLiteral("стъпка на ") + spec;
        out.append(entry);
    }
    return out;
}

// The views of one method, with the context the view builders pass.
struct Fixture {
    Views::MethodInfo info;
    Views::ScriptedViews views{[this](const Sessions::Session&) -> const Views::MethodInfo& { return info; }};
    Sessions::Scenario scenario;
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(14, 7));

    explicit Fixture(Views::MethodInfo method = {}) : info(std::move(method)) {}
    Views::Context context(const Sessions::Session& s) const { return {s, scenario, &views, now}; }
};

// A record as a script hands it over: its fields plus "__keys" in order.
inline QVariantMap record(const QList<std::pair<QString, QVariant>>& fields)
{
    QVariantMap map;
    QStringList keys;
    for (const auto& [name, value] : fields) {
        map.insert(name, value);
        keys.append(name);
    }
    map.insert(QStringLiteral("__keys"), keys);
    return map;
}

} // namespace ScriptedViewsKit
