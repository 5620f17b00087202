#include "app/views/SchemaLayouter.h"

#include <algorithm>
#include <utility>

namespace Script {

namespace {

Pair cardSize(const SchemaNode& node, const LayoutOptions& o, bool rightward)
{
    double height = o.cardHeight;
    if (!node.note.isEmpty())
        height += o.noteLineHeight * LayoutOptions::linesFor(node.note, o.noteLineChars, 3);
    if (LayoutOptions::linesFor(node.title, o.titleLineChars, 2) == 2)
        height += o.titleSecondLine;
    return rightward ? Pair{height, o.cardWidth} : Pair{o.cardWidth, height};
}

} // namespace

SchemaLayouter::SchemaLayouter(const Schema& schema, const LayoutOptions& options)
    : m_schema(schema), m_options(options), m_rightward(schema.rightward)
{
    m_layerSpacing = m_rightward ? options.layerGap + 26 : options.layerGap;
    m_boxSpacing = m_rightward ? 24 : options.nodeGap;
    m_contentCross = m_rightward ? options.stagePadding + options.stageTitleHeight : options.stagePadding;
    m_contentFlow = m_rightward ? options.stagePadding : options.stagePadding + options.stageTitleHeight;
}

// One working box per stage and per node, stages first, and the name
// index: a name held by a node and a stage means the node, as for rectOf.
void SchemaLayouter::makeBoxes()
{
    const int stageCount = int(m_schema.stages.size());
    for (const SchemaStage& s : m_schema.stages) {
        WorkBox box;
        box.name = s.name;
        box.title = s.title;
        box.stage = true;
        box.order = s.offset;
        m_boxes.push_back(std::move(box));
    }
    for (const SchemaNode& n : m_schema.nodes) {
        WorkBox box;
        box.name = n.name;
        box.order = n.offset;
        box.preferred = cardSize(n, m_options, m_rightward);
        m_nodeBoxes.push_back(int(m_boxes.size()));
        m_boxes.push_back(std::move(box));
    }
    for (int i = stageCount; i < int(m_boxes.size()); ++i)
        if (!m_index.contains(m_boxes[i].name))
            m_index.insert(m_boxes[i].name, i);
    for (int i = 0; i < stageCount; ++i)
        if (!m_index.contains(m_boxes[i].name))
            m_index.insert(m_boxes[i].name, i);
}

// The stage around every box; a name that is no stage means the top level.
void SchemaLayouter::findParents()
{
    const int stageCount = int(m_schema.stages.size());
    for (int i = 0; i < stageCount; ++i) {
        const int p = boxOf(m_schema.stages.at(i).parent);
        m_boxes[i].parent = (p >= 0 && m_boxes[p].stage && p != i) ? p : -1;
    }
    // Stages that enclose each other in a ring would never reach the top level: cut the ring.
    for (int i = 0; i < stageCount; ++i) {
        int p = m_boxes[i].parent;
        for (int steps = 0; p != -1 && steps <= stageCount; ++steps) {
            if (p == i) {
                m_boxes[i].parent = -1;
                break;
            }
            p = m_boxes[p].parent;
        }
    }
    for (int i = stageCount; i < int(m_boxes.size()); ++i) {
        const int p = boxOf(m_schema.nodes.at(i - stageCount).stage);
        m_boxes[i].parent = (p >= 0 && m_boxes[p].stage) ? p : -1;
    }
}

// Boxes, their stages and their children in the order the script declares them.
void SchemaLayouter::prepare()
{
    makeBoxes();
    findParents();
    for (int i = 0; i < int(m_boxes.size()); ++i)
        (m_boxes[i].parent < 0 ? m_top : m_boxes[m_boxes[i].parent].children).push_back(i);
    const auto byOrder = [this](int a, int b) { return m_boxes[a].order < m_boxes[b].order; };
    std::stable_sort(m_top.begin(), m_top.end(), byOrder);
    for (WorkBox& box : m_boxes)
        std::stable_sort(box.children.begin(), box.children.end(), byOrder);
    measureLoops();
}

// The ancestor of `box` that is a direct child of `container`, or -1 outside it.
int SchemaLayouter::lift(int box, int container) const
{
    while (box != -1 && m_boxes[box].parent != container)
        box = m_boxes[box].parent;
    return box;
}

const std::vector<int>& SchemaLayouter::kidsOf(int container) const
{
    return container < 0 ? m_top : m_boxes[container].children;
}

std::vector<Band>& SchemaLayouter::bandsOf(int container)
{
    return container < 0 ? m_topBands : m_boxes[container].bands;
}

const std::vector<Band>& SchemaLayouter::bandsOf(int container) const
{
    return container < 0 ? m_topBands : m_boxes[container].bands;
}

// How many stages enclose the content of `container` (0 for the top level).
int SchemaLayouter::depthOf(int container) const
{
    int depth = 0;
    for (int c = container; c >= 0; c = m_boxes[c].parent)
        ++depth;
    return depth;
}

// Final rectangles from the local offsets, and the rows of every container
// in final coordinates.
void SchemaLayouter::place(int container, Pair origin, int depth)
{
    for (Band& band : bandsOf(container)) {
        band.start += origin.cross;
        band.end += origin.cross;
    }
    for (int child : kidsOf(container)) {
        WorkBox& box = m_boxes[child];
        box.depth = depth;
        box.rect = {origin.cross + box.local.cross, origin.flow + box.local.flow, box.preferred.cross,
                    box.preferred.flow};
        if (box.stage)
            place(child, {box.rect.cs + m_contentCross, box.rect.fs + m_contentFlow}, depth + 1);
    }
}

SchemaLayout SchemaLayouter::run()
{
    if (m_schema.nodes.isEmpty() && m_schema.stages.isEmpty())
        return {};
    prepare();
    const Pair content = layoutContainer(-1);
    place(-1, {m_options.margin, m_options.margin}, 0);
    for (int box : m_nodeBoxes) {
        const Rect& r = m_boxes[box].rect;
        m_nodeRects.push_back(r);
        m_cardRects.push_back(m_rightward ? QRectF(r.fs, r.cs, r.fz, r.cz) : QRectF(r.cs, r.fs, r.cz, r.fz));
    }
    noteKeepClear();
    const Pair size{content.cross + 2 * m_options.margin, content.flow + 2 * m_options.margin};

    QSet<int> firstDetoured;
    std::vector<QList<Pair>> routes = routePass({}, firstDetoured);
    if (!firstDetoured.isEmpty()) {
        QSet<int> secondDetoured;
        routes = routePass(firstDetoured, secondDetoured);
    }
    nudgeApart(routes);
    return assemble(shiftInside(routes, size), routes);
}

// Routes that run out into the top or the left margin, or past it, take the
// whole picture along, so that they keep half the margin to its edge.
Pair SchemaLayouter::shiftInside(std::vector<QList<Pair>>& routes, Pair size)
{
    const double room = m_options.margin / 2;
    Pair low{room, room};
    for (const QList<Pair>& points : routes)
        for (const Pair& p : points) {
            low.cross = std::min(low.cross, p.cross);
            low.flow = std::min(low.flow, p.flow);
        }
    const Pair by{room - low.cross, room - low.flow};
    if (by.cross <= 0 && by.flow <= 0)
        return size;
    for (QList<Pair>& points : routes)
        for (Pair& p : points) {
            p.cross += by.cross;
            p.flow += by.flow;
        }
    const auto shift = [&by](Rect& r) {
        r.cs += by.cross;
        r.fs += by.flow;
    };
    const auto shiftBands = [&by](std::vector<Band>& bands) {
        for (Band& band : bands) {
            band.start += by.cross;
            band.end += by.cross;
        }
    };
    for (WorkBox& box : m_boxes) {
        shift(box.rect);
        shiftBands(box.bands);
    }
    shiftBands(m_topBands);
    for (std::vector<Rect>* rects : {&m_nodeRects, &m_keepClear, &m_titles})
        for (Rect& r : *rects)
            shift(r);
    for (QRectF& card : m_cardRects)
        card.translate(m_rightward ? QPointF(by.flow, by.cross) : QPointF(by.cross, by.flow));
    return {size.cross + by.cross, size.flow + by.flow};
}

// What a route between rows should not run through besides cards: the
// title of every stage, along the top of its frame from 14 in, and every
// loop on a card with its label.
void SchemaLayouter::noteKeepClear()
{
    for (const WorkBox& box : m_boxes) {
        if (!box.stage || box.title.isEmpty())
            continue;
        const double length =
            std::min(8 + 7.2 * box.title.size(), (m_rightward ? box.rect.fz : box.rect.cz) - 10);
        const double band = m_options.stageTitleHeight;
        m_keepClear.push_back(m_rightward ? Rect{box.rect.cs, box.rect.fs + 10, band, length}
                                          : Rect{box.rect.cs + 10, box.rect.fs, length, band});
        // The text itself as the frame draws it: capitals from 14 in and 6
        // down, about 7.8 px a letter, 14 high; with room around it.
        const double text =
            std::min(7.8 * box.title.size() + 10, (m_rightward ? box.rect.fz : box.rect.cz) - 20);
        m_titles.push_back(m_rightward ? Rect{box.rect.cs + 3, box.rect.fs + 10, 20, text}
                                       : Rect{box.rect.cs + 10, box.rect.fs + 3, text, 20});
    }
    for (const SchemaEdge& edge : m_schema.edges) {
        const int box = boxOf(edge.from);
        if (box < 0 || box != boxOf(edge.to))
            continue;
        const Rect& r = m_boxes[box].rect;
        const double label = labelWidth(edge.label);
        // Rightward the label hangs centred under the loop, downward it
        // starts beside it.
        m_keepClear.push_back(m_rightward ? Rect{r.ce(), r.fc() - std::max(12.0, label / 2),
                                                 22.0 + (label > 0 ? 19 : 2), 2 * std::max(12.0, label / 2)}
                                          : Rect{r.ce(), r.fc() - 12, 22 + 7 + label + 2, 24});
    }
}

// The label of a route with points: under or beside a card's own loop, else
// where placeLabel finds room.
void SchemaLayouter::anchorLabel(SchemaLayout::Route& route, const std::vector<LineLeg>& lines) const
{
    const SchemaEdge& edge = m_schema.edges.at(route.edge);
    if (boxOf(edge.from) == boxOf(edge.to)) {
        const QPointF mid = (route.points.at(1) + route.points.at(2)) / 2;
        route.label = mid + (m_rightward ? QPointF(0, 15) : QPointF(7, 4));
        route.labelStart = !m_rightward;
    } else {
        placeLabel(route, labelWidth(edge.label), lines);
    }
}

// The output in x and y: boxes, routes with their label anchors, and the
// size of the picture with room for the routes and their labels.
SchemaLayout SchemaLayouter::assemble(Pair size, const std::vector<QList<Pair>>& routes) const
{
    for (const QList<Pair>& points : routes)
        for (const Pair& p : points) {
            size.cross = std::max(size.cross, m_options.margin + p.cross);
            size.flow = std::max(size.flow, m_options.margin + p.flow);
        }

    const auto toPoint = [this](const Pair& p) {
        return m_rightward ? QPointF(p.flow, p.cross) : QPointF(p.cross, p.flow);
    };
    const auto toRect = [this](const Rect& r) {
        return m_rightward ? QRectF(r.fs, r.cs, r.fz, r.cz) : QRectF(r.cs, r.fs, r.cz, r.fz);
    };
    SchemaLayout out;
    out.width = m_rightward ? size.flow : size.cross;
    out.height = m_rightward ? size.cross : size.flow;

    const int stageCount = int(m_schema.stages.size());
    for (int i = 0; i < stageCount; ++i)
        out.stages.append({m_boxes[i].name, toRect(m_boxes[i].rect), m_boxes[i].depth});
    for (int i = stageCount; i < int(m_boxes.size()); ++i)
        out.nodes.append({m_boxes[i].name, toRect(m_boxes[i].rect)});

    // Every line first, so that a label can keep clear of the lines of
    // other links.
    std::vector<LineLeg> lines;
    for (int e = 0; e < int(routes.size()); ++e)
        for (int k = 0; k + 1 < int(routes[e].size()); ++k)
            lines.push_back({e,
                             QRectF(toPoint(routes[e][k]), toPoint(routes[e][k + 1]))
                                 .normalized()
                                 .adjusted(-0.5, -0.5, 0.5, 0.5)});
    for (int e = 0; e < int(routes.size()); ++e) {
        SchemaLayout::Route r;
        r.edge = e;
        for (const Pair& p : routes[e])
            r.points.append(toPoint(p));
        const double width = labelWidth(m_schema.edges.at(e).label);
        if (r.points.size() >= 2)
            anchorLabel(r, lines);
        if (r.points.size() >= 2 && width > 0) {
            // The picture makes room for the label.
            const double counted = r.labelStart ? width : width / 2;
            out.width = std::max(out.width, r.label.x() + counted + m_options.margin / 2);
            out.height = std::max(out.height, r.label.y() + 8 + m_options.margin / 2);
        }
        out.edges.append(r);
    }
    return out;
}

} // namespace Script
