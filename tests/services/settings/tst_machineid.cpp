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
    void keysOfAnotherIdStillRead_data();
    void keysOfAnotherIdStillRead();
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
    QTest::addColumn<QList<QByteArray>>("others");
    QTest::addColumn<QString>("unreadable"); // the folder of the file that cannot be read now
    QTest::addColumn<int>("error");
    using Ids = QList<QByteArray>;
    const QByteArray none;
    const QByteArray uninitialized = "uninitialized\n";
    QTest::newRow("D-Bus copy") << Files{{"a", idA + "\n"}, {"c", idC + "\n"}} << idA << Ids{idC, none} << "" << 0;
    QTest::newRow("D-Bus copy longer than an id")
        << Files{{"a", idA + "0123\n"}} << idA << Ids{none} << "" << 0;
    QTest::newRow("D-Bus copy in its second place")
        << Files{{"b", idB + "\n"}, {"c", idC + "\n"}} << idB << Ids{idC, none} << "" << 0;
    QTest::newRow("no D-Bus copy") << Files{{"c", idC + "\n"}} << idC << Ids{none} << "" << 0;
    QTest::newRow("empty D-Bus copy, its second place not looked at")
        << Files{{"a", ""}, {"b", idB + "\n"}, {"c", idC + "\n"}} << idC << Ids{idB, none} << "" << 0;
    QTest::newRow("a folder at D-Bus's copy")
        << Files{{"a", "folder"}, {"c", idC + "\n"}} << idC << Ids{none} << "" << 0;
    QTest::newRow("no id at all") << Files{} << none << Ids{} << "" << 0;
    QTest::newRow("„uninitialized“ in the standard file")
        << Files{{"c", uninitialized}} << none << Ids{uninitialized} << "" << 0;
    QTest::newRow("„uninitialized“ in D-Bus's copy, the standard file made")
        << Files{{"a", uninitialized}, {"c", idC + "\n"}} << idC << Ids{uninitialized, none} << "" << 0;
    QTest::newRow("a blank standard file") << Files{{"c", "\n"}} << none << Ids{"\n"} << "" << 0;
    QTest::newRow("D-Bus copy cannot be opened now")
        << Files{{"a", "EMFILE"}, {"c", idC + "\n"}} << none << Ids{} << "a" << EMFILE;
    QTest::newRow("no right to read D-Bus copy")
        << Files{{"a", "EACCES"}, {"c", idC + "\n"}} << none << Ids{} << "a" << EACCES;
    QTest::newRow("no D-Bus copy, the standard one cannot be opened now")
        << Files{{"c", "EMFILE"}} << none << Ids{} << "c" << EMFILE;
    QTest::newRow("D-Bus copy read, the standard one cannot be opened now")
        << Files{{"a", idA + "\n"}, {"c", "EMFILE"}} << idA << Ids{none} << "" << 0;
}

// The id is D-Bus's copy as Qt reads it (so that keys.dat written before
// still reads), else the standard file; an empty file or „uninitialized“
// holds no id; no file at all is no id, for good, and keys the store as
// before; one that is there but cannot be read now is no id at all, and
// says which file and why. Every other id the files hold, and no id, are
// the others a key may have been sealed with.
void MachineIdTest::readsTheIdInTurn()
{
    QFETCH(Files, files);
    QFETCH(QString, unreadable);
    QFETCH(int, error);
    QVERIFY(lay(*m_home, files));
    const MachineId::Read read = MachineId::read();
    const QList<QByteArray> others = read.readable() ? MachineId::others(read.id) : QList<QByteArray>();
    FailingOpens::stop();
    QTEST(read.id, "id");
    QTEST(others, "others");
    QCOMPARE(read.readable(), unreadable.isEmpty());
    QCOMPARE(read.errorNumber, error);
    QCOMPARE(read.file, unreadable.isEmpty() ? QString() : m_home->filePath(unreadable + "/machine-id"));
}

// Qt's id, which earlier versions keyed the store with, is one this machine
// offers.
void MachineIdTest::earlierIdIsQtsOnThisMachine()
{
    const MachineId::Read read = MachineId::read();
    QVERIFY2(read.readable(), qPrintable(read.error));
    const QByteArray qt = QSysInfo::machineUniqueId();
    QVERIFY(read.id == qt || MachineId::others(read.id).contains(qt));
    if (qt.isEmpty())
        QCOMPARE(read.id, bytesOf("/etc/machine-id").left(32));
}

void MachineIdTest::keysOfAnotherIdStillRead_data()
{
    QTest::addColumn<Files>("sealedUnder");
    QTest::addColumn<QByteArray>("sealedWith"); // an id an earlier version took, in place of the files'
    QTest::addColumn<Files>("startsWith");
    QTest::addColumn<bool>("read");
    const QByteArray uninitialized = "uninitialized\n";
    QTest::newRow("no id, then a D-Bus copy appears") << Files{} << QByteArray() << Files{{"a", idA + "\n"}} << true;
    QTest::newRow("no id, then the standard file appears")
        << Files{} << QByteArray() << Files{{"c", idC + "\n"}} << true;
    QTest::newRow("the standard file, then a D-Bus copy of another id appears")
        << Files{{"c", idC + "\n"}} << QByteArray() << Files{{"a", idA + "\n"}, {"c", idC + "\n"}} << true;
    QTest::newRow("a D-Bus copy, replaced by one of another id")
        << Files{{"a", idA + "\n"}, {"c", idA + "\n"}} << QByteArray()
        << Files{{"a", idB + "\n"}, {"c", idA + "\n"}} << true;
    QTest::newRow("the standard file goes, its id kept in a D-Bus copy")
        << Files{{"c", idC + "\n"}} << QByteArray() << Files{{"a", idC + "\n"}} << true;
    QTest::newRow("D-Bus copy gone, the same id in the standard file")
        << Files{{"a", idC + "\n"}} << QByteArray() << Files{{"c", idC + "\n"}} << true;
    QTest::newRow("„uninitialized“, then the system makes its id")
        << Files{{"c", uninitialized}} << QByteArray() << Files{{"c", idC + "\n"}} << true;
    QTest::newRow("sealed with „uninitialized“ by an earlier version")
        << Files{{"c", uninitialized}} << uninitialized << Files{{"c", uninitialized}} << true;
    QTest::newRow("the standard file goes, and its id with it")
        << Files{{"c", idC + "\n"}} << QByteArray() << Files{} << false;
}

// Keys sealed under one id are read at the next start whatever became of
// the files of the id, as long as the machine still offers that id in one
// of them (or it was no id), sealed again with the id of now, and saves
// work. An id the machine no longer offers anywhere reads nothing, as a
// copy on another computer would; the file is then kept as it was.
void MachineIdTest::keysOfAnotherIdStillRead()
{
    QFETCH(Files, sealedUnder);
    QFETCH(QByteArray, sealedWith);
    QFETCH(Files, startsWith);
    QFETCH(bool, read);
    QVERIFY(lay(*m_home, sealedUnder));
    SecretStore::setMachineId(sealedWith);
    QVERIFY(store(oldState));
    SecretStore::setMachineId({});
    for (const char* folder : {"a", "b", "c"})
        QVERIFY(QDir(m_home->filePath(folder)).removeRecursively());
    const QByteArray sealed = keyFileBytes();

    QVERIFY(lay(*m_home, startsWith));
    const QByteArray now = MachineId::read().id;
    {
        SettingsController c;
        if (!read) {
            QCOMPARE(stateOf(c).mid(3), (QStringList{"", ""}));
            QCOMPARE(keyFileBytes(), sealed);
            return;
        }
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
    QVERIFY(MachineId::others(read.id).contains(QByteArray()));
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
