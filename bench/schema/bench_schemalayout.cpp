// Laying out a 200-node, 400-link method schema must take at most 50 ms.
// Printed beside its anchor from the same run: python3 doing a plain layered
// pass over the same graph (longest-path layers, four barycentre sweeps,
// packed rows), with no stages, satellites or routing.
#include "app/views/SchemaLayout.h"
#include "bench/BenchTiming.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// Measures Script::SchemaLayout::compute on one generated graph and prints its times beside those
// of an embedded python3 script. largeSchema fills the schema and, in the same loop, the list of
// flow pairs, so both sides work on the same flows while only the C++ layout also gets stages,
// notes, labels and the other link kinds. main builds the graph once, times the layout, then hands
// the script the node count and the joined pairs. A missed goal is only printed; the exit code
// stays 0.
constexpr int nodeCount = 200;
constexpr int linkCount = 400;
constexpr double goalMs = 50.0;

// Mostly forward flows with some loops back, critiques and data links, in a few stages.
Script::Schema largeSchema(QStringList* pairs)
{
    // The fixed seed gives the same graph on every run. The order of the draws matters too: one
    // more call to random changes every link drawn after it.
    QRandomGenerator random(29);
    Script::Schema schema;
    schema.present = true;
    int offset = 0;
    for (int s = 0; s < 8; ++s) {
        Script::SchemaStage stage;
        // One counter runs through stages, nodes and links, so no two elements share an offset: 0
        // to 7, 8 to 207 and 208 to 607.
        stage.offset = offset++;
        stage.name = QStringLiteral("етап%1").arg(s);
        stage.title = QStringLiteral("Етап %1").arg(s);
        schema.stages.append(stage);
    }
    for (int i = 0; i < nodeCount; ++i) {
        Script::SchemaNode node;
        node.offset = offset++;
        node.name = QStringLiteral("н%1").arg(i);
        node.title = QStringLiteral("Стъпка %1 от метода").arg(i);
        node.note = i % 3 == 0 ? QStringLiteral("Кратко обяснение на стъпката за картата") : QString();
        node.stage = i % 4 == 0 ? QStringLiteral("етап%1").arg(i % 8) : QString();
        schema.nodes.append(node);
    }
    for (int l = 0; l < linkCount; ++l) {
        // The last node is never a source, so nodeCount - 1 - from is at least 1 and a forward
        // link has somewhere to go.
        const int from = random.bounded(nodeCount - 1);
        const bool back = random.bounded(10) == 0;
        // A back link ends anywhere from 0 to its own source, self-links included. A forward link
        // is cut at the last node: from = 195 gives min(12, 4), so to is 196 to 199.
        const int to =
            back ? random.bounded(from + 1) : from + 1 + random.bounded(std::min(12, nodeCount - 1 - from));
        Script::SchemaEdge edge;
        edge.offset = offset++;
        edge.from = QStringLiteral("н%1").arg(from);
        edge.to = QStringLiteral("н%1").arg(to);
        const int kind = random.bounded(10);
        // Draws 0 to 6 make a flow; 7, 8 and 9 become the enum values 1, 2 and 3, so reordering
        // EdgeKind changes the mix.
        edge.kind = kind < 7 ? Script::EdgeKind::Flow : Script::EdgeKind(kind - 6);
        edge.label = l % 5 == 0 ? QStringLiteral("данни") : QString();
        schema.edges.append(edge);
        if (edge.kind == Script::EdgeKind::Flow)
            pairs->append(QStringLiteral("%1,%2").arg(from).arg(to));
    }
    return schema;
}

// Links that reach a node still on the depth-first stack are set aside as back links. The rest
// have no cycle, so the rank loop settles within n passes. Keep the text ASCII, as main converts
// it with fromLatin1.
const char* pythonLayers = R"(
import sys, time
n = int(sys.argv[1])
links = [tuple(map(int, p.split(','))) for p in sys.argv[2].split(';') if p]
def layout():
    seen, onstack, back = [0] * n, [0] * n, set()
    out = [[] for _ in range(n)]
    for i, (s, t) in enumerate(links): out[s].append(i)
    for root in range(n):
        if seen[root]: continue
        stack = [(root, 0)]; seen[root] = onstack[root] = 1
        while stack:
            v, k = stack[-1]
            if k == len(out[v]): onstack[v] = 0; stack.pop(); continue
            stack[-1] = (v, k + 1); i = out[v][k]; t = links[i][1]
            if onstack[t]: back.add(i)
            elif not seen[t]: seen[t] = onstack[t] = 1; stack.append((t, 0))
    fwd = [l for i, l in enumerate(links) if i not in back]
    rank = [0] * n
    for _ in range(n):
        changed = False
        for s, t in fwd:
            if rank[t] <= rank[s]: rank[t] = rank[s] + 1; changed = True
        if not changed: break
    preds = [[] for _ in range(n)]; succs = [[] for _ in range(n)]
    for s, t in fwd: preds[t].append(s); succs[s].append(t)
    layers = [[] for _ in range(max(rank) + 1)]
    for v in range(n): layers[rank[v]].append(v)
    pos = [0] * n
    for layer in layers:
        for k, v in enumerate(layer): pos[v] = k
    for _ in range(4):
        for order, nb in ((range(1, len(layers)), preds), (range(len(layers) - 2, -1, -1), succs)):
            for r in order:
                key = {v: (sum(pos[u] for u in nb[v]) / len(nb[v]) if nb[v] else pos[v]) for v in layers[r]}
                layers[r].sort(key=lambda v: key[v])
                for k, v in enumerate(layers[r]): pos[v] = k
    return [[(k * 316.0, r * 108.0) for k, v in enumerate(layer)] for r, layer in enumerate(layers)]
best = None
for _ in range(5):
    t = time.perf_counter(); layout(); ms = (time.perf_counter() - t) * 1000
    best = ms if best is None or ms < best else best
print(best)
)";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList pairs;
    const Script::Schema schema = largeSchema(&pairs);

    Script::SchemaLayout layout;
    const double ours = BenchTiming::fastestMs(7, [&] { layout = Script::SchemaLayout::compute(schema); });
    // A second set of runs, so the median does not come from the runs that gave the fastest time.
    const double median = BenchTiming::medianMs(7, [&] { layout = Script::SchemaLayout::compute(schema); });
    const double anchor = BenchTiming::pythonMs(QString::fromLatin1(pythonLayers),
                                                {QString::number(nodeCount), pairs.join(QLatin1Char(';'))});

    std::printf("schema layout, %d nodes, %d links (%d flows), 8 stages: %.0f x %.0f px\n", nodeCount,
                linkCount, int(pairs.size()), layout.width, layout.height);
    std::printf("  velmora layout (fastest of 7):     %8.2f ms   (median %.2f ms, goal <= %.0f ms: %s)\n",
                ours, median, goalMs, ours <= goalMs ? "met" : "MISSED");
    std::printf(
        "  python3 layers only (fastest of 5): %8.2f ms   (anchor: layering and ordering, no routing)\n",
        anchor);
    return 0;
}
