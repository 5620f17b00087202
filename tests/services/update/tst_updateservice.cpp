#include "services/update/SystemRoots.h"
#include "services/update/UpdateService.h"
#include "support/BusyProcessor.h"
#include "support/OneProcessor.h"
#include "support/FailingWrites.h"
#include "support/FileTree.h"
#include "support/FullDisk.h"
#include "support/GzipBomb.h"
#include "support/LoopbackServer.h"
#include "support/PeakMemory.h"
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

// The digest of `head` followed by `count` bytes of `fill`, made a megabyte at a time.
QString shaOf(const QByteArray& head, qint64 count, char fill)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(head);
    const QByteArray block(1 << 20, fill);
    for (qint64 left = count; left > 0; left -= block.size())
        digest.addData(QByteArrayView(block).first(qMin<qint64>(left, block.size())));
    return QString::fromLatin1(digest.result().toHex());
}

QString tooLarge(int mb)
{
    return QStringLiteral("Файлът на сървъра е над %1 MB, а инсталатор не може да е толкова голям. "
                          "Изтеглянето е прекратено.")
        .arg(mb);
}

constexpr qint64 endless = -1;

const QString downloadFailed =
    QStringLiteral("Изтеглянето не успя. Проверете връзката с интернет и опитайте отново по-късно.");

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
    void unusableRootIsNeverAsked();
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
    void installerHeldToItsBounds_data();
    void installerHeldToItsBounds();
    void failedWriteEndsTheDownload_data();
    void failedWriteEndsTheDownload();
    void headIsBounded_data();
    void headIsBounded();
    void speaksOnlyHttp11();
    void drippingDownloadEndsBelowItsPace();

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
    // The agent of every road of the program.
    QCOMPARE(req.header("user-agent"), QByteArray("Velmora/0.3.2"));
}

// An update root that cannot be used is refused before anything is sent,
// and a check asked for by hand says why.
void UpdateServiceTest::unusableRootIsNeverAsked()
{
    const QString root = QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()) + "0";
    m_home->setEnv("QX_UPDATE_ROOT", root.toUtf8());
    Update::Service service;
    QSignalSpy checked(&service, &Update::Service::checked);
    service.check("0.3.2");
    QVERIFY(checked.wait(5000));
    QCOMPARE(checked[0][2].toString(), QStringLiteral("Заявката не е изпратена: портът „%1“ в адреса „%2“ не е число "
                                                      "от 1 до 65535.")
                                           .arg(QString::number(m_server->port()) + "0", root));
    QCOMPARE(m_server->connections(), 0);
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

    // A dropped connection, unlike the user's cancel, is a failed check.
    m_server->enqueue({200, {}, {}, "text/plain", 0, false, true});
    service.check("0.3.2");
    QVERIFY(checked.wait());
    QCOMPARE(checked[0][2].toString(), QString("Няма връзка със сървъра за обновления"));
}

// The maker's own server trusts the system's roots, which are read off the
// GUI thread: its request goes out once they are, and a check cancelled, or
// a service gone, in the meantime sends nothing. The loopback stands in for
// the environment's proxy, which refuses the connection: the check says so.
void UpdateServiceTest::ourServerIsAskedOnceTheSystemRootsAreRead()
{
    m_home->setEnv("QX_UPDATE_ROOT", "https://updates.velmora.app");
    m_home->setEnv("https_proxy", m_server->baseUrl().toUtf8());
    m_home->unsetEnv("no_proxy");
    m_home->unsetEnv("NO_PROXY");
    m_server->setHandler([](const LoopbackServer::Request&) {
        return LoopbackServer::Reply{403, {}, {}, "text/plain"};
    });
    const QString refused = QStringLiteral("Сървърът-посредник 127.0.0.1:%1 отказа връзката към "
                                           "updates.velmora.app:443 (403 Forbidden).")
                                .arg(m_server->port());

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
    QCOMPARE(checked[0][2].toString(), refused);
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
    QCOMPARE(checked[1][2].toString(), refused);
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

void UpdateServiceTest::installerHeldToItsBounds_data()
{
    QTest::addColumn<bool>("redirected"); // first a 302 to a mirror on the same server
    QTest::addColumn<int>("chunkBytes");  // 0: with its length
    // Gzip sent though not asked for: of zeros inflating to `size`, or (size
    // 0) of the installer itself.
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<qint64>("size");     // the bytes after the head, or endless
    QTest::addColumn<int>("boundMb");     // the largest installer; 0: the program's own
    QTest::addColumn<QString>("error");   // empty: a verified installer
    // A bound below the program's keeps the endless rows short on a busy processor.
    QTest::newRow("redirected, endless chunks") << true << 16384 << false << endless << 128 << tooLarge(128);
    QTest::newRow("redirected, 200 MB with its length") << true << 0 << false << (200ll << 20) << 0 << QString();
    QTest::newRow("redirected, 200 MB in chunks") << true << 16384 << false << (200ll << 20) << 0 << QString();
    QTest::newRow("endless chunks") << false << 16384 << false << endless << 128 << tooLarge(128);
    QTest::newRow("announcing a terabyte") << false << 0 << false << (1ll << 40) << 0 << tooLarge(1024);
    QTest::newRow("redirected, gzip of the installer") << true << 0 << true << qint64(0) << 0 << QString();
    QTest::newRow("redirected, gzip inflating past the bound")
        << true << 0 << true << (256ll << 20) << 128 << tooLarge(128);
}

// Whatever the server sends, and however slowly this thread takes it, little
// of the installer is held before it is on the disk; an installer far past
// any real size is refused, and no byte of it stays behind. A body
// compressed on the way is inflated as it comes: the digest is of the
// installer, and its bound holds for what it inflates to.
void UpdateServiceTest::installerHeldToItsBounds()
{
    QFETCH(bool, redirected);
    QFETCH(int, chunkBytes);
    QFETCH(bool, compressed);
    QFETCH(qint64, size);
    QFETCH(int, boundMb);
    QFETCH(QString, error);
    LoopbackServer::Reply reply;
    reply.contentType = "application/octet-stream";
    if (compressed) {
        reply.body = size == 0 ? GzipBomb::gzip(installer) : GzipBomb::ofZeros(size >> 20);
        reply.headers = {{"content-encoding", "gzip"}};
    } else {
        reply.body = installer;
        reply.padding = size == endless ? 1ll << 40 : size;
        reply.chunkBytes = chunkBytes;
        // A body the download must refuse never reaches the disk whole: past
        // the bound, or the announced length's check, the row fails.
        if (!error.isEmpty())
            reply.ceiling = boundMb > 0 ? (qint64(boundMb) + 64) << 20 : 64ll << 20;
    }
    // A refused body needs no digest: none is ever reached.
    const QString digest = !error.isEmpty() || compressed ? sha(installer) : shaOf(installer, size, ' ');
    const qint64 stored = installer.size() + (compressed ? 0 : size);
    if (redirected)
        m_server->enqueue({302, {{"location", "/updates/velmora/linux/mirror/Velmora.bin"}}, {}, "text/plain"});
    m_server->enqueue(reply);

    Update::Service service;
    if (boundMb > 0)
        service.setMaxInstallerBytes(qint64(boundMb) << 20);
    // A short window, so that the pace is judged while the bytes come.
    service.setSpeedWindow(1000);
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    // Beside a busy processor that holds this thread off for 100 ms after
    // every 50 ms it runs, while Qt's network thread may read on; a fault
    // ends in a failed allocation, not a starved machine.
    BusyProcessor busy;
    QVERIFY(busy.pinned());
    busy.holdUp(50, 100);
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    QElapsedTimer clock;
    clock.start();
    service.download(infoFor("Velmora.bin", digest), m_folder);
    QVERIFY(downloaded.wait(240000));
    const double rise = PeakMemory::riseMb(before);
    qInfo("%.1f MB above the start, %.1f s", rise, clock.elapsed() / 1000.0);

    QTEST(downloaded[0][2].toString(), "error");
    QCOMPARE(downloaded[0][0].toBool(), error.isEmpty());
    QCOMPARE(m_server->requestCount(), redirected ? 2 : 1);
    if (redirected)
        QCOMPARE(m_server->request(1).path, QString("/updates/velmora/linux/mirror/Velmora.bin"));
    for (const LoopbackServer::Request& request : m_server->requests())
        QCOMPARE(request.header("accept-encoding"), QByteArray("identity"));
    const QStringList left = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, error.isEmpty() ? QStringList{"Velmora.bin"} : QStringList());
    if (error.isEmpty())
        QCOMPARE(QFileInfo(m_folder + "/Velmora.bin").size(), stored);
    QVERIFY(!m_server->ceilingReached());
    QVERIFY2(rise < 64, qPrintable(QString::number(rise)));
}

void UpdateServiceTest::failedWriteEndsTheDownload_data()
{
    QTest::addColumn<QString>("disk");
    QTest::newRow("a write fails") << FullDisk::ways.first();
    QTest::newRow("its folder removed") << QStringLiteral("its folder removed");
    QTest::newRow("full tmpfs") << FullDisk::ways.last();
}

// An endless installer onto a disk that takes no more: the download ends at
// the first write that fails, says so, and leaves no part of the file.
void UpdateServiceTest::failedWriteEndsTheDownload()
{
    QFETCH(QString, disk);
    FULL_DISK_ROW_IN_CHILD(disk);
    const bool removed = !FullDisk::ways.contains(disk);
    QVERIFY(QDir().mkpath(m_folder));
    if (!removed) {
        QVERIFY(FullDisk::prepare(disk, m_folder));
        QVERIFY(FullDisk::begin(disk, m_folder));
    }
    const auto diskBack = qScopeGuard([] { FullDisk::end(); });
    LoopbackServer::Reply reply;
    reply.contentType = "application/octet-stream";
    reply.body = installer;
    reply.padding = 1ll << 40;
    reply.chunkBytes = 16384;
    // Should the first failed write not end it, the disk is spared the rest.
    reply.ceiling = 256ll << 20;
    m_server->enqueue(reply);

    Update::Service service;
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    QSignalSpy progress(&service, &Update::Service::progress);
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    service.download(infoFor("Velmora.bin", sha(installer)), m_folder);
    if (removed) {
        QTRY_VERIFY(QFileInfo(m_folder + "/Velmora.bin.part").size() > 0);
        QVERIFY(QDir(m_folder).removeRecursively());
    }
    QElapsedTimer clock;
    clock.start();
    QVERIFY(downloaded.wait(60000));
    const qint64 tookMs = clock.elapsed();
    const double rise = PeakMemory::riseMb(before);
    qInfo("ended %lld ms after the disk took no more, %.1f MB above the start", tookMs, rise);

    QCOMPARE(downloaded[0][0].toBool(), false);
    QCOMPARE(downloaded[0][2].toString(), QString("Файлът не може да се запише: ") + m_folder + "/Velmora.bin");
    QVERIFY2(tookMs < 3000, qPrintable(QString::number(tookMs)));
    if (removed)
        QVERIFY(!QFileInfo::exists(m_folder));
    else
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden),
                 disk == FullDisk::ways.last() ? QStringList{".filler"} : QStringList());
    // The transfer ended with the write: nothing more arrives, and its
    // connection is closed.
    const int reports = int(progress.size());
    QTest::qWait(300);
    QCOMPARE(progress.size(), reports);
    QCOMPARE(m_server->openConnections(), 0);
    QVERIFY(!m_server->ceilingReached());
    QVERIFY2(rise < 64, qPrintable(QString::number(rise)));
}

void UpdateServiceTest::headIsBounded_data()
{
    using Endless = LoopbackServer::Reply::Endless;
    QTest::addColumn<LoopbackServer::Transport>("transport");
    QTest::addColumn<bool>("download");   // else the check
    QTest::addColumn<bool>("redirected"); // first a 302 to a mirror on the same server
    QTest::addColumn<int>("endless");     // Endless; None: the server falls silent
    QTest::addColumn<bool>("busy");       // beside a busy processor, else only held to one
    const int silent = int(Endless::None);
    for (const auto transport : {LoopbackServer::Transport::Plain, LoopbackServer::Transport::Tls}) {
        const char* over = transport == LoopbackServer::Transport::Plain ? "plain" : "tls";
        QTest::addRow("%s: installer silent after a redirect", over) << transport << true << true << silent << false;
        QTest::addRow("%s: installer: a head that drips, busy", over)
            << transport << true << false << int(Endless::HeaderDrip) << true;
        QTest::addRow("%s: installer: endless headers after a redirect, busy", over)
            << transport << true << true << int(Endless::HeaderLines) << true;
        QTest::addRow("%s: installer: one endless header line", over)
            << transport << true << false << int(Endless::HeaderLine) << false;
        QTest::addRow("%s: installer: endless chunk-size line after a redirect", over)
            << transport << true << true << int(Endless::ChunkSizeLine) << false;
        QTest::addRow("%s: installer: endless chunk extension, busy", over)
            << transport << true << false << int(Endless::ChunkExtension) << true;
        QTest::addRow("%s: manifest silent after a redirect, busy", over) << transport << false << true << silent << true;
        QTest::addRow("%s: manifest: endless headers after a redirect", over)
            << transport << false << true << int(Endless::HeaderLines) << false;
        QTest::addRow("%s: manifest: one endless header line, busy", over)
            << transport << false << false << int(Endless::HeaderLine) << true;
        QTest::addRow("%s: manifest: endless chunk-size line", over)
            << transport << false << false << int(Endless::ChunkSizeLine) << false;
    }
}

// A head that does not come whole within the transfer time-out, after a
// redirect too, or one that never ends, or a chunk's size line that never
// ends, ends the check or the download soon with its own message, over
// plain HTTP as over TLS, holding little, leaving no file, and leaving no
// connection open.
void UpdateServiceTest::headIsBounded()
{
    QFETCH(LoopbackServer::Transport, transport);
    QFETCH(bool, download);
    QFETCH(bool, redirected);
    QFETCH(int, endless);
    QFETCH(bool, busy);
    m_server = std::make_unique<LoopbackServer>(transport);
    m_home->setEnv("QX_UPDATE_ROOT", m_server->baseUrl().toUtf8());
    if (redirected)
        m_server->enqueue({302,
                           {{"location", download ? "/updates/velmora/linux/mirror/Velmora.bin"
                                                  : "/updates/velmora/mirror/manifest.txt"}},
                           {},
                           "text/plain"});
    LoopbackServer::Reply reply;
    reply.endless = LoopbackServer::Reply::Endless(endless);
    reply.stall = reply.endless == LoopbackServer::Reply::Endless::None;
    reply.trickleMs = 50;
    reply.ceiling = 256ll << 20;
    m_server->enqueue(reply);

    Update::Service service;
    // A head that is not whole is given the transfer time-out; an endless
    // one would run on until the deadline, unbounded.
    const bool slow = reply.stall || reply.endless == LoopbackServer::Reply::Endless::HeaderDrip;
    if (slow)
        service.setTimeouts(1500, 1500);
    QSignalSpy checked(&service, &Update::Service::checked);
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    const OneProcessor held(busy, 50, 100);
    QVERIFY(held.ok());
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    QElapsedTimer clock;
    clock.start();
    if (download)
        service.download(infoFor("Velmora.bin", sha(installer)), m_folder);
    else
        service.check("0.3.2");
    QSignalSpy& ended = download ? downloaded : checked;
    QVERIFY(ended.wait(20000));
    const qint64 tookMs = clock.elapsed();
    const double rise = PeakMemory::riseMb(before);
    qInfo("ended after %lld ms, %.1f MB above the start", tookMs, rise);

    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended[0][0].toBool(), false);
    QCOMPARE(ended[0][2].toString(), download ? downloadFailed : QString("Няма връзка със сървъра за обновления"));
    QCOMPARE(m_server->requestCount(), redirected ? 2 : 1);
    QVERIFY(!m_server->ceilingReached());
    if (download)
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    if (slow)
        QVERIFY2(tookMs >= 1400 && tookMs < 1500 + 3000, qPrintable(QString::number(tookMs)));
    else
        QVERIFY2(tookMs < 3000, qPrintable(QString::number(tookMs)));
    QVERIFY2(rise < 24, qPrintable(QString::number(rise)));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 2000);
    QVERIFY(!m_server->http2Agreed());
}

// A server that offers HTTP/2 first: the check and the download that follows
// it speak HTTP/1.1 alone, whose every part is bounded here.
void UpdateServiceTest::speaksOnlyHttp11()
{
    m_server = std::make_unique<LoopbackServer>(LoopbackServer::Transport::Tls);
    m_home->setEnv("QX_UPDATE_ROOT", m_server->baseUrl().toUtf8());
    const QByteArray manifest = "version=0.4.0\nfile=Velmora.bin\nsha256=" + sha(installer).toLatin1() + "\nnotes:\nНово";
    m_server->enqueue({200, {}, manifest, "text/plain"});
    m_server->enqueue({200, {}, installer, "application/octet-stream"});

    Update::Service service;
    QSignalSpy checked(&service, &Update::Service::checked);
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    service.check("0.3.2");
    QVERIFY(checked.wait(10000));
    QCOMPARE(checked[0][2].toString(), QString());
    QVERIFY(checked[0][0].toBool());
    service.download(checked[0][1].value<Update::Info>(), m_folder);
    QVERIFY(downloaded.wait(10000));
    QCOMPARE(downloaded[0][2].toString(), QString());
    QVERIFY(downloaded[0][0].toBool());
    QCOMPARE(m_server->requestCount(), 2);
    QVERIFY(!m_server->http2Agreed());
}

// A byte every 50 ms never lets the transfer fall silent, but brings far
// less than the least pace in a window: the download ends, says why, and
// leaves nothing.
void UpdateServiceTest::drippingDownloadEndsBelowItsPace()
{
    LoopbackServer::Reply reply;
    reply.contentType = "application/octet-stream";
    reply.body = installer;
    reply.trickleMs = 50;
    m_server->enqueue(reply);

    Update::Service service;
    service.setSpeedWindow(1000);
    QSignalSpy downloaded(&service, &Update::Service::downloaded);
    QElapsedTimer clock;
    clock.start();
    service.download(infoFor("Velmora.bin", sha(installer)), m_folder);
    QVERIFY(downloaded.wait(20000));
    qInfo("ended after %lld ms", clock.elapsed());
    QCOMPARE(downloaded[0][0].toBool(), false);
    QCOMPARE(downloaded[0][2].toString(),
             QString("Връзката е твърде бавна: за една минута пристигнаха по-малко от 60 KB. Изтеглянето е "
                     "прекратено — опитайте отново по-късно."));
    QVERIFY2(clock.elapsed() >= 1000 && clock.elapsed() < 1000 + 4000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(UpdateServiceTest)
#include "tst_updateservice.moc"
