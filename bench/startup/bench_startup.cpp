// Start-up as a scientist feels it: from starting the program to its first
// frame. Each program captures its window 1 ms after the first frame into an
// uncompressed image (a PNG of 1440 × 900 costs several times the floor's
// whole start-up to compress, which would hide what is measured); the moment
// the image is closed is the first frame's figure, taken here by inotify.
// Measured for the app with no sessions, with 1,000 and with 5,000 (a
// sessions.json of about 1.8 and 9 MB, made here), beside the floor of this
// machine from the same run: a minimal Qt Quick window captured the same way.
// Every program runs offscreen with the software renderer, in a home of its
// own, on the one CPU this process is pinned to (children inherit it); the
// rounds alternate the programs so that a busy moment falls on all alike.
// Printed per program: wall time to the first frame and to exit, the CPU
// time of all its threads, its peak memory; and the load average.
#include "app/Startup.h"
#include "app/sessions/Session.h"
#include "app/sessions/SessionFiles.h"
#include "app/sessions/SessionsFile.h"
#include "bench/BenchTiming.h"
#include "bench/ListedSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double goalEmpty = 2.5; // times the floor, to the first frame
constexpr double goalThousand = 3.0;
constexpr double goalMemoryMb = 60.0; // added by 1,000 sessions
constexpr int windowWidth = 1440;
constexpr int windowHeight = 900;

struct Run {
    double frameMs = -1;
    double exitMs = -1;
    double cpuMs = 0;
    double peakMb = 0;
    QString failure;
};

// The environment of a child: ours without QX_, XDG_ and key variables,
// then `extra`.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra)
{
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        const std::string item(*entry);
        const std::string name = item.substr(0, item.find('='));
        if (name.rfind("QX_", 0) == 0 || name.rfind("XDG_", 0) == 0 || name == "HOME"
            || name.rfind("QT_", 0) == 0 || name.find("_API_KEY") != std::string::npos)
            continue;
        out.push_back(item);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// Waits until `name` in the folder watched by `inotifyFd` is closed after
// writing, or until `pid` has ended; true when the file came first.
bool waitForClosed(int inotifyFd, const QString& name, pid_t pid)
{
    const QByteArray wanted = name.toLocal8Bit();
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fd{inotifyFd, POLLIN, 0};
        const int ready = poll(&fd, 1, 50);
        if (ready == 0) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG | WNOWAIT) == pid)
                return false; // not reaped: wait4 below takes its figures
            continue;
        }
        if (ready < 0)
            return false;
        const ssize_t length = read(inotifyFd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_CLOSE_WRITE) && event->len > 0 && wanted == event->name)
                return true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

// Starts `program` and waits for it: wall time to its capture and to its
// exit, the CPU time of all its threads and its peak memory.
Run spawnAndWait(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const QString& shot)
{
    Run run;
    QFile::remove(shot);
    const int inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotifyFd < 0
        || inotify_add_watch(inotifyFd, QFile::encodeName(QFileInfo(shot).path()).constData(), IN_CLOSE_WRITE)
            < 0) {
        run.failure = QStringLiteral("inotify");
        return run;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& item : environment)
        envp.push_back(const_cast<char*>(item.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        close(inotifyFd);
        run.failure = QStringLiteral("not started");
        return run;
    }
    if (waitForClosed(inotifyFd, QFileInfo(shot).fileName(), pid))
        run.frameMs = timer.nsecsElapsed() / 1e6;
    close(inotifyFd);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        run.failure = QStringLiteral("lost");
        return run;
    }
    run.exitMs = timer.nsecsElapsed() / 1e6;
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.peakMb = usage.ru_maxrss / 1024.0;
    const QImage image(shot);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.failure = QStringLiteral("exit %1").arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    else if (run.frameMs < 0 || image.isNull())
        run.failure = QStringLiteral("no capture");
    else if (image.size() != QSize(windowWidth, windowHeight))
        run.failure = QStringLiteral("capture %1 × %2").arg(image.width()).arg(image.height());
    return run;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

struct Subject {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    QString shot;
    QString home;    // emptied before every run
    QString fixture; // copied in as sessions.json before every run
    QList<double> frameMs, exitMs, cpuMs, peakMb;
    QStringList failures;
};

QString writeFixture(const QString& path, int count)
{
    QList<Sessions::Session> sessions;
    for (int i = 0; i < count; ++i)
        sessions.append(listedSession(i));
    return SessionsFile::write(path, sessions, sessions.first().id);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication::setOrganizationName(QStringLiteral("QX"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const int cpu = BenchTiming::pinToOneCpu(argc > 2 ? atoi(argv[2]) : -1);
    if (cpu < 0) {
        std::printf("could not pin to one CPU\n");
        return 1;
    }

    QTemporaryDir scratch;
    const auto home = [&scratch](const char* name) {
        const QString path = scratch.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return path;
    };
    // Where the app under QX_TEST_DATA keeps sessions.json in a home: the
    // same place below each, so it is found once for a home of our own.
    const QString probeHome = home("probe");
    qputenv("HOME", probeHome.toUtf8());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qunsetenv(name);
    Startup::useTestData();
    const QString sessionsBelowHome = QDir(probeHome).relativeFilePath(SessionFiles::sessionsPath());

    const QString thousand = scratch.filePath(QStringLiteral("sessions-1000.json"));
    const QString fiveThousand = scratch.filePath(QStringLiteral("sessions-5000.json"));
    for (const auto& [path, count] : {std::pair{thousand, 1000}, std::pair{fiveThousand, 5000}}) {
        if (const QString error = writeFixture(path, count); !error.isEmpty()) {
            std::printf("sessions.json not written: %s\n", qPrintable(error));
            return 1;
        }
    }

    const std::string velmora = VELMORA_BINARY_DIR "/velmora";
    const std::string floor = VELMORA_BINARY_DIR "/bench/bench_startup_floor";
    QList<Subject> subjects;
    const QString floorShot = scratch.filePath(QStringLiteral("floor/shot.bmp"));
    QDir().mkpath(QFileInfo(floorShot).path());
    subjects.append({"floor: minimal Qt Quick window",
                     floor,
                     {floorShot.toStdString()},
                     environmentWith({"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software"}),
                     floorShot,
                     {},
                     {}});
    const auto addApp = [&](const char* name, const char* folder, const QString& fixture) {
        const QString appHome = home(folder);
        const QString shot = scratch.filePath(QStringLiteral("%1-shot/shot.bmp").arg(QLatin1String(folder)));
        QDir().mkpath(QFileInfo(shot).path());
        subjects.append({name,
                         velmora,
                         {},
                         environmentWith({"HOME=" + appHome.toStdString(), "QT_QPA_PLATFORM=offscreen",
                                          "QT_QUICK_BACKEND=software", "QX_TEST_DATA=",
                                          "QX_SCREENSHOT=" + shot.toStdString(), "QX_SCREENSHOT_DELAY=1"}),
                         shot,
                         appHome,
                         fixture});
    };
    addApp("Velmora, no sessions", "empty", {});
    addApp("Velmora, 1,000 sessions", "thousand", thousand);
    addApp("Velmora, 5,000 sessions", "five-thousand", fiveThousand);

    const QString loadBefore = BenchTiming::loadAverage();
    // One round first that is not counted: caches of the system warm up.
    for (int round = 0; round <= rounds; ++round) {
        for (Subject& subject : subjects) {
            if (!subject.home.isEmpty()) {
                QDir(subject.home).removeRecursively();
                QDir().mkpath(subject.home);
            }
            if (!subject.fixture.isEmpty()) {
                const QString target = QDir(subject.home).filePath(sessionsBelowHome);
                QDir().mkpath(QFileInfo(target).path());
                QFile::copy(subject.fixture, target);
            }
            const Run run =
                spawnAndWait(subject.program, subject.arguments, subject.environment, subject.shot);
            if (!run.failure.isEmpty())
                subject.failures << run.failure;
            else if (round > 0) {
                subject.frameMs.append(run.frameMs);
                subject.exitMs.append(run.exitMs);
                subject.cpuMs.append(run.cpuMs);
                subject.peakMb.append(run.peakMb);
            }
        }
    }

    std::printf("start to first frame (captured 1 ms later as an uncompressed image), and to exit; "
                "median of %d rounds on CPU %d, offscreen, software renderer\n",
                rounds, cpu);
    std::printf("load average before %s, after %s\n", qPrintable(loadBefore),
                qPrintable(BenchTiming::loadAverage()));
    const double floorFrame = median(subjects[0].frameMs);
    const double floorCpu = median(subjects[0].cpuMs);
    const auto times = [](double ours, double anchor) { return anchor > 0 ? ours / anchor : 0; };
    std::printf("  %-32s %21s %20s %20s %12s\n", "", "first frame", "exit", "CPU", "peak memory");
    for (const Subject& subject : subjects) {
        const double frame = median(subject.frameMs);
        const double cpuMs = median(subject.cpuMs);
        std::printf("  %-32s %7.1f ms = %5.2fx %10.1f ms %9.1f ms = %5.2fx %8.1f MB%s\n", subject.name, frame,
                    times(frame, floorFrame), median(subject.exitMs), cpuMs, times(cpuMs, floorCpu),
                    median(subject.peakMb),
                    subject.failures.isEmpty()
                        ? ""
                        : qPrintable(QStringLiteral("   (%1 runs failed: %2)")
                                         .arg(subject.failures.size())
                                         .arg(subject.failures.join(QStringLiteral(", ")))));
    }
    const double empty = times(median(subjects[1].frameMs), floorFrame);
    const double many = times(median(subjects[2].frameMs), floorFrame);
    const double addedMb = median(subjects[2].peakMb) - median(subjects[1].peakMb);
    std::printf("sessions.json: 1,000 sessions %.2f MB, 5,000 sessions %.2f MB\n",
                QFileInfo(thousand).size() / 1e6, QFileInfo(fiveThousand).size() / 1e6);
    std::printf("goals to the first frame: no sessions <= %.1fx (%s), 1,000 sessions <= %.1fx (%s); "
                "memory added by 1,000 sessions %.1f MB <= %.0f MB (%s)\n",
                goalEmpty, empty > 0 && empty <= goalEmpty ? "met" : "NOT MET", goalThousand,
                many > 0 && many <= goalThousand ? "met" : "NOT MET", addedMb, goalMemoryMb,
                addedMb <= goalMemoryMb ? "met" : "NOT MET");
    return 0;
}
