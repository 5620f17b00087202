#pragma once
// The working object of one schema layout, shared by the Schema*.cpp files
// that hold its steps: containers laid out in layers, the layers wrapped
// into rows, boxes placed, links routed and labelled. Nothing outside the
// layout includes it.
//
// The layout works on two axes of its own and turns them into x and y at
// the end: the flow axis runs along the links (x rightward, y downward),
// the cross axis along a layer.

#include "app/views/SchemaLayout.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <map>
#include <vector>

namespace Script {

struct Pair {
    double cross = 0;
    double flow = 0;
};

struct Rect {
    double cs = 0, fs = 0, cz = 0, fz = 0; // cross start, flow start, cross size, flow size
    double ce() const { return cs + cz; }
    double fe() const { return fs + fz; }
    double cc() const { return cs + cz / 2; }
    double fc() const { return fs + fz / 2; }
};

// A row of a container: a run of its layers laid out across the flow, the
// rows stacked one after the other along the cross axis. Its cross range is
// local to the container's content until the boxes are placed, then final.
struct Band {
    double start = 0;
    double end = 0;
};

struct WorkBox {
    QString name;
    QString title;
    bool stage = false;
    int parent = -1;
    int order = 0;
    int depth = 0;
    int band = 0; // the row of its container it sits in
    std::vector<int> children;
    std::vector<Band> bands; // a stage's rows
    Pair preferred{-1, -1};
    Pair local;
    Rect rect;
};

struct LocalLink {
    int source = 0;
    int target = 0;
    bool layering = false;
    int edge = 0;
};

// The children of one container (numbered locally in declaration order) and
// the links between them.
struct LayerGraph {
    std::vector<int> kids;
    std::vector<LocalLink> links;
    std::vector<bool> back;                     // per link: closes a cycle
    std::vector<std::vector<int>> preds, succs; // through layering links that are not back links
};

// Where the children of one container go across and along the flow.
struct LayerPlan {
    std::vector<int> rank;
    std::vector<int> anchor; // the child a satellite sits beside, else -1
    std::vector<double> gap; // space kept before a child in its layer
    std::vector<std::vector<int>> layers;
    std::vector<double> start; // cross start of each child
    int maxRank = 0;
};

// One row's cross range and its length along the flow.
struct RowExtent {
    double low = 1e300;
    double high = -1e300;
    double length = 0;
    std::vector<std::pair<int, double>> moved; // children moved to the row's end, with their cross start
};

// The first rank of every row of a container; the first row starts at 0.
using BandSplit = std::vector<int>;

// Whether the polyline touches the inside of the rectangle (shrunk by 1; a
// line along its edge does not count).
bool touches(const QList<Pair>& points, const Rect& r);

// One straight piece of a drawn link, in x and y, as the box its line covers.
struct LineLeg {
    int edge = -1;
    QRectF box;
};

// How well a split of a container into rows serves.
struct BandChoice {
    bool fits = false; // within the page (the top level) or its length (a stage)
    int rows = 0;
    double score = 0; // higher is better
    BandSplit split;
};

enum class LinkClass { None, SelfLoop, Forward, Backward, Beside, Wrap };

// Where a link runs between the rows of the container that holds both ends.
struct LinkRows {
    int container = -1;
    int sourceBand = 0;
    int targetBand = 0;
    bool valid = false; // false when one end holds the other
};

// How one link is routed in a pass: its boxes, how they lie, the row that
// holds it, and its ports across the flow (free ones may still move to
// straighten the route).
struct LinkPlan {
    LinkClass kind = LinkClass::None;
    int source = -1;
    int target = -1;
    Band band;
    double sourcePort = 0;
    double targetPort = 0;
    bool sourceFree = true;
    bool targetFree = true;
};

// A link between rows: its boxes, the corridor it crosses and the ports on
// the sides it may meet them by.
struct WrapEnds {
    int link = 0;
    int source = 0;
    int target = 0;
    int container = -1;
    int corridor = 0;
    int step = 0;           // its place among the links of its corridor
    bool down = true;       // towards a later row
    double sourceNear = 0;  // flow position on the source's side facing the corridor
    double targetNear = 0;  // the same on the target
    double sourceExit = 0;  // cross position on the source's exit side
    double targetEntry = 0; // cross position on the target's entry side
};

// One straight leg of a route: along the flow at cross `at`, or across it
// at flow `at`, from `low` to `high`.
struct Leg {
    bool alongFlow = false;
    double at = 0;
    double low = 0;
    double high = 0;
    double length() const { return high - low; }
};

struct LineAt {
    Leg leg;
    int route = 0;
};

// The routes being nudged apart, with where each label would go and their
// legs by the line they lie on (across the flow, along it).
struct Nudging {
    const std::vector<QList<Pair>>& routes;
    std::vector<Rect> labels;
    std::vector<LineAt> lines[2];
};

class SchemaLayouter
{
public:
    SchemaLayouter(const Schema& schema, const LayoutOptions& options);
    SchemaLayout run();

    // Width of a label's text at the diagram's 11 px, as the layout counts it.
    static double labelWidth(const QString& label) { return label.isEmpty() ? 0.0 : 8 + 6.4 * label.size(); }

private:
    // Boxes and containers (SchemaLayouter.cpp).
    void prepare();
    void makeBoxes();
    void findParents();
    void place(int container, Pair origin, int depth);
    int lift(int box, int container) const;
    int boxOf(const QString& name) const { return m_index.value(name, -1); }
    // The schema node of a box; null for a stage.
    const SchemaNode* nodeOf(int box) const
    {
        const int node = box - int(m_schema.stages.size());
        return node >= 0 ? &m_schema.nodes.at(node) : nullptr;
    }
    const std::vector<int>& kidsOf(int container) const;
    std::vector<Band>& bandsOf(int container);
    const std::vector<Band>& bandsOf(int container) const;
    int depthOf(int container) const;
    Pair shiftInside(std::vector<QList<Pair>>& routes, Pair size);
    SchemaLayout assemble(Pair size, const std::vector<QList<Pair>>& routes) const;
    void anchorLabel(SchemaLayout::Route& route, const std::vector<LineLeg>& lines) const;

    // Layers of one container (SchemaLayers.cpp).
    Pair layoutContainer(int container);
    void layoutStages(const std::vector<int>& kids);
    LayerGraph localGraph(int container) const;
    void settleDataLinks(LayerGraph& graph) const;
    static void findBackLinks(LayerGraph& graph);
    static std::vector<int> longestPathRanks(const LayerGraph& graph);
    void attachSatellites(const LayerGraph& graph, LayerPlan& plan) const;
    static void orderLayers(const LayerGraph& graph, LayerPlan& plan);
    static void insertSatellites(LayerPlan& plan);
    void packLayers(const LayerGraph& graph, LayerPlan& plan) const;
    void refineCross(const LayerGraph& graph, LayerPlan& plan) const;
    double linkRoom(int edge) const;
    double loopRoom(int box) const;
    void measureLoops();

    // Rows of one container (SchemaBands.cpp).
    double flowOffsets(const LayerGraph& graph, const LayerPlan& plan, int firstRank, int lastRank,
                       std::vector<double>& flowStart) const;
    double rowBudget(int container) const;
    double moveBudget(int container) const;
    RowExtent measureRow(const LayerGraph& graph, const LayerPlan& plan, int firstRank, int lastRank,
                         const std::vector<double>& flowStart, int without) const;
    RowExtent rowExtent(const LayerGraph& graph, const LayerPlan& plan, int firstRank, int lastRank,
                        double budget, std::vector<double>& flowStart) const;
    RowExtent moveOutcome(const LayerGraph& graph, const LayerPlan& plan, int firstRank, int lastRank,
                          double budget, std::vector<double>& flowStart, const RowExtent& row) const;
    std::vector<BandSplit> candidateSplits(const LayerGraph& graph, const LayerPlan& plan) const;
    BandChoice weigh(int container, const LayerGraph& graph, const LayerPlan& plan,
                     const BandSplit& split) const;
    BandSplit chooseBands(int container, const LayerGraph& graph, const LayerPlan& plan) const;
    Pair placeBands(int container, const LayerGraph& graph, const LayerPlan& plan, const BandSplit& split);
    std::vector<double> bandGaps(const LayerGraph& graph, const LayerPlan& plan,
                                 const BandSplit& split) const;
    Pair splitSize(int container, const LayerGraph& graph, const LayerPlan& plan,
                   const BandSplit& split) const;
    double laneRoom(int edge) const;
    double laneLine(int edge) const;

    // Routes (SchemaRoutes.cpp).
    std::vector<QList<Pair>> routePass(const QSet<int>& leftOut, QSet<int>& detoured);
    std::vector<LinkPlan> planLinks() const;
    void sharePorts(std::vector<LinkPlan>& plans, const QSet<int>& leftOut) const;
    QList<Pair> route(int upper, int lower, bool freeUpper, bool freeLower, double portUpper,
                      double portLower, int link, const Band& band, QSet<int>& detoured, int& detours) const;
    void alignPorts(const Rect& u, const Rect& l, bool freeUpper, bool freeLower, double& pu,
                    double& pl) const;
    bool labelShows(int link, const QList<Pair>& points) const;
    QList<Pair> detourRoute(int upper, int lower, const Band& band, int detours) const;
    QList<Pair> besideRoute(int link, int a, int b) const;
    QList<Pair> selfLoop(int box) const;
    int crossings(const QList<Pair>& points, int a, int b) const;
    LinkRows rowsOf(int a, int b) const;
    const Rect* frameAround(int a, int b) const;
    double insideFrame(double at, const Rect* frame, bool alongFlow, bool atEnd) const;
    Band bandRange(int container, int band) const;

    // Routes between rows (SchemaWrapRoutes.cpp).
    void routeWraps(const std::vector<int>& links, std::vector<QList<Pair>>& routes) const;
    std::vector<WrapEnds> wrapEnds(const std::vector<int>& links) const;
    void spreadWrapEnds(std::vector<WrapEnds>& all, std::pair<int, int> side,
                        std::vector<std::pair<int, bool>>& group) const;
    QList<QList<Pair>> wrapCandidates(const WrapEnds& ends, double lane) const;
    QList<Pair> bestWrap(const WrapEnds& ends, double lane, int& cost) const;
    int wrapObstacles(const QList<Pair>& points, int a, int b) const;
    void noteKeepClear();

    // Legs moved apart from borders, titles and each other (SchemaNudges.cpp).
    struct Faults {
        int cards = 0;  // cards run through
        int clear = 0;  // titles and loops
        int reads = 0;  // borders and links run along, other labels crossed
        int frames = 0; // stage frames crossed
        int total() const { return cards * 10000 + clear * 100 + reads + frames; }
    };
    void nudgeApart(std::vector<QList<Pair>>& routes) const;
    void noteLines(Nudging& all, int e) const;
    bool labelHidden(int edge, const QList<Pair>& points) const;
    Rect labelSpot(int edge, const QList<Pair>& points, bool* shows) const;
    Faults routeFaults(const QList<Pair>& points, int edge, const Nudging& all, int source, int target,
                       std::vector<int>* faulty = nullptr) const;
    QList<Pair> movedLeg(const QList<Pair>& points, int k, double delta, int source, int target) const;

    // Labels (SchemaLabels.cpp). `lines` are the legs of the links drawn so
    // far; a label keeps clear of those of other links where it can.
    bool placeLabel(SchemaLayout::Route& route, double width, const std::vector<LineLeg>& lines = {}) const;
    bool findClearSpot(SchemaLayout::Route& route, const std::vector<int>& legs, double width,
                       const std::vector<LineLeg>& lines) const;
    bool clearOfCards(const QRectF& box) const;
    static bool clearOfLines(const QRectF& box, int edge, const std::vector<LineLeg>& lines);

    const Schema& m_schema;
    const LayoutOptions& m_options;
    const bool m_rightward;
    double m_layerSpacing = 0;
    double m_boxSpacing = 0;
    double m_contentCross = 0;
    double m_contentFlow = 0;
    std::vector<WorkBox> m_boxes;
    std::vector<int> m_top;
    std::vector<Band> m_topBands;
    std::vector<int> m_nodeBoxes;
    std::vector<Rect> m_nodeRects;   // final rectangles of m_nodeBoxes, packed for the crossing scans
    std::vector<QRectF> m_cardRects; // the same in x and y, for the labels
    std::vector<Rect> m_keepClear;   // stage titles and card loops, which routes between rows pass by
    std::vector<Rect> m_titles;      // the stage titles' text, which no route may cross
    std::vector<double> m_loopRoom;  // per box
    QHash<QString, int> m_index;
};

} // namespace Script
