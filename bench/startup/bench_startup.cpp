// Start-up as a scientist feels it: from starting the program to its first
// frame, captured 1 ms later, and quitting. Measured for the app with no
// sessions and with 1,000 (a sessions.json of about 1.8 MB, made here),
// beside the floor of this machine from the same run: a minimal Qt Quick
// window captured the same way. Every program runs offscreen with the
// software renderer, in a home of its own; the rounds alternate the three
// so that a busy moment of the machine falls on all of them alike. Also
// printed: the peak memory of each, and so the memory 1,000 sessions add.
#include "app/Startup.h"
#include "app/sessions/Session.h"
#include "app/sessions/SessionFiles.h"
#include "app/sessions/SessionsFile.h"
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
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int sessionCount = 1000;
constexpr double goalEmpty = 3.0; // times the floor
constexpr double goalMany = 4.0;
constexpr double goalMemoryMb = 60.0;

struct Run {
    double ms = -1;
    double peakMb = 0;
    bool ok = false;
};

// The environment of a child: ours without QX_, XDG_ and key variables,
// then `extra`.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra)
{
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        const std::string item(*entry);
        const std::string name = item.substr(0, item.find('='));
        if (name.rfind("QX_", 0) == 0 || name.rfind("XDG_", 0) == 0 || name == "HOME" ||
            name.rfind("QT_", 0) == 0 || name.find("_API_KEY") != std::string::npos)
            continue;
        out.push_back(item);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// Starts `program` and waits for it: wall time and its own peak memory.
Run spawnAndWait(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const QString& shot)
{
    QFile::remove(shot);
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
    Run run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.ms = timer.nsecsElapsed() / 1e6;
    run.peakMb = usage.ru_maxrss / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !QImage(shot).isNull();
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
    QList<double> ms;
    QList<double> peakMb;
    int failed = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication::setOrganizationName(QStringLiteral("QX"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    QTemporaryDir scratch;
    const QString emptyHome = scratch.filePath(QStringLiteral("empty"));
    const QString manyHome = scratch.filePath(QStringLiteral("many"));
    QDir().mkpath(emptyHome);
    QDir().mkpath(manyHome);

    // Where the app under QX_TEST_DATA keeps sessions.json in that home.
    qputenv("HOME", manyHome.toUtf8());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qunsetenv(name);
    Startup::useTestData();
    const QString sessionsPath = SessionFiles::sessionsPath();
    QList<Sessions::Session> sessions;
    for (int i = 0; i < sessionCount; ++i)
        sessions.append(listedSession(i));
    const QString fixture = scratch.filePath(QStringLiteral("sessions.json"));
    if (const QString error = SessionsFile::write(fixture, sessions, sessions.first().id); !error.isEmpty()) {
        std::printf("sessions.json not written: %s\n", qPrintable(error));
        return 1;
    }

    const std::string velmora = VELMORA_BINARY_DIR "/velmora";
    const std::string floor = VELMORA_BINARY_DIR "/bench/bench_startup_floor";
    auto appEnvironment = [](const QString& home, const QString& shot) {
        return environmentWith({"HOME=" + home.toStdString(), "QT_QPA_PLATFORM=offscreen",
                                "QT_QUICK_BACKEND=software", "QX_TEST_DATA=", "QX_SCREENSHOT=" + shot.toStdString(),
                                "QX_SCREENSHOT_DELAY=1"});
    };
    QList<Subject> subjects;
    const QString floorShot = scratch.filePath(QStringLiteral("floor.png"));
    subjects.append({"floor: minimal Qt Quick window",
                     floor,
                     {floorShot.toStdString()},
                     environmentWith({"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software"}),
                     floorShot});
    const QString emptyShot = scratch.filePath(QStringLiteral("empty.png"));
    subjects.append({"Velmora, no sessions", velmora, {}, appEnvironment(emptyHome, emptyShot), emptyShot});
    const QString manyShot = scratch.filePath(QStringLiteral("many.png"));
    subjects.append({"Velmora, 1,000 sessions", velmora, {}, appEnvironment(manyHome, manyShot), manyShot});

    // One round first that is not counted: caches of the system warm up.
    for (int round = 0; round <= rounds; ++round) {
        for (int i = 0; i < subjects.size(); ++i) {
            Subject& subject = subjects[i];
            if (i == 1)
                QDir(emptyHome).removeRecursively(), QDir().mkpath(emptyHome);
            if (i == 2) {
                QFile::remove(sessionsPath);
                QFile::copy(fixture, sessionsPath);
            }
            const Run run = spawnAndWait(subject.program, subject.arguments, subject.environment, subject.shot);
            if (!run.ok)
                ++subject.failed;
            else if (round > 0) {
                subject.ms.append(run.ms);
                subject.peakMb.append(run.peakMb);
            }
        }
    }

    std::printf("start to first frame, capture 1 ms later and quit; median of %d rounds "
                "(offscreen, software renderer)\n",
                rounds);
    const double floorMs = median(subjects[0].ms);
    for (const Subject& subject : subjects) {
        const double ms = median(subject.ms);
        std::printf("  %-32s %7.1f ms  = %.2fx the floor   peak memory %6.1f MB%s\n", subject.name, ms,
                    floorMs > 0 ? ms / floorMs : 0, median(subject.peakMb),
                    subject.failed ? qPrintable(QStringLiteral("   (%1 runs failed)").arg(subject.failed)) : "");
    }
    const double empty = median(subjects[1].ms) / floorMs;
    const double many = median(subjects[2].ms) / floorMs;
    const double addedMb = median(subjects[2].peakMb) - median(subjects[1].peakMb);
    std::printf("sessions.json: %d sessions, %.2f MB\n", sessionCount, QFileInfo(fixture).size() / 1e6);
    std::printf("goals: no sessions <= %.0fx (%s), 1,000 sessions <= %.0fx (%s), "
                "memory added by 1,000 sessions %.1f MB <= %.0f MB (%s)\n",
                goalEmpty, empty <= goalEmpty ? "met" : "NOT MET", goalMany, many <= goalMany ? "met" : "NOT MET",
                addedMb, goalMemoryMb, addedMb <= goalMemoryMb ? "met" : "NOT MET");
    return 0;
}
