// Memory over many runs in one app: the main window in the chat view, N
// built-in runs of three cycles one after the other against the loopback
// model and literature index, and after each the resident memory once
// malloc has given back what it can (malloc_trim). Twice: keeping every
// session, as a scientist does (their chats and results stay), and deleting
// each once it has ended, when nothing of a run should stay; then the kept
// sessions are deleted too. Both series must level off: a kept session not
// shown waits in sessions.json (printed beside: its size), and deleting the
// kept ones gives back what is left of them. The anchor is the app's own memory
// after its first run.
#include "app/MathImageProvider.h"
#include "app/RunController.h"
#include "app/Startup.h"
#include "app/models/RowModel.h"
#include "app/scripts/LibraryCatalog.h"
#include "app/sessions/Session.h"
#include "app/sessions/SessionFiles.h"
#include "bench/BenchTiming.h"
#include "bench/SampleReplies.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QSet>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

constexpr double levelMbPerRun = 0.25; // growth over the last runs that counts as level
constexpr int levelRuns = 5;

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Lets queued work, deferred deletions and the coalesced save run.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

double trimmedMb()
{
    settle(700);
    malloc_trim(0);
    return residentMb();
}

struct Series {
    QList<double> mb;
    bool ok = true;

    // The least-squares slope over the last `runs` figures: one noisy
    // figure at either end moves it less than a difference of two would.
    double growthPerRunOverLast(int runs) const
    {
        runs = std::min(runs, int(mb.size()));
        if (runs < 2)
            return 0;
        double meanX = 0, meanY = 0;
        for (int i = 0; i < runs; ++i) {
            meanX += i;
            meanY += mb.at(mb.size() - runs + i);
        }
        meanX /= runs;
        meanY /= runs;
        double covariance = 0, variance = 0;
        for (int i = 0; i < runs; ++i) {
            covariance += (i - meanX) * (mb.at(mb.size() - runs + i) - meanY);
            variance += (i - meanX) * (i - meanX);
        }
        return covariance / variance;
    }
};

// One run of the built-in method to its review; false when it did not end so.
bool runToReview(RunController& controller, int index)
{
    const QString id = controller.createSession(
        QStringLiteral("Памет %1").arg(index),
        QStringLiteral("Как да намалим закъснението на ПСОВ? (%1)").arg(index), {}, {}, false, {}, {}, {},
        QStringLiteral("claude"), {}, {{QStringLiteral("cycles"), 3}});
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const Sessions::Session* session = controller.sessionById(id);
        if (!session)
            return false;
        if (session->runStatus != RunStatus::Running) {
            if (session->runStatus != RunStatus::Review)
                std::printf("run %d ended as %s: %s\n", index,
                            qPrintable(RunStatuses::text(session->runStatus)), qPrintable(session->error));
            return session->runStatus == RunStatus::Review;
        }
        if (timer.elapsed() > 600000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
}

Series runMany(RunController& controller, LoopbackServer& model, LoopbackServer& index, int runs,
               bool deleteEach)
{
    Series series;
    for (int i = 1; i <= runs && series.ok; ++i) {
        series.ok = runToReview(controller, i);
        if (deleteEach)
            controller.deleteSession(controller.sessionId());
        // The servers keep what they were sent: not the app's memory.
        model.clear();
        index.clear();
        series.mb.append(trimmedMb());
        std::printf("  run %2d: %7.1f MB   sessions.json %7.1f kB\n", i, series.mb.last(),
                    QFileInfo(SessionFiles::sessionsPath()).size() / 1024.0);
        std::fflush(stdout);
    }
    return series;
}

// The ids of the sessions panel, whose headings have none.
QSet<QString> sessionIds(const RunController& controller)
{
    QSet<QString> ids;
    for (const QVariant& id : controller.sessions()->values(QStringLiteral("sessionId"))) {
        if (!id.toString().isEmpty())
            ids.insert(id.toString());
    }
    return ids;
}

} // namespace

int main(int argc, char* argv[])
{
    TempHome home;
    home.setEnv("QT_QPA_PLATFORM", "offscreen");
    home.setEnv("QT_QUICK_BACKEND", "software");
    home.setEnv("QX_VIEW", "chat");
    home.unsetEnv("QX_FAKE_LLM");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    QCoreApplication::setOrganizationName(QStringLiteral("QX"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    Startup::useTestData();
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));

    SampleReplies::Servers servers(home);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(QStringLiteral("math"), new MathImageProvider);
    engine.setInitialProperties(Startup::initialProperties());
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Main.qml")));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) {
        std::printf("the main window did not load\n");
        return 1;
    }
    LibraryCatalog::attach(engine);
    Startup::readStoresAfterFirstFrame(window);
    auto* controller = engine.singletonInstance<RunController*>(qmlTypeId("Velmora", 1, 0, "RunController"));
    const QSet<QString> before = sessionIds(*controller);
    const double startMb = trimmedMb();

    std::printf(
        "resident memory after malloc_trim, main window in the chat view, %d built-in runs of 3 cycles "
        "(load %s)\n",
        runs, qPrintable(BenchTiming::loadAverage()));
    std::printf("at start: %.1f MB\n", startMb);
    std::printf("keeping every session:\n");
    const Series kept = runMany(*controller, servers.model, servers.literature, runs, false);
    std::printf("deleting each session once its run has ended:\n");
    const Series deleted = runMany(*controller, servers.model, servers.literature, runs, true);
    if (!kept.ok || !deleted.ok) {
        std::printf("a run did not reach its review\n");
        return 1;
    }
    for (const QString& id : sessionIds(*controller) - before)
        controller->deleteSession(id);
    const double emptiedMb = trimmedMb();
    const int last = std::min(levelRuns, runs);
    const double keptGrowth = kept.growthPerRunOverLast(last);
    const double deletedGrowth = deleted.growthPerRunOverLast(last);
    const auto level = [](double growth) { return growth <= levelMbPerRun ? "met" : "NOT MET"; };
    std::printf("after the first run %.1f MB; growth per run over the last %d (least squares, level: <= %.2f "
                "MB): kept %.2f MB (%s), deleted %.2f MB (%s)\n",
                kept.mb.first(), last, levelMbPerRun, keptGrowth, level(keptGrowth), deletedGrowth,
                level(deletedGrowth));
    std::printf("the kept sessions deleted too: %.1f MB, %.1f MB given back of the %.1f MB they had added\n",
                emptiedMb, deleted.mb.last() - emptiedMb, kept.mb.last() - kept.mb.first());
    std::printf("load %s\n", qPrintable(BenchTiming::loadAverage()));
    return 0;
}
