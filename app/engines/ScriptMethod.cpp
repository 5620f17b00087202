/*
 * Turns a frozen script into one Info record: describe takes the script's outline once, lays out
 * the diagram from its schema and collects the parameter cards. forViews and nodeInfo then work
 * from that record alone and do not go back to the script. The field names gathered in
 * initialValues also decide which session parameters ScriptStart::plan hands to a run.
 */
#include "app/engines/ScriptMethod.h"

#include "app/views/SchemaView.h"
#include "script/runtime/MethodOutline.h"

#include <algorithm>

namespace ScriptMethod {

namespace {

QVariantMap fieldMap(const Script::MethodOutline::Field& field)
{
    return {{"name", field.name},     {"kind", field.kind},     {"label", field.label},
            {"hasMin", field.hasMin}, {"hasMax", field.hasMax}, {"min", field.min},
            {"max", field.max},       {"step", field.step},     {"options", field.options}};
}

// The cards with fields, keyed by their place among all cards, and the
// first values of their fields.
void describeCards(const Script::MethodOutline& outline, Info& info)
{
    for (qsizetype i = 0; i < outline.cards.size(); ++i) {
        const Script::MethodOutline::Card& card = outline.cards.at(i);
        if (card.fields.isEmpty())
            continue; // keeps its index: keys may skip numbers
        QVariantList fields;
        for (const Script::MethodOutline::Field& field : card.fields) {
            fields.append(fieldMap(field));
            // One map serves all cards, so a field name used on two cards ends up with the later
            // card's initial value.
            info.initialValues.insert(field.name, field.initial);
        }
        // The key carries the card's own index: if cards 0 and 2 have fields and card 1 has none,
        // the groups are g0 and g2.
        info.groups.append(
            QVariantMap{{"key", QStringLiteral("g%1").arg(i)}, {"title", card.title}, {"fields", fields}});
    }
}

} // namespace

Info describe(const Script::ScriptSnapshot& snapshot)
{
    const Script::MethodOutline outline = Script::outline(snapshot);
    Info info;
    info.name = outline.name;
    info.error = outline.error;
    info.requirements = outline.requirements;
    info.schemaReason = outline.schemaReason;
    info.readsScientist = outline.calls.contains(QStringLiteral("ОТ_УЧЕНИЯ"));
    info.finishesEarly = outline.calls.contains(QStringLiteral("ПРИКЛЮЧВАНЕ"));
    const Script::SchemaView view =
        Script::SchemaView::build(outline.schema, Script::SchemaView::cardOptions());
    info.nodes = view.nodes;
    info.edges = view.edges;
    for (const QVariantMap& stage : view.stages)
        info.stages.append(stage);
    // Each side is raised to its minimum separately: a 500 by 120 layout becomes 500 by 200.
    info.width = std::max(view.width, minWidth);
    info.height = std::max(view.height, minHeight);
    // The index that nodeInfo looks up; should two nodes share an id, the later one is kept.
    for (const QVariantMap& node : std::as_const(info.nodes))
        info.nodeById.insert(node.value(QStringLiteral("nodeId")).toString(), node);
    describeCards(outline, info);
    return info;
}

Views::MethodInfo forViews(const Info& info)
{
    Views::MethodInfo out;
    out.name = info.name;
    out.nodes = info.nodes;
    out.edges = info.edges;
    out.groups = info.groups;
    out.diagramNodes = int(info.nodes.size());
    out.stages = info.stages;
    out.width = info.width;
    out.height = info.height;
    return out;
}

QVariantMap nodeInfo(const Info& info, const QString& id)
{
    if (const auto it = info.nodeById.constFind(id); it != info.nodeById.cend())
        return it.value();
    // An id the schema does not hold still yields a map with a title and an icon, so callers need
    // no separate case for it.
    return {{"nodeId", id}, {"title", info.name}, {"icon", "tune"}, {"kind", "agent"}};
}

} // namespace ScriptMethod
