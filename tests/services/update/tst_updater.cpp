/*
 * Drives an Updater through its states against a loopback server: a check fetches the manifest, a
 * newer version makes it Available, and install() downloads and verifies the file, then launches
 * it or keeps it. In tests that download, lambdas stand in for launching and quitting and record
 * the calls, so nothing is started and the test program goes on. init() gives each test a new home
 * folder and server and points QX_UPDATE_ROOT at that server before an Updater is made. Calling
 * serve() again in mid-test changes how later requests are answered.
 */
#include "services/update/Updater.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// 50,009 bytes with a marker in front, which a test can swap for other text of the same length.
const QByteArray installer = QByteArray("INSTALLER") + QByteArray(50000, 'i');
const QString corrupt = QStringLiteral(
    "Изтегленият файл е повреден и няма да бъде инсталиран. Опитайте отново по-късно.");

// The hash is that of the intact installer, whatever serve() later sends, so altered bytes fail
// the comparison. The notes come last because every line after their key belongs to them.
QByteArray manifest(const QByteArray& version)
{
    return "version=" + version + "\nfile=Velmora.bin\nsha256="
           + QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()
           + "\nnotes:\nПо-бързо $x^2$";
}

} // namespace

class UpdaterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void automaticCheckIsSilent();
    void manualCheckReports_data();
    void manualCheckReports();
    void checkFindsUpdate();
    void checkIgnoredWhileBusy();
    void installWithoutRecordDoesNothing();
    void installLaunchesAndQuits();
    void failedLaunchIsAnError();
    void withoutLauncherTheFileIsKept();
    void corruptDownloadIsAnErrorAndRetried();
    void progressText_data();
    void progressText();
    void laterDuringDownloadDeletesFile();
    void laterEndsManualCheckWithAnswer_data();
    void laterEndsManualCheckWithAnswer();
    void staleCheckLeavesDownloadAlone();
    void quittingDuringDownloadDeletesFile();

private:
    // Serves the manifest and the installer; a stalled reply for either when asked.
    void serve(const QByteArray& manifestBody, int manifestStatus = 200, bool stallManifest = false,
               const QByteArray& installerBody = installer, bool stallInstaller = false);
    // An updater that has found version 0.4.0.
    std::unique_ptr<Updater> updaterWithUpdate();
    // One whose download of it has begun and never ends; null when it did not begin.
    std::unique_ptr<Updater> updaterDownloading();

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<LoopbackServer> m_server;
    QStringList m_launched;
    int m_quits = 0;
};

void UpdaterTest::initTestCase()
{
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
    // The updater takes this as its current version, so a manifest with 0.4.0 is an update and one
    // with 0.3.2 is not.
    QCoreApplication::setApplicationVersion("0.3.2");
}

void UpdaterTest::init()
{
    m_home = std::make_unique<TempHome>();
    m_server = std::make_unique<LoopbackServer>();
    // The address is known only once the server exists, so the server is made first.
    m_home->setEnv("QX_UPDATE_ROOT", m_server->baseUrl().toUtf8());
    m_launched.clear();
    m_quits = 0;
}

void UpdaterTest::cleanup()
{
    m_server.reset();
    m_home.reset();
}

void UpdaterTest::serve(const QByteArray& manifestBody, int manifestStatus, bool stallManifest,
                        const QByteArray& installerBody, bool stallInstaller)
{
    // The bodies are captured by copy because the handler runs from the event loop after serve()
    // has returned; references to its arguments would dangle by then.
    m_server->setHandler([=](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply;
        reply.contentType = "text/plain";
        // Only the end of the path is matched, since the folder before it depends on the platform.
        if (request.path.endsWith("/manifest.txt")) {
            reply.status = manifestStatus;
            reply.body = manifestBody;
            reply.stall = stallManifest;
        } else if (request.path.endsWith("/Velmora.bin")) {
            reply.body = installerBody;
            reply.stall = stallInstaller;
        } else {
            reply.status = 404;
        }
        return reply;
    });
}

// Gives null when no update is found within five seconds, so callers must test the result before
// using it. The manifest fetched here is the server's first request, which later request counts
// build on.
std::unique_ptr<Updater> UpdaterTest::updaterWithUpdate()
{
    auto updater = std::make_unique<Updater>();
    // Without a delay the quit callback runs as soon as the event loop turns, and a short wait is
    // enough to see it or rule it out.
    updater->setQuitDelay(0);
    updater->setLauncher([this](const QString& path) {
        m_launched << path;
        return true;
    });
    updater->setQuit([this] { ++m_quits; });
    serve(manifest("0.4.0"));
    updater->check(true);
    if (!QTest::qWaitFor([&] { return updater->state() == Updater::State::Available; }, 5000))
        return nullptr;
    return updater;
}

std::unique_ptr<Updater> UpdaterTest::updaterDownloading()
{
    auto updater = updaterWithUpdate();
    if (!updater)
        return nullptr;
    // The new handler is set after the manifest has been read and before install(), so only the
    // installer's reply stalls.
    serve(manifest("0.4.0"), 200, false, installer, true);
    updater->install();
    // Request 1 was the manifest, so the second is the installer. The partial file must exist as
    // well, or the tests that expect it to be deleted would pass with nothing there to delete.
    if (!m_server->waitForRequests(2) || !QFile::exists(Updater::downloadFolder() + "/Velmora.bin.part"))
        return nullptr;
    return updater;
}

void UpdaterTest::automaticCheckIsSilent()
{
    serve({}, 404);
    Updater updater;
    QSignalSpy changed(&updater, &Updater::stateChanged);
    QSignalSpy finished(&updater, &Updater::checkFinished);
    QSignalSpy available(&updater, &Updater::updateAvailable);
    QCOMPARE(updater.state(), Updater::State::Idle);
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(), 0); // the first check waits 8 s

    // Changing the delay takes effect on an updater that is already waiting for its first check.
    updater.setAutoCheckDelay(0);
    // Two changes are Idle to Checking and back to Idle. The 404 ends the check, but an automatic
    // one keeps the failure to itself: no signal and no message.
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(updater.state(), Updater::State::Idle);
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(available.count(), 0);
    QCOMPARE(updater.message(), QString());
}

void UpdaterTest::manualCheckReports_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("same version") << manifest("0.3.2") << 200
                                  << "Използвате най-новата версия (0.3.2).";
    // A 404 means that the server answered but has no manifest, while the 502 below is reported as
    // no connection.
    QTest::newRow("not published") << QByteArray() << 404 << "Още няма публикувана версия";
    QTest::newRow("server down") << QByteArray() << 502 << "Няма връзка със сървъра за обновления";
}

void UpdaterTest::manualCheckReports()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    serve(body, status);
    Updater updater;
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.check();
    // The state changes before check() returns, but the answer comes through the event loop, so a
    // wait() begun afterwards still catches it.
    QCOMPARE(updater.state(), Updater::State::Checking);
    QVERIFY(finished.wait());
    QTEST(finished[0][0].toString(), "message");
    QCOMPARE(updater.state(), Updater::State::Idle);
    QCOMPARE(updater.newVersion(), QString());
}

void UpdaterTest::checkFindsUpdate()
{
    serve(manifest("0.4.0"));
    Updater updater;
    QSignalSpy available(&updater, &Updater::updateAvailable);
    QSignalSpy finished(&updater, &Updater::checkFinished);
    // An automatic check is silent about failures only; an update it finds is still announced,
    // through updateAvailable and not checkFinished.
    updater.check(false);
    QVERIFY(available.wait());
    QCOMPARE(updater.state(), Updater::State::Available);
    QCOMPARE(updater.newVersion(), QString("0.4.0"));
    QCOMPARE(updater.notes(), QString::fromUtf8("По-бързо $x^2$"));
    QCOMPARE(updater.currentVersion(), QString("0.3.2"));
    QCOMPARE(finished.count(), 0);
}

void UpdaterTest::checkIgnoredWhileBusy()
{
    // The stalled manifest keeps the updater in Checking for the whole test.
    serve({}, 200, true);
    Updater updater;
    updater.check();
    QVERIFY(m_server->waitForRequests(1));
    // Made after the first check has changed the state, so a count of 0 means that the two later
    // calls did nothing.
    QSignalSpy changed(&updater, &Updater::stateChanged);
    updater.check();
    updater.check(false);
    // Gives a second request, had one been sent, time to reach the server.
    QTest::qWait(50);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(updater.state(), Updater::State::Checking);
}

void UpdaterTest::installWithoutRecordDoesNothing()
{
    Updater updater;
    QSignalSpy changed(&updater, &Updater::stateChanged);
    QSignalSpy progress(&updater, &Updater::progressChanged);
    // No check has found a version, so there is nothing to download, and the call returns without
    // a signal.
    updater.install();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(progress.count(), 0);
    QCOMPARE(updater.state(), Updater::State::Idle);
}

void UpdaterTest::installLaunchesAndQuits()
{
    auto updater = updaterWithUpdate();
    QVERIFY(updater);
    QSignalSpy progress(updater.get(), &Updater::progressChanged);
    updater->install();
    // install() enters Downloading before it returns, and the text speaks of connecting until the
    // first progress arrives.
    QCOMPARE(updater->state(), Updater::State::Downloading);
    QCOMPARE(updater->progressText(), QString("Свързване…"));
    QCOMPARE(updater->progress(), 0.0);
    QTRY_COMPARE(m_launched.size(), 1);
    const QString path = Updater::downloadFolder() + "/Velmora.bin";
    QCOMPARE(m_launched[0], path);
    QCOMPARE(updater->progressText(), QString("Стартиране на инсталатора…"));
    // Launching has no state of its own: only the text changes, and the state stays at Downloading
    // until the program quits.
    QCOMPARE(updater->state(), Updater::State::Downloading);
    QTRY_COMPARE(m_quits, 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), installer);
    // The download folder lies inside the temporary home, so the user's own files are not touched.
    QVERIFY(Updater::downloadFolder().startsWith(m_home->path()));
}

void UpdaterTest::failedLaunchIsAnError()
{
    auto updater = updaterWithUpdate();
    QVERIFY(updater);
    // Replaces only the launcher. The counting quit callback stays, which lets the test show that
    // a failed launch does not end the program.
    updater->setLauncher([](const QString&) { return false; });
    updater->install();
    QTRY_COMPARE(updater->state(), Updater::State::Error);
    QCOMPARE(updater->message(),
             "Инсталаторът не се стартира: " + Updater::downloadFolder() + "/Velmora.bin");
    QTest::qWait(20);
    QCOMPARE(m_quits, 0);
}

void UpdaterTest::withoutLauncherTheFileIsKept()
{
    auto updater = updaterWithUpdate();
    QVERIFY(updater);
    // An empty function means that installers cannot be opened here: the verified file is kept and
    // the state ends at Saved, with no launch and no quit.
    updater->setLauncher({});
    QVERIFY(!updater->opensInstaller());
    updater->install();
    QTRY_COMPARE(updater->state(), Updater::State::Saved);
    const QString path = Updater::downloadFolder() + "/Velmora.bin";
    QCOMPARE(updater->savedPath(), path);
    QCOMPARE(updater->message(), QString());
    QCOMPARE(Update::fileSha256(path), QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()));
    QTest::qWait(20);
    QCOMPARE(m_quits, 0);

    // The update stays on offer, and the file stays where it was shown.
    updater->later();
    QCOMPARE(updater->state(), Updater::State::Available);
    QVERIFY(QFile::exists(path));
}

void UpdaterTest::corruptDownloadIsAnErrorAndRetried()
{
    auto updater = updaterWithUpdate();
    QVERIFY(updater);
    // Both words have nine letters, so the size still matches and only the hash gives the change
    // away.
    serve(manifest("0.4.0"), 200, false, QByteArray(installer).replace("INSTALLER", "TAMPERED!"));
    updater->install();
    QTRY_COMPARE(updater->state(), Updater::State::Error);
    QCOMPARE(updater->message(), corrupt);
    QVERIFY(m_launched.isEmpty());
    // A file that fails the hash must not remain under its final name, where it could be taken for
    // a good one.
    QVERIFY(!QFile::exists(Updater::downloadFolder() + "/Velmora.bin"));

    serve(manifest("0.4.0"));
    // A retry starts from Error with the version already found, without another check, and clears
    // the old message at once.
    updater->install(); // "Опитай пак"
    QCOMPARE(updater->message(), QString());
    QTRY_COMPARE(m_launched.size(), 1);
}

void UpdaterTest::progressText_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("text");
    // 1048576 / 5242880 is 0.2, and one MB is counted as 1048576 bytes.
    QTest::newRow("a fifth") << qint64(1048576) << qint64(5242880) << 0.2
                             << "Изтегляне: 20% (1.0 MB от 5.0 MB)";
    // 0.999 is cut to 99%, not rounded, so 100% is not shown before the last byte. Both sizes are
    // about a thousandth of a MB and print as 0.0.
    QTest::newRow("truncated percent") << qint64(999) << qint64(1000) << 0.999
                                       << "Изтегляне: 99% (0.0 MB от 0.0 MB)";
    // Qt reports an unknown size as -1. Neither that nor a total of 0 can be divided by, so
    // progress stays at 0 and the text has no figures.
    QTest::newRow("size unknown") << qint64(300) << qint64(-1) << 0.0 << "Изтегляне…";
    QTest::newRow("nothing yet") << qint64(0) << qint64(0) << 0.0 << "Изтегляне…";
}

void UpdaterTest::progressText()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    Updater updater;
    QSignalSpy progress(&updater, &Updater::progressChanged);
    // Called directly, so no server or download is needed, and the signal has been emitted by the
    // time the call returns.
    updater.onProgress(received, total);
    QCOMPARE(progress.count(), 1);
    QTEST(updater.progress(), "progress");
    QTEST(updater.progressText(), "text");
}

void UpdaterTest::laterDuringDownloadDeletesFile()
{
    auto updater = updaterDownloading();
    QVERIFY(updater);
    updater->later();
    QCOMPARE(updater->state(), Updater::State::Available);
    // Read straight after later(), so the partial file must be gone before that call returns.
    // Hidden files are listed too, so a leftover under a dotted name would count.
    QCOMPARE(QDir(Updater::downloadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // A late end of the cancelled request could arrive in this time; it must not turn Available
    // into Error.
    QTest::qWait(50);
    QCOMPARE(updater->state(), Updater::State::Available);
    QVERIFY(m_launched.isEmpty());
}

void UpdaterTest::laterEndsManualCheckWithAnswer_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("manual") << true << QStringList{"Няма връзка със сървъра за обновления"};
    QTest::newRow("automatic") << false << QStringList();
}

void UpdaterTest::laterEndsManualCheckWithAnswer()
{
    QFETCH(bool, manual);
    serve({}, 200, true);
    Updater updater;
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.check(manual);
    QVERIFY(m_server->waitForRequests(1));
    updater.later();
    QCOMPARE(updater.state(), Updater::State::Idle);
    QTest::qWait(50);
    QStringList answers;
    // All emissions are gathered, not just the first, so an answer given twice would fail as well
    // as one not given.
    for (const QList<QVariant>& emitted : finished)
        answers << emitted[0].toString();
    QTEST(answers, "answers");
    QCOMPARE(updater.state(), Updater::State::Idle);
}

void UpdaterTest::staleCheckLeavesDownloadAlone()
{
    auto updater = updaterWithUpdate();
    QVERIFY(updater);
    serve({}, 200, true);
    updater->check();
    // Request 1 found the update in updaterWithUpdate(); the second is this check, which now
    // hangs.
    QVERIFY(m_server->waitForRequests(2));
    QSignalSpy finished(updater.get(), &Updater::checkFinished);
    // The manifest goes on stalling, but the installer is now sent in full.
    serve({}, 200, true, installer);
    updater->install(); // ends the check under way
    QCOMPARE(updater->state(), Updater::State::Downloading);
    QTRY_COMPARE(m_launched.size(), 1);
    QCOMPARE(updater->state(), Updater::State::Downloading);
    // Unlike later(), install() ends a manual check without an answer, since the download has
    // taken its place.
    QCOMPARE(finished.count(), 0);
}

void UpdaterTest::quittingDuringDownloadDeletesFile()
{
    auto updater = updaterDownloading();
    QVERIFY(updater);

    // The program's own event loop ends as quitting ends it.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    // quit() has no effect before the loop runs, so it is queued on a zero timer and takes effect
    // once exec() has started.
    QCoreApplication::exec();
    // The updater is still alive here, so the file was removed because the program was quitting,
    // not by the updater's destructor.
    QCOMPARE(QDir(Updater::downloadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(m_launched.isEmpty());
}

QTEST_GUILESS_MAIN(UpdaterTest)
#include "tst_updater.moc"
