// Typing into the composer while a long built-in run streams: 22 cycles in
// sample mode (QX_FAKE_LLM), stopped by their count rather than the budget,
// bring the ranking past 250 hypotheses (the turn ends there), and every
// change of it reaches the results column of the chat view. A second thread
// types a key every 100 ms from the window's first frame on; a key's time is
// from the moment it was typed to the first frame after the window took it.
// Printed per view, the chat view beside the same run in the diagram view
// (which shows no ranking): median, 99th percentile and slowest key to frame,
// the GUI thread's CPU time while a key waited, the hypotheses reached, CPU
// and wall time and the load, and the slowest key of every 30 s beside the
// ranking's size then, which shows whether the stalls grow with the ranking.
// Goal: the chat view at most 16 ms median and 50 ms slowest with 250
// hypotheses. Each turn is a process of its own, the views alternating, all
// on one CPU (the last one taskset allows).
#include "app/ShellWindow.h"
#include "app/models/RowModel.h"
#include "bench/BenchTiming.h"
#include "bench/SampleReplies.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

constexpr int keyEveryMs = 100;
constexpr int hypothesisGoal = 250;
constexpr int longestRunMs = 15 * 60 * 1000;
constexpr int stallWindowMs = 30 * 1000;

double cpuSeconds()
{
    return BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID) / 1000;
}

// The slowest key of one 30 s stretch and the hypotheses at its end.
struct Stretch {
    double slowestMs = 0;
    int hypotheses = 0;
};

struct Figures {
    QList<double> keysMs;
    QList<double> keysCpuMs;
    QList<Stretch> stretches;
    int hypotheses = 0;
    int cycle = 0;
    double cpu = 0;
    double wall = 0;
};

double at(const QList<double>& sorted, double share)
{
    return sorted.isEmpty()
        ? 0
        : sorted.at(std::min<qsizetype>(sorted.size() - 1, qsizetype(sorted.size() * share)));
}

// Counts a key from its typing to the next frame after its delivery, in wall
// time and in the CPU time the GUI thread spent meanwhile: on a busy machine
// the second shows what the window itself made the key wait.
class KeyClock : public QObject
{
public:
    explicit KeyClock(QQuickWindow* window) : m_window(window)
    {
        m_clock.start();
        pthread_getcpuclockid(pthread_self(), &m_guiCpu); // made on the GUI thread
        window->installEventFilter(this);
        m_frames = connect(window, &QQuickWindow::frameSwapped, this, [this] {
            const Moment now = this->now();
            for (const Moment& typed : std::as_const(m_delivered)) {
                m_wallMs.append((now.wall - typed.wall) / 1e6);
                m_cpuMs.append(now.guiCpuMs - typed.guiCpuMs);
                m_typedAtMs.append(typed.wall / 1e6);
            }
            m_delivered.clear();
        });
    }

    // From the typist's thread.
    void type()
    {
        QCoreApplication::postEvent(m_window, new KeyPress(now()));
        QCoreApplication::postEvent(
            m_window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("а")));
    }

    // No key is counted from here on: one the typist sends while the GUI
    // thread waits for it to end would count that wait as the window's.
    void stop()
    {
        m_window->removeEventFilter(this);
        disconnect(m_frames);
        m_delivered.clear();
    }

    const QList<double>& wallMs() const { return m_wallMs; }
    const QList<double>& cpuMs() const { return m_cpuMs; }
    // When each key of wallMs() was typed, from the clock's start.
    const QList<double>& typedAtMs() const { return m_typedAtMs; }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (auto* key = dynamic_cast<KeyPress*>(event)) {
            m_delivered.append(key->typed);
            m_window->update(); // the frame that shows it, even where the letter changes nothing
        }
        return false;
    }

private:
    struct Moment {
        qint64 wall = 0;
        double guiCpuMs = 0;
    };

    struct KeyPress : QKeyEvent {
        explicit KeyPress(Moment at)
            : QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("а")), typed(at)
        {}
        Moment typed;
    };

    Moment now() const { return {m_clock.nsecsElapsed(), BenchTiming::clockMs(m_guiCpu)}; }

    QQuickWindow* m_window;
    QElapsedTimer m_clock; // monotonic, shared by both threads
    clockid_t m_guiCpu{};
    QList<Moment> m_delivered;
    QList<double> m_wallMs;
    QList<double> m_cpuMs;
    QList<double> m_typedAtMs;
    QMetaObject::Connection m_frames;
};

Figures streamIn(const char* view)
{
    // The sample model answers without a request; the literature index is
    // the loopback one, so that no turn waits on the network.
    const SampleReplies::Servers servers;
    ShellWindow shell(servers.environment()
                      + ShellWindow::Variables{
                          {"QX_FAKE_LLM", "1"},
                          {"QX_VIEW", view},
                          {"QX_CREATE_GOAL", "Как да се съхранява енергия от слънцето в домакинствата"},
                          {"QX_PARAMS", "cycles=22,stop=Цикли"},
                          {"QX_CONFIRM", ""}});
    Figures out;
    if (!shell.window) {
        std::printf("%s: the window did not load\n", view);
        return out;
    }
    RunController* controller = shell.controller();
    // The diagram view has no composer: its keys go where its focus is.
    QQuickItem* input = shell.item("input");
    if (input)
        input->forceActiveFocus();
    // Typing starts once the window shows its first frame: before it there
    // is nothing on the screen to type into, and the first frame's own work
    // (the first layout of the views) is the start's, not the stream's.
    QEventLoop shown;
    QObject::connect(shell.window, &QQuickWindow::frameSwapped, &shown, &QEventLoop::quit,
                     Qt::SingleShotConnection);
    shown.exec();
    KeyClock keys(shell.window);
    std::atomic<bool> typing = true;
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = cpuSeconds();
    std::thread typist([&] {
        while (typing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(keyEveryMs));
            keys.type();
        }
    });
    // The composer is emptied now and then, so that its own text stays short.
    QTimer clear;
    QObject::connect(&clear, &QTimer::timeout, shell.window, [input] {
        if (input)
            input->setProperty("text", QString());
    });
    clear.start(5000);
    QEventLoop loop;
    QTimer poll;
    QList<int> hypothesesAtStretchEnd; // one for each stretch that has ended
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        out.hypotheses = controller->ranking()->count() + controller->dropped()->count();
        while (keys.elapsedMs() >= (hypothesesAtStretchEnd.size() + 1) * double(stallWindowMs))
            hypothesesAtStretchEnd.append(out.hypotheses);
        out.cycle = controller->cycle();
        if (out.hypotheses >= hypothesisGoal || controller->finished() || wall.elapsed() > longestRunMs)
            loop.quit();
    });
    poll.start(500);
    loop.exec();
    keys.stop();
    typing = false;
    typist.join();
    QCoreApplication::processEvents();
    out.cpu = cpuSeconds() - cpuBefore;
    out.wall = wall.elapsed() / 1000.0;
    out.keysMs = keys.wallMs();
    out.keysCpuMs = keys.cpuMs();
    hypothesesAtStretchEnd.append(out.hypotheses); // the last stretch, cut short by the end
    out.stretches.resize(hypothesesAtStretchEnd.size());
    for (qsizetype i = 0; i < out.stretches.size(); ++i)
        out.stretches[i].hypotheses = hypothesesAtStretchEnd.at(i);
    for (qsizetype i = 0; i < out.keysMs.size(); ++i) {
        const qsizetype stretch =
            std::min(out.stretches.size() - 1, qsizetype(keys.typedAtMs().at(i) / stallWindowMs));
        out.stretches[stretch].slowestMs = std::max(out.stretches[stretch].slowestMs, out.keysMs.at(i));
    }
    return out;
}

void print(const char* name, Figures figures)
{
    std::sort(figures.keysMs.begin(), figures.keysMs.end());
    std::sort(figures.keysCpuMs.begin(), figures.keysCpuMs.end());
    const auto last = [](const QList<double>& sorted) { return sorted.isEmpty() ? 0 : sorted.last(); };
    std::printf(
        "%-13s %4d hypotheses in cycle %2d, %5d keys: median %6.1f ms, p99 %6.1f ms, slowest %6.1f ms; "
        "CPU %.1f s, wall %.1f s\n",
        name, figures.hypotheses, figures.cycle, int(figures.keysMs.size()), at(figures.keysMs, 0.5),
        at(figures.keysMs, 0.99), last(figures.keysMs), figures.cpu, figures.wall);
    std::printf(
        "%-13s GUI thread's CPU while a key waited: median %6.1f ms, p99 %6.1f ms, slowest %6.1f ms\n", "",
        at(figures.keysCpuMs, 0.5), at(figures.keysCpuMs, 0.99), last(figures.keysCpuMs));
    QString stretches;
    for (const Stretch& stretch : std::as_const(figures.stretches))
        stretches += QStringLiteral(" %1 (%2)").arg(stretch.slowestMs, 0, 'f', 0).arg(stretch.hypotheses);
    std::printf("%-13s slowest key per 30 s, ms (hypotheses):%s\n", "", qPrintable(stretches));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() > 1) {
        // One turn: the run in one view.
        const QByteArray view = arguments.at(1).toUtf8();
        print(view == "chat" ? "chat view" : "diagram view", streamIn(view.constData()));
        return 0;
    }
    // The turns inherit it.
    const int cpu = BenchTiming::pinToOneCpu();
    if (cpu < 0) {
        std::printf("could not pin to one CPU\n");
        return 1;
    }
    std::printf("pinned to CPU %d; load average before: %s\n", cpu, qPrintable(BenchTiming::loadAverage()));
    QList<int> reached;
    for (const char* view : {"diagram", "chat", "diagram", "chat"}) {
        QProcess turn;
        turn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        turn.start(app.applicationFilePath(), {QString::fromLatin1(view)});
        turn.waitForFinished(-1);
        const QByteArray line = turn.readAllStandardOutput();
        std::printf("%s", line.constData());
        reached.append(line.mid(14).trimmed().split(' ').value(0).toInt());
    }
    std::printf("load average after: %s\n", qPrintable(BenchTiming::loadAverage()));
    // Both views saw the same run.
    const auto [least, most] = std::minmax_element(reached.begin(), reached.end());
    if (*most - *least > *most / 10) {
        std::printf("the runs differ: %d to %d hypotheses\n", *least, *most);
        return 1;
    }
    return 0;
}
