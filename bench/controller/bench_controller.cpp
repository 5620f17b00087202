// The session controller's costs that a scientist feels: taking in one
// engine event of a large run (500 hypotheses, 2,000 chat rows) must fit in
// a frame (16 ms), and in 2 ms when it touches one area of the interface;
// reading 1,000 sessions at start-up must take no more than 200 ms; a
// scripted method's burst of 3,000 log lines may add at most 1.5 s to its
// run, start to exit, in the real program; and a built-in run with the
// default parameters against the loopback servers must never hold the GUI
// thread for more than 50 ms. The first two are printed beside python3
// doing the same work (loading the same sessions.json; applying one step to
// 2,000 rows and comparing the rebuilt rows with the old ones), the burst
// beside the same method without the lines, the stalls beside the run's
// whole time on the GUI thread.
#include "app/ControllerProbe.h"
#include "app/RunController.h"
#include "app/VariantListModel.h"
#include "app/engines/EngineRegistry.h"
#include "app/models/RowModel.h"
#include "app/sessions/SessionFiles.h"
#include "app/sessions/SessionJson.h"
#include "app/sessions/SessionStore.h"
#include "app/sessions/SessionsFile.h"
#include "bench/BenchTiming.h"
#include "bench/SampleReplies.h"
#include "research/records/ContextMemory.h"
#include "services/settings/SettingsController.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

namespace {

constexpr int sessionCount = 1000;
// Used both for the memory saved on disk and for the list inside each live event, so the two
// describe the same hypotheses.
constexpr int hypothesisCount = 500;
constexpr int chatRows = 2000; // half steps of the run, half messages
constexpr double frameMs = 16.0;
constexpr double oneAreaMs = 2.0;
// The budgets only choose between "within" and "OVER" in the printed lines; going over one does
// not change the exit code.
constexpr double loadBudgetMs = 200.0;
// Also written into the generated method as the upper bound of its loop.
constexpr int logLines = 3000;
constexpr double burstBudgetMs = 1500.0;
constexpr double stallBudgetMs = 50.0;

// Builds the same hypothesis for the same i, so runs can be compared. The long fields are
// Cyrillic, two bytes a letter in UTF-8: the 300-letter statement alone takes 600 bytes in a file.
Hypothesis hypothesis(int i)
{
    Hypothesis h;
    h.id = QStringLiteral("H%1").arg(i + 1);
    h.title = QStringLiteral("Буферна зона по срокове на доставка %1").arg(i);
    h.statement = QString(300, u'х');
    h.rationale = QString(400, u'о');
    h.assumptions = {QString(80, u'д'), QString(80, u'е')};
    // Spreads the ratings over 1200 to 1399 without a random source: i = 1 gives 1237, i = 6 gives
    // 1200 + 222 % 200 = 1222. As 37 and 200 share no factor, a rating repeats only after 200
    // hypotheses.
    h.elo = 1200 + (i * 37) % 200;
    h.matches = i % 9;
    // Indexes 0, 7, 14 and so on are merged, 72 of the 500, so the views meet both states.
    h.status = i % 7 == 0 ? QStringLiteral("merged") : QStringLiteral("reviewed");
    h.score = 6.5;
    return h;
}

// A finished built-in session of a realistic size.
Sessions::Session finishedSession(int steps, int messages)
{
    Sessions::Session s;
    s.id = Sessions::newId();
    s.title = QStringLiteral("Как да намалим закъснението при изграждане на ПСОВ");
    s.goal = s.title + QStringLiteral(" с поне 15% без промяна на проекта и бюджета?");
    s.provider = QStringLiteral("claude");
    s.model = QStringLiteral("claude-sonnet");
    s.constraints = {QStringLiteral("без промяна на проекта"), QStringLiteral("без нов бюджет")};
    s.created = QDateTime::currentDateTime();
    s.params = {{"k", 3}, {"b", 2}, {"d", 3}, {"hyps", 8}, {"cycles", 3}, {"wNov", 30}, {"wCost", 15}};
    s.confirmed = {{"tot", true}, {"alg", true}, {"crit", true}};
    const QVariantList metrics{QVariantMap{{"k", "Хипотези"}, {"v", "8"}},
                               QVariantMap{{"k", "Мачове"}, {"v", "24"}}};
    // Each step is one entry of the live list and carries the same two metrics; the number in the
    // text keeps the entries different from one another.
    for (int i = 0; i < steps; ++i)
        s.live.append({"gen", QStringLiteral("Генерирах 8 хипотези от дърво с 3 нива (%1).").arg(i),
                       "8 хипотези", "10:12", false, false, metrics});
    // Messages alternate between the scientist (even i, no node) and the supervisor. The last
    // value ties a message to a step: with 20 steps, message 23 goes to 23 % 20 = 3. qMax keeps
    // the remainder defined when there are no steps.
    for (int i = 0; i < messages; ++i)
        s.extra.append({i % 2 == 0,
                        i % 2 ? "supervisor" : "",
                        QStringLiteral("Съобщение %1 в чата").arg(i),
                        "10:20",
                        {},
                        0,
                        i % qMax(1, steps)});
    const QVariantList items{QVariantMap{{"t", "H9 · Ранен пуск"}, {"sub", "5 победи"}, {"val", "1284"}}};
    // Gives each of the nine nodes a details section and one answer, so the session carries this
    // data through both saving and loading.
    for (const char* node : {"goal", "config", "tools", "gen", "refl", "prox", "rank", "evol", "meta"}) {
        s.details.insert(node,
                         {{"metrics", metrics},
                          {"sections", QVariantList{QVariantMap{{"h", "Раздел"}, {"items", items}}}}});
        s.answers.insert(node, {QVariantMap{{"text", "Отговор на агента"}, {"time", "10:30"}}});
    }
    // The finished state; benchEvent sets it back to Running for its own copy.
    s.runStatus = RunStatus::Review;
    s.usage = {{"type", "usage"}, {"calls", 412}, {"openAlexSearches", 38}};
    s.summary = {{"type", "finished"}, {"cycle", 3}, {"hyps", 12}, {"leader", "H9"}, {"leaderElo", 1284}};
    return s;
}

// Runs a python3 snippet; its last line is the figure in milliseconds.
double python(const QString& code, const QStringList& arguments)
{
    // Takes python3 from PATH, whereas BenchTiming::pythonMs names the system's interpreter by its
    // full path.
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{"-c", code} + arguments);
    // False as well when python3 cannot be started, so a missing interpreter and a run beyond five
    // minutes both end in -1. That value is then printed in place of the anchor's time, and the
    // benchmark goes on.
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::printf("python3 anchor: not available (%s)\n", process.readAllStandardError().constData());
        return -1;
    }
    // Only the last line counts, so a snippet may print other things before its figure.
    return process.readAllStandardOutput().trimmed().split('\n').last().toDouble();
}

// Writes the large file once for all, then times reading it with the store and with python3, and
// last the part of a save that the calling thread pays for.
void benchLoad(const QString& path)
{
    QList<Sessions::Session> sessions;
    for (int i = 0; i < sessionCount; ++i)
        sessions.append(finishedSession(20, 6));
    QString error;
    // Calls the file writer directly, so the figure is the whole cost of a save, without the
    // store's delay or its thread. Each of the three runs overwrites error, so the check below
    // sees the last one's result.
    const double save =
        BenchTiming::medianMs(3, [&] { error = SessionsFile::write(path, sessions, sessions.first().id); });
    if (!error.isEmpty())
        std::printf("sessions.json not written: %s\n", qPrintable(error));

    // A new store for each run, so no run finds sessions left by the one before. Building and
    // destroying the store is part of the time.
    const double ours = BenchTiming::medianMs(7, [&] {
        SessionStore store;
        store.load(path, {16, {}}, Sessions::Session());
        // Guards the figure: a load that failed or dropped sessions would look fast. It is
        // reported but not discarded.
        if (store.sessions().size() != sessionCount)
            std::printf("loaded %d sessions\n", int(store.sessions().size()));
    });
    // The snippet times itself, so the interpreter's start is left out, and it takes the median of
    // seven runs as the C++ side does. Collecting the ids makes it touch each session after
    // parsing.
    const double anchor =
        python(QStringLiteral("import json, sys, time\n"
                              "times = []\n"
                              "for _ in range(7):\n"
                              "    t = time.perf_counter()\n"
                              "    with open(sys.argv[1], encoding='utf-8') as f: d = json.load(f)\n"
                              "    ids = set(s['id'] for s in d['sessions'])\n"
                              "    times.append((time.perf_counter() - t) * 1000)\n"
                              "times.sort(); print(times[len(times) // 2])\n"),
               {path});
    SessionStore store;
    store.load(path, {16, {}}, Sessions::Session());
    // Changes the title first so that there is something new to save, then times only the request;
    // the writing itself happens later.
    const double handOver = BenchTiming::medianMs(3, [&] {
        store.current().title += u'.';
        store.saveSoon();
    });
    // Runs the event loop until the requested save is done, so the store is not destroyed with it
    // still pending and the writing does not overlap the next benchmark.
    while (store.savePending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("load %d sessions (%.1f MB): %.1f ms (budget %.0f ms: %s)\n", sessionCount,
                QFileInfo(path).size() / 1e6, ours, loadBudgetMs, ours <= loadBudgetMs ? "within" : "OVER");
    std::printf("  python3 json.load of the same file: %.1f ms\n", anchor);
    std::printf("save %d sessions: %.1f ms on the store's own thread; the GUI thread's part: %.2f ms\n",
                sessionCount, save, handOver);
}

// Puts one large running session on disk, lets a controller read it, and feeds engine events
// straight in through the probe, so neither an engine nor the network is part of the times.
void benchEvent()
{
    // 1,000 steps and 1,000 messages make the 2,000 chat rows.
    Sessions::Session big = finishedSession(chatRows / 2, chatRows / 2);
    big.runStatus = RunStatus::Running;
    const QString id = big.id;
    const QString sessionsPath = SessionFiles::sessionsPath();
    QFile::remove(sessionsPath);
    // The controller below is never handed the session, only its id, so the session file and the
    // memory file must both be in place before it is built.
    SessionsFile::write(sessionsPath, {big}, id);
    ContextMemory memory;
    QVariantList liveHyps;
    for (int i = 0; i < hypothesisCount; ++i) {
        memory.hyps.append(hypothesis(i));
        // The same hypotheses in the form an engine event carries them.
        liveHyps.append(memory.hyps.last().toJson().toVariantMap());
    }
    memory.cycle = 2;
    memory.save(SessionFiles::memoryPath(id));

    RunController controller(nullptr);
    RunControllerProbe probe(controller);
    // Loads the hypotheses into the running session before any timing, so the step events are
    // measured with all 500 present and the first delivery is not counted.
    probe.onEngineEvent(id, {{"type", "live"}, {"hyps", liveHyps}, {"cycle", 3}});
    bool working = true;
    const QVariantMap metrics{{"k", "Рецензии"}, {"v", "12"}};
    // Flipping working makes each event differ from the one before it, as a step that starts and
    // then ends, so there is always a change to show. With 101 runs the median is the 51st
    // fastest.
    const double step = BenchTiming::medianMs(101, [&] {
        probe.onEngineEvent(id,
                            {{"type", "step"},
                             {"node", "refl"},
                             {"text", "Рецензирах 4 хипотези."},
                             {"working", working},
                             {"badge", "12 рецензии"},
                             {"metrics", QVariantList{metrics}}});
        working = !working;
    });
    const double live = BenchTiming::medianMs(21, [&] {
        probe.onEngineEvent(id, {{"type", "live"}, {"hyps", liveHyps}, {"cycle", 3}});
    });
    // Counts up from 401, so no two usage events carry the same number and none can pass as
    // unchanged.
    qint64 calls = 400;
    const double usage = BenchTiming::medianMs(101, [&] {
        probe.onEngineEvent(id, {{"type", "usage"}, {"calls", ++calls}, {"openAlexSearches", 38}});
    });
    const double answer = BenchTiming::medianMs(101, [&] {
        probe.onEngineEvent(id, {{"type", "answer"}, {"node", "rank"}, {"text", "Класирах 12 хипотези."}});
    });
    std::printf("one step event, %d hypotheses, %d chat rows: %.2f ms (frame %.0f ms: %s)\n", hypothesisCount,
                chatRows, step, frameMs, step <= frameMs ? "within" : "OVER");
    // Counted after all the events above, so rows that they added are included.
    std::printf("  rows built now: %d messages, %d nodes, %d edges, %d strip\n",
                controller.messages()->count(), controller.nodes()->count(), controller.edges()->count(),
                controller.strip()->count());
    std::printf("one live event with %d hypotheses (results only): %.2f ms\n", hypothesisCount, live);
    std::printf("one usage event (the status line only): %.3f ms (goal %.0f ms: %s)\n", usage, oneAreaMs,
                usage <= oneAreaMs ? "within" : "OVER");
    std::printf("one answer event (the diagram only): %.3f ms (goal %.0f ms: %s)\n", answer, oneAreaMs,
                answer <= oneAreaMs ? "within" : "OVER");

    // Keeps the same shape of work: 1,000 steps interleaved with 1,000 messages, an entry replaced
    // if the step is still working and appended if not, then all rows rebuilt and compared. It
    // prints the median of 101 turns, timed inside the snippet.
    const double anchor = python(
        QStringLiteral(
            "import time\n"
            "live = [dict(node='gen', text='Генерирах 8 хипотези (%d).' % i, badge='8', time='10:12',\n"
            "             user=False, working=False, metrics=[dict(k='Хипотези', v='8')]) for i in "
            "range(1000)]\n"
            "extra = [dict(user=i % 2 == 0, node='', text='Съобщение %d' % i, time='10:20', at=i)\n"
            "         for i in range(1000)]\n"
            "def rows():\n"
            "    out = []\n"
            "    for i, e in enumerate(live):\n"
            "        out.append(dict(key=e['node'], kind='bot', text=e['text'], time=e['time'],\n"
            "                        typing=e['working'], metrics=e['metrics']))\n"
            "        if i < len(extra):\n"
            "            out.append(dict(key='extra', kind='user', text=extra[i]['text'], time='10:20'))\n"
            "    return out\n"
            "old = rows(); times = []; working = True\n"
            "for _ in range(101):\n"
            "    t = time.perf_counter()\n"
            "    entry = dict(node='refl', text='Рецензирах', badge='12', time='10:40', user=False,\n"
            "                 working=working, metrics=[dict(k='Рецензии', v='12')])\n"
            "    for j in range(len(live) - 1, -1, -1):\n"
            "        if live[j]['working'] and live[j]['node'] == 'refl':\n"
            "            live[j] = entry; break\n"
            "    else:\n"
            "        live.append(entry)\n"
            "    new = rows(); changed = sum(1 for a, b in zip(old, new) if a != b); old = new\n"
            "    working = not working\n"
            "    times.append((time.perf_counter() - t) * 1000)\n"
            "times.sort(); print(times[len(times) // 2])\n"),
        {});
    std::printf("  python3 applying the step to 2,000 rows and comparing them: %.2f ms\n", anchor);
}

// The program itself, offscreen, running a scripted method to its end and
// quitting; milliseconds from start to exit, the fastest of `runs`.
double programRun(const QString& script, const QString& folder, int runs)
{
    const QString scriptPath = folder + QStringLiteral("/method.txt");
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    file.write(script.toUtf8());
    file.close();
    // The timed function returns nothing, so a failure is carried out through this flag. One
    // failed run voids the whole figure, because a program that crashes early would otherwise win
    // as the fastest.
    bool failed = false;
    const double ms = BenchTiming::fastestMs(runs, [&] {
        QProcess process;
        // Starts from this process's environment and adds to a copy, so the settings below reach
        // the child program only. The fake model is switched on here although main() has unset it
        // for this process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        env.insert("QX_TEST_DATA", "1");
        env.insert("QX_FAKE_LLM", "1");
        // The script view shows the run's log: its list redraws with the lines.
        env.insert("QX_VIEW", "script");
        env.insert("QX_SCRIPT_FILE", scriptPath);
        env.insert("QX_CREATE_GOAL", "Поток от редове в дневника на метода");
        env.insert("QX_NO_LOOP", "1");
        env.insert("QX_QUIT_WHEN_DONE", "1");
        env.insert("QX_SCREENSHOT", folder + QStringLiteral("/end.png"));
        env.insert("QX_SCREENSHOT_DELAY", "300000");
        process.setProcessEnvironment(env);
        // VELMORA_APP is a macro that must expand to a string literal with the program's path.
        process.start(QStringLiteral(VELMORA_APP), {});
        // Allows five minutes for each run. Only the last 400 bytes of the error output are
        // printed, where the final message stands.
        if (!process.waitForFinished(300000) || process.exitCode() != 0) {
            std::printf("the program did not finish its run (exit %d): %s\n", process.exitCode(),
                        process.readAllStandardError().right(400).constData());
            failed = true;
        }
    });
    return failed ? -1 : ms;
}

// Runs two methods that differ in one line of the loop. Both join the same text 3,000 times, but
// one logs it and the other assigns it to a variable, so start-up, interpretation and exit cancel
// out in the difference.
void benchLogBurst(const QString& folder)
{
    // Opens the loop and leaves it open; each variant adds its own body line and the closing КРАЙ.
    const QString head = QStringLiteral("МЕТОД „Поток“\nЗА i ОТ 1 ДО %1\n").arg(logLines);
    const QString withLines = head + QStringLiteral("  ЛОГ „ред “ & i\nКРАЙ\n");
    const QString without = head + QStringLiteral("  х = „ред “ & i\nКРАЙ\n");
    const double plain = programRun(without, folder, 3);
    const double logged = programRun(withLines, folder, 3);
    // Without both times there is no difference to report.
    if (plain < 0 || logged < 0)
        return;
    // For example, 900 ms without the lines and 2,100 ms with them add 1,200 ms, which is within
    // the 1,500 ms budget.
    const double added = logged - plain;
    std::printf("a method writing %d log lines, start to exit: %.0f ms\n", logLines, logged);
    std::printf("  the same method without the lines: %.0f ms; the lines add %.0f ms (budget %.0f ms: %s)\n",
                plain, added, burstBudgetMs, added <= burstBudgetMs ? "within" : "OVER");
}

// The GUI thread's event processing, timed event by event: the longest
// single event and the longest stretch of events taken back to back, without
// the event loop waiting in between (the screen cannot be redrawn inside one).
class TimedApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;

    // Until this is called notify() only passes events on, so the earlier benchmarks in the same
    // process leave no trace in the figures.
    void watch()
    {
        m_clock.start();
        m_watching = true;
    }
    double longestEventMs() const { return m_longestEvent / 1e6; }
    double longestStretchMs() const { return m_longestStretch / 1e6; }
    double totalMs() const { return m_total / 1e6; }

    // Each event the application delivers passes through here. The time is taken around the base
    // class's delivery, whose result is returned unchanged.
    bool notify(QObject* receiver, QEvent* event) override
    {
        // A handler can send further events, which arrive here nested inside the first; timing
        // those too would count their time twice. The decision is kept in a local, so a watch()
        // called during an event does not record that event with a start of 0.
        const bool outermost = m_watching && m_depth == 0;
        const qint64 start = outermost ? m_clock.nsecsElapsed() : 0;
        // Counted even while not watching, so the depth is right whenever watching begins.
        ++m_depth;
        const bool done = QCoreApplication::notify(receiver, event);
        --m_depth;
        if (outermost) {
            const qint64 end = m_clock.nsecsElapsed();
            m_longestEvent = std::max(m_longestEvent, end - start);
            // If the last event ended at 10.0 ms, one starting at 10.4 ms continues the stretch
            // and one starting at 12 ms opens a new one.
            if (start - m_stretchEnd > stretchGapNs)
                m_stretchStart = start;
            m_stretchEnd = end;
            // Measured from the first event's start to this one's end, so the short gaps inside a
            // stretch count towards it.
            m_longestStretch = std::max(m_longestStretch, end - m_stretchStart);
            m_total += end - start;
        }
        return done;
    }

private:
    // Events closer than this belong to one stretch.
    static constexpr qint64 stretchGapNs = 1000000;
    QElapsedTimer m_clock;
    bool m_watching = false;
    int m_depth = 0;
    qint64 m_longestEvent = 0;
    qint64 m_longestStretch = 0;
    qint64 m_stretchStart = 0;
    // Just over one gap before zero, so the first event opens a stretch even if it starts at 0 on
    // the clock.
    qint64 m_stretchEnd = -stretchGapNs - 1;
    // Sum of the outermost events alone; the gaps between them are left out, unlike in the
    // stretches.
    qint64 m_total = 0;
};

// Runs a whole built-in session through the real client code against loopback servers, and reads
// the longest stall from the application object that delivered its events.
void benchRunStalls(TempHome& home, TimedApplication& app)
{
    // Sets the key and the base addresses in the environment, so it comes before the settings and
    // the controller. Declared first, it is also destroyed last, after the controller that talks
    // to it.
    const SampleReplies::Servers servers(home);
    home.unsetEnv("QX_FAKE_LLM");

    SettingsController settings;
    RunController controller(&settings);
    int events = 0;
    // Connected before the session is created, so events sent during its creation are counted too.
    QObject::connect(&RunControllerProbe(controller).engines(), &EngineRegistry::event,
                     [&events] { ++events; });
    const QString id = controller.createSession({}, QStringLiteral("Как да намалим закъснението на ПСОВ?"),
                                                {}, {}, false, {}, {}, {}, QStringLiteral("claude"));
    Sessions::Session* session = controller.sessionById(id);
    // Started after createSession has returned, so the stall figure covers the run and not the
    // call that set it up.
    app.watch();
    QElapsedTimer run;
    run.start();
    // The status is read again after each pass of the event loop. The loop ends at once if the
    // session is not Running by now, and a run that hangs is given up after ten minutes.
    while (session && session->runStatus == RunStatus::Running && run.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double ms = run.nsecsElapsed() / 1e6;
    // Covers a missing session, a failed run and one still running at the time limit; a stall
    // figure from a partial run would mislead, so none is printed.
    if (!session || session->runStatus != RunStatus::Review) {
        std::printf("the built-in run did not reach its review (%s: %s)\n",
                    session ? qPrintable(RunStatuses::text(session->runStatus)) : "gone",
                    session ? qPrintable(session->error) : "");
        return;
    }
    // The stretch rather than the single event is held against the budget, since many short events
    // in a row block redrawing just as one long event does.
    const double stall = app.longestStretchMs();
    std::printf("a built-in run with the default parameters, %d events in %.1f s: longest GUI-thread stall "
                "%.2f ms (budget %.0f ms: %s)\n",
                events, ms / 1000, stall, stallBudgetMs, stall <= stallBudgetMs ? "within" : "OVER");
    std::printf(
        "  its longest single event: %.2f ms; the GUI thread's whole time on events: %.0f ms of the run's "
        "%.0f ms\n",
        app.longestEventMs(), app.totalMs(), ms);
}

} // namespace

int main(int argc, char* argv[])
{
    TimedApplication app(argc, argv);
    // Set before any work because Qt's standard paths and settings are built from these two names.
    QCoreApplication::setOrganizationName(QStringLiteral("QX"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    // Lives until main() returns, so the files of all four benchmarks stay available to the end.
    TempHome home;
    home.unsetEnv("QX_FAKE_LLM");
    benchLoad(home.filePath("sessions.json"));
    benchEvent();
    // Needs the TimedApplication itself, not just any application object, because its notify()
    // does the measuring.
    benchRunStalls(home, app);
    const QString burst = home.filePath(QStringLiteral("burst"));
    // programRun opens its script file inside this folder, and QFile does not create missing
    // folders.
    QDir().mkpath(burst);
    benchLogBurst(burst);
    // Reached whether or not a budget was met; the verdicts are in the printed lines only.
    return 0;
}
