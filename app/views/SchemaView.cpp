/*
 * Turns a schema into plain lists of property maps that a view can draw from. build lays the
 * schema out, then joins each schema item with its computed geometry: nodes and stages by equal
 * index, links by the edge index that their route carries. Icon, card style and role come from one
 * table keyed by node kind, except that tools get their icon from the words in their title and
 * note.
 */
#include "app/views/SchemaView.h"

#include <QStringList>

#include <cmath>

namespace Script {

namespace {

// Card styles are shared between kinds (Agent and Evaluation both use "agent"), so a card cannot
// be mapped back to its kind.
struct KindLook {
    NodeKind kind;
    const char* icon;
    const char* card;
    const char* role;
};

// Icon, card style and role word of each node kind.
constexpr KindLook kindLooks[] = {
    {NodeKind::Human, "person", "human", "human"},
    {NodeKind::Agent, "smart_toy", "agent", "agent"},
    {NodeKind::Tool, "build", "store", "tool"},
    {NodeKind::Evaluation, "leaderboard", "agent", "eval"},
    {NodeKind::Experiment, "science", "ext", "lab"},
    {NodeKind::Data, "database", "store", "data"},
    {NodeKind::Result, "description", "out", "result"},
};

// Null for a kind that has no row in the table; each caller picks its own fallback.
const KindLook* lookOf(NodeKind kind)
{
    for (const KindLook& look : kindLooks) {
        if (look.kind == kind)
            return &look;
    }
    return nullptr;
}

// Stems of a tool that runs, tests or evaluates something.
const QStringList& runningToolStems()
{
    // Stems must be lower case, because iconOf lowers the text before it searches. Cut short,
    // "изпълн" matches both "изпълнение" and "изпълнява".
    static const QStringList stems{QStringLiteral("изпълн"), QStringLiteral("експеримент"),
                                   QStringLiteral("прототип"), QStringLiteral("репликаци"),
                                   QStringLiteral("оценка")};
    return stems;
}

constexpr double degreesPerRadian = 57.29577951308232;

// The text comes from the node and the geometry from the layout; "sub", "tot" and "totOutline" are
// the same for every node.
QVariantMap nodeMap(const SchemaNode& node, const QRectF& rect)
{
    return {
        {QStringLiteral("nodeId"), node.name},
        {QStringLiteral("nx"), rect.x()},
        {QStringLiteral("ny"), rect.y()},
        {QStringLiteral("w"), rect.width()},
        {QStringLiteral("h"), rect.height()},
        {QStringLiteral("icon"), SchemaView::iconOf(node)},
        {QStringLiteral("title"), node.title},
        {QStringLiteral("sub"), QString()},
        {QStringLiteral("lines"), node.note},
        {QStringLiteral("kind"), SchemaView::cardOf(node.kind)},
        {QStringLiteral("tot"), QString()},
        {QStringLiteral("totOutline"), false},
        {QStringLiteral("role"), SchemaView::roleOf(node.kind)},
    };
}

QVariantMap stageMap(const SchemaStage& stage, const SchemaLayout::StageBox& box)
{
    return {
        {QStringLiteral("name"), stage.name},    {QStringLiteral("title"), stage.title},
        {QStringLiteral("x"), box.rect.x()},     {QStringLiteral("y"), box.rect.y()},
        {QStringLiteral("w"), box.rect.width()}, {QStringLiteral("h"), box.rect.height()},
        {QStringLiteral("depth"), box.depth},
    };
}

// Needs a route of at least two points, which build checks before calling.
QVariantMap linkMap(const SchemaEdge& edge, const SchemaLayout::Route& route)
{
    const QPointF end = route.points.last();
    // The last segment alone sets the end angle: from (100, 40) to (100, 92) atan2(52, 0) gives 90
    // degrees, and a segment running towards larger x gives 0.
    const QPointF before = route.points.at(route.points.size() - 2);
    const bool dashed =
        edge.kind == EdgeKind::Critique || edge.kind == EdgeKind::Data || edge.kind == EdgeKind::Optional;
    return {
        {QStringLiteral("from"), edge.from},
        {QStringLiteral("to"), edge.to},
        {QStringLiteral("path"), SchemaLayout::svgPath(route.points)},
        {QStringLiteral("dashed"), dashed},
        {QStringLiteral("label"), edge.label},
        {QStringLiteral("lx"), route.label.x()},
        {QStringLiteral("ly"), route.label.y()},
        {QStringLiteral("labelStart"), route.labelStart},
        {QStringLiteral("endX"), end.x()},
        {QStringLiteral("endY"), end.y()},
        {QStringLiteral("endAngle"),
         std::atan2(end.y() - before.y(), end.x() - before.x()) * degreesPerRadian},
    };
}

} // namespace

// Half of stagePadding, 8 here, is the room that insideFrame keeps between a link's line and the
// stage frame, so changing the padding moves links as well as cards.
LayoutOptions SchemaView::cardOptions()
{
    LayoutOptions options;
    options.cardWidth = 280;
    options.cardHeight = 56;
    options.noteLineHeight = 18;
    options.nodeGap = 36;
    options.layerGap = 52;
    options.stagePadding = 16;
    options.stageTitleHeight = 24;
    options.margin = 20;
    options.noteLineChars = 38;
    options.titleLineChars = 25;
    options.titleSecondLine = 17;
    options.pageWidth = 1168;
    options.pageHeight = 734;
    options.smallestScale = 11.0 / 11.5;
    return options;
}

SchemaView SchemaView::build(const Schema& schema, const LayoutOptions& options)
{
    SchemaView view;
    // An absent schema gives a default view, and no layout is computed.
    if (!schema.present)
        return view;

    const SchemaLayout layout = SchemaLayout::compute(schema, options);
    view.width = layout.width;
    view.height = layout.height;

    view.nodes.reserve(schema.nodes.size());
    // Bounded by both lists, so a layout with fewer boxes drops the last nodes instead of reading
    // past its end.
    for (qsizetype i = 0; i < schema.nodes.size() && i < layout.nodes.size(); ++i)
        view.nodes.append(nodeMap(schema.nodes.at(i), layout.nodes.at(i).rect));

    view.stages.reserve(schema.stages.size());
    for (qsizetype i = 0; i < schema.stages.size() && i < layout.stages.size(); ++i)
        view.stages.append(stageMap(schema.stages.at(i), layout.stages.at(i)));

    for (const SchemaLayout::Route& route : layout.edges) {
        // routePass leaves a route empty when an end of its link has no box. Skipping such routes
        // means that a position in view.edges need not equal the one in schema.edges.
        if (route.points.size() < 2 || route.edge < 0 || route.edge >= schema.edges.size())
            continue;
        view.edges.append(linkMap(schema.edges.at(route.edge), route));
    }
    return view;
}

QString SchemaView::iconOf(NodeKind kind)
{
    const KindLook* look = lookOf(kind);
    return QString::fromUtf8(look ? look->icon : "smart_toy");
}

QString SchemaView::iconOf(const SchemaNode& node)
{
    if (node.kind != NodeKind::Tool)
        return iconOf(node.kind);
    // The space keeps a word from being matched across the end of the title and the start of the
    // note.
    const QString text = (node.title + QLatin1Char(' ') + node.note).toLower();
    // Tested before the stems, so a tool that names OpenAlex and also mentions "експеримент" gets
    // the book.
    if (text.contains(QStringLiteral("openalex")))
        return QStringLiteral("menu_book");
    for (const QString& stem : runningToolStems()) {
        if (text.contains(stem))
            return QStringLiteral("terminal");
    }
    // Repeats the table's icon for Tool, so a change there has to be made here too.
    return QStringLiteral("build");
}

QString SchemaView::cardOf(NodeKind kind)
{
    const KindLook* look = lookOf(kind);
    return QString::fromUtf8(look ? look->card : "agent");
}

// Unlike the icon and the card, a kind without a row gets an empty role, not that of an agent.
QString SchemaView::roleOf(NodeKind kind)
{
    const KindLook* look = lookOf(kind);
    return look ? QString::fromUtf8(look->role) : QString();
}

} // namespace Script
