#include "services/files/AtomicFile.h"
#include "services/files/DataFolder.h"
#include "services/files/KeptAside.h"
#include "services/files/PrivateFiles.h"
#include "services/files/SaveFiles.h"
#include "services/settings/SecretStore.h"
#include "services/settings/SettingsSave.h"
#include "services/settings/SettingsController.h"
#include "support/FileTree.h"
#include "support/FolderSyncs.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>


namespace {

using FileTree::contentOf;
using FileTree::modeOf;
using FileTree::Umask;

bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Keeps the store file at `path` aside as `how` names it.
KeptAside::Kept keptBy(const QString& how, const QString& path, const QString& stem)
{
    if (how == "move")
        return KeptAside::move(path, stem);
    if (how == "keep")
        return KeptAside::keep(path, stem);
    if (how == "copy")
        return KeptAside::copy("damaged", stem);
    return KeptAside::copyFile(path, stem);
}

} // namespace

class StoreFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void keptAsideNeverFollowsLinks_data();
    void keptAsideNeverFollowsLinks();
    void keptAsideRunsOutOfNames();
    void keptAsideNeverThroughLinkedFolder_data();
    void keptAsideNeverThroughLinkedFolder();
    void privateWhateverTheUmask();
    void preparedSettingsStayPrivate();
    void leftovers_data();
    void leftovers();
    void commitSyncsTheFolder();
    void keysFile();
    void keysFileLeftOpenIsClosedAtStart();
};

void StoreFilesTest::keptAsideNeverFollowsLinks_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("planted");
    for (const char* how : {"move", "copy", "copy file"}) {
        for (const char* planted : {"dangling link", "link to a file", "link to a folder", "file"})
            QTest::addRow("%s over a %s", how, planted) << QString(how) << QString(planted);
    }
}

// The first names of the series hold what someone else planted: the kept
// file takes the next free name, a plain file of its own, and nothing
// outside the folder changes.
void StoreFilesTest::keptAsideNeverFollowsLinks()
{
    QFETCH(QString, how);
    QFETCH(QString, planted);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString data = root.filePath("data");
    const QString outside = root.filePath("outside");
    QVERIFY(QDir().mkpath(data) && QDir().mkpath(outside + "/folder"));
    QVERIFY(writeFile(outside + "/target.txt", "outside"));
    const QString store = data + "/store.json";
    QVERIFY(writeFile(store, "damaged"));
    const QString stem = store + ".bad-20250301-091530";
    const QStringList taken{stem, stem + "-2"};
    for (const QString& name : taken) {
        if (planted == "dangling link")
            QVERIFY(QFile::link(outside + "/new-" + QFileInfo(name).fileName(), name));
        else if (planted == "link to a file")
            QVERIFY(QFile::link(outside + "/target.txt", name));
        else if (planted == "link to a folder")
            QVERIFY(QFile::link(outside + "/folder", name));
        else
            QVERIFY(writeFile(name, "older"));
    }
    const QStringList outsideBefore = FileTree::listing(outside);
    const QStringList takenBefore = FileTree::listing(data).filter(".bad-");

    const KeptAside::Kept kept = keptBy(how, store, stem);

    QCOMPARE(kept.error, QString());
    QCOMPARE(kept.path, stem + "-3");
    QVERIFY(!isLink(kept.path));
    QCOMPARE(contentOf(kept.path), QByteArray("damaged"));
    QCOMPARE(modeOf(kept.path), 0600);
    QCOMPARE(QFileInfo::exists(store), how != "move");
    QCOMPARE(FileTree::listing(outside), outsideBefore);
    QStringList takenAfter = FileTree::listing(data).filter(".bad-");
    takenAfter.removeAll(QStringLiteral("store.json.bad-20250301-091530-3 600 damaged"));
    QCOMPARE(takenAfter, takenBefore);
}

void StoreFilesTest::keptAsideRunsOutOfNames()
{
    QTemporaryDir root;
    const QString store = root.filePath("store.json");
    QVERIFY(writeFile(store, "damaged"));
    const QString stem = store + ".bad-20250301-091530";
    for (int n = 1; n <= KeptAside::maxNames; ++n)
        QVERIFY(QFile::link(root.filePath("nowhere"), n == 1 ? stem : stem + u'-' + QString::number(n)));

    const KeptAside::Kept moved = KeptAside::move(store, stem);
    QCOMPARE(moved.path, QString());
    QVERIFY(!moved.error.isEmpty());
    QCOMPARE(KeptAside::copy("damaged", stem).path, QString());
    QCOMPARE(contentOf(store), QByteArray("damaged"));
    QVERIFY(!QFileInfo::exists(root.filePath("nowhere")));
}

void StoreFilesTest::keptAsideNeverThroughLinkedFolder_data()
{
    QTest::addColumn<QString>("how");
    for (const char* how : {"move", "keep", "copy", "copy file"})
        QTest::newRow(how) << QString(how);
}

// A folder of the data folder (the research memory's) replaced by a link to
// elsewhere: a damaged file seen through it is neither renamed nor changed
// there, nor is a copy written there; the refusal names the link.
void StoreFilesTest::keptAsideNeverThroughLinkedFolder()
{
    QFETCH(QString, how);
    TempHome home;
    const QString data = DataFolder::make();
    const QString outside = home.filePath("outside");
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(writeFile(outside + "/session.json", "damaged"));
    QVERIFY(QFile::setPermissions(outside + "/session.json", QFileDevice::Permissions(0x6644)));
    QVERIFY(QFile::link(outside, data + "/memory"));
    const QStringList before = FileTree::listing(outside);

    const QString path = data + "/memory/session.json";
    const QString stem = KeptAside::stem(path, ".bad-", QDateTime::currentDateTime());
    const KeptAside::Kept kept = keptBy(how, path, stem);

    QCOMPARE(kept.path, QString());
    QVERIFY2(kept.error.contains("„memory“"), qPrintable(kept.error));
    QCOMPARE(FileTree::listing(outside), before);
}

// Folders 0700 and files 0600 under the most open umask; a folder that an
// earlier version left open is closed, what a link points to is not touched.
void StoreFilesTest::privateWhateverTheUmask()
{
    QTemporaryDir root;
    const Umask open(0);

    const QString deep = root.filePath("a/b/c");
    QVERIFY(PrivateFiles::makeFolder(deep));
    for (const QString& folder : {root.filePath("a"), root.filePath("a/b"), deep})
        QCOMPARE(modeOf(folder), 0700);

    const QString older = root.filePath("older");
    QVERIFY(QDir().mkdir(older) && QFile::setPermissions(older, QFileDevice::Permissions(0x7755)));
    QCOMPARE(modeOf(older), 0755);
    QVERIFY(PrivateFiles::makeFolder(older));
    QCOMPARE(modeOf(older), 0700);

    const QString shared = root.filePath("shared");
    QVERIFY(QDir().mkdir(shared) && QFile::setPermissions(shared, QFileDevice::Permissions(0x7755)));
    QVERIFY(QFile::link(shared, root.filePath("linked")));
    QVERIFY(PrivateFiles::makeFolder(root.filePath("linked")));
    QCOMPARE(modeOf(shared), 0755);

    // A save file, new and over a file that was open to all.
    for (const char* name : {"new.json", "open.json"}) {
        const QString path = root.filePath(name);
        if (QByteArray(name) == "open.json") {
            QVERIFY(writeFile(path, "{}"));
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6666)));
            QCOMPARE(modeOf(path), 0666);
        }
        QCOMPARE(AtomicFile::replace(path, "{\"a\": 1}"), QString());
        QCOMPARE(modeOf(path), 0600);
    }

    QFile journal(root.filePath("run.jsonl"));
    QString error;
    QVERIFY2(PrivateFiles::openAppend(journal, &error), qPrintable(error));
    journal.write("{}\n");
    journal.close();
    QCOMPARE(modeOf(root.filePath("run.jsonl")), 0600);
    // A link at an appended file's name is not followed.
    QVERIFY(QFile::link(root.filePath("elsewhere.jsonl"), root.filePath("linked.jsonl")));
    QFile linked(root.filePath("linked.jsonl"));
    QVERIFY(!PrivateFiles::openAppend(linked, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(root.filePath("elsewhere.jsonl")));
}

// The settings library replaces its file keeping the file's mode: a file
// prepared 0600 stays so.
void StoreFilesTest::preparedSettingsStayPrivate()
{
    QTemporaryDir root;
    const Umask open(0);
    const QString ini = root.filePath("config/QX/Velmora.ini");
    QVERIFY(PrivateFiles::prepare(ini));
    QCOMPARE(modeOf(root.filePath("config/QX")), 0700);
    QCOMPARE(modeOf(ini), 0600);
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue("ai/provider", "claude");
    }
    QCOMPARE(modeOf(ini), 0600);
    QVERIFY(contentOf(ini).contains("provider=claude"));

    QVERIFY(QFile::setPermissions(ini, QFileDevice::Permissions(0x6644)));
    QVERIFY(PrivateFiles::prepare(ini));
    QCOMPARE(modeOf(ini), 0600);

    // A link in the file's place is the user's (a dotfiles setup): it stays,
    // and what it leads to keeps its bytes and its mode.
    const QString chosen = root.filePath("chosen.ini");
    QVERIFY(writeFile(chosen, "[a]\nb=1\n"));
    QVERIFY(QFile::setPermissions(chosen, QFileDevice::Permissions(0x6644)));
    const QString linked = root.filePath("config/linked.ini");
    QVERIFY(QFile::link(chosen, linked));
    QVERIFY(PrivateFiles::prepare(linked));
    QVERIFY(isLink(linked));
    QCOMPARE(contentOf(chosen), QByteArray("[a]\nb=1\n"));
    QCOMPARE(modeOf(chosen), 0644);
}

void StoreFilesTest::leftovers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("a save's temporary file") << "store.json.Ab1dE9" << "file" << true;
    QTest::newRow("digits first") << "store.json.90xQ2z" << "file" << true;
    QTest::newRow("a person's backup") << "store.json.backup" << "file" << false;
    QTest::newRow("a capital backup") << "store.json.Backup" << "file" << false;
    QTest::newRow("a word and digits") << "store.json.old123" << "file" << false;
    QTest::newRow("capitals and digits") << "store.json.BAK001" << "file" << false;
    QTest::newRow("letters alone") << "store.json.AbCdEf" << "file" << false;
    QTest::newRow("the store itself") << "store.json" << "file" << false;
    QTest::newRow("a kept-aside file") << "store.json.bad-20250301-091530" << "file" << false;
    QTest::newRow("five letters") << "store.json.AbCdE" << "file" << false;
    QTest::newRow("seven letters") << "store.json.AbCdEfG" << "file" << false;
    QTest::newRow("not a letter") << "store.json.AbCd-f" << "file" << false;
    QTest::newRow("another store's") << "other.json.AbCdEf" << "file" << false;
    QTest::newRow("a link") << "store.json.Qw3rTy" << "link" << false;
    QTest::newRow("a folder") << "store.json.F0lder" << "folder" << false;
}

void StoreFilesTest::leftovers()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QTemporaryDir root;
    const QString data = root.filePath("data");
    QVERIFY(QDir().mkpath(data));
    QVERIFY(writeFile(root.filePath("target"), "elsewhere"));
    const QString path = data + u'/' + name;
    if (kind == "file")
        QVERIFY(writeFile(path, "half a save"));
    else if (kind == "link")
        QVERIFY(QFile::link(root.filePath("target"), path));
    else
        QVERIFY(QDir().mkdir(path));

    QCOMPARE(SaveFiles::removeLeftovers(data + "/store.json"), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(path) || isLink(path), !removed);
    QCOMPARE(contentOf(root.filePath("target")), QByteArray("elsewhere"));
}

// A rename lasts only once the folder holding the new name is on the disk.
void StoreFilesTest::commitSyncsTheFolder()
{
    QTemporaryDir root;
    const QString path = root.filePath("store.json");
    QVERIFY(writeFile(path, "old"));
    AtomicFile file(path);
    QVERIFY(file.open());
    file.write("new");
    FolderSyncs::start();
    QVERIFY(file.commit());
    const QStringList synced = FolderSyncs::stop();
    QCOMPARE(contentOf(path), QByteArray("new"));
    QVERIFY2(synced.contains(QFileInfo(root.path()).canonicalFilePath()), qPrintable(synced.join(u' ')));
}

// keys.dat: saved privately and durably, its leftovers removed at the look
// at start, a damaged one kept aside past planted links.
void StoreFilesTest::keysFile()
{
    TempHome home;
    const Umask open(0);
    SecretStore::setMachineId("machine");
    const QString path = SecretStore::filePath();
    const QString folder = QFileInfo(path).absolutePath();
    QCOMPARE(modeOf(folder), 0700);

    FolderSyncs::start();
    QVERIFY(SecretStore::write("claude", "sk-key"));
    QVERIFY(FolderSyncs::stop().contains(QFileInfo(folder).canonicalFilePath()));
    QCOMPARE(modeOf(path), 0600);

    QVERIFY(writeFile(path + ".XyZabc", "half"));
    QVERIFY(writeFile(path, "not json"));
    const QString outside = home.filePath("outside");
    QVERIFY(QDir().mkpath(outside));
    // Links at the names of this minute and the next.
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = -2; s < 120; ++s) {
        const QString stem = path + ".damaged-" + now.addSecs(s).toString("yyyyMMdd-HHmmss");
        QVERIFY(QFile::link(outside + "/planted-" + QString::number(s + 2), stem));
    }
    const SecretStore::Damage damage = SecretStore::keepDamaged({"claude"});
    QCOMPARE(damage.kind, SecretStore::Damage::WholeFile);
    QVERIFY(damage.keptAs.endsWith("-2"));
    QVERIFY(!isLink(damage.keptAs));
    QCOMPARE(contentOf(damage.keptAs), QByteArray("not json"));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // What a save cut short left is weighed at the start, not removed by its
    // name: one that holds no key goes.
    QVERIFY(QFileInfo::exists(path + ".XyZabc"));
    SettingsSave::finishInterrupted();
    QVERIFY(!QFileInfo::exists(path + ".XyZabc"));
    SecretStore::setMachineId({});
}

// A keys.dat that an older version left open to all is closed when the
// settings open it, not only once the keys are next saved; a link in its
// place is not followed.
void StoreFilesTest::keysFileLeftOpenIsClosedAtStart()
{
    TempHome home;
    SecretStore::setMachineId("machine");
    const QString path = SecretStore::filePath();
    QVERIFY(SecretStore::write("claude", "sk-key"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6666)));
    QCOMPARE(modeOf(path), 0666);
    {
        SettingsController settings;
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(settings.keys().value("claude").toString(), QString("sk-key"));
    }

    const QString outside = home.filePath("outside.dat");
    QVERIFY(QFile::rename(path, outside));
    QVERIFY(QFile::setPermissions(outside, QFileDevice::Permissions(0x6644)));
    QVERIFY(QFile::link(outside, path));
    {
        SettingsController settings;
        QCOMPARE(modeOf(outside), 0644);
    }
    SecretStore::setMachineId({});
}

QTEST_GUILESS_MAIN(StoreFilesTest)
#include "tst_storefiles.moc"
