// sessions.json at scale, for two lists of 1,000 sessions: short finished
// sessions (about 1.8 MB) and sessions with their chat, details and answers
// (about 26 MB). Printed for each: loading the list beside a plain
// QJsonDocument parse and python3's json.load of the same file, the memory
// the list adds beside the memory of the parsed document alone, how long
// the GUI thread is held by a save: the final save at quit with one session
// changed (beside the same save with the texts made through QJsonDocument,
// as before), the same with nothing changed, and handing a background save
// over; and what the saves cost during a busy run of 3,000 events, with the
// longest wait beside the quiet-period save alone.
//
//   bench_sessions [rounds]          the figures
//   bench_sessions busy              the busy run alone
//   bench_sessions profile-load N [file]   N loads of the large file, for perf
//   bench_sessions profile-save N [file]   N full saves of it
#include "app/sessions/Session.h"
#include "app/sessions/SessionJson.h"
#include "app/sessions/SessionStore.h"
#include "app/sessions/SessionsFile.h"
#include "bench/BenchTiming.h"
#include "bench/ListedSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include <sys/stat.h>

namespace {

constexpr int sessionCount = 1000;
constexpr double loadGoalMs = 200.0;
constexpr double quitGoalMs = 200.0;
const SessionJson::ReadContext context{16, {}};

// A finished session with 20 steps, 6 messages and every node's details,
// about 26 KB.
Sessions::Session fullSession(int i)
{
    Sessions::Session s = listedSession(i);
    s.live.clear();
    s.params = {{"k", 3}, {"b", 2}, {"d", 3}, {"hyps", 8}, {"cycles", 3}, {"wNov", 30}, {"wCost", 15}};
    const QVariantList metrics{QVariantMap{{"k", "Хипотези"}, {"v", "8"}},
                               QVariantMap{{"k", "Мачове"}, {"v", "24"}}};
    for (int step = 0; step < 20; ++step)
        s.live.append({"gen", QStringLiteral("Генерирах 8 хипотези от дърво с 3 нива (%1).").arg(step),
                       "8 хипотези", "10:12", false, false, metrics});
    for (int m = 0; m < 6; ++m)
        s.extra.append({m % 2 == 0,
                        m % 2 ? "supervisor" : "",
                        QStringLiteral("Съобщение %1 в чата").arg(m),
                        "10:20",
                        {},
                        0,
                        m});
    const QVariantList items{QVariantMap{{"t", "H9 · Ранен пуск"}, {"sub", "5 победи"}, {"val", "1284"}}};
    for (const char* node : {"goal", "config", "tools", "gen", "refl", "prox", "rank", "evol", "meta"}) {
        s.details.insert(node,
                         {{"metrics", metrics},
                          {"sections", QVariantList{QVariantMap{{"h", "Раздел"}, {"items", items}}}}});
        s.answers.insert(node, {QVariantMap{{"text", "Отговор на агента"}, {"time", "10:30"}}});
    }
    s.usage = {{"type", "usage"}, {"calls", 412}, {"openAlexSearches", 38}};
    s.summary = {{"type", "finished"}, {"cycle", 3}, {"hyps", 12}, {"leader", "H9"}, {"leaderElo", 1284}};
    return s;
}

QString makeFile(const QString& path, Sessions::Session (*make)(int))
{
    QList<Sessions::Session> sessions;
    for (int i = 0; i < sessionCount; ++i)
        sessions.append(make(i));
    return SessionsFile::write(path, sessions, sessions.first().id);
}

// The resident memory of this process, in MB.
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096 / 1e6 : 0;
}

double pythonLoadMs(const QString& path, int rounds)
{
    return BenchTiming::pythonMs(
        QStringLiteral("import json, sys, time\n"
                       "times = []\n"
                       "for _ in range(int(sys.argv[2])):\n"
                       "    t = time.perf_counter()\n"
                       "    with open(sys.argv[1], encoding='utf-8') as f: d = json.load(f)\n"
                       "    times.append((time.perf_counter() - t) * 1000)\n"
                       "times.sort(); print(times[len(times) // 2])\n"),
        {path, QString::number(rounds)});
}

// The GUI thread's time in a call, median of `rounds`; `prepare` runs first
// each round, untimed.
double guiMs(int rounds, const std::function<void()>& prepare, const std::function<void()>& work)
{
    QList<double> times;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// Resident memory a child of this program adds by loading `path` into a
// store or a QJsonDocument, in MB.
double addedMb(const char* into, const QString& path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("memory"), QString::fromLatin1(into), path});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toDouble();
}

int memoryChild(const char* into, const QString& path)
{
    const double before = residentMb();
    SessionStore store;
    QJsonDocument document;
    if (std::strcmp(into, "store") == 0) {
        store.load(path, context, Sessions::Session());
    } else {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            document = QJsonDocument::fromJson(file.readAll());
    }
    std::printf("%.1f\n", residentMb() - before);
    return 0;
}

void benchFile(const char* name, const QString& path, int rounds)
{
    std::printf("%s: %d sessions, %.1f MB\n", name, sessionCount, QFileInfo(path).size() / 1e6);
    // Only the reading is timed; what was read is freed afterwards, untimed.
    std::unique_ptr<SessionStore> store;
    const double ours = guiMs(
        rounds, [&] { store.reset(); },
        [&] {
            store = std::make_unique<SessionStore>();
            store->load(path, context, Sessions::Session());
        });
    if (store->sessions().size() != sessionCount)
        std::printf("  loaded %d sessions\n", int(store->sessions().size()));
    store.reset();
    QJsonDocument document;
    const double plain = guiMs(
        rounds, [&] { document = QJsonDocument(); },
        [&] {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                document = QJsonDocument::fromJson(file.readAll());
        });
    if (document.isNull())
        std::printf("  QJsonDocument could not read the file\n");
    document = QJsonDocument();
    std::printf(
        "  load: %.1f ms (goal %.0f ms: %s); QJsonDocument::fromJson %.1f ms, python3 json.load %.1f ms\n",
        ours, loadGoalMs, ours <= loadGoalMs ? "met" : "NOT MET", plain, pythonLoadMs(path, rounds));
    std::printf("  memory added by the loaded list: %.1f MB; by a QJsonDocument of the file: %.1f MB\n",
                addedMb("store", path), addedMb("document", path));
}

// A session's text as it was made before it was written straight from the
// session: its QJsonDocument, indented by two more levels.
QByteArray qtDocumentText(const Sessions::Session& session)
{
    const QByteArray alone = QJsonDocument(SessionJson::toJson(session)).toJson(QJsonDocument::Indented);
    QByteArray out;
    for (const QByteArray& line : alone.trimmed().split('\n'))
        out += "        " + line + '\n';
    out.chop(1);
    return out;
}

// CPU time on `clock`: the whole process's or the calling thread's.
double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct Busy {
    int writes = 0;
    double longestGapMs = 0; // between two writes landing, from the first event
    double cpuSeconds = 0;   // the whole process
    double guiSeconds = 0;   // the GUI thread
    double wallSeconds = 0;
};

// 3,000 events on the current session, one every 2 ms, as a fast run sends
// them: a step, now and then its usage. `longestWait` false restarts a 400 ms
// timer on every change instead, as the save did before the longest wait.
Busy busyRun(const QString& path, bool longestWait)
{
    constexpr int events = 3000;
    SessionStore store;
    store.load(path, context, Sessions::Session());
    store.save();
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(SessionStore::saveDelayMs);
    QObject::connect(&quiet, &QTimer::timeout, &store, &SessionStore::saveSoon);

    Busy busy;
    const auto inode = [&] {
        struct stat info {
        };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    ino_t seen = inode();
    QElapsedTimer clock;
    clock.start();
    double lastWrite = 0;
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double gui = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto noteWrites = [&] {
        if (const ino_t now = inode(); now != seen) {
            seen = now;
            ++busy.writes;
            const double at = clock.nsecsElapsed() / 1e6;
            busy.longestGapMs = std::max(busy.longestGapMs, at - lastWrite);
            lastWrite = at;
        }
    };
    QTimer pace;
    pace.setInterval(2);
    int sent = 0;
    QEventLoop loop;
    QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
        Sessions::Session& s = store.current();
        s.live.append(
            {"gen", QStringLiteral("Хипотеза %1 е прегледана.").arg(sent), "", "10:12", false, false, {}});
        if (sent % 10 == 0)
            s.usage.insert("calls", sent);
        if (longestWait)
            store.scheduleSave();
        else
            quiet.start();
        noteWrites();
        if (++sent == events)
            loop.quit();
    });
    pace.start();
    loop.exec();
    pace.stop();
    busy.wallSeconds = clock.nsecsElapsed() / 1e9;
    // The last change, written as the quiet period ends.
    while (quiet.isActive() || store.savePending()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        noteWrites();
    }
    noteWrites();
    busy.cpuSeconds = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    busy.guiSeconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - gui;
    return busy;
}

void benchBusyRun(const char* name, const QString& path)
{
    double load[3] = {};
    getloadavg(load, 3);
    std::printf(
        "%s, a busy run of 3,000 events (one every 2 ms) on the current session; load average %.1f:\n", name,
        load[0]);
    // Alternating turns, the anchor first.
    for (int turn = 0; turn < 2; ++turn) {
        for (const bool longestWait : {false, true}) {
            const Busy b = busyRun(path, longestWait);
            std::printf("  %-28s %3d writes, longest between writes %6.0f ms; CPU %.2f s (GUI thread %.2f s) "
                        "in %.1f s\n",
                        longestWait ? "longest wait of 1 s:" : "quiet-period save alone:", b.writes,
                        b.longestGapMs, b.cpuSeconds, b.guiSeconds, b.wallSeconds);
        }
    }
}

void benchSaves(const QString& path, int rounds)
{
    SessionStore store;
    store.load(path, context, Sessions::Session());
    store.save();
    const double quitOne = guiMs(
        rounds, [&] { store.current().title += u'.'; }, [&] { store.save(); });
    const double quitNone = guiMs(
        rounds, [] {}, [&] { store.save(); });
    const double handOver = guiMs(
        rounds, [&] { store.current().title += u'.'; }, [&] { store.saveSoon(); });
    while (store.savePending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The first save after loading: at once, and after the texts were made
    // on the store's thread (which begins prepareDelayMs after loading).
    double firstMs = 0, preparedMs = 0;
    for (const bool prepared : {false, true}) {
        SessionStore fresh;
        fresh.load(path, context, Sessions::Session());
        if (prepared) {
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < SessionStore::prepareDelayMs + 3000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        fresh.current().title += u'.';
        QElapsedTimer timer;
        timer.start();
        fresh.save();
        (prepared ? preparedMs : firstMs) = timer.nsecsElapsed() / 1e6;
    }
    // The same first save with every text made through QJsonDocument, as
    // the final save made them before.
    const double qtFirstMs = BenchTiming::medianMs(rounds, [&] {
        SessionsFile::replace(path, QtConcurrent::blockingMapped(store.sessions(), &qtDocumentText),
                              store.current().id);
    });
    std::printf(
        "  GUI thread at quit: %.1f ms with one session changed (goal %.0f ms: %s), %.1f ms with nothing "
        "changed\n  GUI thread at the first save after loading: %.1f ms at once (goal %.0f ms: %s; with the "
        "texts made through QJsonDocument, as before: %.1f ms), %.1f ms once the texts were made\n",
        quitOne, quitGoalMs, quitOne <= quitGoalMs ? "met" : "NOT MET", quitNone, firstMs, quitGoalMs,
        firstMs <= quitGoalMs ? "met" : "NOT MET", qtFirstMs, preparedMs);
    std::printf("  GUI thread handing a background save over: %.2f ms\n", handOver);
}

// perf record ... bench_sessions profile-load|profile-save N [file]
int profile(const char* what, int times, const QString& path)
{
    if (std::strcmp(what, "profile-load") == 0) {
        for (int i = 0; i < times; ++i) {
            SessionStore store;
            store.load(path, context, Sessions::Session());
        }
        return 0;
    }
    SessionStore store;
    store.load(path, context, Sessions::Session());
    for (int i = 0; i < times; ++i)
        SessionsFile::write(path, store.sessions(), store.current().id);
    // Where a full save's time goes, on one thread.
    QList<QByteArray> texts;
    const double json = BenchTiming::medianMs(1, [&] {
        for (const Sessions::Session& s : store.sessions())
            QJsonDocument(SessionJson::toJson(s)).toJson(QJsonDocument::Indented);
    });
    const double made = BenchTiming::medianMs(1, [&] {
        texts.clear();
        for (const Sessions::Session& s : store.sessions())
            texts.append(SessionsFile::sessionText(s));
    });
    const double replaced =
        BenchTiming::medianMs(1, [&] { SessionsFile::replace(path, texts, store.current().id); });
    std::printf(
        "one thread: QJsonDocument of each session %.1f ms, with the indent %.1f ms; the file from the "
        "texts written, flushed to the disk and renamed %.1f ms\n",
        json, made, replaced);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "memory") == 0)
        return memoryChild(argv[2], QString::fromLocal8Bit(argv[3]));
    if (argc == 4)
        return profile(argv[1], std::max(1, std::atoi(argv[2])), QString::fromLocal8Bit(argv[3]));
    QTemporaryDir scratch;
    const QString shortPath = scratch.filePath(QStringLiteral("short.json"));
    const QString fullPath = scratch.filePath(QStringLiteral("full.json"));
    for (const auto& [path, make] :
         {std::pair{shortPath, &listedSession}, std::pair{fullPath, &fullSession}}) {
        if (const QString error = makeFile(path, make); !error.isEmpty()) {
            std::printf("sessions.json not written: %s\n", qPrintable(error));
            return 1;
        }
    }
    if (argc > 2)
        return profile(argv[1], std::max(1, std::atoi(argv[2])), fullPath);
    if (argc == 2 && std::strcmp(argv[1], "busy") == 0) {
        benchBusyRun("short sessions", shortPath);
        benchBusyRun("full sessions", fullPath);
        return 0;
    }

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    for (const auto& [name, path] :
         {std::pair{"short sessions", shortPath}, std::pair{"full sessions", fullPath}}) {
        benchFile(name, path, rounds);
        benchSaves(path, rounds);
        benchBusyRun(name, path);
    }
    return 0;
}
