/*
 * Drives a ScriptStore over a ScriptLibrary in a temporary folder and checks its answers, its
 * signals and the bytes left in scripts.json. An edit travels in stages: editText() holds it, a
 * pause or another operation hands it to the library, the file is written, and a check in the
 * LiveCheck pool reports back through the event loop. Tests of the later stages therefore wait on
 * signals or process events before they count anything. Where the order of stages matters,
 * HeldTaskCheck and HeldLiveChecks block the worker threads on semaphores until the test lets them
 * go. Tests about broken folders, damaged files and full disks build their own library and store.
 */
#include "app/editor/LiveCheck.h"
#include "app/engines/WorkPool.h"
#include "app/models/AreaModels.h"
#include "app/scripts/ScriptStore.h"
#include "script/library/LibraryFixtures.h"
#include "script/library/MappedFile.h"
#include "script/library/ScriptLibrary.h"
#include "script/library/ScriptsFile.h"
#include "support/FullDisk.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <utility>

#include <sys/stat.h>

using Script::ScriptLibrary;

namespace {

// A block without a name gives an empty string, so it shows up in the comparison instead of
// vanishing from it.
QStringList namesIn(const QVariantList& blocks)
{
    QStringList names;
    for (const QVariant& block : blocks)
        names.append(block.toMap().value("name").toString());
    return names;
}

QStringList messagesOf(const QVariantList& diagnostics)
{
    QStringList messages;
    for (const QVariant& diagnostic : diagnostics)
        messages.append(diagnostic.toMap().value("message").toString());
    return messages;
}

using LibraryFixtures::writeFile;

// A task check that waits until the test lets it finish.
struct HeldTaskCheck {
    // Gets one permit per run of the check, so it also counts runs: a permit left over after the
    // first is taken would mean a second run.
    QSemaphore started;
    QSemaphore release;
    // Written on the worker's thread and read on the test's, hence atomic.
    std::atomic_bool sawCancel = false;

    // The returned function points back at this object, which must outlive each run. The tests
    // wait for the run to end before they return.
    ScriptStore::TaskCheck function()
    {
        return [this](const QString& text, const std::function<bool()>& cancelled) {
            started.release();
            release.acquire();
            // Asked only once the test has let go, so the answer covers whatever happened while
            // the check was held.
            sawCancel = cancelled();
            return QVariantMap{{"ok", true}, {"text", text.left(10)}};
        };
    }
};

// Every thread of the live checks busy until release(), or the end of the
// test whatever its outcome.
class HeldLiveChecks
{
public:
    // Starts one job per pool thread. Each job reports through busy and then blocks on m_held, so
    // with four threads the fourth permit arrives only when the four are occupied. Should some not
    // start within five seconds, holding() is false and the test cannot rely on later checks being
    // queued.
    HeldLiveChecks()
    {
        QThreadPool& checks = LiveCheck::pool();
        QSemaphore busy;
        for (int i = 0; i < checks.maxThreadCount(); ++i)
            checks.start([this, &busy] {
                busy.release();
                m_held.acquire();
            });
        m_holding = busy.tryAcquire(checks.maxThreadCount(), 5000);
    }
    // The jobs wait on m_held, a member of this object, so they must have finished before it goes.
    ~HeldLiveChecks()
    {
        release();
        LiveCheck::pool().waitForDone();
    }
    bool holding() const { return m_holding; }
    void release()
    {
        // Only the first call hands out permits. A test may release early and the destructor can
        // still call this without adding a second set. The number must match the jobs started, so
        // the pool's size has to stay the same in between.
        if (!std::exchange(m_released, true))
            m_held.release(LiveCheck::pool().maxThreadCount());
    }

private:
    // Starts with no permits, which is what makes the jobs block.
    QSemaphore m_held;
    bool m_holding = false;
    bool m_released = false;
};

// The file as it stands. Not through a library's load: that tidies away the
// temporary files beside the file, the store's write under way among them.
QString textOnDisk(const QString& path, const QString& id)
{
    // A missing file and an unknown id both give an empty text. A file that is there but cannot be
    // opened or parsed gives a marker instead, so a half-written file is not taken for an absent
    // script.
    if (!QFileInfo::exists(path))
        return {};
    QString error;
    const std::shared_ptr<const Script::MappedFile> file = Script::MappedFile::open(path, &error);
    QList<ScriptLibrary::Entry> entries;
    if (!file || Script::ScriptsFile::read(file, &entries) != Script::ScriptsFile::Verdict::Read)
        return QStringLiteral("(unreadable)");
    for (const ScriptLibrary::Entry& entry : std::as_const(entries)) {
        if (entry.id == id)
            return entry.text;
    }
    return {};
}

} // namespace

// The script store as the interface sees it: maps and lists of the library,
// the operations that change it, data files, and checks off the GUI thread.
class ScriptStoreTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function, and around each data row of
    // one, so no script or signal count carries over.
    void init();
    void cleanup();
    void methodsBlocks();
    void scriptListFollowsTheStoreInPlace();
    void infoMapOfUserAndNamelessScripts();
    void setTextAnswersWithoutTouchingUnchangedScripts();
    void copyOfUnknownIdStillAnnouncesAChange();
    void versionRowsFromOldestToNewest();
    void methodIsCheckedWithItsIncludes();
    void describesDataFiles_data();
    void describesDataFiles();
    void dataFileThatIsNoFile_data();
    void dataFileThatIsNoFile();
    void checkTaskRunsOnceAndReportsAfterItsEnd();
    void anEditCancelsTheRunningTaskCheck();
    void newerCheckOfAScriptDropsTheOlderAnswer();
    void pendingEditLandsInItsOwnScriptBeforeCopyOrOpen();
    void pendingEditIsWrittenAfterAPauseAndChecked();
    void pendingEditIsWrittenWhenTheStoreEnds();
    void methodsAreAnnouncedOnlyWhenTheyChange_data();
    void methodsAreAnnouncedOnlyWhenTheyChange();
    void savesCodeAsAFunctionLibrary();
    void processLibraryKeepsGoingWithADamagedFile();
    void failedSaveBecomesTheNotice();
    void typingOnWhileTheCheckWaitsDropsItsAnswer();
    void failedWriteAfterTypingBecomesTheNotice();
    void editOnAFullDiskLandsOnceThereIsRoom_data();
    void editOnAFullDiskLandsOnceThereIsRoom();
    void anEditIsOnDiskBeforeItsCheckEnds();
    void steadyTypingIsWrittenWithinTheLongestWait();

private:
    // The order of these three matters: members are destroyed from the last to the first, so the
    // store goes before the library it points to, and the library before its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptLibrary> m_library;
    std::unique_ptr<ScriptStore> m_store;
    // The id of the one script that may be edited; the built-in ones refuse changes.
    QString m_user;
};

void ScriptStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_library = std::make_unique<ScriptLibrary>(m_dir->filePath("scripts.json"));
    LibraryFixtures::addBuiltins(*m_library);
    // With no interval between versions, texts saved milliseconds apart are each kept. The version
    // counts expected below depend on it.
    m_library->setVersionInterval(0);
    m_user = LibraryFixtures::addUser(*m_library, QStringLiteral("МЕТОД „Мой“\n\nЛОГ 1\n"));
    // Built last, so the store starts from a library that already has its scripts.
    m_store = std::make_unique<ScriptStore>(m_library.get());
}

// The store goes first, because ending it can still write a pending edit. Both pools are shared by
// the whole process, so they are drained here to keep a job of one test from running into the
// next.
void ScriptStoreTest::cleanup()
{
    m_store.reset();
    WorkPool::instance()->waitForDone();
    LiveCheck::pool().waitForDone();
}

// The libraries „Задачи“ and „Общи функции“ exist as well, but hold only a task and functions, so
// they give no block.
void ScriptStoreTest::methodsBlocks()
{
    // Only the libraries that hold a method; the user's goes with its last one.
    QCOMPARE(namesIn(m_store->property("methods").toList()), QStringList({"Еволюционно търсене", "Моите скриптове"}));
    QVERIFY(m_store->remove(m_user));
    QCOMPARE(namesIn(m_store->property("methods").toList()), QStringList({"Еволюционно търсене"}));
}

namespace {

// The script list as "kind name icon note", a broken row marked "!".
QStringList listed(const RowModel* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        const QVariantMap row = list->get(i);
        QString line = row.value("kind").toString() + QLatin1Char(' ') + row.value("name").toString();
        // Headers and the row of an empty library stay "kind name"; only a script row gets its
        // icon and note.
        if (row.value("kind") == "script")
            line += QLatin1Char(' ') + row.value("icon").toString() + QLatin1Char(' ') + row.value("note").toString();
        if (row.value("broken").toBool())
            line += QStringLiteral(" !");
        out << line;
    }
    return out;
}

} // namespace

void ScriptStoreTest::scriptListFollowsTheStoreInPlace()
{
    // The same model is read before and after the changes. The store has to update it in place,
    // since a view bound to it would otherwise show a stale list.
    const RowModel* list = m_store->scriptList();
    QCOMPARE(listed(list), QStringList({
                               "header Еволюционно търсене",
                               "script Проба на задача account_tree вграден",
                               "header Задачи",
                               "script Подреждане на опашка flag вграден · задача",
                               "header Общи функции",
                               "script помощи за проба function вграден · общи функции",
                               "script още помощи function вграден · общи функции",
                               "header Моите скриптове",
                               "script Мой account_tree собствен",
                           }));
    const int mine = list->lastIndexOf("scriptId", m_user);
    // Four headers and four built-in scripts come before it, at rows 0 to 7.
    QCOMPARE(mine, 8);

    // A script that went wrong stays on its row, which tells what changed.
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
    QVERIFY(m_store->setText(m_user, QStringLiteral("МЕТОД „Мой“\n\nЛОГ (\n")));
    // The count is taken from the library, so the test does not depend on how many errors the
    // parser finds in one unclosed bracket.
    const int errors = m_library->info(m_user).errors;
    QVERIFY(errors > 0);
    QCOMPARE(listed(list).at(mine), QStringLiteral("script Мой account_tree собствен · грешки: %1 !").arg(errors));
    QCOMPARE(inserted.count() + removed.count(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), mine);
    // The third argument of dataChanged lists the roles that changed. The name and icon are the
    // same for the broken text, so they must not be named.
    QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>({ScriptListRow::NoteRole, ScriptListRow::BrokenRole}));

    // The last script of a library gone, the library says it has none.
    QVERIFY(m_store->remove(m_user));
    // Row 7 is the header. Its script row is replaced by an "empty" one, which keeps the total at
    // nine.
    QCOMPARE(listed(list).mid(7), QStringList({"header Моите скриптове", "empty Моите скриптове"}));
    QCOMPARE(list->count(), 9);
}

void ScriptStoreTest::infoMapOfUserAndNamelessScripts()
{
    const QVariantMap builtin = m_store->info(LibraryFixtures::methodId);
    // The number of keys is fixed here on purpose of comparison: a key added to the map, or one
    // dropped from it, must be reflected in this count.
    QCOMPARE(builtin.size(), 21);
    QCOMPARE(builtin.value("modified").toString(), QString());
    QCOMPARE(builtin.value("wantsTask").toBool(), true);
    QVERIFY(!builtin.contains("unavailable"));

    // A text with no МЕТОД line has no name to show, so the map carries a placeholder. This save
    // also adds a version to the one the script started with, which makes the two expected below.
    QVERIFY(m_store->setText(m_user, QStringLiteral("x = 1\n")));
    const QVariantMap nameless = m_store->info(m_user);
    QCOMPARE(nameless.value("name").toString(), QStringLiteral("(без име)"));
    QCOMPARE(nameless.value("modified").toString(),
             m_library->find(m_user)->modified.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    QCOMPARE(nameless.value("versions").toInt(), 2);
    QVERIFY(m_store->info(QStringLiteral("няма")).isEmpty());
}

void ScriptStoreTest::setTextAnswersWithoutTouchingUnchangedScripts()
{
    QSignalSpy changed(m_store.get(), &ScriptStore::changed);
    // The answer says whether the script now has the given text, not whether something was
    // written. An unknown id reads as empty, so setting it to empty succeeds and to "x" fails; a
    // text already stored succeeds; a built-in script refuses. None of the four changes the
    // library, so none is announced.
    QVERIFY(m_store->setText(QStringLiteral("няма"), QString()));
    QVERIFY(!m_store->setText(QStringLiteral("няма"), QStringLiteral("x")));
    QVERIFY(m_store->setText(m_user, m_store->text(m_user)));
    QVERIFY(!m_store->setText(LibraryFixtures::methodId, QStringLiteral("x")));
    QCOMPARE(changed.count(), 0);
    QVERIFY(m_store->setText(m_user, QStringLiteral("МЕТОД „Мой“\n\nЛОГ 2\n")));
    QCOMPARE(changed.count(), 1);
}

void ScriptStoreTest::copyOfUnknownIdStillAnnouncesAChange()
{
    QSignalSpy changed(m_store.get(), &ScriptStore::changed);
    QCOMPARE(m_store->createCopy(QStringLiteral("няма")), QString());
    QCOMPARE(changed.count(), 1);
    // A refused removal and a version index out of range both answer false and stay silent, unlike
    // the failed copy above; the count therefore remains one.
    QVERIFY(!m_store->remove(LibraryFixtures::methodId));
    QVERIFY(!m_store->restore(m_user, 99));
    QCOMPARE(changed.count(), 1);
}

void ScriptStoreTest::versionRowsFromOldestToNewest()
{
    // The user script already keeps the template's text as one version.
    m_store->setText(m_user, QStringLiteral("МЕТОД „Мой“\n\nЛОГ 2\nЛОГ 3\n"));
    m_store->setText(m_user, QStringLiteral("МЕТОД „Мой“\n\nЛОГ 4\n"));
    const QVariantList rows = m_store->versions(m_user);
    // Three texts have been replaced by now: the template, the one from init() with ЛОГ 1, and the
    // one with ЛОГ 2 and ЛОГ 3. The current text is not among the versions.
    QCOMPARE(rows.size(), 3);
    // The index counts back from the newest version, which is 0, and is the number restore()
    // takes. The rows run the other way, so the first of three has index 2.
    QCOMPARE(rows.at(0).toMap().value("index").toLongLong(), 2);
    QCOMPARE(rows.at(2).toMap().value("index").toLongLong(), 0);
    // A line break at the end counts as starting one more line: header, blank, ЛОГ 2, ЛОГ 3 and
    // the empty rest make five.
    QCOMPARE(rows.at(2).toMap().value("lines").toLongLong(), 5);
    QCOMPARE(rows.at(1).toMap().value("lines").toLongLong(), 4);
    QCOMPARE(rows.at(2).toMap().value("saved").toString(),
             m_library->versions(m_user).first().saved.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    QVERIFY(m_store->versions(QStringLiteral("няма")).isEmpty());
}

void ScriptStoreTest::methodIsCheckedWithItsIncludes()
{
    // Fine on its own, wrong together with what it includes.
    m_store->setText(m_user, QStringLiteral("МЕТОД „Мой“\nВКЛЮЧИ „помощи за проба“\n\n"
                                            "ФУНКЦИЯ сбор(х)\n  ВЪРНИ х\nКРАЙ\n\nЛОГ 1\n"));
    // Both messages come from combining the method with its include, and the second from a library
    // that the included one brings in itself. Neither would appear if only the direct text were
    // parsed.
    QCOMPARE(messagesOf(m_store->diagnostics(m_user)),
             QStringList({"включеният „помощи за проба“ иска МОДЕЛ - добавете ИЗИСКВА МОДЕЛ в главата на метода",
                          "функцията „сбор“ я има и в метода, и във включения „още помощи“"}));
    // A missing include makes the snapshot fail: the plain parse is shown.
    m_store->setText(m_user, QStringLiteral("МЕТОД „Мой“\nВКЛЮЧИ „липсващи“\n\nЛОГ 1\n"));
    QVERIFY(m_store->diagnostics(m_user).isEmpty());
    const QVariantList broken = m_store->diagnostics(LibraryFixtures::functionsId);
    QVERIFY(broken.isEmpty());
    QVERIFY(m_store->diagnostics(QStringLiteral("няма")).isEmpty());

    m_store->setText(m_user, QStringLiteral("МЕТОД „Мой“\n\nх = 1 @\n"));
    const QVariantMap first = m_store->diagnostics(m_user).first().toMap();
    QCOMPARE(first.value("line").toInt(), 3);
    QCOMPARE(first.value("warning").toBool(), false);
    QVERIFY(first.value("text").toString().startsWith(QStringLiteral("Ред 3, колона ")));
}

void ScriptStoreTest::describesDataFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<int>("rows");

    // Column names come back in lower case, and the header line is not counted: three lines of
    // text, two rows.
    QTest::newRow("UTF-8") << QByteArray("Име;Възраст\nАна;31\nБоян;28\n") << true << QString()
                           << QStringList{"име", "възраст"} << 2;
    // "Име;Град" and one row in Windows-1251: not UTF-8.
    QTest::newRow("Windows-1251") << QByteArray("\xc8\xec\xe5;\xc3\xf0\xe0\xe4\n\xc0\xed\xe0;\xd1\xee\xf4\xe8\xff\n")
                                  << true << QString() << QStringList{"име", "град"} << 1;
    QTest::newRow("just over the file limit") << QByteArray(8000001, 'x') << false
                                              << QStringLiteral("файлът е твърде голям") << QStringList() << 0;
    // The reader takes a file of exactly its limit; the table's own limit is
    // then what refuses it, and the message says which limit.
    QTest::newRow("at the file limit, over the text limit")
        << QByteArray(8000000, 'x') << false << QStringLiteral("таблицата е твърде голяма (над 2000000 знака)")
        << QStringList() << 0;
    // A refused table reports no columns and no rows, even though its header could be read.
    QTest::newRow("header only") << QByteArray("a;b\n") << false
                                 << QStringLiteral("таблицата иска ред с имената на колоните и поне един ред с данни")
                                 << QStringList() << 0;
}

void ScriptStoreTest::describesDataFiles()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir->filePath(QStringLiteral("данни.csv"));
    QVERIFY(writeFile(path, bytes));
    const QVariantMap answer = m_store->describeData(QUrl::fromLocalFile(path));
    QCOMPARE(answer.value("name").toString(), QStringLiteral("данни.csv"));
    // QTEST compares with the named column of the current row, so the refused files go through the
    // same five checks as the accepted ones.
    QTEST(answer.value("ok").toBool(), "ok");
    QTEST(answer.value("error").toString(), "error");
    QTEST(answer.value("columns").toStringList(), "columns");
    QTEST(answer.value("rows").toInt(), "rows");

    // A plain path works as well as a file URL.
    QCOMPARE(m_store->describeData(QUrl(path)).value("ok"), answer.value("ok"));
}

void ScriptStoreTest::dataFileThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    // The link is judged by what it leads to, so /dev/zero behind an ordinary name gets the same
    // message as the FIFO. A folder gets the message of a file that does not open.
    const QString special = QStringLiteral("това не е обикновен файл, а канал или устройство");
    QTest::newRow("FIFO") << "fifo" << special;
    QTest::newRow("link to /dev/zero") << "zero" << special;
    QTest::newRow("folder") << "folder" << QStringLiteral("файлът не се отваря");
}

// Chosen as a data table, a FIFO with no writer and /dev/zero are refused
// at once with their reason: the window is never held by them.
void ScriptStoreTest::dataFileThatIsNoFile()
{
    QFETCH(QString, kind);
    const QString path = m_dir->filePath(QStringLiteral("данни.csv"));
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and /dev/zero
    // has no end. A store that began reading before looking at the kind of file would hang here.
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "zero")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else
        QVERIFY(QDir().mkdir(path));
    const QVariantMap answer = m_store->describeData(QUrl::fromLocalFile(path));
    QCOMPARE(answer.value("ok").toBool(), false);
    QTEST(answer.value("error").toString(), "error");
}

void ScriptStoreTest::checkTaskRunsOnceAndReportsAfterItsEnd()
{
    HeldTaskCheck held;
    m_store->setTaskCheck(held.function());
    QStringList events;
    connect(m_store.get(), &ScriptStore::checkingChanged, this, [&] {
        // The state is asked for inside the signal, which shows that checking() already gives the
        // new answer when the change is announced.
        events.append(m_store->checking(LibraryFixtures::taskId) ? "checking" : "idle");
    });
    connect(m_store.get(), &ScriptStore::taskChecked, this, [&](const QString& id, const QVariantMap& result) {
        events.append(id + ": " + result.value("text").toString());
    });
    m_store->checkTask(LibraryFixtures::taskId);
    // The second request comes while the first is still running and is dropped, and an unknown id
    // starts nothing. One run is expected from the three calls.
    m_store->checkTask(LibraryFixtures::taskId);
    m_store->checkTask(QStringLiteral("няма"));
    QVERIFY(m_store->checking(LibraryFixtures::taskId));
    QVERIFY(held.started.tryAcquire(1, 20000));
    held.release.release();
    QTRY_COMPARE(events.size(), 3);
    // The script is idle before its result is told, so a listener of taskChecked may start the
    // next check straight away. The text is the first ten characters that HeldTaskCheck passes
    // back.
    QCOMPARE(events, QStringList({"checking", "idle", LibraryFixtures::taskId + ": ЗАДАЧА „По"}));
    // The one permit was taken above; another would mean that the repeated request had run after
    // all.
    QVERIFY(!held.started.tryAcquire(1, 0));
    QVERIFY(!held.sawCancel);
}

void ScriptStoreTest::anEditCancelsTheRunningTaskCheck()
{
    // A copy, because the built-in task refuses edits.
    const QString task = m_library->createCopy(LibraryFixtures::taskId);
    HeldTaskCheck held;
    m_store->setTaskCheck(held.function());
    QSignalSpy checkingChanged(m_store.get(), &ScriptStore::checkingChanged);
    QSignalSpy taskChecked(m_store.get(), &ScriptStore::taskChecked);
    m_store->checkTask(task);
    QVERIFY(held.started.tryAcquire(1, 20000));
    QVERIFY(m_store->setText(task, m_store->text(task) + QStringLiteral("\n# по-късно\n")));
    // The worker is still blocked at this point. The store lets go of the check as soon as the
    // text changes, without waiting for the thread to notice.
    QVERIFY(!m_store->checking(task));
    // One for the start and one for the cancelling.
    QCOMPARE(checkingChanged.count(), 2);
    held.release.release();
    // First the worker ends, then the event loop delivers anything it posted. Only after both does
    // a count of zero show that the answer was dropped and not merely late.
    WorkPool::instance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(held.sawCancel);
    QCOMPARE(taskChecked.count(), 0);

    // A new check of the changed text can start at once.
    m_store->checkTask(task);
    QVERIFY(m_store->checking(task));
    // The permit of the cancelled run was taken earlier, so this one belongs to the new run.
    QVERIFY(held.started.tryAcquire(1, 20000));
    held.release.release();
    QTRY_COMPARE(taskChecked.count(), 1);
}

void ScriptStoreTest::newerCheckOfAScriptDropsTheOlderAnswer()
{
    QSignalSpy checked(m_store.get(), &ScriptStore::scriptChecked);
    m_store->setText(m_user, QStringLiteral("МЕТОД „Мой“\n\nх = 1 @\n"));
    m_store->checkScript(m_user);
    m_store->setText(m_user, QStringLiteral("МЕТОД „Мой“\n\nх = 1\n"));
    m_store->checkScript(m_user);
    m_store->checkScript(LibraryFixtures::methodId);
    // Three checks were asked for, two of them for the same script, and one of those gives way to
    // the other. Draining the pool and the events afterwards would bring a third answer to light.
    QTRY_COMPARE(checked.count(), 2);
    LiveCheck::pool().waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(checked.count(), 2);
    QMap<QString, QVariantList> answers;
    for (const QList<QVariant>& signal : checked)
        answers.insert(signal.at(0).toString(), signal.at(1).toList());
    // The older text had a stray @ and would have brought an error, so an empty list belongs to
    // the newer text.
    QVERIFY(answers.value(m_user).isEmpty());
    QVERIFY(answers.contains(LibraryFixtures::methodId));
    QVERIFY(answers.value(LibraryFixtures::methodId).isEmpty());
}

// The library is read straight after each operation, with no wait in between: the operation itself
// must hand over the pending edit before it does its own work. Otherwise a copy would miss the
// last words typed, or an edit could land in the script opened next.
void ScriptStoreTest::pendingEditLandsInItsOwnScriptBeforeCopyOrOpen()
{
    const QString other = m_store->create();
    const QString typed = QStringLiteral("МЕТОД „Мой“\n\nЛОГ „набрано“\n");
    m_store->editText(m_user, typed);
    // Opening another script reads its text: the edit goes to its own script first.
    QCOMPARE(m_store->text(other), m_library->text(other));
    QCOMPARE(m_library->text(m_user), typed);

    const QString again = QStringLiteral("МЕТОД „Мой“\n\nЛОГ „още“\n");
    m_store->editText(m_user, again);
    const QString copy = m_store->createCopy(m_user);
    QCOMPARE(m_library->text(m_user), again);
    QVERIFY(m_library->text(copy).contains(QStringLiteral("ЛОГ „още“")));

    m_store->editText(m_user, QStringLiteral("МЕТОД „Мой“\n\nЛОГ „преди връщане“\n"));
    // The pending edit is stored first, and that pushes the previous text into the versions as
    // number 0. Restoring 0 therefore brings back that previous text, and what was typed becomes
    // the newest version. With the steps the other way round, the restored text would be
    // overwritten by the edit.
    QVERIFY(m_store->restore(m_user, 0));
    QCOMPARE(m_library->text(m_user), again);
    QCOMPARE(m_library->versions(m_user).first().text, QStringLiteral("МЕТОД „Мой“\n\nЛОГ „преди връщане“\n"));

    // An edit of a second script first writes the first one's.
    m_store->editText(m_user, QStringLiteral("МЕТОД „Мой“\n\nЛОГ 7\n"));
    m_store->editText(other, QStringLiteral("МЕТОД „Друг“\n\nЛОГ 8\n"));
    QCOMPARE(m_library->text(m_user), QStringLiteral("МЕТОД „Мой“\n\nЛОГ 7\n"));
    // The second script's edit has nothing after it to push it out, so it is flushed by hand.
    m_store->flushEdits();
    QCOMPARE(m_library->text(other), QStringLiteral("МЕТОД „Друг“\n\nЛОГ 8\n"));
}

void ScriptStoreTest::pendingEditIsWrittenAfterAPauseAndChecked()
{
    QSignalSpy changed(m_store.get(), &ScriptStore::changed);
    QSignalSpy checked(m_store.get(), &ScriptStore::scriptChecked);
    m_store->editText(m_user, QStringLiteral("МЕТОД „Мой“\n\nх = (\n"));
    m_store->editText(m_user, QStringLiteral("МЕТОД „Мой“\n\nх = 2 @\n"));
    // The second edit replaces the first while it is still pending. Two edits thus give one save,
    // one announcement and one check, and the unclosed bracket of the first never reaches the
    // library.
    QCOMPARE(changed.count(), 0);
    QVERIFY(checked.wait(20000));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_library->text(m_user), QStringLiteral("МЕТОД „Мой“\n\nх = 2 @\n"));
    QCOMPARE(checked.first().at(0).toString(), m_user);
    QCOMPARE(checked.first().at(1).toList().first().toMap().value("line").toInt(), 3);
}

void ScriptStoreTest::pendingEditIsWrittenWhenTheStoreEnds()
{
    m_store->editText(m_user, QStringLiteral("МЕТОД „Мой“\n\nЛОГ „последно“\n"));
    // No event loop runs between the edit and this line, so the pause cannot end by itself. The
    // destructor has to write the edit, and finish writing before it returns, since the file is
    // loaded right after.
    m_store.reset();
    ScriptLibrary reloaded(m_dir->filePath("scripts.json"));
    QVERIFY(reloaded.load());
    QCOMPARE(reloaded.text(m_user), QStringLiteral("МЕТОД „Мой“\n\nЛОГ „последно“\n"));
}

// The menu of methods is built again when it would show a method
// differently: a name, a description, a method added or gone, one that comes
// to have errors or has none any more; not after a save that changes only
// the text, the time, the versions or how many errors there are.
void ScriptStoreTest::methodsAreAnnouncedOnlyWhenTheyChange_data()
{
    const QString mine = QStringLiteral("МЕТОД „Мой“\n\nЛОГ 1\n");
    // A second faulty line added to this one raises the number of errors but leaves the method as
    // broken as it was, which is why "more errors" is not announced.
    const QString oneError = mine + QStringLiteral("а = 1 @\n");
    QTest::addColumn<QString>("before"); // the user's script as the menu last read it
    QTest::addColumn<QString>("step");   // "edit", "edit later", "create", "copy" or "remove"
    QTest::addColumn<QString>("edited"); // the new text of an edit
    QTest::addColumn<bool>("announced");
    QTest::newRow("a comment") << mine << "edit" << mine + QStringLiteral("# бележка\n") << false;
    // The time of change is shown to the minute, so a minute is the smallest step that makes it
    // look different.
    QTest::newRow("a comment a minute later")
        << mine << "edit later" << mine + QStringLiteral("# бележка\n") << false;
    QTest::newRow("renamed") << mine << "edit" << QStringLiteral("МЕТОД „Нов“\n\nЛОГ 1\n") << true;
    QTest::newRow("described") << mine << "edit"
                               << QStringLiteral("МЕТОД „Мой“\nОПИСАНИЕ „Брои.“\n\nЛОГ 1\n") << true;
    QTest::newRow("broken") << mine << "edit" << oneError << true;
    QTest::newRow("more errors") << oneError << "edit" << oneError + QStringLiteral("б = 2 @\n") << false;
    QTest::newRow("mended") << oneError << "edit" << mine << true;
    QTest::newRow("added") << mine << "create" << QString() << true;
    QTest::newRow("copied") << mine << "copy" << QString() << true;
    QTest::newRow("removed") << mine << "remove" << QString() << true;
}

void ScriptStoreTest::methodsAreAnnouncedOnlyWhenTheyChange()
{
    QFETCH(QString, before);
    QFETCH(QString, step);
    QFETCH(QString, edited);
    QFETCH(bool, announced);
    QDateTime now(QDate(2025, 3, 1), QTime(9, 15), Qt::UTC);
    // A clock that stands still keeps the time of change equal for the plain edits; only "edit
    // later" moves it.
    m_library->setClock([&now] { return now; });
    QVERIFY(m_store->setText(m_user, before));
    // Read before the step, as the menu would have been, to have something to compare the later
    // list with.
    const QVariantList shown = m_store->methods();
    QSignalSpy changed(m_store.get(), &ScriptStore::changed);
    QSignalSpy methodsChanged(m_store.get(), &ScriptStore::methodsChanged);
    if (step == u"edit later")
        now = now.addSecs(60);
    // Matches "edit later" too, which differs from "edit" only by the clock.
    if (step.startsWith(u"edit"))
        QVERIFY(m_store->setText(m_user, edited));
    else if (step == u"create")
        QVERIFY(!m_store->create().isEmpty());
    else if (step == u"copy")
        QVERIFY(!m_store->createCopy(m_user).isEmpty());
    else
        QVERIFY(m_store->remove(m_user));
    // The general signal comes once for each kind of step; only the one for the menu depends on
    // what changed.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(methodsChanged.count(), announced ? 1 : 0);
    // What the menu reads then is the library's as it is now.
    QVERIFY(m_store->methods() != shown);
    if (step.startsWith(u"edit"))
        QCOMPARE(m_store->text(m_user), edited);
}

void ScriptStoreTest::savesCodeAsAFunctionLibrary()
{
    QSignalSpy changed(m_store.get(), &ScriptStore::changed);
    const qsizetype before = m_library->entries().size();
    // Code made only of spaces, tabs and line breaks is refused with an empty map, and neither a
    // script nor a signal comes of it.
    QVERIFY(m_store->saveAsFunctions(QStringLiteral("H1"), QStringLiteral("д"), QStringLiteral(" \n\t\n")).isEmpty());
    QCOMPARE(m_library->entries().size(), before);
    QCOMPARE(changed.count(), 0);
    // The map names the library the code was put in, which the caller does not choose, and the id
    // under which the store then knows it.
    const QVariantMap made = m_store->saveAsFunctions(QStringLiteral("H1 · Мой"), QStringLiteral("Кандидат"),
                                                      QStringLiteral("ФУНКЦИЯ ф()\n  ВЪРНИ 1\nКРАЙ"));
    QCOMPARE(made.value("name").toString(), QStringLiteral("H1 · Мой"));
    QCOMPARE(made.value("library").toString(), QStringLiteral("Общи функции"));
    QVERIFY(m_store->contains(made.value("id").toString()));
    QCOMPARE(changed.count(), 1);
}

void ScriptStoreTest::processLibraryKeepsGoingWithADamagedFile()
{
    // Both names are part of the path that AppDataLocation gives, so they are set before the
    // folder is asked for. The damaged file has to lie exactly where the store will look.
    QCoreApplication::setOrganizationName(QStringLiteral("QX"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    TempHome home;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + QStringLiteral("/scripts.json"), "{ счупен"));
    // Registered before the store exists, because the warning comes while it is being built. Qt
    // Test also fails the test if the message never arrives.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Скриптовете не се заредиха: Файлът със скриптовете е "
                                                           "повреден и е запазен като „scripts\\.json\\.bad-")));
    // Built without a library of its own, the store takes the one shared by the process, the same
    // that library() returns.
    ScriptStore store;
    // The window says it too, naming the file kept aside.
    const QStringList kept = QDir(folder).entryList({"scripts.json.bad-*"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(store.notice(), QStringLiteral("Файлът със скриптовете е повреден и е запазен като „%1“.").arg(kept.first()));
    const QString id = store.create();
    QCOMPARE(store.info(id).value("name").toString(), QStringLiteral("Нов метод"));
    QVERIFY(store.text(id).startsWith(QStringLiteral("МЕТОД „Нов метод“\nВЕРСИЯ „0.1“\n")));
    QCOMPARE(&ScriptStore::library(), &ScriptStore::library());
    // The damaged file was put aside under another name, so the file found here is the new one
    // that create() wrote.
    QVERIFY(QFile::exists(folder + QStringLiteral("/scripts.json")));
}

void ScriptStoreTest::failedSaveBecomesTheNotice()
{
    QVERIFY(m_store->notice().isEmpty());
    // The library's folder is a file: nothing can be written below it.
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("folder"), "не е папка"));
    ScriptLibrary library(dir.filePath("folder/scripts.json"));
    LibraryFixtures::addBuiltins(library);
    ScriptStore store(&library);
    QVERIFY(store.notice().isEmpty());
    QSignalSpy noticeChanged(&store, &ScriptStore::noticeChanged);

    const QString id = store.create();
    // The script exists in memory although it could not be saved, so work can go on and the notice
    // carries the bad news.
    QVERIFY(!id.isEmpty());
    QCOMPARE(noticeChanged.count(), 1);
    QVERIFY2(store.notice().startsWith(QStringLiteral("Скриптовете не могат да се запишат: ")), qPrintable(store.notice()));
    // The same failure again is no news.
    QVERIFY(store.setText(id, QStringLiteral("МЕТОД „Друг“\n")));
    QCOMPARE(noticeChanged.count(), 1);
}

// The pause after typing writes the text and has it checked in the
// background; more typing before that check ends leaves its answer valid for
// the stored text but not current: its marks would lie beside the newer
// text. The newer text's own answer follows its pause, current.
void ScriptStoreTest::typingOnWhileTheCheckWaitsDropsItsAnswer()
{
    HeldLiveChecks held;
    QVERIFY(held.holding());
    QSignalSpy changed(m_store.get(), &ScriptStore::changed);
    QSignalSpy checked(m_store.get(), &ScriptStore::scriptChecked);
    const QString older = QStringLiteral("МЕТОД „Мой“\n\nЛОГ 2\n");
    const QString newer = QStringLiteral("МЕТОД „Мой“\n\nх = 2 @\n");
    m_store->editText(m_user, older);
    // The pause is over: the older text is stored, its check waits for a thread.
    QTest::qWait(ScriptStore::EditDelayMs + 100);
    // With the pool full, the check can only be queued. This makes sure the next edit really comes
    // before the check has run.
    QCOMPARE(LiveCheck::pool().activeThreadCount(), LiveCheck::pool().maxThreadCount());
    QCOMPARE(m_library->text(m_user), older);
    m_store->editText(m_user, newer);
    held.release();
    // The older check ends before the newer edit's pause can.
    LiveCheck::pool().waitForDone();
    QVERIFY(checked.wait(20000));
    QCOMPARE(checked.count(), 1);
    QVERIFY(checked.first().at(1).toList().isEmpty());
    // The third argument tells whether the answer fits the text as typed so far. Here it is false,
    // because newer is already pending.
    QVERIFY(!checked.first().at(2).toBool());
    QVERIFY(checked.wait(20000));
    QCOMPARE(checked.count(), 2);
    QCOMPARE(m_library->text(m_user), newer);
    QCOMPARE(checked.last().at(1).toList().size(), 1);
    QVERIFY(checked.last().at(2).toBool());
    // One announcement for each stored text. The short wait after it gives a stray third answer
    // the chance to show itself.
    QCOMPARE(changed.count(), 2);
    QTest::qWait(100);
    QCOMPARE(checked.count(), 2);
}

void ScriptStoreTest::failedWriteAfterTypingBecomesTheNotice()
{
    QTemporaryDir dir;
    ScriptLibrary library(dir.filePath("folder/scripts.json"));
    LibraryFixtures::addBuiltins(library);
    // The folder is still usable here, so this first save succeeds and the store starts without a
    // notice. The failure must then come from the edit alone.
    const QString id = LibraryFixtures::addUser(library, QStringLiteral("МЕТОД „Мой“\n"));
    ScriptStore store(&library);
    QVERIFY(store.notice().isEmpty());
    // The library's folder becomes a file: nothing can be written below it.
    QVERIFY(QDir(dir.filePath("folder")).removeRecursively());
    QVERIFY(writeFile(dir.filePath("folder"), "не е папка"));
    QSignalSpy noticeChanged(&store, &ScriptStore::noticeChanged);
    store.editText(id, QStringLiteral("МЕТОД „Мой“\n\nЛОГ 2\n"));
    // editText() returns nothing, and the write happens only after the pause, so the notice is the
    // way the failure is told.
    QVERIFY(noticeChanged.wait(20000));
    QVERIFY2(store.notice().startsWith(QStringLiteral("Скриптовете не могат да се запишат: ")), qPrintable(store.notice()));
    // The library has the new text even though the file could not take it; nothing typed is lost
    // while the program runs.
    QCOMPARE(library.text(id), QStringLiteral("МЕТОД „Мой“\n\nЛОГ 2\n"));
}

// Typed on a full disk, the edit stays owed: the scientist is told, and once
// space is freed it lands, tried again by itself or at the end, whichever
// comes first; then the notice goes.
void ScriptStoreTest::editOnAFullDiskLandsOnceThereIsRoom_data()
{
    QTest::addColumn<QString>("disk");
    QTest::addColumn<bool>("atQuit");
    // Each way of filling the disk is tried with both endings: the store's own retry and the store
    // being destroyed.
    for (const QString& disk : FullDisk::ways) {
        QTest::newRow(qPrintable(disk + QStringLiteral(", tried again"))) << disk << false;
        QTest::newRow(qPrintable(disk + QStringLiteral(", at the end"))) << disk << true;
    }
}

void ScriptStoreTest::editOnAFullDiskLandsOnceThereIsRoom()
{
    QFETCH(QString, disk);
    QFETCH(bool, atQuit);
    FULL_DISK_ROW_IN_CHILD(disk);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(FullDisk::prepare(disk, folder));
    const QString path = folder + QStringLiteral("/scripts.json");
    ScriptLibrary library(path);
    LibraryFixtures::addBuiltins(library);
    const QString before = QStringLiteral("МЕТОД „Мой“\n");
    const QString id = LibraryFixtures::addUser(library, before);
    // The starting text must be on disk while there is still room; the disk is filled only after
    // this.
    QCOMPARE(textOnDisk(path, id), before);
    auto store = std::make_unique<ScriptStore>(&library);
    QVERIFY(FullDisk::begin(disk, folder));

    const QString typed = QStringLiteral("МЕТОД „Мой“\n\nЛОГ 2\n");
    QSignalSpy noticeChanged(store.get(), &ScriptStore::noticeChanged);
    store->editText(id, typed);
    QVERIFY(noticeChanged.wait(20000));
    QVERIFY2(store->notice().startsWith(QStringLiteral("Скриптовете не могат да се запишат: ")),
             qPrintable(store->notice()));
    if (!atQuit) {
        // Still full at the next try: still owed, still told.
        QTest::qWait(ScriptStore::RetryWriteMs + 500);
        QCOMPARE(textOnDisk(path, id), before);
        QVERIFY(!store->notice().isEmpty());
    }

    FullDisk::makeRoom(folder);
    if (atQuit) {
        // The last chance to write: the edit has to be on disk by the time the destructor returns.
        store.reset();
    } else {
        // The notice goes only when a write has succeeded, so its end is the sign that the retry
        // landed.
        QTRY_VERIFY_WITH_TIMEOUT(store->notice().isEmpty(), ScriptStore::RetryWriteMs + 10000);
    }
    QCOMPARE(textOnDisk(path, id), typed);
}

// The pause over, the edit goes to disk at once; its header and checks come
// later, and the change is announced with them, in one turn.
void ScriptStoreTest::anEditIsOnDiskBeforeItsCheckEnds()
{
    HeldLiveChecks held;
    QVERIFY(held.holding());
    QSignalSpy changed(m_store.get(), &ScriptStore::changed);
    QSignalSpy checked(m_store.get(), &ScriptStore::scriptChecked);
    const QString typed = QStringLiteral("МЕТОД „Преименуван“\n\nх = 2 @\n");
    m_store->editText(m_user, typed);
    // The pool is held, so this write cannot depend on the check. The zero counts below show that
    // neither the change nor the answer has been told yet.
    QTRY_COMPARE_WITH_TIMEOUT(textOnDisk(m_dir->filePath("scripts.json"), m_user), typed, 20000);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(checked.count(), 0);

    // Stays -1 if the change is never announced. A 1 means that the check's answer had been
    // delivered just before, so a listener of changed() finds the new name and the errors
    // together.
    int checksAtChange = -1;
    connect(m_store.get(), &ScriptStore::changed, this, [&] { checksAtChange = int(checked.count()); });
    held.release();
    QVERIFY(changed.wait(20000));
    QCOMPARE(checksAtChange, 1);
    QCOMPARE(m_store->info(m_user).value("name").toString(), QStringLiteral("Преименуван"));
    QCOMPARE(m_store->info(m_user).value("errors").toInt(), 1);
    QCOMPARE(checked.first().at(1).toList().size(), 1);
    QVERIFY(checked.first().at(2).toBool());
    // The file names the script by its new header too.
    LiveCheck::pool().waitForDone();
    // The text went to disk before its header was parsed, so the new name arrives with a later
    // write; hence the repeated reading.
    QTRY_VERIFY(LibraryFixtures::readFile(m_dir->filePath("scripts.json")).contains("\"name\": \"Преименуван\""));
}

// Keys four times as often as the pause allows: the library takes each
// within the longest wait, and the file follows without a pause. (The kill
// test of the editor bounds how soon it is on disk.)
void ScriptStoreTest::steadyTypingIsWrittenWithinTheLongestWait()
{
    QString text = m_library->text(m_user);
    QElapsedTimer clock;
    clock.start();
    QList<std::pair<qint64, QString>> typed;
    while (clock.elapsed() < 3000) {
        text += u'ж';
        m_store->editText(m_user, text);
        typed.append({clock.elapsed(), text});
        // A quarter of the pause between keys keeps restarting it, so during the loop only the
        // longest wait can bring a text into the library.
        QTest::qWait(ScriptStore::EditDelayMs / 4);
        const qint64 now = clock.elapsed();
        QString due;
        // Finds the newest text that is overdue: typed at least the longest wait and 400 ms of
        // tolerance ago. Early in the loop there is none, and the check is skipped.
        for (const auto& [at, t] : std::as_const(typed))
            if (at <= now - ScriptStore::LongestEditWaitMs - 400)
                due = t;
        if (!due.isEmpty())
            QVERIFY2(m_library->text(m_user).size() >= due.size(), qPrintable(QStringLiteral("at %1 ms").arg(now)));
    }
    const QString stored = m_library->text(m_user);
    // No pause has come since the first key, so anything beyond the first text was stored during
    // the typing.
    QVERIFY(stored.size() > typed.constFirst().second.size());
    // The file may trail the library a little, so it is polled until it has caught up with what
    // the library held when the loop ended.
    QTRY_VERIFY_WITH_TIMEOUT(textOnDisk(m_dir->filePath("scripts.json"), m_user).size() >= stored.size(), 10000);
}

QTEST_GUILESS_MAIN(ScriptStoreTest)
#include "tst_scriptstore.moc"
