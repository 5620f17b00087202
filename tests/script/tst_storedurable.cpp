#include "script/library/ScriptLibrary.h"
#include "script/runtime/Journal.h"
#include "support/FileTree.h"
#include "support/FolderSyncs.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The script area's files on disk: scripts.json and a run's journal are
// private whatever the umask, and a file replaced whole has its folder
// synced after the rename.
class StoreDurableTest : public QObject
{
    Q_OBJECT

private slots:
    void scriptsFile();
    void journal();
};

void StoreDurableTest::scriptsFile()
{
    QTemporaryDir root;
    const FileTree::Umask open(0);
    const QString folder = root.filePath(QStringLiteral("data"));
    Script::ScriptLibrary library(folder + QStringLiteral("/scripts.json"));
    FolderSyncs::start();
    QVERIFY(!library.create().isEmpty());
    const QStringList synced = FolderSyncs::stop();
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
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6666)));
    FolderSyncs::start();
    QVERIFY(journal.rewrite());
    const QStringList synced = FolderSyncs::stop();
    QVERIFY2(synced.contains(QFileInfo(root.path()).canonicalFilePath()), qPrintable(synced.join(u' ')));
    QCOMPARE(FileTree::modeOf(path), 0600);
    QVERIFY(FileTree::contentOf(path).contains("\"seed\""));
}

QTEST_GUILESS_MAIN(StoreDurableTest)
#include "tst_storedurable.moc"
