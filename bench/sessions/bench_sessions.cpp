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
//   bench_sessions real [seconds]    1,000 sessions of real size (145 to 780 KB,
//                                    about 460 MB): loading and its peak memory,
//                                    a save, and a busy run, beside python3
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
#include <limits>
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

// How a busy run's changes reach the file.
enum class Pacing {
    QuietOnly,   // a 400 ms timer restarted on every change, as the save did before the longest wait
    EverySecond, // a write begun every second, whatever it costs: the longest wait without its rest
    Store,       // the store's own (SavePacing)
};

const char* pacingName(Pacing pacing)
{
    switch (pacing) {
    case Pacing::QuietOnly:
        return "quiet-period save alone:";
    case Pacing::EverySecond:
        return "a write every second:";
    case Pacing::Store:
        return "the store's pacing:";
    }
    return "";
}

// `events` events on the current session, one every 2 ms, as a fast run
// sends them: a step, now and then its usage.
Busy busyRun(const QString& path, Pacing pacing, int events)
{
    SessionStore store;
    store.load(path, context, Sessions::Session());
    store.save();
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(SessionStore::saveDelayMs);
    QObject::connect(&quiet, &QTimer::timeout, &store, &SessionStore::saveSoon);
    QTimer everySecond;
    everySecond.setInterval(1000);
    QObject::connect(&everySecond, &QTimer::timeout, &store, &SessionStore::saveSoon);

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
        if (pacing == Pacing::Store)
            store.scheduleSave();
        else if (pacing == Pacing::QuietOnly)
            quiet.start();
        noteWrites();
        if (++sent == events)
            loop.quit();
    });
    pace.start();
    if (pacing == Pacing::EverySecond)
        everySecond.start();
    loop.exec();
    pace.stop();
    everySecond.stop();
    // Counted to the last event; what is still owed then is written as the
    // program's end writes it, uncounted.
    busy.wallSeconds = clock.nsecsElapsed() / 1e9;
    noteWrites();
    busy.cpuSeconds = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    busy.guiSeconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - gui;
    quiet.stop();
    store.save();
    return busy;
}

void printBusy(Pacing pacing, const Busy& b)
{
    // What is not the GUI thread's is the writing thread's (and the pool's that serializes for it).
    const double saving = b.cpuSeconds - b.guiSeconds;
    std::printf("  %-26s %4d writes, longest between writes %6.0f ms; CPU %.2f s (GUI thread %.2f s, "
                "saving %.2f s = %.0f%% of one core) in %.1f s\n",
                pacingName(pacing), b.writes, b.longestGapMs, b.cpuSeconds, b.guiSeconds, saving,
                100 * saving / std::max(b.wallSeconds, 1e-9), b.wallSeconds);
}

void benchBusyRun(const char* name, const QString& path)
{
    std::printf("%s, a busy run of 3,000 events (one every 2 ms) on the current session; load average %s:\n",
                name, qPrintable(BenchTiming::loadAverage()));
    // Alternating turns, the anchor first.
    for (int turn = 0; turn < 2; ++turn) {
        for (const Pacing pacing : {Pacing::QuietOnly, Pacing::Store})
            printBusy(pacing, busyRun(path, pacing, 3000));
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
    // The first save after loading: the texts of the sessions that did not
    // change are copied from the file as read.
    double firstMs = 0;
    {
        SessionStore fresh;
        fresh.load(path, context, Sessions::Session());
        fresh.current().title += u'.';
        QElapsedTimer timer;
        timer.start();
        fresh.save();
        firstMs = timer.nsecsElapsed() / 1e6;
    }
    // The same first save with every text made through QJsonDocument, as
    // the final save made them before texts were written straight.
    const double qtFirstMs = BenchTiming::medianMs(rounds, [&] {
        SessionsFile::replace(path, QtConcurrent::blockingMapped(store.sessions(), &qtDocumentText),
                              store.current().id);
    });
    std::printf(
        "  GUI thread at quit: %.1f ms with one session changed (goal %.0f ms: %s), %.1f ms with nothing "
        "changed\n  GUI thread at the first save after loading: %.1f ms (goal %.0f ms: %s; with the "
        "texts made through QJsonDocument: %.1f ms)\n",
        quitOne, quitGoalMs, quitOne <= quitGoalMs ? "met" : "NOT MET", quitNone, firstMs, quitGoalMs,
        firstMs <= quitGoalMs ? "met" : "NOT MET", qtFirstMs);
    std::printf("  GUI thread handing a background save over: %.2f ms\n", handOver);
}

// A session as a run against the stand-in leaves it, 145 to 780 KB of
// JSON: its steps with their texts, every node's details, the agents'
// answers and a chat; the sizes spread evenly over that range.
Sessions::Session realSession(int i)
{
    const QString paragraph = QStringLiteral(
        "Хипотеза %1: закъсненията при доставка на резервни части идват от планирането на поръчките "
        "веднъж седмично, а не от капацитета на склада; проверка — сравнение на 12 седмици с ежедневни "
        "поръчки спрямо 12 седмици със седмични, при един и същ обем. Рецензия: новост 7/10, "
        "проверимост 8/10, приложимост 6/10; свързани работи W2741, W1189 и W3302. ");
    const QVariantList metrics{QVariantMap{{"k", "Хипотези"}, {"v", "8"}},
                               QVariantMap{{"k", "Мачове"}, {"v", "24"}}};
    const auto grow = [&](Sessions::Session& s, int steps) {
        for (int n = 0; n < steps; ++n) {
            const QString text = paragraph.arg(n);
            s.live.append({"refl", text, "прегледана", "10:40", false, false, metrics});
            if (n % 8 == 0)
                s.answers["refl"].append(QVariantMap{{"text", text}, {"time", "10:41"}});
        }
    };
    // What a step adds, measured once on a session of 80 steps.
    static const auto [base, perStep] = [&] {
        Sessions::Session probe = fullSession(0);
        const double empty = SessionsFile::sessionText(probe).size();
        grow(probe, 80);
        return std::pair{empty, (SessionsFile::sessionText(probe).size() - empty) / 80};
    }();
    Sessions::Session s = fullSession(i);
    const double target = 145000 + double((qint64(i) * 7919) % 636) * 1000;
    grow(s, std::max(0, int((target - base) / perStep)));
    return s;
}

// The list of real-size sessions written one session at a time, so that
// only their texts are held, never all the sessions; sets the smallest and
// the largest session's size.
QString makeRealFile(const QString& path, qint64* smallest, qint64* largest)
{
    QList<QByteArray> texts;
    QString current;
    *smallest = std::numeric_limits<qint64>::max();
    *largest = 0;
    for (int i = 0; i < sessionCount; ++i) {
        const Sessions::Session s = realSession(i);
        if (i == 0)
            current = s.id;
        texts.append(SessionsFile::sessionText(s));
        *smallest = std::min(*smallest, texts.last().size());
        *largest = std::max(*largest, texts.last().size());
    }
    return SessionsFile::replace(path, texts, current);
}

// A figure of /proc/self/status in MB: "VmHWM" (the peak resident memory)
// or "VmRSS" (the resident memory now).
double statusMb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1000;
    }
    return 0;
}

// The child that measures memory: loads the list, changes one session and
// saves, then prints the peak resident memory and what it holds after, in MB.
int peakChild(const QString& path)
{
    SessionStore store;
    store.load(path, context, Sessions::Session());
    store.current().title += u'.';
    store.save();
    std::printf("%.0f %.0f\n", statusMb("VmHWM"), statusMb("VmRSS"));
    return 0;
}

void benchRealList(const QString& path, qint64 smallest, qint64 largest, int seconds)
{
    std::printf("real-size sessions: %d of %.0f to %.0f KB, %.0f MB in all; load average %s\n", sessionCount,
                smallest / 1e3, largest / 1e3, QFileInfo(path).size() / 1e6,
                qPrintable(BenchTiming::loadAverage()));

    // Loading, and the memory at its peak with a save, beside python3's
    // json.load and json.dump of the same list, each on a copy of its own.
    const QString forPeak = path + QStringLiteral(".peak");
    const QString forPython = path + QStringLiteral(".py-copy"); // not six letters: no leftover of a save
    QFile::copy(path, forPeak);
    QFile::copy(path, forPython);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("peak"), forPeak});
    child.waitForFinished(1800000);
    const QList<QByteArray> memory = child.readAllStandardOutput().trimmed().split(' ');
    QFile::remove(forPeak);
    const QString pythonSave =
        QStringLiteral("import json, os, resource, sys, time\n"
                       "t = time.perf_counter()\n"
                       "with open(sys.argv[1], encoding='utf-8') as f: d = json.load(f)\n"
                       "loaded = (time.perf_counter() - t) * 1000\n"
                       "d['sessions'][0]['title'] += '.'\n"
                       "t = time.perf_counter()\n"
                       "with open(sys.argv[1] + '.tmp', 'w', encoding='utf-8') as f:\n"
                       "    json.dump(d, f, ensure_ascii=False, indent=4); f.flush(); os.fsync(f.fileno())\n"
                       "os.replace(sys.argv[1] + '.tmp', sys.argv[1])\n"
                       "saved = (time.perf_counter() - t) * 1000\n"
                       "print(len(d['sessions']), loaded, saved, "
                       "resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1000)\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), pythonSave, forPython});
    python.waitForFinished(1800000);
    const QList<QByteArray> py = python.readAllStandardOutput().trimmed().split(' ');

    std::unique_ptr<SessionStore> store = std::make_unique<SessionStore>();
    const double ours = guiMs(
        1, [] {}, [&] { store->load(path, context, Sessions::Session()); });
    const bool sameCount = py.size() == 4 && py.at(0).toInt() == store->sessions().size();
    std::printf("  load: %.0f ms, peak memory with a save %.0f MB, held after it %.0f MB; python3 json.load "
                "%.0f ms, peak memory with its save %.0f MB%s\n",
                ours, memory.value(0).toDouble(), memory.value(1).toDouble(), py.value(1).toDouble(),
                py.value(3).toDouble(), sameCount ? "" : " (python3 read another number of sessions!)");

    // One session changed: our save beside serializing every session again
    // and beside python3's json.dump of the whole list; both files must read
    // back as the same list.
    store->current().title += u'.';
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer timer;
    timer.start();
    store->save();
    const double saveMs = timer.nsecsElapsed() / 1e6;
    const double saveCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    const double fullCpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double fullMs = BenchTiming::medianMs(1, [&] {
        SessionsFile::write(path + QStringLiteral(".full"), store->sessions(), store->current().id);
    });
    const double fullCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - fullCpuStart;
    QFile ourFile(path), theirFile(forPython);
    ourFile.open(QIODevice::ReadOnly);
    theirFile.open(QIODevice::ReadOnly);
    const bool same = QJsonDocument::fromJson(ourFile.readAll()).object().value("sessions")
        == QJsonDocument::fromJson(theirFile.readAll()).object().value("sessions");
    QFile::remove(forPython);
    QFile::remove(path + QStringLiteral(".full"));
    std::printf("  one session changed, saved: %.0f ms (CPU %.2f s); every session serialized again: %.0f ms "
                "(CPU %.2f s); python3 json.dump %.0f ms%s\n",
                saveMs, saveCpu, fullMs, fullCpu, py.value(2).toDouble(),
                same ? "" : " (the two files differ!)");
    store.reset();

    std::printf("  a busy run of %d s (an event every 2 ms) on the current session; load average %s:\n",
                seconds, qPrintable(BenchTiming::loadAverage()));
    for (int turn = 0; turn < 2; ++turn) {
        for (const Pacing pacing : {Pacing::EverySecond, Pacing::Store})
            printBusy(pacing, busyRun(path, pacing, seconds * 500));
    }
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
    if (argc == 3 && std::strcmp(argv[1], "peak") == 0)
        return peakChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 4)
        return profile(argv[1], std::max(1, std::atoi(argv[2])), QString::fromLocal8Bit(argv[3]));
    QTemporaryDir scratch;
    if (argc >= 2 && std::strcmp(argv[1], "real") == 0) {
        const QString realPath = scratch.filePath(QStringLiteral("real.json"));
        qint64 smallest = 0, largest = 0;
        if (const QString error = makeRealFile(realPath, &smallest, &largest); !error.isEmpty()) {
            std::printf("sessions.json not written: %s\n", qPrintable(error));
            return 1;
        }
        benchRealList(realPath, smallest, largest, argc > 2 ? std::max(1, std::atoi(argv[2])) : 20);
        return 0;
    }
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
