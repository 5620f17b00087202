/*
 * Runs the script library and the journal against real files in temporary folders and then
 * examines the result on disk: permission bits, contents, leftover files and which folders were
 * synced. Each test sets up its folder, performs the save in question through the stores' own
 * calls, and compares the state before and after. The helpers that record syncs or fill the disk
 * are switched on just before that save and off right after it, so the preparation doesn't count.
 * Two tests are table driven and go through the same steps for both stores.
 */
#include "script/library/ScriptLibrary.h"
#include "script/runtime/Journal.h"
#include "support/FileTree.h"
#include "support/FolderSyncs.h"
#include "support/FullDisk.h"
#include "support/TempHome.h"
#include "services/files/DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The script area's files on disk: scripts.json and a run's journal are
// private whatever the umask, a file replaced whole has its folder synced
// after the rename, keeps its old content when the disk takes no more, and
// is never written through a link at its name.
class StoreDurableTest : public QObject
{
    Q_OBJECT

private slots:
    void scriptsFile();
    void journal();
    // Qt Test pairs the slots by name: the one ending in _data fills the table, and the test then
    // runs once for each row.
    void fullDiskKeepsTheFile_data();
    void fullDiskKeepsTheFile();
    void linkAtTheNameIsReplaced_data();
    void linkAtTheNameIsReplaced();
    void foreignDataFolderIsNotRead();
};

void StoreDurableTest::scriptsFile()
{
    QTemporaryDir root;
    // With a umask of 0 the system removes no permission bits, so the private modes checked below
    // must come from the store itself.
    const FileTree::Umask open(0);
    const QString folder = root.filePath(QStringLiteral("data"));
    Script::ScriptLibrary library(folder + QStringLiteral("/scripts.json"));
    // Recording starts before create(), which has to make both the folder and the file: the test
    // itself never creates the data folder.
    FolderSyncs::start();
    QVERIFY(!library.create().isEmpty());
    const QStringList synced = FolderSyncs::stop();
    // Compared as a canonical path, since the temporary folder may be reached through a link. On
    // failure the message lists the folders that were synced.
    QVERIFY2(synced.contains(QFileInfo(folder).canonicalFilePath()), qPrintable(synced.join(u' ')));
    QCOMPARE(FileTree::modeOf(folder), 0700);
    QCOMPARE(FileTree::modeOf(library.path()), 0600);
}

void StoreDurableTest::journal()
{
    QTemporaryDir root;
    const FileTree::Umask open(0);
    const QString path = root.filePath(QStringLiteral("s.jsonl"));
    Script::Journal journal(path);
    journal.start(); // the first line, appended to a new file
    QCOMPARE(FileTree::modeOf(path), 0600);
    // Opens the file for reading and writing to everyone, so the 0600 found after the rewrite
    // can't be a remainder of the mode start() gave it.
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6666)));
    FolderSyncs::start();
    QVERIFY(journal.rewrite());
    const QStringList synced = FolderSyncs::stop();
    QVERIFY2(synced.contains(QFileInfo(root.path()).canonicalFilePath()), qPrintable(synced.join(u' ')));
    QCOMPARE(FileTree::modeOf(path), 0600);
    // Shows that the rewrite kept the journal's content and didn't just leave a private but empty
    // file.
    QVERIFY(FileTree::contentOf(path).contains("\"seed\""));
}

void StoreDurableTest::fullDiskKeepsTheFile_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("disk");
    // Crosses both stores with each way of filling the disk, one row per pair.
    for (const char* store : {"scripts.json", "journal"}) {
        for (const QString& disk : FullDisk::ways)
            QTest::addRow("%s, %s", store, qPrintable(disk)) << QString(store) << disk;
    }
}

void StoreDurableTest::fullDiskKeepsTheFile()
{
    QFETCH(QString, store);
    QFETCH(QString, disk);
    FULL_DISK_ROW_IN_CHILD(disk);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    // The disk is prepared before the stores write their first version, and begin() comes only
    // after that version has been read back.
    QVERIFY(FullDisk::prepare(disk, folder));
    Script::ScriptLibrary library(folder + QStringLiteral("/scripts.json"));
    Script::Journal journal(folder + QStringLiteral("/s.jsonl"));
    QString id;
    if (store == "scripts.json") {
        id = library.create();
        QVERIFY(library.setText(id, QStringLiteral("МЕТОД „Стар“\n")));
    } else {
        journal.start();
        journal.record(QStringLiteral("k"), Script::Value(QStringLiteral("отговор")));
    }
    const QString path = store == "scripts.json" ? library.path() : journal.path();
    const QByteArray before = FileTree::contentOf(path);
    // Without this check the later comparison would also pass if nothing had been written in the
    // first place, empty against empty.
    QVERIFY(!before.isEmpty());

    QVERIFY(FullDisk::begin(disk, folder));
    QString error;
    if (store == "scripts.json") {
        QVERIFY(library.setText(id, QStringLiteral("МЕТОД „Нов“\n"))); // kept in memory
        QVERIFY(!library.save(&error));
    } else {
        // The journal reports failure by its return value and hands over the reason separately,
        // while the library fills the error passed to save().
        QVERIFY(!journal.rewrite());
        error = journal.takeWriteError();
    }
    FullDisk::end();

    // Both stores give the same reason; the library puts its own sentence in front.
    QCOMPARE(error, store == "scripts.json" ? QStringLiteral("Скриптовете не могат да се запишат: на диска няма място")
                                            : QStringLiteral("на диска няма място"));
    QCOMPARE(FileTree::contentOf(path), before);
    // The pattern also matches names that merely begin with the store's name, hidden ones
    // included, so a temporary file such as scripts.json.abc left by the failed save would show up
    // as a second entry.
    QCOMPARE(QDir(folder).entryList({QFileInfo(path).fileName() + u'*'}, QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});
}

void StoreDurableTest::linkAtTheNameIsReplaced_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("scripts.json") << "scripts.json";
    QTest::newRow("journal") << "journal";
}

// A link planted at a store's name: the save replaces the link with the
// store's own file, and what the link pointed to stays as it was.
void StoreDurableTest::linkAtTheNameIsReplaced()
{
    QFETCH(QString, store);
    QTemporaryDir root;
    const QString target = root.filePath(QStringLiteral("elsewhere.txt"));
    {
        // The block closes the file, so its 11 bytes are written out before a store meets the
        // link.
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a store") == 11);
    }
    const QString path = root.filePath(store == "scripts.json" ? QStringLiteral("scripts.json")
                                                               : QStringLiteral("s.jsonl"));
    QVERIFY(QFile::link(target, path));
    if (store == "scripts.json") {
        Script::ScriptLibrary library(path);
        QVERIFY(!library.create().isEmpty());
        QVERIFY2(library.lastError().isEmpty(), qPrintable(library.lastError()));
    } else {
        Script::Journal journal(path);
        QVERIFY(journal.rewrite());
    }
    // Checked first because reading through a surviving link would also give non-empty content,
    // that of the target.
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(!FileTree::contentOf(path).isEmpty());
    QCOMPARE(FileTree::contentOf(target), QByteArray("not a store"));
}

// A data folder of another user: its scripts are neither read nor written,
// and the library says why.
void StoreDurableTest::foreignDataFolderIsNotRead()
{
    if (::geteuid() != 0)
        QSKIP("a folder of another user is made by changing its owner: needs root");
    TempHome home;
    const QString data = DataFolder::make();
    const QString path = data + QStringLiteral("/scripts.json");
    {
        // The block ends this library's life before the folder changes owner. Its text carries the
        // word that is searched for in the second library later.
        Script::ScriptLibrary theirs(path);
        QVERIFY(theirs.setText(theirs.create(), QStringLiteral("МЕТОД „Техен“\n")));
    }
    const QByteArray before = FileTree::contentOf(path);
    QVERIFY(::chown(QFile::encodeName(data).constData(), 65534, 65534) == 0);
    // The test runs as root, which ordinary permission bits don't stop, so a refusal here has to
    // come from the program's own look at the owner.
    Script::ScriptLibrary library(path);
    QString message;
    const bool loaded = library.load(&message);
    QString error;
    // save() is tried only if setText() succeeded; a failure of either one makes the result false.
    const bool saved = library.setText(library.create(), QStringLiteral("МЕТОД „Мой“\n")) && library.save(&error);
    // The owner is put back before the outcomes are checked, because a failing QVERIFY leaves the
    // function at once. That is why they are held in variables until here.
    QVERIFY(::chown(QFile::encodeName(data).constData(), 0, 0) == 0);
    QVERIFY(!loaded);
    QCOMPARE(message, "Скриптовете не могат да се прочетат: папката с данни „" + data
                          + "“ е на друг потребител, затова програмата не чете и не пише в нея");
    // Looks for the first library's word in the entries, since the library may hold the one just
    // created in memory.
    QVERIFY(std::none_of(library.entries().cbegin(), library.entries().cend(),
                         [](const Script::ScriptLibrary::Entry& entry) { return entry.text.contains(u"Техен"); }));
    QVERIFY(!saved);
    QCOMPARE(FileTree::contentOf(path), before);
}

// Runs with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(StoreDurableTest)
#include "tst_storedurable.moc"
