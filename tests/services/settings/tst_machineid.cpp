#include "SettingsTestKit.h"

#include "services/settings/MachineId.h"
#include "services/settings/SecretStore.h"
#include "services/settings/SettingsController.h"
#include "support/FailingOpens.h"
#include "support/FullDisk.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTest>

#include <cerrno>
#include <memory>

using namespace SettingsKit;

class MachineIdTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsTheIdInTurn_data();
    void readsTheIdInTurn();
    void earlierIdIsQtsOnThisMachine();
    void keysOfTheEarlierIdStillRead_data();
    void keysOfTheEarlierIdStillRead();
    void noDBusCopyInAMountNamespace();

private:
    std::unique_ptr<TempHome> m_home;
};

namespace {

const QByteArray idA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const QByteArray idB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const QByteArray idC = "cccccccccccccccccccccccccccccccc";

// The three files of the id as a row has them, by the folder each is in
// ("a" D-Bus's copy, "b" its second place, "c" the standard one): missing
// (no entry), "folder", or the file's bytes; "EMFILE" and "EACCES" make it a
// file that cannot be opened now.
using Files = QMap<QString, QByteArray>;

MachineId::Sources sourcesIn(const TempHome& home)
{
    return {{home.filePath("a/machine-id"), home.filePath("b/machine-id")}, home.filePath("c/machine-id")};
}

bool lay(const TempHome& home, const Files& files)
{
    QList<QByteArray> failing;
    int error = 0;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = home.filePath(it.key() + "/machine-id");
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        if (it.value() == "folder") {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        if (it.value() == "EMFILE" || it.value() == "EACCES") {
            failing << QFile::encodeName(it.key() + "/machine-id");
            error = it.value() == "EMFILE" ? EMFILE : EACCES;
        }
        if (!writeFile(path, it.value()))
            return false;
    }
    if (!failing.isEmpty())
        FailingOpens::start(failing, error);
    MachineId::setSources(sourcesIn(home));
    SecretStore::setMachineId({});
    return true;
}

} // namespace

void MachineIdTest::initTestCase()
{
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
}

void MachineIdTest::init()
{
    m_home = std::make_unique<TempHome>();
}

void MachineIdTest::cleanup()
{
    FailingOpens::stop();
    MachineId::setSources(MachineId::systemSources());
    SecretStore::setMachineId({});
    m_home.reset();
}

void MachineIdTest::readsTheIdInTurn_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QString>("unreadable"); // the folder of the file that cannot be read now
    QTest::addColumn<int>("error");
    QTest::newRow("D-Bus copy") << Files{{"a", idA + "\n"}, {"c", idC + "\n"}} << idA << idA << "" << 0;
    QTest::newRow("D-Bus copy longer than an id")
        << Files{{"a", idA + "0123\n"}} << idA << idA << "" << 0;
    QTest::newRow("D-Bus copy in its second place")
        << Files{{"b", idB + "\n"}, {"c", idC + "\n"}} << idB << idB << "" << 0;
    QTest::newRow("no D-Bus copy") << Files{{"c", idC + "\n"}} << idC << QByteArray() << "" << 0;
    QTest::newRow("empty D-Bus copy, its second place not looked at")
        << Files{{"a", ""}, {"b", idB + "\n"}, {"c", idC + "\n"}} << idC << QByteArray() << "" << 0;
    QTest::newRow("a folder at D-Bus's copy")
        << Files{{"a", "folder"}, {"c", idC + "\n"}} << idC << QByteArray() << "" << 0;
    QTest::newRow("no id at all") << Files{} << QByteArray() << QByteArray() << "" << 0;
    QTest::newRow("D-Bus copy cannot be opened now")
        << Files{{"a", "EMFILE"}, {"c", idC + "\n"}} << QByteArray() << QByteArray() << "a" << EMFILE;
    QTest::newRow("no right to read D-Bus copy")
        << Files{{"a", "EACCES"}, {"c", idC + "\n"}} << QByteArray() << QByteArray() << "a" << EACCES;
    QTest::newRow("no D-Bus copy, the standard one cannot be opened now")
        << Files{{"c", "EMFILE"}} << QByteArray() << QByteArray() << "c" << EMFILE;
    QTest::newRow("D-Bus copy read, the standard one never looked at")
        << Files{{"a", idA + "\n"}, {"c", "EMFILE"}} << idA << idA << "" << 0;
}

// The id is D-Bus's copy as Qt reads it (so that keys.dat written before
// still reads), else the standard file; no file at all is no id, for good,
// and keys the store as before; one that is there but cannot be read now
// is no id at all, and says which file and why.
void MachineIdTest::readsTheIdInTurn()
{
    QFETCH(Files, files);
    QFETCH(QString, unreadable);
    QFETCH(int, error);
    QVERIFY(lay(*m_home, files));
    const MachineId::Read read = MachineId::read();
    FailingOpens::stop();
    QTEST(read.id, "id");
    QTEST(read.earlier, "earlier");
    QCOMPARE(read.readable(), unreadable.isEmpty());
    QCOMPARE(read.errorNumber, error);
    QCOMPARE(read.file, unreadable.isEmpty() ? QString() : m_home->filePath(unreadable + "/machine-id"));
}

// The id earlier versions keyed the store with is exactly QSysInfo's.
void MachineIdTest::earlierIdIsQtsOnThisMachine()
{
    const MachineId::Read read = MachineId::read();
    QVERIFY2(read.readable(), qPrintable(read.error));
    QCOMPARE(read.earlier, QSysInfo::machineUniqueId());
    if (read.earlier.isEmpty())
        QCOMPARE(read.id, bytesOf("/etc/machine-id").left(32));
    else
        QCOMPARE(read.id, read.earlier);
}

void MachineIdTest::keysOfTheEarlierIdStillRead_data()
{
    QTest::addColumn<Files>("sealedUnder");
    QTest::addColumn<Files>("startsWith");
    QTest::newRow("no D-Bus copy, the standard file there") << Files{} << Files{{"c", idC + "\n"}};
    QTest::newRow("no id at all") << Files{} << Files{};
    QTest::newRow("D-Bus copy gone, the same id in the standard file")
        << Files{{"a", idC + "\n"}} << Files{{"c", idC + "\n"}};
}

// Keys saved where the system kept no D-Bus copy (sealed with the empty id,
// as QSysInfo gave it) or under an id that moved to the standard file are
// read at the next start, sealed again with the id of now, and saves work.
void MachineIdTest::keysOfTheEarlierIdStillRead()
{
    QFETCH(Files, sealedUnder);
    QFETCH(Files, startsWith);
    QVERIFY(lay(*m_home, sealedUnder));
    QVERIFY(store(oldState));
    for (const char* folder : {"a", "b", "c"})
        QVERIFY(QDir(m_home->filePath(folder)).removeRecursively());

    QVERIFY(lay(*m_home, startsWith));
    const QByteArray now = MachineId::read().id;
    {
        SettingsController c;
        QCOMPARE(stateOf(c), oldState);
        QCOMPARE(keyStoreMessage(c), QString());
    }
    // Sealed with the id of now alone: they read where only it is known.
    SecretStore::setMachineId(now);
    if (!now.isEmpty())
        QCOMPARE(SecretStore::read("claude"), oldState[3]);
    SecretStore::setMachineId({});
    QVERIFY(store(newState));
    QCOMPARE(freshlyRead(), newState);
}

// Without D-Bus's copy of the id (a tmpfs over its folder, in a mount
// namespace of its own): QSysInfo gives no id, the store is keyed with the
// standard file's, keys an earlier version saved there still read, and a
// save works.
void MachineIdTest::noDBusCopyInAMountNamespace()
{
    if (!FullDisk::inChild()) {
        QString skipped;
        const QString failed = FullDisk::runChild(__FILE__, &skipped);
        if (!skipped.isEmpty())
            QSKIP(qPrintable(skipped));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        return;
    }
    if (QFileInfo::exists("/var/lib/dbus"))
        QVERIFY(FullDisk::mount("/var/lib/dbus"));
    QVERIFY(QSysInfo::machineUniqueId().isEmpty());
    const MachineId::Read read = MachineId::read();
    QVERIFY2(read.readable(), qPrintable(read.error));
    QCOMPARE(read.earlier, QByteArray());
    QCOMPARE(read.id, bytesOf("/etc/machine-id").left(32));

    // As an earlier version saved them here: sealed with QSysInfo's id.
    MachineId::setSources({});
    QVERIFY(store(oldState));
    MachineId::setSources(MachineId::systemSources());
    QCOMPARE(freshlyRead(), oldState);
    QVERIFY(store(newState));
    QCOMPARE(freshlyRead(), newState);
}

QTEST_GUILESS_MAIN(MachineIdTest)

#include "tst_machineid.moc"
