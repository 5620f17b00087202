// Panning and zooming a method diagram of 200 cards and 400 arrows. A step
// of the wheel or the drag changes only the canvas's position and scale.
// Printed: the work of a step alone, beside the same step on an empty stage
// and on 200 plain rectangles; and a step with the frame it shows, beside
// the whole canvas redrawn without moving. All from the same run.
#include "bench/BenchTiming.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

constexpr int cardCount = 200;
constexpr int arrowCount = 400;
constexpr int runs = 15;
constexpr double frameMs = 16.0;

const char* stageSource = R"(
import QtQuick
import Velmora

Window {
    width: 1000
    height: 700
    visible: true

    property alias stage: stage

    ListModel {
        id: nodeRows
        function lastIndexOf(role, value) {
            for (let row = count - 1; row >= 0; --row)
                if (get(row)[role] === value)
                    return row
            return -1
        }
    }

    ListModel {
        id: edgeRows
    }

    function fill(cards, arrows) {
        const fixed = v => v.toFixed(1)
        for (let i = 0; i < cards; ++i)
            nodeRows.append({nodeId: "n" + i, nx: 40 + (i % 20) * 320, ny: 40 + Math.floor(i / 20) * 160,
                             w: 280, h: 110, icon: "smart_toy", title: "Агент " + i, sub: "",
                             lines: "Предлага и оценява хипотези по целта", kind: i % 5 ? "agent" : "store",
                             tot: "", totOutline: false, phase: i % 3 ? "done" : "idle", selected: false,
                             badge: i % 4 ? "" : "3 хипотези"})
        for (let i = 0; cards > 0 && i < arrows; ++i) {
            const a = nodeRows.get(i % cards), b = nodeRows.get((i * 7 + 1) % cards)
            const x0 = a.nx + 280, y0 = a.ny + 55, x1 = b.nx, y1 = b.ny + 55, mx = (x0 + x1) / 2
            edgeRows.append({path: "M" + fixed(x0) + " " + fixed(y0) + " L" + fixed(mx) + " " + fixed(y0)
                                   + " L" + fixed(mx) + " " + fixed(y1) + " L" + fixed(x1) + " " + fixed(y1),
                             hot: false, dashed: i % 3 === 0, endX: x1, endY: y1,
                             endAngle: x1 >= mx ? 0 : 180, label: "", lx: 0, ly: 0, labelStart: false})
        }
    }

    // The anchor: as many plain items as the cards hold, moved and scaled
    // the same way, with no code of ours.
    Item {
        id: plain
        objectName: "plain"
        visible: false
        width: 6460
        height: 1640
        transformOrigin: Item.TopLeft

        Repeater {
            model: plain.visible ? 200 : 0

            Rectangle {
                x: 40 + (index % 20) * 320
                y: 40 + Math.floor(index / 20) * 160
                width: 280
                height: 110
                radius: 10
                border.width: 1

                Repeater {
                    model: 16

                    Text {
                        x: 12 + (index % 4) * 60
                        y: 9 + Math.floor(index / 4) * 22
                        text: "Агент"
                    }
                }
            }
        }
    }

    DiagramStage {
        id: stage
        anchors.fill: parent
        contentW: 6460
        contentH: 1640
        nodes: nodeRows
        edges: edgeRows
        playing: false
    }
}
)";

struct Stage {
    QQmlEngine engine;
    QQuickWindow* window = nullptr;
    QQuickItem* stage = nullptr;

    explicit Stage(int cards, int arrows = arrowCount)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(stageSource,
                          QUrl::fromLocalFile(QDir::tempPath() + QStringLiteral("/BenchStage.qml")));
        window = qobject_cast<QQuickWindow*>(component.create());
        if (!window) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        QMetaObject::invokeMethod(window, "fill", Q_ARG(QVariant, cards), Q_ARG(QVariant, arrows));
        stage = window->property("stage").value<QQuickItem*>();
        content = stage->property("content").value<QQuickItem*>();
        window->grabWindow();
    }

    ~Stage() { delete window; }

    // One wheel-like step about a point, alternating in and out so the zoom
    // stays inside its limits: what the wheel handler does.
    void zoomStep(int i)
    {
        const double zoom = stage->property("zoom").toDouble();
        stage->setProperty("zoom", i % 8 < 4 ? zoom * 1.12 : zoom / 1.12);
        stage->setProperty("panX", stage->property("panX").toDouble() - 30);
        QMetaObject::invokeMethod(stage, "clampPan");
    }

    // What the drag handler does at one change of its translation.
    void panStep(int i)
    {
        stage->setProperty("panX", stage->property("panX").toDouble() + (i % 2 ? 25 : -25));
        stage->setProperty("panY", stage->property("panY").toDouble() + (i % 2 ? -15 : 15));
        QMetaObject::invokeMethod(stage, "clampPan");
    }

    void frame() { window->grabWindow(); }

    // The whole canvas drawn again with nothing moved: a change of its
    // opacity too small to see marks every card and arrow for drawing.
    void redrawAll(int i)
    {
        content->setOpacity(i % 2 ? 0.999 : 1.0);
        window->grabWindow();
    }

    QQuickItem* content = nullptr;
};

// The same step on plain items: the work Qt does for any moved and scaled
// tree of that size.
struct PlainItems {
    Stage host{0, 0};
    QQuickItem* plain = nullptr;

    PlainItems()
    {
        plain = host.window->findChild<QQuickItem*>(QStringLiteral("plain"));
        plain->setVisible(true);
        host.window->grabWindow();
    }

    void step(int i)
    {
        plain->setScale(i % 8 < 4 ? plain->scale() * 1.12 : plain->scale() / 1.12);
        plain->setX(plain->x() - 30);
    }
};

// Median and slowest of `runs` timed calls: a frame budget holds only when
// the slowest frame meets it.
struct Spread {
    double median = 0;
    double slowest = 0;
};

Spread spreadMs(int runs, const std::function<void()>& work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i)
        times.append(BenchTiming::medianMs(1, work));
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.last()};
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);

    Stage full(cardCount);
    Stage empty(0);
    PlainItems plain;
    // Zoomed in first, so that dragging is possible and the cards are large.
    full.stage->setProperty("zoom", 2.0);
    empty.stage->setProperty("zoom", 2.0);

    int step = 0;
    // The work of a step alone: the bindings it sets off, no drawing.
    const double zoomLogic = BenchTiming::medianMs(runs, [&] { full.zoomStep(step++); });
    const double panLogic = BenchTiming::medianMs(runs, [&] { full.panStep(step++); });
    const double zoomLogicEmpty = BenchTiming::medianMs(runs, [&] { empty.zoomStep(step++); });
    const double panLogicEmpty = BenchTiming::medianMs(runs, [&] { empty.panStep(step++); });
    const double plainStep = BenchTiming::medianMs(runs, [&] { plain.step(step++); });
    // A step with the frame it shows, beside the same canvas redrawn whole.
    const Spread zoomFrame = spreadMs(runs, [&] {
        full.zoomStep(step++);
        full.frame();
    });
    const Spread panFrame = spreadMs(runs, [&] {
        full.panStep(step++);
        full.frame();
    });
    const Spread redraw = spreadMs(runs, [&] { full.redrawAll(step++); });

    std::printf("Diagram of %d cards and %d arrows, 1000 x 700, software renderer (median of %d)\n",
                cardCount, arrowCount, runs);
    std::printf(
        "  work of a step: zoom %.3f ms, pan %.3f ms   anchor, empty stage: zoom %.3f ms, pan %.3f ms\n",
        zoomLogic, panLogic, zoomLogicEmpty, panLogicEmpty);
    std::printf(
        "  step with its frame: zoom %.2f ms (slowest %.2f), pan %.2f ms (slowest %.2f)   anchor, the canvas "
        "redrawn whole unmoved: %.2f ms (slowest %.2f)   (budget %.0f ms every frame: %s)\n",
        zoomFrame.median, zoomFrame.slowest, panFrame.median, panFrame.slowest, redraw.median, redraw.slowest,
        frameMs, std::max(zoomFrame.slowest, panFrame.slowest) <= frameMs ? "met" : "MISSED");
    std::printf("  anchor, %d plain rectangles of 16 texts each, moved and scaled the same way: %.3f ms\n",
                cardCount, plainStep);
    return 0;
}
