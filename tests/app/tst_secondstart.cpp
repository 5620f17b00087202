#include "AppShellKit.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <memory>

// The program started twice on one data folder: the second start leaves the
// first's files alone, says that the program is open already and ends; a
// start after a killed one is not kept out by what the killed one left.
class SecondStartTest : public QObject
{
    Q_OBJECT

private slots:
    void secondStartWritesNothingAndSaysSo();
    void startAfterAKillRuns();
};

namespace {

const QString alreadyOpen = QStringLiteral("Velmora вече е отворена");

// Every file below `folder` with its content's hash: what a second start
// must not change.
QMap<QString, QByteArray> filesOf(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QByteArray hash = file.open(QIODevice::ReadOnly)
            ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()
            : QByteArray("?");
        files.insert(path.mid(folder.size()), hash);
    }
    return files;
}

// The program in `home`, left running; a session of its own, so that no
// demo plays and writes while the second start runs.
std::unique_ptr<QProcess> startFirst(const QString& home)
{
    auto app = std::make_unique<QProcess>();
    QProcessEnvironment env = AppShellKit::childEnvironment(home);
    env.insert("QX_CREATE_GOAL", QStringLiteral("Как да намалим шума от трафика в парковете?"));
    env.insert("QX_BASE_OPENALEX", "http://127.0.0.1:9");
    env.insert("QX_UPDATE_ROOT", "http://127.0.0.1:9");
    app->setProcessEnvironment(env);
    app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app->start(QStringLiteral(VELMORA_BINARY_DIR "/velmora"), {});
    return app;
}

// Until the files of the data folder stay as they are for a second.
bool settled(const QString& folder, QMap<QString, QByteArray>* files)
{
    QElapsedTimer clock;
    clock.start();
    *files = filesOf(folder);
    while (clock.elapsed() < 60000) {
        QThread::msleep(1000);
        const QMap<QString, QByteArray> now = filesOf(folder);
        if (now == *files && now.contains(QStringLiteral("/sessions.json")))
            return true;
        *files = now;
    }
    return false;
}

struct Second {
    bool ended = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString errors;
};

// Another start on the same home, captured soon after its window shows.
Second startSecond(const QString& home, const QString& capture)
{
    QProcess app;
    QProcessEnvironment env = AppShellKit::childEnvironment(home);
    env.insert("QX_SCREENSHOT", capture);
    env.insert("QX_SCREENSHOT_DELAY", "300");
    env.insert("QX_BASE_OPENALEX", "http://127.0.0.1:9");
    env.insert("QX_UPDATE_ROOT", "http://127.0.0.1:9");
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VELMORA_BINARY_DIR "/velmora"), {});
    Second second;
    second.ended = app.waitForFinished(60000);
    if (!second.ended)
        app.kill();
    second.status = app.exitStatus();
    second.code = app.exitCode();
    second.errors = QString::fromUtf8(app.readAllStandardError());
    return second;
}

} // namespace

void SecondStartTest::secondStartWritesNothingAndSaysSo()
{
    TempHome home;
    const QString data = AppShellKit::dataDirOf(home.path());
    const QString config = home.filePath(".qttest/config");
    std::unique_ptr<QProcess> first = startFirst(home.path());
    QVERIFY(first->waitForStarted(30000));
    QMap<QString, QByteArray> before;
    QVERIFY2(settled(data, &before), "the first start never settled");
    const QMap<QString, QByteArray> settings = filesOf(config);

    const QString capture = AppShellKit::capturesDir() + QStringLiteral("/second-start.png");
    QFile::remove(capture);
    const Second second = startSecond(home.path(), capture);
    QVERIFY(second.ended);
    QCOMPARE(second.status, QProcess::NormalExit);
    QCOMPARE(second.code, 0);
    QVERIFY2(second.errors.contains(alreadyOpen), qPrintable(second.errors));
    // Its notice window, kept for people to look at.
    QVERIFY(!QImage(capture).isNull());

    QCOMPARE(filesOf(data), before);
    QCOMPARE(filesOf(config), settings);
    QCOMPARE(first->state(), QProcess::Running);
    first->terminate();
    QVERIFY(first->waitForFinished(30000));
    QCOMPARE(first->exitCode(), 0);
}

void SecondStartTest::startAfterAKillRuns()
{
    TempHome home;
    const QString data = AppShellKit::dataDirOf(home.path());
    std::unique_ptr<QProcess> first = startFirst(home.path());
    QVERIFY(first->waitForStarted(30000));
    QMap<QString, QByteArray> files;
    QVERIFY2(settled(data, &files), "the first start never settled");
    first->kill(); // SIGKILL: its lock and its socket stay behind as files
    QVERIFY(first->waitForFinished(30000));

    const QString capture = home.filePath("after-kill.png");
    const Second again = startSecond(home.path(), capture);
    QVERIFY(again.ended);
    QCOMPARE(again.status, QProcess::NormalExit);
    QCOMPARE(again.code, 0);
    QVERIFY2(!again.errors.contains(alreadyOpen), qPrintable(again.errors));
    QVERIFY(!QImage(capture).isNull());
}

QTEST_GUILESS_MAIN(SecondStartTest)
#include "tst_secondstart.moc"
