// Opening the detail panel of a node with 75 result rows (long tags, DOI
// links, formulas inline and on their own line) and 15 tables of sums in six
// columns, in its pane of a 1024 x 640 window: the time from the opening to
// its first frame, and on until every section is made, wall and CPU, beside
// the same opening of the panel as it was before its rows were made to stay
// inside it (commit c2e4f42). That panel's QML is kept, unchanged but for
// its type names, as the module VelmoraAnchor (bench/detail/anchor): it
// needs no history to build and is compiled as the app's own QML is; the
// controls it shares with today's panel have not changed since. Both panels
// are checked to show the same texts first. Runs alternate between the two,
// each run with formulas of its own (no rendered text is reused), all on one
// CPU. Arguments: the number of runs of each (default 15), and, to profile
// one of them, "ours" or "anchor" to open only that one.
#include "app/MathImageProvider.h"
#include "app/Startup.h"
#include "bench/BenchTiming.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

constexpr int sectionCount = 15;
constexpr int rowsPerSection = 5;

// The panel's place in the main window: a pane of the window's row, made
// when it first opens, its width given by the row's layout.
const char* hostSource = R"(
import QtQuick
import QtQuick.Layouts
import Velmora
import VelmoraAnchor

Window {
    id: host

    width: 1024
    height: 640
    visible: true

    property bool anchored: false
    property var detail: ({})
    property bool opened: false
    readonly property Item panel: loader.item

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        Loader {
            id: loader
            active: host.opened
            visible: host.opened
            Layout.fillHeight: true
            Layout.preferredWidth: 380
            Layout.minimumWidth: 380
            Layout.maximumWidth: 380
            sourceComponent: host.anchored ? anchor : ours
        }
    }

    Component {
        id: ours
        NodeDetail {
            detail: host.detail
        }
    }

    Component {
        id: anchor
        AnchorNodeDetail {
            detail: host.detail
        }
    }

    function open(anchored, detail) {
        host.anchored = anchored
        host.detail = detail
        host.opened = true
    }

    function close() {
        host.opened = false
        host.detail = {}
    }
}
)";

QVariantMap item(const QString& t, const QVariantMap& extra)
{
    QVariantMap out{{"t", t},    {"sub", ""},       {"lvl", 0},  {"bold", false}, {"cut", false},
                    {"tag", ""}, {"tone", "muted"}, {"val", ""}, {"url", ""}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// The detail record of one opening; `variant` makes every formula its own.
QVariantMap detail(int variant)
{
    const QString v = QString::number(variant);
    QVariantList sections;
    for (int s = 0; s < sectionCount; ++s) {
        const QString n = QString::number(s + 1);
        const QString at = v + u'.' + n;
        QVariantList items{
            item(
                QStringLiteral("Aim %1 · Ранен пуск на едната линия на биостъпалото като пилотен модул (H9)")
                    .arg(n),
                {{"tag", "изисква потвърждение от лабораторията на ПСОВ"}, {"tone", "warn"}, {"bold", true}}),
            item(QStringLiteral(
                     "Low-temperature nitrification start-up in full-scale activated sludge, part %1")
                     .arg(n),
                 {{"sub", QStringLiteral("https://doi.org/10.1016/j.watres.2021.%1").arg(117200 + s)},
                  {"url", QStringLiteral("https://doi.org/10.1016/j.watres.2021.%1").arg(117200 + s)},
                  {"tag", "свободна версия от хранилището на университета"},
                  {"tone", "ok"},
                  {"val", "128"},
                  {"icon", "download"}}),
            item(
                QStringLiteral(
                    "Скорост: $r_N = \\mu_{max} \\frac{S_{NH}}{K_{NH} + S_{NH}} \\cdot \\theta^{T-%1}$ (H10)")
                    .arg(at),
                {{"tag", "проверено в два независими опита"}, {"tone", "info"}, {"val", "0,82 ± 0,05"}}),
            item(QStringLiteral("Очакван резултат от засаждането на линия %1").arg(n),
                 {{"sub",
                   QStringLiteral("Очаквано: $$\\Delta T = \\sum_{i=1}^{n} \\left(t_i^{\\mathrm{пуск}} - "
                                  "t_i^{\\mathrm{план}}\\right) \\approx 0.2\\,T_0 + 0.05\\,T_1 + "
                                  "0.01\\,T_2 + %1\\,T_3$$")
                       .arg(at)},
                  {"tag", "ревизия след втория кръг на рецензиите"},
                  {"tone", "warn"},
                  {"url", QStringLiteral("https://openalex.org/W%1").arg(2400000 + s)}}),
            item(QStringLiteral("Буферите пред монтажа на оборудването с дълъг срок на доставка, вариант %1")
                     .arg(n),
                 {{"lvl", 1},
                  {"val", "1 234 567 лв."},
                  {"tag", "подценени с около 15 % според икономиста"},
                  {"tone", "muted"}}),
        };
        QVariantList rows;
        for (int r = 0; r < 3; ++r)
            rows.append(QVariant(
                QVariantList{QStringLiteral("Пилотна линия %1 · засаждане с утайка").arg(r + 1),
                             QStringLiteral("%1 456 лв.").arg(123 + r + s),
                             QStringLiteral("12 %100 лв.").arg(3 + r), QStringLiteral("%1 седм.").arg(4 + r),
                             QStringLiteral("среден"), QStringLiteral("−0,%1 T₀").arg(r + 1)}));
        sections.append(QVariantMap{
            {"h", QStringLiteral("Вариант %1").arg(n)},
            {"note", "6 колони"},
            {"items", items},
            {"table",
             QVariantMap{
                 {"columns", QVariantList{"Вариант", "Капитал", "Експлоатация", "Срок", "Риск", "Ефект"}},
                 {"rows", rows}}}});
    }
    return {
        {"icon", "article"},
        {"title", "Изследователски обзор"},
        {"state", "done"},
        {"status", "Изпълнен · готово"},
        {"empty", false},
        {"metrics",
         QVariantList{QVariantMap{{"k", "Точки"}, {"v", "75"}}, QVariantMap{{"k", "Таблици"}, {"v", "15"}}}},
        {"sections", sections}};
}

// The texts a panel shows, in the order it holds them: the texts of plain
// items and the sources of rich ones, with the spaces that hold a number
// together read as spaces.
void shownTexts(QQuickItem* item, QStringList& out)
{
    if (!item->isVisible())
        return;
    QString text;
    if (item->inherits("QQuickTextEdit"))
        text = item->property("source").toString();
    else if (item->inherits("QQuickText"))
        text = item->property("text").toString();
    text.replace(QChar(0x00A0), u' ').remove(QChar(0x2060));
    if (!text.isEmpty())
        out << text;
    for (QQuickItem* child : item->childItems())
        shownTexts(child, out);
}

struct Host {
    QQmlEngine engine;
    QQuickWindow* window = nullptr;

    Host()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.addImageProvider(QStringLiteral("math"), new MathImageProvider); // the engine owns it
        QQmlComponent component(&engine);
        component.setData(hostSource,
                          QUrl::fromLocalFile(QDir::tempPath() + QStringLiteral("/BenchDetail.qml")));
        window = qobject_cast<QQuickWindow*>(component.create());
        if (!window) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        // As the app's engine does for its window: objects made
        // asynchronously are made between the window's frames.
        engine.setIncubationController(window->incubationController());
        // Drawn, and so before the frame is shown, where the panel makes
        // what its first frame did not show.
        QObject::connect(
            window, &QQuickWindow::afterRendering, window,
            [this] {
                if (onFrame)
                    std::exchange(onFrame, nullptr)();
            },
            Qt::DirectConnection);
        window->grabWindow();
    }

    // Called once at the next frame drawn.
    std::function<void()> onFrame;

    ~Host() { delete window; }

    QQuickItem* open(bool anchored, int variant)
    {
        QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, anchored),
                                  Q_ARG(QVariant, detail(variant)));
        return window->property("panel").value<QQuickItem*>();
    }

    void close()
    {
        QMetaObject::invokeMethod(window, "close");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

struct Turn {
    double wallMs = 0;
    double cpuMs = 0;
    // Until every section is made: a panel may make those below the first
    // frame over the frames after it.
    double allWallMs = 0;
    double allCpuMs = 0;
};

// From making the panel to its first frame drawn, and on until all of it
// is made.
Turn openOnce(Host& host, bool anchored, int variant)
{
    const double cpu = BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer timer;
    timer.start();
    Turn turn;
    host.onFrame = [&] {
        turn.wallMs = timer.nsecsElapsed() / 1e6;
        turn.cpuMs = BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    };
    QQuickItem* panel = host.open(anchored, variant);
    host.window->grabWindow();
    if (host.onFrame) {
        std::fprintf(stderr, "no frame was drawn\n");
        std::exit(1);
    }
    const auto made = [panel] {
        const QVariant all = panel->property("sectionsMade");
        return !all.isValid() || all.toBool();
    };
    while (!made() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (!made()) {
        std::fprintf(stderr, "the panel's sections were not all made\n");
        std::exit(1);
    }
    turn.allWallMs = timer.nsecsElapsed() / 1e6;
    turn.allCpuMs = BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    return turn;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double lowest(const QList<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    const int cpu = BenchTiming::pinToOneCpu();
    QGuiApplication app(argc, argv);
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();

    Host host;
    // Both panels show the same texts.
    QStringList texts[2];
    for (int anchored = 0; anchored < 2; ++anchored) {
        QQuickItem* panel = host.open(anchored, 0);
        host.window->grabWindow();
        QElapsedTimer wait;
        wait.start();
        while (panel->property("sectionsMade").isValid() && !panel->property("sectionsMade").toBool()
               && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        host.window->grabWindow();
        shownTexts(panel, texts[anchored]);
        host.close();
    }
    if (texts[0] != texts[1]) {
        qsizetype at = 0;
        while (at < std::min(texts[0].size(), texts[1].size()) && texts[0].at(at) == texts[1].at(at))
            ++at;
        std::fprintf(stderr, "the panels show different texts at %lld: „%s“ beside the anchor's „%s“\n",
                     static_cast<long long>(at), qPrintable(texts[0].value(at)),
                     qPrintable(texts[1].value(at)));
        return 1;
    }
    // Once more each unmeasured: the components' first making.
    if (only != "anchor") {
        openOnce(host, false, 1);
        host.close();
    }
    if (only != "ours") {
        openOnce(host, true, 2);
        host.close();
    }

    QList<double> wall[2], cpuTime[2], allWall[2], allCpu[2];
    int variant = 3;
    for (int run = 0; run < runs; ++run) {
        // ABBA: neither always goes first.
        for (const bool first : {true, false}) {
            const bool anchored = first == (run % 2 == 1);
            if ((only == "ours" && anchored) || (only == "anchor" && !anchored))
                continue;
            const Turn turn = openOnce(host, anchored, variant++);
            host.close();
            wall[anchored].append(turn.wallMs);
            cpuTime[anchored].append(turn.cpuMs);
            allWall[anchored].append(turn.allWallMs);
            allCpu[anchored].append(turn.allCpuMs);
        }
    }

    if (!only.isEmpty()) {
        const int side = only == "anchor" ? 1 : 0;
        std::printf("%s: median %.1f ms, CPU %.1f ms\n", only.constData(), median(wall[side]),
                    median(cpuTime[side]));
        return 0;
    }
    std::printf(
        "Detail panel, 380 x 640, of %d result rows (long tags, DOI links, formulas) and %d six-column "
        "tables; %lld texts shown by both\n",
        sectionCount * rowsPerSection, sectionCount, static_cast<long long>(texts[0].size()));
    std::printf("  CPU %d, %d runs each, alternating, software renderer, load %s\n", cpu, runs,
                qPrintable(BenchTiming::loadAverage()));
    std::printf("  opening to first frame: median %.1f ms (fastest %.1f), CPU %.1f ms   anchor, the panel "
                "at c2e4f42: median %.1f ms (fastest %.1f), CPU %.1f ms   ratio %.2f, CPU %.2f\n",
                median(wall[0]), lowest(wall[0]), median(cpuTime[0]), median(wall[1]), lowest(wall[1]),
                median(cpuTime[1]), median(wall[0]) / median(wall[1]),
                median(cpuTime[0]) / median(cpuTime[1]));
    std::printf(
        "  opening until every section is made: median %.1f ms, CPU %.1f ms   anchor (all made at its first "
        "frame): median %.1f ms, CPU %.1f ms   ratio %.2f, CPU %.2f\n",
        median(allWall[0]), median(allCpu[0]), median(allWall[1]), median(allCpu[1]),
        median(allWall[0]) / median(allWall[1]), median(allCpu[0]) / median(allCpu[1]));
    return 0;
}
