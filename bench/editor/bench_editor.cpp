// Typing into a 5,000-line script in the app's own window, as a scientist
// types: real key events into the script view of Main.qml, offscreen with the
// software renderer, each key timed from the moment it was due to the frame
// that shows it. Keys come 50 ms apart in short bursts with pauses between,
// some just long enough for the save and the live check to land under the
// next key. The script is typed once valid and once with 200 errors; opening
// it is timed from openScript() to its first frame. Anchor from the same run:
// a plain TextEdit in a Flickable of the same size and font, given the same
// text and the same keys. The rounds alternate ours and the anchor. Goals:
// median key-to-frame <= 16 ms, slowest key <= 50 ms, opening <= 300 ms.
#include "app/MathImageProvider.h"
#include "app/Startup.h"
#include "app/scripts/LibraryCatalog.h"
#include "app/scripts/ScriptStore.h"
#include "bench/BenchTiming.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQml/qqml.h>

#include <ctime>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

constexpr int Lines = 5000;
constexpr int Errors = 200;
// Given on the command line: bench_editor [rounds] [bursts] [ours|plain],
// the last to profile one side alone.
int Rounds = 2;
int Bursts = 14;
QByteArray Only;
constexpr int KeyGapMs = 50;
// Pauses after a burst: shorter than the save's wait, just past it (the
// save, then the check landing), and long enough for all of it to settle.
constexpr int PausesMs[] = {150, 360, 380, 420, 480, 560, 700, 900};
constexpr double GoalMedianMs = 16;
constexpr double GoalSlowestMs = 50;
constexpr double GoalOpenMs = 300;

QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

// The longest built-in method, then copies of its functions under new names
// (each copy calls its own copies), then comment lines up to `Lines`: a long
// script that is still valid.
QString validScript()
{
    const QStringList base =
        readFile(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/ai-co-scientist.txt")).split(u'\n');
    QList<QStringList> blocks;
    QStringList names;
    static const QRegularExpression head(QStringLiteral("^ФУНКЦИЯ ([\\p{L}\\p{N}_]+)\\("),
                                         QRegularExpression::UseUnicodePropertiesOption);
    for (int i = 0; i < base.size(); ++i) {
        const QRegularExpressionMatch match = head.match(base.at(i));
        if (!match.hasMatch())
            continue;
        names << match.captured(1);
        QStringList block;
        for (int j = i; j < base.size(); ++j) {
            block << base.at(j);
            if (base.at(j) == QStringLiteral("КРАЙ"))
                break;
        }
        blocks << block;
    }
    QList<QRegularExpression> words;
    for (const QString& name : std::as_const(names))
        words << QRegularExpression(QStringLiteral("(?<![\\p{L}\\p{N}_])%1(?![\\p{L}\\p{N}_])").arg(name),
                                    QRegularExpression::UseUnicodePropertiesOption);
    QStringList lines = base;
    for (int copy = 2, added = 1; added > 0; ++copy) {
        added = 0;
        for (const QStringList& block : std::as_const(blocks)) {
            if (lines.size() + block.size() + 1 > Lines)
                continue;
            QString text = block.join(u'\n');
            for (int n = 0; n < names.size(); ++n)
                text.replace(words.at(n), names.at(n) + QStringLiteral("_%1").arg(copy));
            lines << QString() << text.split(u'\n');
            ++added;
        }
    }
    for (int n = 1; lines.size() < Lines; ++n)
        lines << QStringLiteral("# бележка %1 към копията на функциите").arg(n);
    return lines.join(u'\n');
}

// The valid script with `Errors` code lines inside functions, spread evenly,
// ended by a character the language does not know.
QString brokenScript(const QString& valid)
{
    QStringList lines = valid.split(u'\n');
    QList<int> candidates;
    bool inFunction = false;
    bool inText = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QStringLiteral("ФУНКЦИЯ ")))
            inFunction = true;
        else if (line == QStringLiteral("КРАЙ"))
            inFunction = false;
        if (inText) {
            inText = line.trimmed() != QStringLiteral("КРАЙ");
            continue;
        }
        const QString trimmed = line.trimmed();
        if (trimmed.endsWith(QStringLiteral("= ТЕКСТ")))
            inText = true;
        // A plain assignment: a name in small letters, no block opened.
        else if (inFunction && !trimmed.isEmpty() && trimmed.at(0).isLower() && !line.contains(u'#')
                 && trimmed.contains(QLatin1String(" = ")) && !trimmed.contains(QStringLiteral("ПАРАЛЕЛНО"))
                 && !trimmed.endsWith(QLatin1String("(")) && !trimmed.endsWith(QLatin1String("[")))
            candidates << i;
    }
    if (candidates.size() < Errors)
        qFatal("only %d lines to break", int(candidates.size()));
    for (int k = 0; k < Errors; ++k)
        lines[candidates.at(k * candidates.size() / Errors)] += QStringLiteral(" @");
    return lines.join(u'\n');
}

// Errors as the editor is told them.
int errorCount(ScriptStore& store, const QString& id)
{
    int errors = 0;
    for (const QVariant& d : store.diagnostics(id))
        errors += d.toMap().value(QStringLiteral("warning")).toBool() ? 0 : 1;
    return errors;
}

// A blank line between two functions near the middle: where the keys type.
int typingLine(const QString& text)
{
    const QStringList lines = text.split(u'\n');
    for (int i = int(lines.size()) / 2; i < lines.size() - 1; ++i)
        if (lines.at(i).isEmpty() && lines.at(i + 1).startsWith(QStringLiteral("ФУНКЦИЯ ")))
            return i;
    qFatal("no blank line before a function");
}

double cpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Figures {
    double openMs = 0;
    QList<double> keys;      // key-to-frame of every key, ms
    double threadCpuMs = 0;  // the GUI thread's CPU over the typing
    double processCpuMs = 0; // every thread's
    double wallMs = 0;
};

// A window and the text area in it that the keys go to.
struct Target {
    QQuickWindow* window = nullptr;
    std::function<void(const QString&)> open; // puts a text in, as opening it does
    std::function<void(int line)> placeCursor;
    int frames = 0;
};

// Sleeps in the event loop (a spinning wait would take the processor from
// the work it times) until `done` holds or `ms` have passed.
void waitInLoop(int ms, const std::function<bool()>& done, QObject* wake = nullptr,
                const char* signal = nullptr)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(ms);
    QMetaObject::Connection woken;
    if (wake)
        woken = QObject::connect(wake, signal, &loop, SLOT(quit()));
    while (!done() && guard.isActive())
        loop.exec();
    QObject::disconnect(woken);
}

void waitForFrame(Target& target, int seen)
{
    waitInLoop(
        5000, [&] { return target.frames != seen; }, target.window, SIGNAL(frameSwapped()));
}

void waitUntil(const QElapsedTimer& clock, qint64 dueNs)
{
    const qint64 left = (dueNs - clock.nsecsElapsed()) / 1000000;
    if (left > 0)
        waitInLoop(int(left), [] { return false; });
}

// One burst: a new line with a short assignment; the next burst takes it away.
QList<std::pair<Qt::Key, char>> burst(int n)
{
    if (n % 2 == 0)
        return {{Qt::Key_Return, 0},  {Qt::Key_X, 'x'},     {Qt::Key_Space, ' '},
                {Qt::Key_Equal, '='}, {Qt::Key_Space, ' '}, {Qt::Key_1, '1'}};
    return QList<std::pair<Qt::Key, char>>(6, {Qt::Key_Backspace, 0});
}

// The keys of all bursts at their times, each timed to its frame.
// Not inlined, so that a profiler can time the typing alone.
[[gnu::noinline]] void typeKeys(Target& target, Figures& figures)
{
    QElapsedTimer clock;
    clock.start();
    const double thread0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    qint64 due = 0;
    for (int b = 0; b < Bursts; ++b) {
        for (const auto& [key, ch] : burst(b)) {
            waitUntil(clock, due);
            const int seen = target.frames;
            if (ch)
                QTest::keyClick(target.window, ch);
            else
                QTest::keyClick(target.window, key);
            waitForFrame(target, seen);
            figures.keys << (clock.nsecsElapsed() - due) / 1e6;
            due = std::max(due + qint64(KeyGapMs) * 1000000, clock.nsecsElapsed());
        }
        due += qint64(PausesMs[b % std::size(PausesMs)]) * 1000000;
    }
    waitUntil(clock, due);
    figures.wallMs = clock.nsecsElapsed() / 1e6;
    figures.threadCpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0;
    figures.processCpuMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process0;
}

// Opening a text and its first frame; not inlined, for a profiler too.
[[gnu::noinline]] double openText(Target& target, const QString& text)
{
    QElapsedTimer open;
    open.start();
    const int seen = target.frames;
    target.open(text);
    waitForFrame(target, seen);
    return open.nsecsElapsed() / 1e6;
}

Figures typeInto(Target& target, const QString& text, int line)
{
    Figures figures;
    target.window->show();
    if (!QTest::qWaitForWindowExposed(target.window))
        qFatal("the window is not shown");
    target.open(QString()); // from another text, as opening a script is
    waitForFrame(target, target.frames);
    QTest::qWait(200);

    figures.openMs = openText(target, text);
    target.placeCursor(line);
    QTest::qWait(1200); // the opening's own checks settle
    typeKeys(target, figures);
    target.window->hide();
    return figures;
}

const char* plainSource = R"(
import QtQuick
import QtQuick.Controls.Basic
import Velmora

Window {
    width: 1440
    height: 900
    property alias edit: edit
    property alias flick: flick

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: Math.max(width, edit.implicitWidth)
        contentHeight: Math.max(height, edit.implicitHeight)
        clip: true
        ScrollBar.vertical: ScrollBar {}
        ScrollBar.horizontal: ScrollBar {}

        TextEdit {
            id: edit
            focus: true
            font.family: Theme.mono
            font.pointSize: 12.5 * Theme.pt
            wrapMode: TextEdit.NoWrap
            textFormat: TextEdit.PlainText
            selectByMouse: true
        }
    }
}
)";

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

struct Summary {
    QList<double> opens;
    QList<double> keys;
    double threadCpu = 0;
    double processCpu = 0;
    double wall = 0;

    void add(const Figures& f)
    {
        opens << f.openMs;
        keys << f.keys;
        threadCpu += f.threadCpuMs;
        processCpu += f.processCpuMs;
        wall += f.wallMs;
    }

    void print(const char* name) const
    {
        if (keys.isEmpty())
            return;
        const double n = std::max<qsizetype>(1, keys.size());
        std::printf(
            "  %-28s open %7.1f ms   key median %7.2f ms   slowest %8.2f ms   CPU per key: GUI thread "
            "%6.2f ms, all threads %6.2f ms (wall %5.1f s)\n",
            name, median(opens), median(keys), *std::max_element(keys.begin(), keys.end()), threadCpu / n,
            processCpu / n, wall / 1e3);
    }

    bool met() const
    {
        return median(opens) <= GoalOpenMs && median(keys) <= GoalMedianMs
            && *std::max_element(keys.begin(), keys.end()) <= GoalSlowestMs;
    }
};

} // namespace

int main(int argc, char** argv)
{
    TempHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it
    QGuiApplication app(argc, argv);
    if (argc > 1)
        Rounds = std::max(1, atoi(argv[1]));
    if (argc > 2)
        Bursts = std::max(1, atoi(argv[2]));
    if (argc > 3)
        Only = argv[3];
    QCoreApplication::setOrganizationName(QStringLiteral("QX"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    Startup::useTestData();
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));

    const QString valid = validScript();
    const QString broken = brokenScript(valid);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(QStringLiteral("math"), new MathImageProvider);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Main.qml")));
    auto* main = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!main)
        qFatal("Main.qml did not load");
    LibraryCatalog::attach(engine);
    Startup::readStoresAfterFirstFrame(main);
    main->resize(1440, 900);
    if (!QTest::qWaitForWindowExposed(main)
        || !QTest::qWaitFor([main] { return main->property("storesRead").toBool(); }, 20000))
        qFatal("the window did not start");
    auto* store = engine.singletonInstance<ScriptStore*>(qmlTypeId("Velmora", 1, 0, "ScriptStore"));
    const QString validId = store->create();
    const QString brokenId = store->create();
    const QString emptyId = store->create();
    store->setText(validId, valid);
    store->setText(brokenId, broken);
    const int validErrors = errorCount(*store, validId);
    const int brokenErrors = errorCount(*store, brokenId);
    if (validErrors != 0 || brokenErrors != Errors) {
        const QStringList lines = broken.split(u'\n');
        for (const QVariant& d : store->diagnostics(brokenId))
            std::fprintf(stderr, "%s | %s\n", qPrintable(d.toMap().value(QStringLiteral("text")).toString()),
                         qPrintable(lines.value(d.toMap().value(QStringLiteral("line")).toInt() - 1)));
        qFatal("the scripts have %d and %d errors", validErrors, brokenErrors);
    }

    Target ours;
    ours.window = main;
    QObject::connect(main, &QQuickWindow::frameSwapped, [&ours] { ++ours.frames; });
    QMetaObject::invokeMethod(main, "openScript", Q_ARG(QVariant, emptyId));
    QObject* view = main->findChild<QObject*>(QStringLiteral("scripts"));
    ours.open = [&](const QString& text) {
        const QString id = text.isEmpty() ? emptyId : text == valid ? validId : brokenId;
        QMetaObject::invokeMethod(main, "openScript", Q_ARG(QVariant, id));
    };
    ours.placeCursor = [&](int line) {
        QVariantMap record{{QStringLiteral("line"), line + 1}};
        QMetaObject::invokeMethod(view, "goTo", Q_ARG(QVariant, record));
    };

    QQmlComponent plainComponent(&engine);
    plainComponent.setData(plainSource,
                           QUrl::fromLocalFile(QDir::tempPath() + QStringLiteral("/BenchPlain.qml")));
    auto* plainWindow = qobject_cast<QQuickWindow*>(plainComponent.create());
    if (!plainWindow)
        qFatal("%s", qPrintable(plainComponent.errorString()));
    Target plain;
    plain.window = plainWindow;
    QObject::connect(plainWindow, &QQuickWindow::frameSwapped, [&plain] { ++plain.frames; });
    auto* edit = plainWindow->property("edit").value<QQuickItem*>();
    auto* flick = plainWindow->property("flick").value<QQuickItem*>();
    plain.open = [edit](const QString& text) { edit->setProperty("text", text); };
    plain.placeCursor = [edit, flick](int line) {
        const QString text = edit->property("text").toString();
        int position = 0;
        for (int i = 0; i < line; ++i)
            position = int(text.indexOf(u'\n', position)) + 1;
        edit->setProperty("cursorPosition", position);
        edit->forceActiveFocus();
        QRectF r;
        QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, position));
        flick->setProperty("contentY", std::max(0.0, r.y() - flick->height() / 2));
    };
    main->hide();

    const int line = typingLine(valid);
    Summary oursValid, oursBroken, plainValid, plainBroken;
    const bool withOurs = Only != "plain";
    const bool withPlain = Only != "ours";
    for (int round = 0; round < Rounds; ++round) {
        if (withOurs)
            oursValid.add(typeInto(ours, valid, line));
        if (withPlain)
            plainValid.add(typeInto(plain, valid, line));
        if (withOurs)
            oursBroken.add(typeInto(ours, broken, line));
        if (withPlain)
            plainBroken.add(typeInto(plain, broken, line));
    }

    std::printf(
        "Script editor, %d lines, typed at line %d in a 1440 x 900 window, software renderer, offscreen; "
        "%d rounds of %lld keys each; load average %s\n",
        Lines, line + 1, Rounds, qlonglong(std::max(oursValid.keys.size(), plainValid.keys.size()) / Rounds),
        qPrintable(BenchTiming::loadAverage()));
    oursValid.print("ours, valid");
    plainValid.print("plain TextEdit, valid");
    oursBroken.print("ours, 200 errors");
    plainBroken.print("plain TextEdit, 200 errors");
    std::printf("  goals: open <= %.0f ms, key median <= %.0f ms, slowest key <= %.0f ms: %s\n", GoalOpenMs,
                GoalMedianMs, GoalSlowestMs, oursValid.met() && oursBroken.met() ? "met" : "MISSED");
    delete plainWindow;
    return 0;
}
