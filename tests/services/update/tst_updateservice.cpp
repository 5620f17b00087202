#include "services/update/SystemRoots.h"
#include "services/update/UpdateService.h"
#include "support/FileTree.h"
#include "support/LoopbackServer.h"
#include "support/PeakMemory.h"
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QByteArray installer = QByteArray("VELMORA-INSTALLER-") + QByteArray(100000, 'x');

QString sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

constexpr QFileDevice::Permissions othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                               | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                               | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

class UpdateServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checkJudgesManifest_data();
    void checkJudgesManifest();
    void cancelledCheckSaysNothing();
    void ourServerIsAskedOnceTheSystemRootsAreRead();
    void downloadVerifiesDigest_data();
    void downloadVerifiesDigest();
    void malformedDigestIsNeverFetched();
    void plainHttpRefusedOutsideTests();
    void localFileNames_data();
    void localFileNames();
    void cancelDeletesPartialFile();
    void leftoverPartIsReplaced();
    void downloadSupersedesCheck();
    void foreignFolderIsRefused();
    void missingFoldersArePrivate();
    void manifestPastItsBound_data();
    void manifestPastItsBound();
    void tricklingCheckEndsAtItsDeadline();
    void tricklingDownloadEndsAtItsDeadline();
    void installerGoesToDiskAsItComes();

private:
    QString manifestPath() const { return "/updates/velmora/" + Update::platform() + "/manifest.txt"; }
    Update::Info infoFor(const QString& name, const QString& digest) const;

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<LoopbackServer> m_server;
    QString m_folder;
};

void UpdateServiceTest::initTestCase()
{
    QCoreApplication::setApplicationVersion("0.3.2");
    qRegisterMetaType<Update::Info>();
}

void UpdateServiceTest::init()
{
    m_home = std::make_unique<TempHome>();
    m_server = std::make_unique<LoopbackServer>();
    m_home->setEnv("QX_UPDATE_ROOT", m_server->baseUrl().toUtf8());
    m_folder = m_home->filePath("cache/Velmora-update");
}

void UpdateServiceTest::cleanup()
{
    m_server.reset();
    m_home.reset();
}

Update::Info UpdateServiceTest::infoFor(const QString& name, const QString& digest) const
{
    Update::Info info;
    info.version = "0.4.0";
    info.file = QUrl(m_server->baseUrl() + "/updates/velmora/linux/" + name);
    info.sha256 = digest;
    return info;
}

void UpdateServiceTest::checkJudgesManifest_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hasUpdate");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("error");
    const QByteArray tail = "\nfile=Velmora.bin\nsha256=" + sha(installer).toLatin1() + "\nnotes:\nНово";
    QTest::newRow("newer") << 200 << "version=0.4.0" + tail << true << "0.4.0" << "";
    QTest::newRow("same") << 200 << "version=0.3.2" + tail << false << "0.3.2" << "";
    QTest::newRow("older") << 200 << "version=0.3.1" + tail << false << "0.3.1" << "";
    QTest::newRow("not published") << 404 << QByteArray() << false << ""
                                   << "Още няма публикувана версия";
    QTest::newRow("server error") << 503 << QByteArray() << false << ""
                                  << "Няма връзка със сървъра за обновления";
    QTest::newRow("unreadable") << 200 << QByteArray("<html>") << false << ""
                                << "Неразбираем манифест на сървъра";
}

void UpdateServiceTest::checkJudgesManifest()
{
    QFETCH(int, code);
    QFETCH(QByteArray, body);
    QFETCH(QString, version);
    m_server->enqueue({code, {}, body, "text/plain", 0, false, false});

    Update::Service service;
    QSignalSpy checked(&service, &Update::Service::checked);
    service.check("0.3.2");
    QVERIFY(checked.wait());
    QCOMPARE(checked.count(), 1);
    QTEST(checked[0][0].toBool(), "hasUpdate");
    const auto info = checked[0][1].value<Update::Info>();
    QCOMPARE(info.version, version);
    QTEST(checked[0][2].toString(), "error");
    if (!version.isEmpty()) {
        QCOMPARE(info.notes, QString::fromUtf8("Ново"));
        QCOMPARE(info.file.toString(), m_server->baseUrl() + "/updates/velmora/linux/Velmora.bin");
    }

    const auto req = m_server->request(0);
    QCOMPARE(req.method, QByteArray("GET"));
    QCOMPARE(req.path, manifestPath());
    QCOMPARE(req.header("user-agent"), QByteArray("velmora/0.3.2"));
}

void UpdateServiceTest::cancelledCheckSaysNothing()
{
    m_server->enqueue({200, {}, {}, "text/plain", 0, true, false});
    Update::Service service;
    QSignalSpy checked(&service, &Update::Service::checked);
    service.check("0.3.2");
    QVERIFY(m_server->waitForRequests(1));
    service.cancel();
    QTest::qWait(50);
    QCOMPARE(checked.count(), 0);

    // A dropped connection, unlike the user's cancel, is a failed check. The
    // network layer tries a dropped request once more.
    m_server->enqueue({200, {}, {}, "text/plain", 0, false, true});
    m_server->enqueue({200, {}, {}, "text/plain", 0, false, true});
    service.check("0.3.2");
    QVERIFY(checked.wait());
    QCOMPARE(checked[0][2].toString(), QString("Няма връзка със сървъра за обновления"));
}

// The maker's own server trusts the system's roots, which are read off the
// GUI thread: its request goes out once they are, and a check cancelled, or
// a service gone, in the meantime sends nothing. The loopback stands in for
// a proxy that refuses the connection: the check fails as any other does.
void UpdateServiceTest::ourServerIsAskedOnceTheSystemRootsAreRead()
{
    m_home->setEnv("QX_UPDATE_ROOT", "https://updates.velmora.app");
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", m_server->port()));
    m_server->setHandler([](const LoopbackServer::Request&) {
        return LoopbackServer::Reply{403, {}, {}, "text/plain"};
    });
    const auto proxyBack = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::DefaultProxy); });

    Update::Service cancelled;
    QSignalSpy cancelledChecked(&cancelled, &Update::Service::checked);
    cancelled.check("0.3.2");
    cancelled.cancel();
    auto gone = std::make_unique<Update::Service>();
    gone->check("0.3.2");
    gone.reset();
    Update::Service service;
    QSignalSpy checked(&service, &Update::Service::checked);
    service.check("0.3.2");
    // Nothing else in this process read them, and a reading takes a tenth of a second.
    QVERIFY(SystemRoots::reading());
    QCOMPARE(m_server->requestCount(), 0);

    QVERIFY(checked.wait(30000));
    QCOMPARE(checked[0][2].toString(), QString("Няма връзка със сървъра за обновления"));
    QVERIFY(m_server->requestCount() >= 1);
    for (const LoopbackServer::Request& request : m_server->requests()) {
        QCOMPARE(request.method, QByteArray("CONNECT"));
        QCOMPARE(request.path, QString("updates.velmora.app:443"));
    }
    const int asked = m_server->requestCount();
    QTest::qWait(100);
    QCOMPARE(cancelledChecked.count(), 0);
    QCOMPARE(m_server->requestCount(), asked);

    // Read once, the roots serve the next check too.
    QVERIFY(!SystemRoots::reading());
    service.check("0.3.2");
    QVERIFY(checked.wait(30000));
    QCOMPARE(checked[1][2].toString(), QString("Няма връзка със сървъра за обновления"));
    QVERIFY(m_server->requestCount() > asked);
}

void UpdateServiceTest::downloadVerifiesDigest_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::newRow("matching") << 200 << installer << true << "";
    QTest::newRow("altered") << 200 << QByteArray(installer).replace("VELMORA", "EVILONE") << false
                             << "Изтегленият файл е повреден и няма да бъде инсталиран. Опитайте отново по-късно.";
    QTest::newRow("truncated") << 200 << installer.left(5000) << false
                               << "Изтегленият файл е повреден и няма да бъде инсталиран. Опитайте отново по-късно.";
    QTest::newRow("http error") << 500 << installer << false
                                << "Изтеглянето не успя. Проверете връзката с интернет и опитайте отново по-късно.";
}

void UpdateServiceTest::downloadVerifiesDigest()
{
    QFETCH(int, code);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    m_server->enqueue({code, {}, body, "application/octet-stream", 0, false, false});

    Update::Service service;
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    QSignalSpy progress(&service, &Update::Service::progress);
    service.download(infoFor("Velmora.bin", sha(installer)), m_folder);
    QVERIFY(downloaded.wait());
    QCOMPARE(downloaded.count(), 1);
    QCOMPARE(downloaded[0][0].toBool(), ok);
    QTEST(downloaded[0][2].toString(), "error");
    QCOMPARE(m_server->request(0).path, QString("/updates/velmora/linux/Velmora.bin"));

    const QString path = m_folder + "/Velmora.bin";
    QCOMPARE(downloaded[0][1].toString(), ok ? path : QString());
    QCOMPARE(QFile::exists(path), ok);
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).size(), ok ? 1 : 0);
    QCOMPARE(QFileInfo(m_folder).permissions() & othersMay, QFileDevice::Permissions());
    if (ok) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), installer);
        QCOMPARE(QFileInfo(path).permissions() & othersMay, QFileDevice::Permissions());
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last()[0].toLongLong(), qint64(installer.size()));
    }
}

void UpdateServiceTest::malformedDigestIsNeverFetched()
{
    Update::Service service;
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    service.download(infoFor("Velmora.bin", QString(64, 'z')), m_folder);
    QCOMPARE(downloaded.count(), 1);
    QCOMPARE(downloaded[0][0].toBool(), false);
    QCOMPARE(downloaded[0][2].toString(),
             QString("Изтегленият файл е повреден и няма да бъде инсталиран. Опитайте отново по-късно."));
    QTest::qWait(20);
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(!QFile::exists(m_folder + "/Velmora.bin"));
}

void UpdateServiceTest::plainHttpRefusedOutsideTests()
{
    const Update::Info info = infoFor("Velmora.bin", sha(installer));
    m_home->unsetEnv("QX_UPDATE_ROOT");
    Update::Service service;
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    service.download(info, m_folder);
    QCOMPARE(downloaded.count(), 1);
    QCOMPARE(downloaded[0][0].toBool(), false);
    QTest::qWait(20);
    QCOMPARE(m_server->requestCount(), 0);
}

void UpdateServiceTest::localFileNames_data()
{
    QTest::addColumn<QString>("remote"); // encoded path below the channel folder
    QTest::addColumn<QString>("local");
    QTest::newRow("spaces") << "My%20Setup%201.0.bin" << "My Setup 1.0.bin";
    QTest::newRow("folder address") << "sub/" << "Velmora-update";
}

void UpdateServiceTest::localFileNames()
{
    QFETCH(QString, remote);
    QFETCH(QString, local);
    m_server->enqueue({200, {}, installer, "application/octet-stream", 0, false, false});
    Update::Service service;
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    Update::Info info = infoFor({}, sha(installer));
    info.file = QUrl(info.file.toString() + remote, QUrl::StrictMode);
    // A file already there is replaced.
    QVERIFY(QDir().mkpath(m_folder));
    QFile old(m_folder + "/" + local);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    service.download(info, m_folder);
    QVERIFY(downloaded.wait());
    QVERIFY(downloaded[0][0].toBool());
    QCOMPARE(downloaded[0][1].toString(), m_folder + "/" + local);
    QCOMPARE(QFileInfo(m_folder + "/" + local).size(), qint64(installer.size()));
}

void UpdateServiceTest::cancelDeletesPartialFile()
{
    // Half of the installer arrives, then nothing: the state a killed
    // download leaves behind. Its bytes never carry the installer's name.
    LoopbackServer::Reply half{200, {}, installer, "application/octet-stream"};
    half.partial = installer.size() / 2;
    m_server->enqueue(half);
    Update::Service service;
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    service.download(infoFor("Velmora.bin", sha(installer)), m_folder);
    // Wait until bytes reached the disk, under whatever name.
    const auto bytesOnDisk = [this] {
        qint64 sum = 0;
        for (const QFileInfo& file : QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden))
            sum += file.size();
        return sum;
    };
    QTRY_VERIFY(bytesOnDisk() > 0);
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Velmora.bin.part"});
    service.cancel();
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    QTest::qWait(50);
    QCOMPARE(downloaded.count(), 0);
}

void UpdateServiceTest::leftoverPartIsReplaced()
{
    // A download killed earlier left its temporary file.
    QVERIFY(QDir().mkpath(m_folder));
    QFile stale(m_folder + "/Velmora.bin.part");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("half an old installer");
    stale.close();
    m_server->enqueue({200, {}, installer, "application/octet-stream", 0, false, false});
    Update::Service service;
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    service.download(infoFor("Velmora.bin", sha(installer)), m_folder);
    QVERIFY(downloaded.wait());
    QVERIFY(downloaded[0][0].toBool());
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Velmora.bin"});
    QFile file(m_folder + "/Velmora.bin");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), installer);
}

void UpdateServiceTest::downloadSupersedesCheck()
{
    m_server->setHandler([](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply;
        if (request.path.endsWith("manifest.txt"))
            reply.stall = true;
        else
            reply.body = installer;
        return reply;
    });
    Update::Service service;
    QSignalSpy checked(&service, &Update::Service::checked);
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    service.check("0.3.2");
    QVERIFY(m_server->waitForRequests(1));
    service.download(infoFor("Velmora.bin", sha(installer)), m_folder);
    QVERIFY(downloaded.wait());
    QVERIFY(downloaded[0][0].toBool());
    QCOMPARE(checked.count(), 0);
}

void UpdateServiceTest::foreignFolderIsRefused()
{
    // A folder that is a link elsewhere could be swapped under us.
    const QString elsewhere = m_home->filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(elsewhere, shared));
    QVERIFY(QDir().mkpath(m_home->filePath("cache")));
    QVERIFY(QFile::link(elsewhere, m_folder));
    Update::Service service;
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    service.download(infoFor("Velmora.bin", sha(installer)), m_folder);
    QCOMPARE(downloaded.count(), 1);
    QCOMPARE(downloaded[0][0].toBool(), false);
    QCOMPARE(downloaded[0][2].toString(),
             QString("Файлът не може да се запише: ") + m_folder + "/Velmora.bin");
    QCOMPARE(m_server->requestCount(), 0);
    // The link's target keeps its own mode.
    QCOMPARE(QFileInfo(elsewhere).permissions() & ~QFileDevice::Permissions(QFileDevice::ReadUser
                                                                            | QFileDevice::WriteUser
                                                                            | QFileDevice::ExeUser),
             shared);
}

// Every folder the download makes is closed to others, whatever the umask.
void UpdateServiceTest::missingFoldersArePrivate()
{
    const FileTree::Umask open(0);
    const QString deep = m_home->filePath("cache/a/b");
    m_server->enqueue({200, {}, installer, "application/octet-stream", 0, false, false});
    Update::Service service;
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    service.download(infoFor("Velmora.bin", sha(installer)), deep);
    QVERIFY(downloaded.wait());
    QVERIFY(downloaded[0][0].toBool());
    for (const QString& folder : {m_home->filePath("cache"), m_home->filePath("cache/a"), deep})
        QCOMPARE(FileTree::modeOf(folder), 0700);
}

void UpdateServiceTest::manifestPastItsBound_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("with its length") << true;
    QTest::newRow("without a length") << false;
}

void UpdateServiceTest::manifestPastItsBound()
{
    QFETCH(bool, announced);
    // A valid manifest, then 200 MB of blanks in its notes.
    LoopbackServer::Reply reply;
    reply.contentType = "text/plain";
    reply.body = "version=0.4.0\nfile=Velmora.bin\nsha256=" + sha(installer).toLatin1() + "\nnotes:\n";
    reply.padding = 200ll << 20;
    reply.unannounced = !announced;
    m_server->enqueue(reply);

    Update::Service service;
    QSignalSpy checked(&service, &Update::Service::checked);
    QVERIFY(PeakMemory::reset());
    const double before = PeakMemory::statusMb("VmRSS");
    service.check("0.3.2");
    QVERIFY(checked.wait(20000));
    QCOMPARE(checked.count(), 1);
    QCOMPARE(checked[0][0].toBool(), false);
    QCOMPARE(checked[0][2].toString(), QString("Неразбираем манифест на сървъра"));
    const double rise = PeakMemory::riseMb(before);
    QVERIFY2(rise < 50, qPrintable(QString::number(rise)));
}

void UpdateServiceTest::tricklingCheckEndsAtItsDeadline()
{
    // A byte every 100 ms: the transfer never pauses long enough to time out.
    LoopbackServer::Reply reply;
    reply.contentType = "text/plain";
    reply.body = "version=0.4.0\nfile=Velmora.bin\nsha256=" + sha(installer).toLatin1() + "\nnotes:\n"
        + QByteArray(1000, 'x');
    reply.trickleMs = 100;
    m_server->enqueue(reply);

    Update::Service service;
    service.setCheckDeadline(1500);
    QSignalSpy checked(&service, &Update::Service::checked);
    QElapsedTimer timer;
    timer.start();
    service.check("0.3.2");
    QVERIFY(checked.wait(10000));
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(checked[0][0].toBool(), false);
    QCOMPARE(checked[0][2].toString(), QString("Няма връзка със сървъра за обновления"));
}

// The installer's deadline is long, but there is one: a download that
// trickles on for ever fails and leaves nothing behind.
void UpdateServiceTest::tricklingDownloadEndsAtItsDeadline()
{
    LoopbackServer::Reply reply;
    reply.contentType = "application/octet-stream";
    reply.body = installer;
    reply.padding = 1000;
    reply.trickleMs = 100;
    m_server->enqueue(reply);

    Update::Service service;
    service.setDownloadDeadline(1500);
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    QElapsedTimer timer;
    timer.start();
    service.download(infoFor("Velmora.bin", sha(installer + QByteArray(1000, ' '))), m_folder);
    QVERIFY(downloaded.wait(10000));
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(downloaded[0][0].toBool(), false);
    QCOMPARE(downloaded[0][2].toString(),
             QString("Изтеглянето не успя. Проверете връзката с интернет и опитайте отново по-късно."));
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList());
}

void UpdateServiceTest::installerGoesToDiskAsItComes()
{
    // 300 MB that the server never holds; the digest is of the same bytes.
    const qint64 size = 300ll << 20;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const QByteArray blanks(1 << 20, ' ');
    digest.addData(installer);
    for (qint64 done = 0; done < size; done += blanks.size())
        digest.addData(blanks);
    LoopbackServer::Reply reply;
    reply.contentType = "application/octet-stream";
    reply.body = installer;
    reply.padding = size;
    m_server->enqueue(reply);

    Update::Service service;
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    QVERIFY(PeakMemory::reset());
    const double before = PeakMemory::statusMb("VmRSS");
    service.download(infoFor("Velmora.bin", QString::fromLatin1(digest.result().toHex())), m_folder);
    QVERIFY(downloaded.wait(120000));
    QCOMPARE(downloaded[0][2].toString(), QString());
    QVERIFY(downloaded[0][0].toBool());
    QCOMPARE(QFileInfo(m_folder + "/Velmora.bin").size(), installer.size() + size);
    const double rise = PeakMemory::riseMb(before);
    QVERIFY2(rise < 64, qPrintable(QString::number(rise)));
}

QTEST_GUILESS_MAIN(UpdateServiceTest)
#include "tst_updateservice.moc"
