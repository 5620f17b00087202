#include "AppShellKit.h"
#include "ControllerTestKit.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// A data folder that cannot be written (mounted read-only, as a full or
// failing disk leaves it): a built-in run asks the model nothing it could
// not keep. It stops before its first call, and the window says why.
class UnwritableDataTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runOnAReadOnlyDataFolderPaysNothing_data();
    void runOnAReadOnlyDataFolderPaysNothing();
};

namespace {

const QString goal = QStringLiteral("Как да намалим шума от трафика в градските паркове?");

// The arguments of `unshare` that run `program` with `folder` read-only for
// it alone; empty when this machine gives no mount namespace.
QStringList readOnlyFor(const QString& folder, const QString& program)
{
    const QString mount = QStandardPaths::findExecutable(QStringLiteral("mount"));
    if (mount.isEmpty())
        return {};
    const QStringList arguments{"--mount", "--propagation", "private", "/bin/sh", "-c",
                                "\"$1\" --bind \"$2\" \"$2\" && \"$1\" -o remount,bind,ro \"$2\" && shift 2 && exec \"$@\"",
                                "sh", mount, folder};
    QProcess probe;
    probe.start(QStandardPaths::findExecutable(QStringLiteral("unshare")), arguments + QStringList{"/bin/true"});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return {};
    return arguments + QStringList{program};
}

} // namespace

void UnwritableDataTest::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        QSKIP("no unshare on this machine");
}

void UnwritableDataTest::runOnAReadOnlyDataFolderPaysNothing_data()
{
    QTest::addColumn<QString>("readOnly"); // below the data folder: "" for all of it
    QTest::addColumn<bool>("resumed");     // a session whose run was stopped, or a new one
    QTest::newRow("new research, read-only data folder") << QString() << false;
    QTest::newRow("run resumed, read-only data folder") << QString() << true;
    // The session list can be written, the run's research memory cannot.
    QTest::newRow("new research, read-only memory folder") << QStringLiteral("memory") << false;
    QTest::newRow("run resumed, read-only memory folder") << QStringLiteral("memory") << true;
}

void UnwritableDataTest::runOnAReadOnlyDataFolderPaysNothing()
{
    QFETCH(QString, readOnly);
    QFETCH(bool, resumed);
    TempHome home;
    const QString data = AppShellKit::dataDirOf(home.path());
    const QString folder = readOnly.isEmpty() ? data : data + u'/' + readOnly;
    QVERIFY(QDir().mkpath(folder));
    LoopbackServer server;
    server.setHandler([](const LoopbackServer::Request& request) {
        return request.path.endsWith(u"/messages") ? ControllerTestKit::messagesReply(request)
                                                   : ControllerTestKit::emptyIndex(request);
    });
    QProcessEnvironment env = AppShellKit::childEnvironment(home.path());
    AppShellKit::servicesAt(env, server.baseUrl());
    env.insert("QX_PARAMS", "hyps=2,k=1,b=1,d=1,cycles=3,stop=Цикли,topN=2,perDir=4,cite=0");
    const QString app = QStringLiteral(VELMORA_BINARY_DIR "/velmora");

    if (resumed) {
        // A first run that asked a few questions and was quit.
        QProcess first;
        QProcessEnvironment firstEnv = env;
        firstEnv.insert("QX_CREATE_GOAL", goal);
        firstEnv.insert("QX_NO_LOOP", "");
        first.setProcessEnvironment(firstEnv);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(app, {});
        QVERIFY(server.waitForRequests(3, 60000));
        first.terminate();
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
    }

    const QStringList arguments = readOnlyFor(folder, app);
    if (arguments.isEmpty())
        QSKIP("no mount namespace for this user");
    const QString capture = AppShellKit::capturesDir()
        + QStringLiteral("/read-only-%1-%2.png")
              .arg(readOnly.isEmpty() ? QStringLiteral("data") : readOnly,
                   resumed ? QStringLiteral("resumed") : QStringLiteral("new"));
    QFile::remove(capture);
    if (resumed) {
        env.insert("QX_PLAY", "1");
    } else {
        env.insert("QX_CREATE_GOAL", goal);
        env.insert("QX_NO_LOOP", "");
    }
    env.insert("QX_QUIT_WHEN_DONE", "");
    env.insert("QX_SCREENSHOT", capture);
    env.insert("QX_SCREENSHOT_DELAY", "60000");
    const int before = server.requestCount();
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStandardPaths::findExecutable(QStringLiteral("unshare")), arguments);
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), int(AutomationHooks::exitRunFailed));
    // Not one question that could not be kept.
    int asked = 0;
    const QList<LoopbackServer::Request> requests = server.requests();
    for (qsizetype i = before; i < requests.size(); ++i)
        asked += requests.at(i).path.endsWith(u"/messages") ? 1 : 0;
    QCOMPARE(asked, 0);
    QVERIFY(!QImage(capture).isNull());
}

QTEST_GUILESS_MAIN(UnwritableDataTest)
#include "tst_unwritabledata.moc"
