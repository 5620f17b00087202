#include "services/files/AtomicFile.h"
#include "services/files/DataFolder.h"
#include "services/files/RemoveFiles.h"
#include "services/settings/SecretStore.h"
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

} // namespace

void AtomicFileTest::failureKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("disk");
    QTest::addColumn<int>("size");
    for (const int size : {189, 40000, 1 << 20}) {
        for (const QString& disk : FullDisk::ways)
            QTest::addRow("%d bytes, %s", size, qPrintable(disk)) << disk << size;
    }
}

void AtomicFileTest::failureKeepsTheOldFile()
{
    QFETCH(QString, disk);
    QFETCH(int, size);
    FULL_DISK_ROW_IN_CHILD(disk);
    QTemporaryDir root;
    const QString folder = root.filePath("store");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(FullDisk::prepare(disk, folder));
    const QString path = folder + "/store.json";
    QVERIFY(writePlain(path, "{\"old\": true}"));
    QVERIFY(FullDisk::begin(disk, folder));
    const QStringList before = FileTree::listing(folder);
    const QString error = AtomicFile::replace(path, QByteArray(size, 'n'));
    FullDisk::end();

    QCOMPARE(error, QString("на диска няма място"));
    QCOMPARE(FileTree::listing(folder), before); // the old file, and nothing left beside it
}

void AtomicFileTest::keysOnAFullDisk_data()
{
    FullDisk::addRows();
}

// A key saved on a full disk: the save says it failed and the keys stored
// before are still there.
void AtomicFileTest::keysOnAFullDisk()
{
    QFETCH(QString, disk);
    FULL_DISK_ROW_IN_CHILD(disk);
    TempHome home;
    QVERIFY(FullDisk::prepare(disk, home.path()));
    SecretStore::setMachineId("machine");
    QVERIFY(SecretStore::write("claude", "sk-old"));
    const QByteArray stored = contentOf(SecretStore::filePath());

    QVERIFY(FullDisk::begin(disk, QFileInfo(SecretStore::filePath()).absolutePath()));
    const bool saved = SecretStore::write("openai", "sk-new");
    FullDisk::end();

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
    QVERIFY(writePlain(outside + "/keys.dat", "{}")); // a key store as it reads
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
    SecretStore::setMachineId("machine");
    const QString data = DataFolder::make();
    QVERIFY(SecretStore::write("claude", "sk-theirs"));
    const QByteArray theirs = contentOf(data + "/keys.dat");
    QVERIFY(::chown(QFile::encodeName(data).constData(), 65534, 65534) == 0);
    QCOMPARE(DataFolder::refusal(),
             "папката с данни „" + data + "“ е на друг потребител, затова програмата не чете и не пише в нея");
    QCOMPARE(AtomicFile::replace(data + "/keys.dat", "mine"), DataFolder::refusal());
    QVERIFY(!RemoveFiles::file(data + "/keys.dat"));
    // Their keys are not read, nor taken for damaged.
    QCOMPARE(SecretStore::read("claude"), QString());
    QCOMPARE(SecretStore::keepDamaged({"claude"}).kind, SecretStore::Damage::None);
    QVERIFY(!SecretStore::write("claude", "sk-mine"));
    QCOMPARE(contentOf(data + "/keys.dat"), theirs);
    QVERIFY(::chown(QFile::encodeName(data).constData(), 0, 0) == 0);
    QCOMPARE(DataFolder::refusal(), QString());
    QCOMPARE(SecretStore::read("claude"), QString("sk-theirs"));
    SecretStore::setMachineId({});
}

QTEST_GUILESS_MAIN(AtomicFileTest)
#include "tst_atomicfile.moc"
