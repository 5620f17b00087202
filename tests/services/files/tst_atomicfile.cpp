#include "services/files/AtomicFile.h"
#include "services/files/DataFolder.h"
#include "services/files/RemoveFiles.h"
#include "services/settings/SecretStore.h"
#include "support/FailingWrites.h"
#include "support/FileTree.h"
#include "support/FullDisk.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// A file replaced whole keeps its old content whenever the new one cannot
// be written whole, on a disk that is full (a tmpfs filled to the last
// byte) or refuses a write or a sync; and nothing of the data folder is
// written or removed through a link, nor in a data folder of another user.
class AtomicFileTest : public QObject
{
    Q_OBJECT

private slots:
    void failureKeepsTheOldFile_data();
    void failureKeepsTheOldFile();
    void keysOnAFullDisk_data();
    void keysOnAFullDisk();
    void linksAreNeverFollowed_data();
    void linksAreNeverFollowed();
    void foreignDataFolderIsRefused();
};

namespace {

using FileTree::contentOf;

bool writePlain(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void addDiskRows(const char* what)
{
    QTest::addColumn<QString>("disk");
    for (const char* disk : {"a write fails", "the sync fails", "full tmpfs"})
        QTest::addRow("%s, %s", what, disk) << QString(disk);
}

// Sets the disk of `folder` up as the row says; the tmpfs row only in the
// full-disk child, where `folder` is a fresh tmpfs from here on.
void failFrom(const QString& disk, const QString& folder)
{
    if (disk == "a write fails")
        FailingWrites::start(folder, FailingWrites::Step::Write);
    else if (disk == "the sync fails")
        FailingWrites::start(folder, FailingWrites::Step::Sync);
    else
        QVERIFY(FullDisk::fill(folder));
}

} // namespace

void AtomicFileTest::failureKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("disk");
    QTest::addColumn<int>("size");
    for (const int size : {189, 40000, 1 << 20}) {
        for (const char* disk : {"a write fails", "the sync fails", "full tmpfs"})
            QTest::addRow("%d bytes, %s", size, disk) << QString(disk) << size;
    }
}

void AtomicFileTest::failureKeepsTheOldFile()
{
    QFETCH(QString, disk);
    QFETCH(int, size);
    if (disk == "full tmpfs" && !FullDisk::inChild()) {
        QString skipped;
        const QString failed = FullDisk::runChild(__FILE__, &skipped);
        if (!skipped.isEmpty())
            QSKIP(qPrintable(skipped));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        return;
    }
    QTemporaryDir root;
    const QString folder = root.filePath("store");
    QVERIFY(QDir().mkpath(folder));
    if (disk == "full tmpfs")
        QVERIFY(FullDisk::mount(folder));
    const QString path = folder + "/store.json";
    QVERIFY(writePlain(path, "{\"old\": true}"));
    failFrom(disk, folder);
    const QStringList before = FileTree::listing(folder);
    const QString error = AtomicFile::replace(path, QByteArray(size, 'n'));
    FailingWrites::stop();

    QCOMPARE(error, QString("на диска няма място"));
    QCOMPARE(FileTree::listing(folder), before); // the old file, and nothing left beside it
}

void AtomicFileTest::keysOnAFullDisk_data()
{
    addDiskRows("keys.dat");
}

// A key saved on a full disk: the save says it failed and the keys stored
// before are still there.
void AtomicFileTest::keysOnAFullDisk()
{
    QFETCH(QString, disk);
    if (disk == "full tmpfs" && !FullDisk::inChild()) {
        QString skipped;
        const QString failed = FullDisk::runChild(__FILE__, &skipped);
        if (!skipped.isEmpty())
            QSKIP(qPrintable(skipped));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        return;
    }
    TempHome home;
    if (disk == "full tmpfs")
        QVERIFY(FullDisk::mount(home.path()));
    SecretStore::setMachineId("machine");
    QVERIFY(SecretStore::write("claude", "sk-old"));
    const QByteArray stored = contentOf(SecretStore::filePath());

    failFrom(disk, QFileInfo(SecretStore::filePath()).absolutePath());
    const bool saved = SecretStore::write("openai", "sk-new");
    FailingWrites::stop();

    QVERIFY(!saved);
    QCOMPARE(contentOf(SecretStore::filePath()), stored);
    QCOMPARE(SecretStore::read("claude"), QString("sk-old"));
    SecretStore::setMachineId({});
}

void AtomicFileTest::linksAreNeverFollowed_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("error"); // how a write through it is refused
    QTest::newRow("at keys.dat") << "keys.dat" << "";
    QTest::newRow("at a folder") << "memory" << "„memory“ в папката с данни е връзка към друго място";
    QTest::newRow("at a folder in a folder") << "output/s1" << "„s1“ в папката с данни е връзка към друго място";
}

// Links planted in the data folder, each pointing outside it: a save never
// changes what they point to, and a removal removes the link alone.
void AtomicFileTest::linksAreNeverFollowed()
{
    QFETCH(QString, link);
    QFETCH(QString, error);
    TempHome home;
    SecretStore::setMachineId("machine");
    const QString data = DataFolder::make();
    const QString outside = home.filePath("outside");
    QVERIFY(QDir().mkpath(outside + "/folder"));
    QVERIFY(writePlain(outside + "/keys.dat", "outside"));
    QVERIFY(writePlain(outside + "/folder/obzor.md", "outside"));
    QVERIFY(QDir().mkpath(data + "/output"));
    const QString planted = data + "/" + link;
    QVERIFY(QFile::link(link == "keys.dat" ? outside + "/keys.dat" : outside + "/folder", planted));
    const QStringList outsideBefore = FileTree::listing(outside);

    if (link == "keys.dat") {
        QVERIFY(SecretStore::write("claude", "sk-key"));
        QVERIFY(!QFileInfo(planted).isSymLink());
        QCOMPARE(SecretStore::read("claude"), QString("sk-key"));
    } else {
        const QString written = AtomicFile::replace(planted + "/obzor.md", "inside");
        QVERIFY2(written.startsWith(error), qPrintable(written));
        QVERIFY(!RemoveFiles::file(planted + "/obzor.md"));
    }
    QCOMPARE(FileTree::listing(outside), outsideBefore);

    QVERIFY(RemoveFiles::tree(planted));
    QVERIFY(!QFileInfo::exists(planted) && !QFileInfo(planted).isSymLink());
    QCOMPARE(FileTree::listing(outside), outsideBefore);
    SecretStore::setMachineId({});
}

void AtomicFileTest::foreignDataFolderIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("a folder of another user is made by changing its owner: needs root");
    TempHome home;
    const QString data = DataFolder::make();
    QVERIFY(writePlain(data + "/keys.dat", "theirs"));
    QVERIFY(::chown(QFile::encodeName(data).constData(), 65534, 65534) == 0);
    QCOMPARE(DataFolder::refusal(),
             "папката с данни „" + data + "“ е на друг потребител, затова програмата не чете и не пише в нея");
    QCOMPARE(AtomicFile::replace(data + "/keys.dat", "mine"), DataFolder::refusal());
    QVERIFY(!RemoveFiles::file(data + "/keys.dat"));
    QCOMPARE(contentOf(data + "/keys.dat"), QByteArray("theirs"));
    QVERIFY(::chown(QFile::encodeName(data).constData(), 0, 0) == 0);
    QCOMPARE(DataFolder::refusal(), QString());
}

QTEST_GUILESS_MAIN(AtomicFileTest)
#include "tst_atomicfile.moc"
