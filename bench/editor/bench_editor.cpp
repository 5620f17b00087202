// Typing into a 20,000-line script in the app's own window, as a scientist
// types: real key events into the script view of Main.qml, offscreen with the
// software renderer, each key timed from the moment it was due to the frame
// that shows it. Four kinds of keys, each once into the valid script and once
// into the script with 800 errors:
// - typing: short bursts 20 ms apart with pauses between, some just long
//   enough for the save and the live check to land under the next key;
// - a held key: 40 letters and 40 deletions 33 ms apart;
// - a paste of 1,000 lines (Ctrl+V), half a second's pause, then keys 30 ms
//   apart while the save and the check of the pasted text land;
// - the paste undone (Ctrl+Z), the same pause and keys.
// The longest the event loop stood still after each paste and undo is the
// stall. Anchor from the same run: a plain TextEdit in a Flickable of the
// same size and font, given the same text and the same keys, which must end
// with the same text. The rounds alternate ours and the anchor, both pinned
// to one processor (the last one taskset allows). Goals: key median <= 16 ms,
// slowest key <= 50 ms, no stall while opening or after a paste or undo over
// 100 ms.
#include "app/MathImageProvider.h"
#include "app/Startup.h"
#include "app/editor/EditorText.h"
#include "app/scripts/LibraryCatalog.h"
#include "app/scripts/ScriptStore.h"
#include "bench/BenchTiming.h"
#include "support/LoopbackServer.h"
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

#include <QClipboard>

#include <algorithm>
#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

// Given on the command line: bench_editor [rounds] [bursts] [ours|plain|lines]
// [lines], the third to profile one side alone, or to set ours beside ours
// with a line to a block.
int Lines = 20000;
int Rounds = 2;
int Bursts = 14;
QByteArray Only;
constexpr int ErrorsPer1000Lines = 40;
constexpr int KeyGapMs = 20;
constexpr int HeldGapMs = 33;
constexpr int HeldKeys = 40;
constexpr int PastedLines = 1000;
constexpr int AfterPasteGapMs = 30;
constexpr int AfterPasteKeys = 40;
constexpr int PasteSettleMs = 500;
// Pauses after a burst: shorter than the save's wait, just past it (the
// save, then the check landing), and long enough for all of it to settle.
constexpr int PausesMs[] = {150, 360, 380, 420, 480, 560, 700, 900};
constexpr double GoalMedianMs = 16;
constexpr double GoalSlowestMs = 50;
constexpr double GoalStallMs = 100;

int errorsWanted()
{
    return Lines / 1000 * ErrorsPer1000Lines;
}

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

// The valid script with errorsWanted() code lines inside functions, spread
// evenly, ended by a character the language does not know.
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
    const int errors = errorsWanted();
    if (candidates.size() < errors)
        qFatal("only %d lines to break", int(candidates.size()));
    for (int k = 0; k < errors; ++k)
        lines[candidates.at(k * candidates.size() / errors)] += QStringLiteral(" @");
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

// The kinds of keys timed.
enum Kind { Typing, Held, Paste, AfterPaste, Undo, AfterUndo, Kinds };
const char* const kindNames[Kinds] = {"typing",           "held key", "paste",
                                      "keys after paste", "undo",     "keys after undo"};

struct Figures {
    double openMs = 0;         // to the first frame of the opened text
    double filledMs = 0;       // to the whole text in
    double openStallMs = 0;    // the longest the event loop stood still meanwhile
    QList<double> keys[Kinds]; // key-to-frame of every key, ms
    double stallMs = 0;        // the longest the event loop stood still after a paste or undo
    double threadCpuMs = 0;    // the GUI thread's CPU over the keys
    double processCpuMs = 0;   // every thread's
    double wallMs = 0;
    QString finalText; // what the keys made of the text
};

// A window and the text area in it that the keys go to.
struct Target {
    QQuickWindow* window = nullptr;
    std::function<void(const QString&)> open; // puts a text in, as opening it does
    std::function<void(int line)> placeCursor;
    std::function<QString()> text;
    std::function<bool()> filled = [] { return true; }; // the whole text is in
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
    // A coarse timer may end a wait of a second and a half 75 ms late, and
    // the key due then would be timed from before it was sent.
    guard.setTimerType(Qt::PreciseTimer);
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

// The longest gap between the turns of a timer that asks for one every
// 2 ms: how long the event loop stood still while it ran.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start(2);
    }
    double stop()
    {
        m_timer.stop();
        return m_longest / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// One key and the frame that shows it.
struct KeyPress {
    Target& target;
    Qt::Key key;
    char ch;
    Qt::KeyboardModifiers modifiers;
};

void keyToFrame(const KeyPress& press)
{
    const int seen = press.target.frames;
    if (press.ch)
        QTest::keyClick(press.target.window, press.ch, press.modifiers);
    else
        QTest::keyClick(press.target.window, press.key, press.modifiers);
    waitForFrame(press.target, seen);
}

// One function per kind of key, so that a profiler can collect each kind
// alone: valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect='*keyOfKind<2>*' (the kinds below; Enter and Backspace
// while typing have their own).
template <int kind>
[[gnu::noipa]] void keyOfKind(const KeyPress& press)
{
    keyToFrame(press);
    asm volatile("" ::: "memory"); // no tail call: the function keeps its frame
}
[[gnu::noipa]] void enterKey(const KeyPress& press)
{
    keyToFrame(press);
    asm volatile("" ::: "memory"); // no tail call: the function keeps its frame
}
[[gnu::noipa]] void backspaceKey(const KeyPress& press)
{
    keyToFrame(press);
    asm volatile("" ::: "memory"); // no tail call: the function keeps its frame
}
constexpr void (*keyFunctions[Kinds])(const KeyPress&) = {keyOfKind<Typing>, keyOfKind<Held>,
                                                          keyOfKind<Paste>,  keyOfKind<AfterPaste>,
                                                          keyOfKind<Undo>,   keyOfKind<AfterUndo>};

// Keys on a schedule, each timed from when it was due to its frame.
class KeyClock
{
public:
    explicit KeyClock(Target& target) : m_target(target) { m_clock.start(); }

    void press(Figures& figures, Kind kind, Qt::Key key, char ch = 0,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const qint64 left = (m_due - m_clock.nsecsElapsed()) / 1000000;
        if (left > 0)
            waitInLoop(int(left), [] { return false; });
        const KeyPress press{m_target, key, ch, modifiers};
        if (kind == Typing && key == Qt::Key_Return)
            enterKey(press);
        else if (kind == Typing && key == Qt::Key_Backspace)
            backspaceKey(press);
        else
            keyFunctions[kind](press);
        figures.keys[kind] << (m_clock.nsecsElapsed() - m_due) / 1e6;
        m_due = std::max(m_due, m_clock.nsecsElapsed());
    }
    void after(int ms) { m_due += qint64(ms) * 1000000; }
    void waitDue()
    {
        const qint64 left = (m_due - m_clock.nsecsElapsed()) / 1000000;
        if (left > 0)
            waitInLoop(int(left), [] { return false; });
    }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }

private:
    Target& m_target;
    QElapsedTimer m_clock;
    qint64 m_due = 0;
};

// One burst: a new line with a short assignment; the next burst takes it away.
QList<std::pair<Qt::Key, char>> burst(int n)
{
    if (n % 2 == 0)
        return {{Qt::Key_Return, 0},  {Qt::Key_X, 'x'},     {Qt::Key_Space, ' '},
                {Qt::Key_Equal, '='}, {Qt::Key_Space, ' '}, {Qt::Key_1, '1'}};
    return QList<std::pair<Qt::Key, char>>(6, {Qt::Key_Backspace, 0});
}

// Keys after a paste or its undo: a comment typed on a line of its own.
void keysAfter(KeyClock& keys, Figures& figures, Kind kind)
{
    keys.press(figures, kind, Qt::Key_Return);
    keys.after(AfterPasteGapMs);
    for (int i = 1; i < AfterPasteKeys; ++i) {
        keys.press(figures, kind, Qt::Key_unknown, i == 1 ? '#' : char('a' + i % 26));
        keys.after(AfterPasteGapMs);
    }
}

// The keys of all kinds at their times, each timed to its frame.
// Not inlined, so that a profiler can time the keys alone.
[[gnu::noinline]] void typeKeys(Target& target, Figures& figures)
{
    const double thread0 = BenchTiming::clockMs(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID);
    KeyClock keys(target);
    for (int b = 0; b < Bursts; ++b) {
        for (const auto& [key, ch] : burst(b)) {
            keys.press(figures, Typing, key, ch);
            keys.after(KeyGapMs);
        }
        keys.after(PausesMs[b % std::size(PausesMs)]);
    }
    for (int i = 0; i < 2 * HeldKeys; ++i) {
        if (i < HeldKeys)
            keys.press(figures, Held, Qt::Key_Z, 'z');
        else
            keys.press(figures, Held, Qt::Key_Backspace);
        keys.after(HeldGapMs);
    }
    keys.after(1000);

    StallWatch stall;
    const int before = int(target.text().size());
    keys.waitDue();
    stall.start();
    keys.press(figures, Paste, Qt::Key_V, 0, Qt::ControlModifier);
    keys.after(PasteSettleMs);
    keysAfter(keys, figures, AfterPaste);
    keys.after(1500);
    keys.waitDue();
    figures.stallMs = std::max(figures.stallMs, stall.stop());

    // Undone, the typed keys first, then the paste.
    stall.start();
    for (int undo = 0; undo < 4 && int(target.text().size()) != before; ++undo) {
        keys.press(figures, Undo, Qt::Key_Z, 0, Qt::ControlModifier);
        keys.after(300);
    }
    if (int(target.text().size()) != before)
        qFatal("the paste was not undone");
    keys.after(PasteSettleMs);
    keysAfter(keys, figures, AfterUndo);
    keys.after(1500);
    keys.waitDue();
    figures.stallMs = std::max(figures.stallMs, stall.stop());

    figures.wallMs = keys.elapsedMs();
    figures.threadCpuMs = BenchTiming::clockMs(CLOCK_THREAD_CPUTIME_ID) - thread0;
    figures.processCpuMs = BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID) - process0;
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

    StallWatch opening;
    QElapsedTimer clock;
    clock.start();
    opening.start();
    figures.openMs = openText(target, text);
    waitInLoop(60000, target.filled, target.window, SIGNAL(frameSwapped()));
    figures.filledMs = clock.nsecsElapsed() / 1e6;
    figures.openStallMs = opening.stop();
    target.placeCursor(line);
    QTest::qWait(1500); // the opening's own checks settle
    typeKeys(target, figures);
    figures.finalText = target.text();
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
    QList<double> filled;
    double openStall = 0;
    QList<double> keys[Kinds];
    double stall = 0;
    double threadCpu = 0;
    double processCpu = 0;
    double wall = 0;
    QString finalText;

    void add(const Figures& f)
    {
        opens << f.openMs;
        filled << f.filledMs;
        openStall = std::max(openStall, f.openStallMs);
        for (int k = 0; k < Kinds; ++k)
            keys[k] << f.keys[k];
        stall = std::max(stall, f.stallMs);
        threadCpu += f.threadCpuMs;
        processCpu += f.processCpuMs;
        wall += f.wallMs;
        if (!finalText.isEmpty() && finalText != f.finalText)
            qFatal("two rounds ended with different texts");
        finalText = f.finalText;
    }

    QList<double> all() const
    {
        QList<double> every;
        for (int k = 0; k < Kinds; ++k)
            every << keys[k];
        return every;
    }

    static double slowest(const QList<double>& values)
    {
        return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
    }

    void print(const char* name) const
    {
        const QList<double> every = all();
        if (every.isEmpty())
            return;
        const double n = double(every.size());
        std::printf(
            "  %-28s open %7.1f ms   all keys: median %6.2f ms, slowest %7.2f ms   stall after paste/undo "
            "%7.1f ms\n",
            name, median(opens), median(every), slowest(every), stall);
        std::printf("    opening: first frame %7.1f ms, whole text in %7.1f ms, longest stall %7.1f ms\n",
                    median(opens), median(filled), openStall);
        for (int k = 0; k < Kinds; ++k)
            std::printf("    %-18s median %7.2f ms   slowest %8.2f ms   (%lld keys)\n", kindNames[k],
                        median(keys[k]), slowest(keys[k]), qlonglong(keys[k].size()));
        std::printf("    CPU per key: GUI thread %6.2f ms, all threads %6.2f ms; wall %5.1f s\n",
                    threadCpu / n, processCpu / n, wall / 1e3);
    }

    bool met() const
    {
        const QList<double> every = all();
        return median(every) <= GoalMedianMs && slowest(every) <= GoalSlowestMs && stall <= GoalStallMs
            && openStall <= GoalStallMs;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts, so that the check pool and the renderer share the CPU too.
    const int cpu = BenchTiming::pinToOneCpu();
    if (cpu < 0) {
        std::printf("could not pin to one CPU\n");
        return 1;
    }
    TempHome home;
    // Offscreen unless told otherwise (a real window: QT_QPA_PLATFORM=xcb under Xvfb).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it
    QGuiApplication app(argc, argv);
    // The window's own update check runs some seconds in: it asks a loopback, never the internet.
    LoopbackServer updates;
    home.setEnv("QX_UPDATE_ROOT", updates.baseUrl().toUtf8());
    if (argc > 1)
        Rounds = std::max(1, atoi(argv[1]));
    if (argc > 2)
        Bursts = std::max(1, atoi(argv[2]));
    if (argc > 3)
        Only = argv[3];
    if (argc > 4)
        Lines = std::max(2000, atoi(argv[4]));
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
        || !QTest::qWaitFor([main] { return main->property("storesRead").toBool(); }, 180000))
        qFatal("the window did not start");
    auto* store = engine.singletonInstance<ScriptStore*>(qmlTypeId("Velmora", 1, 0, "ScriptStore"));
    const QString validId = store->create();
    const QString brokenId = store->create();
    const QString emptyId = store->create();
    store->setText(validId, valid);
    store->setText(brokenId, broken);
    const int validErrors = errorCount(*store, validId);
    const int brokenErrors = errorCount(*store, brokenId);
    if (validErrors != 0 || brokenErrors != errorsWanted()) {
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
    QObject* oursEditor = nullptr;
    ours.open = [&](const QString& text) {
        // Away from the two scripts, which get their texts back from the
        // keys of the round before.
        if (text.isEmpty()) {
            QMetaObject::invokeMethod(main, "openScript", Q_ARG(QVariant, emptyId));
            store->setText(validId, valid);
            store->setText(brokenId, broken);
            return;
        }
        QMetaObject::invokeMethod(main, "openScript", Q_ARG(QVariant, text == valid ? validId : brokenId));
    };
    ours.text = [&] {
        if (!oursEditor)
            oursEditor = main->findChild<QObject*>(QStringLiteral("editor"));
        return oursEditor->property("text").toString();
    };
    ours.filled = [&] {
        const auto* exact = main->findChild<EditorText*>();
        return !exact || !exact->filling();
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
    plain.text = [edit] { return edit->property("text").toString(); };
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
    // A thousand lines of the script's own functions: pasted, they define
    // each a second time.
    const QStringList validLines = valid.split(u'\n');
    qsizetype first = 0;
    while (!validLines.at(first).startsWith(QStringLiteral("ФУНКЦИЯ ")))
        ++first;
    QGuiApplication::clipboard()->setText(validLines.mid(first, PastedLines).join(u'\n') + u'\n');
    // Ours with a line to a block, as a text area holds a text it is given:
    // what holding the lines a few to a block saves.
    Target oursLines = ours;
    QObject::connect(main, &QQuickWindow::frameSwapped, [&oursLines] { ++oursLines.frames; });
    oursLines.open = [&](const QString& text) {
        ours.open(text);
        if (text.isEmpty())
            return;
        auto* editor = main->findChild<QObject*>(QStringLiteral("editor"));
        const QVariant checks = view->property("marks");
        view->setProperty("loading", true);
        view->setProperty("marks", QVariantList());
        QMetaObject::invokeMethod(editor, "clear");
        view->setProperty("marks", checks);
        editor->setProperty("text", text);
        view->setProperty("loading", false);
    };

    Summary oursValid, oursBroken, plainValid, plainBroken, linesValid, linesBroken;
    const bool withOurs = Only != "plain";
    const bool withLines = Only == "lines";
    const bool withPlain = Only != "ours" && !withLines;
    for (int round = 0; round < Rounds; ++round) {
        if (withOurs)
            oursValid.add(typeInto(ours, valid, line));
        if (withLines)
            linesValid.add(typeInto(oursLines, valid, line));
        if (withPlain)
            plainValid.add(typeInto(plain, valid, line));
        if (withOurs)
            oursBroken.add(typeInto(ours, broken, line));
        if (withLines)
            linesBroken.add(typeInto(oursLines, broken, line));
        if (withPlain)
            plainBroken.add(typeInto(plain, broken, line));
    }
    if (withLines
        && (oursValid.finalText != linesValid.finalText || oursBroken.finalText != linesBroken.finalText))
        qFatal("the keys made different texts with a line to a block");

    if (withOurs && withPlain
        && (oursValid.finalText != plainValid.finalText || oursBroken.finalText != plainBroken.finalText))
        qFatal("the keys made different texts in the two editors");
    std::printf("Script editor, %d lines, keys at line %d in a 1440 x 900 window, %s renderer, %s; "
                "%d rounds of %lld keys each; pinned to CPU %d; load average %s\n",
                Lines, line + 1, qgetenv("QT_QUICK_BACKEND").constData(),
                qPrintable(QGuiApplication::platformName()), Rounds,
                qlonglong(std::max(oursValid.all().size(), plainValid.all().size()) / Rounds), cpu,
                qPrintable(BenchTiming::loadAverage()));
    const QByteArray errors = QByteArray::number(errorsWanted()) + " errors";
    oursValid.print("ours, valid");
    linesValid.print("ours, a line a block, valid");
    plainValid.print("plain TextEdit, valid");
    oursBroken.print(("ours, " + errors).constData());
    linesBroken.print(("ours, a line a block, " + errors).constData());
    plainBroken.print(("plain TextEdit, " + errors).constData());
    if (withOurs && withPlain)
        std::printf("  both editors ended with the same texts\n");
    std::printf("  goals: key median <= %.0f ms, slowest key <= %.0f ms, stall while opening or after a "
                "paste or undo <= %.0f "
                "ms: %s\n",
                GoalMedianMs, GoalSlowestMs, GoalStallMs,
                oursValid.met() && oursBroken.met() ? "met" : "MISSED");
    delete plainWindow;
    return 0;
}
