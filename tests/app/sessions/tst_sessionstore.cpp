#include "app/sessions/FileStamp.h"
#include "app/sessions/SessionFiles.h"
#include "app/sessions/SessionJson.h"
#include "app/sessions/SavePacing.h"
#include "app/sessions/SessionStore.h"
#include "app/sessions/SessionsFile.h"
#include "support/FileTree.h"
#include "support/FullDisk.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

// The session list on disk: loading with its fall-backs, the delayed and the
// immediate save, ids that may name files, and files that are damaged or
// cannot be written.
class SessionStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missingFileGivesTheFallbackAndIsWrittenLater();
    void burstOfChangesWritesOnce();
    void busyListIsWrittenAllTheSame();
    void loadedFileIsWrittenOnlyWhenReadOtherwise_data();
    void loadedFileIsWrittenOnlyWhenReadOtherwise();
    void currentComesBackOrTheFirst();
    void fileWithoutSessionsGivesTheFallback_data();
    void fileWithoutSessionsGivesTheFallback();
    void unsafeIdsAreRefused_data();
    void unsafeIdsAreRefused();
    void otherIdsAreKept_data();
    void otherIdsAreKept();
    void duplicateIdsNeverShareFiles();
    void backgroundWritesLandNewestLast();
    void recordsStayPutWhileTheListIsWritten();
    void failedSaveIsReportedAndRetried();
    void fileThatCannotBeKeptAsideIsNotOverwritten();
    void damagedFileGivesBackItsWholeSessions_data();
    void damagedFileGivesBackItsWholeSessions();
    void fullDiskKeepsTheSavedList_data();
    void fullDiskKeepsTheSavedList();
    void damagedFileOnAFullDiskStaysUntilWritten_data();
    void damagedFileOnAFullDiskStaysUntilWritten();
    void foreignDataFolderIsLeftAlone();
    void writesTakeAtMostATenthOfTheTime_data();
    void writesTakeAtMostATenthOfTheTime();
    void saveAfterAStartKeepsTheLayout();
    void sessionsNotShownWaitInTheFile();
    void sessionsNotShownWaitUnlessBusy_data();
    void sessionsNotShownWaitUnlessBusy();
    void fileChangedByAnotherProgramIsKeptAsideAndWrittenAgain();
    void fileEmptiedOrReplacedByAnotherProgramIsWrittenWhole_data();
    void fileEmptiedOrReplacedByAnotherProgramIsWrittenWhole();
    void movedDataFolderIsNotWrittenInto();
    void fileOpenToOthersIsClosed_data();
    void fileOpenToOthersIsClosed();

private:
    QString path() const { return m_home->filePath("sessions.json"); }
    void writeFile(const QByteArray& bytes) const;

    std::unique_ptr<TempHome> m_home;
};

namespace {

const SessionJson::ReadContext context{16, {{"k", 3}}};

Sessions::Session named(const QString& id, const QString& title = {})
{
    Sessions::Session s;
    s.id = id;
    s.title = title.isEmpty() ? id : title;
    return s;
}

const QString idA = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString idB = QStringLiteral("66666666-7777-4888-9999-aaaaaaaaaaaa");

QJsonObject sessionJson(const QString& id, const QString& title)
{
    return QJsonObject{{"id", id}, {"title", title}};
}

QByteArray fileWith(const QJsonArray& sessions, const QString& current)
{
    return QJsonDocument(QJsonObject{{"current", current}, {"sessions", sessions}}).toJson();
}

QStringList keptAside(const QString& folder)
{
    return QDir(folder).entryList({"sessions.json.bad-*"}, QDir::Files);
}

// A finished built-in session with something in every part of its record.
Sessions::Session full(int i)
{
    Sessions::Session s = named(Sessions::newId(), QStringLiteral("Сесия %1").arg(i));
    s.goal = QStringLiteral("Цел %1").arg(i);
    s.created = QDateTime(QDate(2026, 12, 1 + i), QTime(9, 30));
    s.runStatus = RunStatus::Review;
    s.params = context.scenarioDefaults;
    s.confirmed = {{"tot", true}, {"alg", true}, {"crit", false}};
    s.live = {Sessions::LiveEntry{"gen", "стъпка", "3", "10:00", false, false, {}}};
    s.details.insert("gen", {{"metrics", QVariantList{}}, {"sections", QVariantList{QVariantMap{{"h", "Раздел"}}}}});
    s.answers.insert("gen", {QVariantMap{{"text", "отговор"}, {"time", "10:01"}}});
    s.extra = {Sessions::ChatEntry{true, {}, "въпрос", "10:02", {}, 0, 1}};
    return s;
}

QByteArray fileOf(const QList<Sessions::Session>& sessions, const QString& current)
{
    QList<QByteArray> texts;
    for (const Sessions::Session& s : sessions)
        texts << SessionsFile::sessionText(s);
    return SessionsFile::compose(texts, current);
}

QStringList titles(const SessionStore& store)
{
    QStringList out;
    for (const Sessions::Session& s : store.sessions())
        out << s.title;
    return out;
}

// Enough sessions that a write of the list takes a while.
void addSessionsThatTakeAWhile(SessionStore& store)
{
    for (int i = 0; i < 300; ++i) {
        Sessions::Session s = named(Sessions::newId(), QStringLiteral("s%1").arg(i));
        s.goal = QString(2000, u'ц');
        store.sessions().append(s);
    }
}

} // namespace

void SessionStoreTest::init()
{
    m_home = std::make_unique<TempHome>();
}

void SessionStoreTest::cleanup()
{
    m_home.reset();
}

void SessionStoreTest::writeFile(const QByteArray& bytes) const
{
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void SessionStoreTest::missingFileGivesTheFallbackAndIsWrittenLater()
{
    SessionStore store;
    store.load(path(), context, named(Sessions::demoId, "Демо"));
    QCOMPARE(titles(store), QStringList{"Демо"});
    QCOMPARE(store.currentIndex(), 0);
    QVERIFY(store.status().isEmpty());

    store.scheduleSave();
    QVERIFY(store.savePending());
    QVERIFY(!QFile::exists(path()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path()), 5000);
    const SessionsFile::Read read = SessionsFile::read(path(), context);
    QCOMPARE(read.currentId, Sessions::demoId);
    QCOMPARE(read.sessions.size(), 1);
}

void SessionStoreTest::burstOfChangesWritesOnce()
{
    SessionStore store;
    store.load(path(), context, named(idA, "първо"));
    for (int i = 0; i < 20; ++i) {
        store.current().title = QStringLiteral("заглавие %1").arg(i);
        store.scheduleSave();
    }
    // The file is in place before its write reports back: wait for the report.
    QTRY_VERIFY_WITH_TIMEOUT(!store.savePending(), 5000);
    QVERIFY(QFile::exists(path()));
    QCOMPARE(SessionsFile::read(path(), context).sessions.first().title, QStringLiteral("заглавие 19"));
}

void SessionStoreTest::busyListIsWrittenAllTheSame()
{
    // A change every 50 ms, for 4 s: far more often than the quiet period,
    // as a fast run reports. The file follows all the same.
    SessionStore store;
    store.load(path(), context, named(idA, "0"));
    QElapsedTimer clock;
    clock.start();
    QList<qint64> changedAt{0};
    QSet<int> seen;
    qint64 worstLag = 0;
    // How late the event loop came back: the store's timers are late by as much.
    qint64 worstLate = 0;
    qint64 worstRest = 0;
    while (clock.elapsed() < 4000) {
        store.current().title = QString::number(changedAt.size());
        changedAt.append(clock.elapsed());
        store.scheduleSave();
        const qint64 before = clock.elapsed();
        QTest::qWait(50);
        worstLate = std::max(worstLate, clock.elapsed() - before - 50);
        // A slow write earns a rest before the next one: the machine's, not the store's, delay.
        worstRest = std::max(worstRest, SavePacing::restPerWriteMs * store.lastWriteMs());
        const SessionsFile::Read read = SessionsFile::read(path(), context);
        const int onDisk = read.sessions.isEmpty() ? -1 : read.sessions.first().title.toInt();
        seen.insert(onDisk);
        // The oldest change the file does not hold yet, and how long ago it was made.
        if (onDisk + 1 < changedAt.size())
            worstLag = std::max(worstLag, clock.elapsed() - changedAt.at(onDisk + 1));
    }
    seen.remove(-1);
    // A second's longest wait gives about four; a loaded machine fewer.
    QVERIFY2(seen.size() >= 2, qPrintable(QString::number(seen.size())));
    // The write of a list this small and the 50 ms between looks stay well
    // within the margin; a longer wait before the write begins does not.
    const qint64 bound = SessionStore::longestWaitMs + 400 + worstLate + worstRest;
    QVERIFY2(worstLag <= bound,
             qPrintable(QStringLiteral("the oldest change not on disk waited %1 ms, more than %2 ms (loop late by %3 ms, rest %4 ms)")
                            .arg(worstLag)
                            .arg(bound)
                            .arg(worstLate)
                            .arg(worstRest)));
}

void SessionStoreTest::loadedFileIsWrittenOnlyWhenReadOtherwise_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("written");
    const QJsonObject a = sessionJson(idA, "a");
    QJsonObject running = sessionJson(idB, "b");
    running.insert("runStatus", "running");
    QJsonObject unfinished = sessionJson(idB, "b");
    unfinished.insert("live", QJsonArray{QJsonObject{{"node", "gen"}, {"working", true}}});
    QTest::newRow("as saved") << fileWith({a, sessionJson(idB, "b")}, idA) << false;
    QTest::newRow("a run was going") << fileWith({a, running}, idA) << true;
    QTest::newRow("an unfinished step") << fileWith({a, unfinished}, idA) << true;
    QTest::newRow("a duplicate id") << fileWith({a, sessionJson(idA, "a2")}, idA) << true;
    QTest::newRow("an unknown current session") << fileWith({a}, idB) << true;
    QTest::newRow("no sessions") << fileWith({}, idA) << true;
}

void SessionStoreTest::loadedFileIsWrittenOnlyWhenReadOtherwise()
{
    // The controller asks for a save after every start; it writes only when
    // the list differs from the file.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, written);
    writeFile(bytes);
    SessionStore store;
    store.load(path(), context, named(Sessions::demoId, "Демо"));
    // A write puts a new file at the name.
    const FileStamp before = FileStamp::at(path());
    store.scheduleSave();
    QTRY_VERIFY_WITH_TIMEOUT(!store.savePending(), 5000);
    QCOMPARE(!FileStamp::at(path()).sameFile(before), written);
    QCOMPARE(FileTree::contentOf(path()) != bytes, written);
    QVERIFY(store.save());
    QVERIFY(store.status().isEmpty());
    if (written)
        QCOMPARE(SessionsFile::read(path(), context).sessions.size(), store.sessions().size());
}

void SessionStoreTest::currentComesBackOrTheFirst()
{
    writeFile(fileWith({sessionJson(idA, "a"), sessionJson(idB, "b")}, idB));
    {
        SessionStore store;
        store.load(path(), context, named(Sessions::demoId));
        QCOMPARE(titles(store), (QStringList{"a", "b"}));
        QCOMPARE(store.current().id, idB);
    }
    writeFile(fileWith({sessionJson(idA, "a"), sessionJson(idB, "b")}, "99999999-0000-4000-8000-000000000000"));
    SessionStore store;
    store.load(path(), context, named(Sessions::demoId));
    QCOMPARE(store.currentIndex(), 0);
    QVERIFY(store.status().isEmpty());
    QVERIFY(keptAside(m_home->path()).isEmpty());
}

void SessionStoreTest::fileWithoutSessionsGivesTheFallback_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("damaged"); // kept aside and never overwritten, and said so
    QTest::newRow("torn") << QByteArray(R"({"current": "demo", "sessions": [{"id": "de)") << true;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << true;
    QTest::newRow("a list of another kind") << QByteArray(R"({"current": "demo", "sessions": {"id": "demo"}})")
                                            << true;
    // Content of a shape the program never writes may hold what it cannot see.
    QTest::newRow("current only") << QByteArray(R"({"current": "demo"})") << true;
    QTest::newRow("other keys") << QByteArray(R"({"format": 2, "notes": ["а"]})") << true;
    // Nothing there to lose: the fallback, silently.
    QTest::newRow("empty object") << QByteArray("{}") << false;
}

void SessionStoreTest::fileWithoutSessionsGivesTheFallback()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, damaged);
    writeFile(bytes);
    SessionStore store;
    QSignalSpy status(&store, &SessionStore::statusChanged);
    store.load(path(), context, named(Sessions::demoId, "Демо"));
    QCOMPARE(titles(store), QStringList{"Демо"});
    QCOMPARE(status.count(), damaged ? 1 : 0);

    const QStringList aside = keptAside(m_home->path());
    QCOMPARE(aside.size(), damaged ? 1 : 0);
    if (damaged) {
        QVERIFY2(store.status().contains(aside.first()), qPrintable(store.status()));
        QFile kept(m_home->filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
    } else {
        QVERIFY(store.status().isEmpty());
    }
    // The next save writes the fallback.
    QVERIFY(store.save());
    QCOMPARE(SessionsFile::read(path(), context).sessions.size(), 1);
}

void SessionStoreTest::unsafeIdsAreRefused_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("path") << QStringLiteral("../../etc/passwd");
    QTest::newRow("folder") << QStringLiteral("a/b");
    QTest::newRow("uuid and more") << idA + QStringLiteral("/..");
    QTest::newRow("backslash") << QStringLiteral("a\\b");
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("empty") << QString();
    QTest::newRow("line feed") << QStringLiteral("a\nb");
    QTest::newRow("escape character") << QStringLiteral("a\x1b[2Jb");
    QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xd800);
    QTest::newRow("too long for a file name") << QString(201, u'x');
    QTest::newRow("long in UTF-8") << QString(101, u'ж');
}

void SessionStoreTest::unsafeIdsAreRefused()
{
    QFETCH(QString, id);
    QVERIFY(!Sessions::isValidId(id));
    QVERIFY(SessionFiles::memoryPath(id).isEmpty() && SessionFiles::journalPath(id).isEmpty());
    writeFile(fileWith({sessionJson(idA, "a"), sessionJson(id, "чужда"), sessionJson(idB, "b")}, id));
    SessionStore store;
    store.load(path(), context, named(Sessions::demoId));
    QCOMPARE(titles(store), (QStringList{"a", "b"}));
    QCOMPARE(store.currentIndex(), 0);
    // The file held more than the list: it is kept, and the scientist told.
    const QStringList aside = keptAside(m_home->path());
    QCOMPARE(aside.size(), 1);
    QVERIFY2(store.status().startsWith("Пропуснати сесии от файла: 1 ") && store.status().contains(aside.first()),
             qPrintable(store.status()));
}

void SessionStoreTest::otherIdsAreKept_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("upper-case uuid") << idB.toUpper();
    QTest::newRow("braces") << QStringLiteral("{%1}").arg(idA);
    QTest::newRow("demo in capitals") << QStringLiteral("DEMO");
    QTest::newRow("a word and a number") << QStringLiteral("session-7");
    QTest::newRow("cyrillic") << QStringLiteral("сесия 3");
    QTest::newRow("leading dot") << QStringLiteral(".hidden");
    QTest::newRow("as long as allowed") << QString(200, u'x');
}

void SessionStoreTest::otherIdsAreKept()
{
    // Only an id that cannot name a file is refused: an id written by an
    // older version, or by hand, keeps its session in the list.
    QFETCH(QString, id);
    QVERIFY(Sessions::isValidId(id));
    writeFile(fileWith({sessionJson(idA, "a"), sessionJson(id, "своя")}, id));
    SessionStore store;
    store.load(path(), context, named(Sessions::demoId));
    QCOMPARE(titles(store), (QStringList{"a", "своя"}));
    QCOMPARE(store.current().id, id);
    QVERIFY(store.status().isEmpty());
    QVERIFY(keptAside(m_home->path()).isEmpty());
    // Its files are names inside their own folders.
    const QString data = SessionFiles::dataDir();
    QCOMPARE(SessionFiles::memoryPath(id), data + "/memory/" + id + ".json");
    QCOMPARE(SessionFiles::journalPath(id), data + "/journal/" + id + ".jsonl");
    QCOMPARE(SessionFiles::outputDir(id), data + "/output/" + id);
    QFile journal(SessionFiles::journalPath(id));
    QVERIFY2(journal.open(QIODevice::WriteOnly), qPrintable(journal.errorString()));
}

void SessionStoreTest::duplicateIdsNeverShareFiles()
{
    // A folder that does not tell the case apart would give "DEMO" the files of "demo".
    writeFile(fileWith({sessionJson(idA, "a"), sessionJson(idA, "a2"), sessionJson(Sessions::demoId, "d"),
                        sessionJson(Sessions::demoId, "d2"), sessionJson("DEMO", "d3")},
                       idA));
    SessionStore store;
    store.load(path(), context, named(Sessions::demoId));
    QCOMPARE(titles(store), (QStringList{"a", "a2", "d", "d2", "d3"}));
    QSet<QString> ids;
    for (const Sessions::Session& s : store.sessions()) {
        QVERIFY(Sessions::isValidId(s.id));
        ids.insert(s.id.toCaseFolded());
    }
    QCOMPARE(ids.size(), 5);
    QCOMPARE(store.current().title, QStringLiteral("a"));
    QCOMPARE(store.sessions().at(2).id, Sessions::demoId);
}

void SessionStoreTest::backgroundWritesLandNewestLast()
{
    SessionStore store;
    store.load(path(), context, named(idA, "a"));
    addSessionsThatTakeAWhile(store);
    for (int i = 0; i < 5; ++i) {
        store.current().title = QStringLiteral("версия %1").arg(i);
        store.saveSoon();
        QVERIFY(store.savePending());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!store.savePending(), 10000);
    QCOMPARE(SessionsFile::read(path(), context).sessions.first().title, QStringLiteral("версия 4"));

    // A background write that failed is not reported once a later write,
    // waited for, has succeeded.
    QVERIFY(QFile::remove(path()));
    QVERIFY(QDir().mkpath(path())); // a folder where the file goes
    store.current().title = QStringLiteral("не записана");
    store.saveSoon();
    while (store.savePending()) // without taking in its report
        QThread::msleep(1);
    QVERIFY(QDir(path()).removeRecursively());
    store.current().title = QStringLiteral("последна");
    QVERIFY(store.save());
    QCoreApplication::processEvents();
    // (The file removed meanwhile is told of.)
    QVERIFY2(!store.status().contains("не могат да се запишат"), qPrintable(store.status()));
    QCOMPARE(SessionsFile::read(path(), context).sessions.first().title, QStringLiteral("последна"));
}

// A session the program holds is the same record, at the same place, while
// a write goes in the background: changed meanwhile, it is not left behind
// in the writer's copy.
void SessionStoreTest::recordsStayPutWhileTheListIsWritten()
{
    SessionStore store;
    store.load(path(), context, named(idA, "a"));
    addSessionsThatTakeAWhile(store);
    const QString otherId = store.sessions().at(7).id;
    Sessions::Session& held = store.current();
    Sessions::Session* other = store.byId(otherId);
    store.saveSoon();
    QVERIFY(store.savePending());
    store.current().title = QStringLiteral("по време на записа");
    QCOMPARE(&store.current(), &held);
    QCOMPARE(store.byId(otherId), other);
    QCOMPARE(held.title, QStringLiteral("по време на записа"));
    QTRY_VERIFY_WITH_TIMEOUT(!store.savePending(), 10000);
    QCOMPARE(&store.current(), &held);
    QVERIFY(store.save());
    QCOMPARE(SessionsFile::read(path(), context).sessions.first().title, QStringLiteral("по време на записа"));
}

void SessionStoreTest::failedSaveIsReportedAndRetried()
{
    SessionStore store;
    store.load(path(), context, named(idA, "a"));
    QVERIFY(QDir().mkpath(path())); // a folder where the file goes
    QSignalSpy status(&store, &SessionStore::statusChanged);
    QVERIFY(!store.save());
    QCOMPARE(status.count(), 1);
    QVERIFY2(store.status().startsWith("Сесиите не могат да се запишат: "), qPrintable(store.status()));

    QVERIFY(QDir(path()).removeRecursively());
    store.current().title = QStringLiteral("след");
    store.scheduleSave();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path()) && store.status().isEmpty(), 5000);
    QCOMPARE(status.count(), 2);
    QCOMPARE(SessionsFile::read(path(), context).sessions.first().title, QStringLiteral("след"));
}

void SessionStoreTest::fileThatCannotBeKeptAsideIsNotOverwritten()
{
    // Not a session list, and not renamable, even by root.
    const QString proc = QStringLiteral("/proc/self/status");
    if (!QFile::exists(proc))
        QSKIP("needs /proc");
    SessionStore store;
    store.load(proc, context, named(Sessions::demoId, "Демо"));
    QCOMPARE(titles(store), QStringList{"Демо"});
    QVERIFY2(store.status().contains("не може да се премести"), qPrintable(store.status()));
    QVERIFY(!store.save());
    QVERIFY(store.status().contains("не може да се премести"));
}

void SessionStoreTest::damagedFileGivesBackItsWholeSessions_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("read"); // the titles read back, in order
    QTest::addColumn<int>("unread");
    const QStringList all{"s0", "s1", "s2", "s3", "s4"};
    QTest::newRow("a byte of the list's key") << "sessionz" << all << 0;
    QTest::newRow("the list's key in capitals") << "SESSIONS" << all << 0;
    QTest::newRow("zeros inside a session") << "zeros in s2" << QStringList{"s0", "s1", "s3", "s4"} << 1;
    QTest::newRow("zeros across two sessions") << "zeros from s1 to s2" << QStringList{"s0", "s3", "s4"} << 1;
    QTest::newRow("zeros over a session's first line") << "zeros at s3" << QStringList{"s0", "s1", "s2", "s4"} << 1;
    QTest::newRow("cut short") << "cut in s4" << QStringList{"s0", "s1", "s2", "s3"} << 1;
    // Qt's parser reads them as the bare letter; copied on, they would stay invalid JSON.
    QTest::newRow("an escape JSON has not") << "\\j in s2" << QStringList{"s0", "s1", "s3", "s4"} << 1;
    QTest::newRow("a short unicode escape") << "\\u00G1 in s1" << QStringList{"s0", "s2", "s3", "s4"} << 1;
}

// One damaged part of a large list: the file is kept aside, untouched, and
// every session still whole in it is read back, with the count of those
// that are not.
void SessionStoreTest::damagedFileGivesBackItsWholeSessions()
{
    QFETCH(QString, damage);
    QFETCH(QStringList, read);
    QFETCH(int, unread);
    QList<Sessions::Session> sessions;
    for (int i = 0; i < 5; ++i) {
        Sessions::Session s = named(Sessions::newId(), QStringLiteral("s%1").arg(i));
        s.goal = QString(8000, u'ц'); // 16 KB of text: 4 KB of zeros fit inside
        sessions.append(s);
    }
    QCOMPARE(SessionsFile::write(path(), sessions, sessions.at(3).id), QString());
    QByteArray bytes = FileTree::contentOf(path());
    // Where session i begins: its line "{", before its goal.
    const auto start = [&](int i) { return bytes.lastIndexOf("        {\n", bytes.lastIndexOf(sessions.at(i).id.toUtf8())); };
    const QByteArray zeros(4096, '\0');
    if (damage == "sessionz" || damage == "SESSIONS")
        bytes.replace("\"sessions\"", '"' + damage.toUtf8() + '"');
    else if (damage == "zeros in s2")
        bytes.replace(start(2) + 3000, zeros.size(), zeros);
    else if (damage == "zeros from s1 to s2")
        bytes.replace(start(2) - 2000, zeros.size(), zeros);
    else if (damage == "zeros at s3")
        bytes.replace(start(3), zeros.size(), zeros);
    else if (damage.startsWith(u'\\'))
        bytes.replace(bytes.indexOf("ц", start(damage.back().digitValue()) + 3000), 2, damage.section(' ', 0, 0).toUtf8());
    else
        bytes.truncate(start(4) + 3000);
    writeFile(bytes);

    SessionStore store;
    store.load(path(), context, named(Sessions::demoId, "Демо"));
    QCOMPARE(titles(store), read);
    QCOMPARE(store.current().title, read.contains("s3") ? QString("s3") : read.first());
    const QStringList aside = keptAside(m_home->path());
    QCOMPARE(aside.size(), 1);
    QCOMPARE(FileTree::contentOf(m_home->filePath(aside.first())), bytes);
    const QString expected = unread == 0
        ? QStringLiteral("Всичките му сесии са прочетени: %1.").arg(read.size())
        : QStringLiteral("Прочетени са целите сесии от него: %1. Повредени части, които не могат да се "
                         "прочетат: %2")
              .arg(read.size())
              .arg(unread);
    QVERIFY2(store.status().contains(aside.first()) && store.status().contains(expected),
             qPrintable(store.status()));
    // The next save writes what was read, as JSON.
    QVERIFY(store.save());
    const SessionsFile::Read again = SessionsFile::read(path(), context);
    QVERIFY(!again.damaged);
    QCOMPARE(again.sessions.size(), read.size());
}

void SessionStoreTest::fullDiskKeepsTheSavedList_data()
{
    QTest::addColumn<QString>("disk");
    QTest::addColumn<int>("sessions");
    for (const int count : {1, 40}) {
        for (const QString& disk : FullDisk::ways)
            QTest::addRow("%d sessions, %s", count, qPrintable(disk)) << disk << count;
    }
}

// A save that cannot be written whole says so and leaves the list saved
// before as it was, however small the file; once there is room, it is
// written.
void SessionStoreTest::fullDiskKeepsTheSavedList()
{
    QFETCH(QString, disk);
    QFETCH(int, sessions);
    FULL_DISK_ROW_IN_CHILD(disk);
    QVERIFY(FullDisk::prepare(disk, m_home->path()));
    SessionStore store;
    store.load(path(), context, named(idA, "преди"));
    QList<Sessions::Session> others; // shelved once saved: their text is only in the file
    for (int i = 1; i < sessions; ++i) {
        others.append(full(i % 28));
        others.last().title = QString(2000, u'щ');
        store.sessions().append(others.last());
    }
    QVERIFY(store.save());
    const QByteArray saved = FileTree::contentOf(path());
    for (int i = 1; i < sessions; ++i)
        QVERIFY(store.sessions().at(i).shelved);

    QVERIFY(FullDisk::begin(disk, m_home->path()));
    store.current().title = QStringLiteral("след");
    QVERIFY(!store.save());
    store.current().title = QStringLiteral("още по-късно");
    store.saveSoon();
    QTRY_VERIFY(!store.savePending());
    FullDisk::end();
    QCOMPARE(store.status(), QStringLiteral("Сесиите не могат да се запишат: на диска няма място. Ще опитам "
                                            "отново при следващата промяна."));
    QCOMPARE(FileTree::contentOf(path()), saved);
    QCOMPARE(QDir(m_home->path()).entryList({"sessions.json*"}, QDir::Files | QDir::Hidden),
             QStringList{"sessions.json"});

    if (disk == "full tmpfs")
        QVERIFY(QFile::remove(m_home->filePath(".filler")));
    QVERIFY(store.save());
    QVERIFY(store.status().isEmpty());
    const QList<Sessions::Session> after = SessionsFile::read(path(), context).sessions;
    QCOMPARE(after.first().title, QStringLiteral("още по-късно"));
    QCOMPARE(after.size(), sessions);
    for (int i = 1; i < sessions; ++i)
        QCOMPARE(SessionJson::toJson(after.at(i)), SessionJson::toJson(others.at(i - 1)));
}

void SessionStoreTest::damagedFileOnAFullDiskStaysUntilWritten_data()
{
    FullDisk::addRows();
}

// A damaged file is kept aside as it is and stays at its name until the
// sessions read from it are written there: a start on a full disk, which
// cannot write them, gives them back at the next start all the same.
void SessionStoreTest::damagedFileOnAFullDiskStaysUntilWritten()
{
    QFETCH(QString, disk);
    FULL_DISK_ROW_IN_CHILD(disk);
    QVERIFY(FullDisk::prepare(disk, m_home->path()));
    QList<Sessions::Session> made;
    for (int i = 0; i < 4; ++i)
        made.append(full(i));
    QByteArray bytes = fileOf(made, made.at(1).id);
    bytes.truncate(bytes.lastIndexOf(made.at(3).id.toUtf8())); // the last one cut short
    writeFile(bytes);
    const QStringList whole{"Сесия 0", "Сесия 1", "Сесия 2"};

    QVERIFY(FullDisk::begin(disk, m_home->path()));
    for (int start = 1; start <= 2; ++start) {
        SessionStore store;
        store.load(path(), context, named(Sessions::demoId, "Демо"));
        QCOMPARE(titles(store), whole);
        QCOMPARE(store.current().title, QStringLiteral("Сесия 1"));
        QCOMPARE(keptAside(m_home->path()).size(), start);
        QVERIFY2(store.status().contains(keptAside(m_home->path()).last()), qPrintable(store.status()));
        QVERIFY(!store.save());
        QCOMPARE(FileTree::contentOf(path()), bytes);
    }
    FullDisk::end();
    if (disk == "full tmpfs")
        QVERIFY(QFile::remove(m_home->filePath(".filler")));

    {
        SessionStore store;
        store.load(path(), context, named(Sessions::demoId, "Демо"));
        QVERIFY(store.save());
    }
    const SessionsFile::Read read = SessionsFile::read(path(), context);
    QVERIFY(!read.damaged);
    QCOMPARE(read.currentId, made.at(1).id);
    QCOMPARE(read.sessions.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(SessionJson::toJson(read.sessions.at(i)), SessionJson::toJson(made.at(i)));
    for (const QString& kept : keptAside(m_home->path()))
        QCOMPARE(FileTree::contentOf(m_home->filePath(kept)), bytes);
}

// A data folder of another user may hold anything: its list is not read,
// and nothing is written there.
void SessionStoreTest::foreignDataFolderIsLeftAlone()
{
    if (::geteuid() != 0)
        QSKIP("a folder of another user is made by changing its owner: needs root");
    const QString sessions = SessionFiles::sessionsPath();
    const QString data = QFileInfo(sessions).absolutePath();
    const QByteArray theirs = fileWith({sessionJson(idA, "чужда")}, idA);
    QFile file(sessions);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(theirs) == theirs.size());
    file.close();
    QVERIFY(::chown(QFile::encodeName(data).constData(), 65534, 65534) == 0);
    SessionStore store;
    store.load(sessions, context, named(Sessions::demoId, "Демо"));
    QCOMPARE(titles(store), QStringList{"Демо"});
    QVERIFY2(store.status().startsWith("Сесиите не се зареждат и не се записват: папката с данни „"),
             qPrintable(store.status()));
    QVERIFY(!store.save());
    QCOMPARE(FileTree::contentOf(sessions), theirs);
    QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList{"sessions.json"});
    QVERIFY(::chown(QFile::encodeName(data).constData(), 0, 0) == 0);
}

void SessionStoreTest::writesTakeAtMostATenthOfTheTime_data()
{
    QTest::addColumn<int>("owedMs");       // since the first change not yet written
    QTest::addColumn<int>("lastWriteMs");  // what the last write took
    QTest::addColumn<int>("sinceWriteMs"); // since it ended
    QTest::addColumn<int>("delayMs");
    QTest::newRow("a first change") << 0 << 0 << 60000 << 400;
    QTest::newRow("changes for 0.7 s") << 700 << 5 << 700 << 300;
    QTest::newRow("changes for a second") << 1000 << 5 << 1000 << 0;
    QTest::newRow("changes for longer") << 1500 << 5 << 1500 << 0;
    QTest::newRow("a small list written just now") << 0 << 20 << 0 << 400;
    QTest::newRow("a large list written just now") << 0 << 3000 << 0 << 27000;
    QTest::newRow("a large list, busy") << 20000 << 3000 << 20000 << 7000;
    QTest::newRow("a large list, rested") << 2000 << 3000 << 27000 << 0;
    QTest::newRow("a large list, quiet") << 0 << 3000 << 27000 << 400;
}

// The 400 ms quiet period and the 1 s longest wait hold while writing is
// quick; a write that takes long waits nine times as long after it, so
// that writing takes at most a tenth of the time however large the list.
void SessionStoreTest::writesTakeAtMostATenthOfTheTime()
{
    QFETCH(int, owedMs);
    QFETCH(int, lastWriteMs);
    QFETCH(int, sinceWriteMs);
    QFETCH(int, delayMs);
    QCOMPARE(SavePacing::delayMs(owedMs, lastWriteMs, sinceWriteMs), qint64(delayMs));
    // The next write begins no sooner than nine times the last one after it.
    const qint64 start = sinceWriteMs + SavePacing::delayMs(owedMs, lastWriteMs, sinceWriteMs);
    QVERIFY(start >= 9 * lastWriteMs);
}

// The sessions a save copies from the file read at start keep their
// indentation: the file stays laid out as a whole save lays it out, which
// is what reading a damaged file relies on.
void SessionStoreTest::saveAfterAStartKeepsTheLayout()
{
    QList<Sessions::Session> sessions{full(0), full(1)};
    QCOMPARE(SessionsFile::write(path(), sessions, sessions.at(0).id), QString());
    SessionStore store;
    store.load(path(), context, named(Sessions::demoId, "Демо"));
    store.current().title = QStringLiteral("ново");
    QVERIFY(store.save());
    sessions[0].title = QStringLiteral("ново");
    QCOMPARE(FileTree::contentOf(path()), fileOf(sessions, sessions.at(0).id));
}

// Only the session shown is held whole: the others keep what the session
// list shows, and the rest is read back from the file when one is shown.
// Saves copy their texts, so the file stays what a save of every session
// whole would write.
void SessionStoreTest::sessionsNotShownWaitInTheFile()
{
    QList<Sessions::Session> made;
    for (int i = 0; i < 4; ++i)
        made.append(full(i));
    QCOMPARE(SessionsFile::write(path(), made, made.at(1).id), QString());
    const QByteArray before = FileTree::contentOf(path());
    const QList<Sessions::Session> asRead = SessionsFile::read(path(), context).sessions;

    SessionStore store;
    store.load(path(), context, named(Sessions::demoId, "Демо"));
    QCOMPARE(store.currentIndex(), 1);
    for (int i = 0; i < 4; ++i) {
        const Sessions::Session& s = store.sessions().at(i);
        QCOMPARE(s.id, asRead.at(i).id);
        QCOMPARE(s.title, asRead.at(i).title);
        QCOMPARE(s.created, asRead.at(i).created);
        QCOMPARE(s.runStatus, asRead.at(i).runStatus);
        QCOMPARE(s.confirmed, asRead.at(i).confirmed);
        QCOMPARE(s.live.isEmpty() && s.goal.isEmpty() && s.details.isEmpty(), i != 1);
    }
    QCOMPARE(SessionJson::toJson(store.current()), SessionJson::toJson(asRead.at(1)));
    QVERIFY(store.save());
    QCOMPARE(FileTree::contentOf(path()), before);

    store.setCurrentIndex(2);
    QCOMPARE(SessionJson::toJson(store.current()), SessionJson::toJson(asRead.at(2)));
    store.current().title = QStringLiteral("ново заглавие");
    QVERIFY(store.save());
    QList<Sessions::Session> expected = asRead;
    expected[2].title = QStringLiteral("ново заглавие");
    QCOMPARE(FileTree::contentOf(path()), fileOf(expected, expected.at(2).id));
    // Once written, the session shown before waits in the file too.
    QVERIFY(store.sessions().at(1).live.isEmpty());
    QCOMPARE(SessionJson::toJson(*store.byId(asRead.at(3).id)), SessionJson::toJson(asRead.at(3)));
    store.setCurrentIndex(1);
    QCOMPARE(SessionJson::toJson(store.current()), SessionJson::toJson(asRead.at(1)));

    // What was read at the next start is the same.
    store.current().goal = QStringLiteral("друга цел");
    QVERIFY(store.save());
    expected[1].goal = QStringLiteral("друга цел");
    QCOMPARE(FileTree::contentOf(path()), fileOf(expected, expected.at(1).id));
}

void SessionStoreTest::sessionsNotShownWaitUnlessBusy_data()
{
    QTest::addColumn<QString>("holds"); // besides its saved fields
    QTest::addColumn<bool>("waits");
    QTest::newRow("nothing more") << "nothing" << true;
    QTest::newRow("a pinned node and log lines") << "unsaved" << true;
    QTest::newRow("a running engine") << "engine" << false;
    QTest::newRow("hypotheses newer than the saved memory") << "newer hypotheses" << true;
    QTest::newRow("hypotheses older than the saved memory") << "older hypotheses" << true;
    QTest::newRow("an awaited reply") << "reply" << false;
}

// A session left for another waits in the file unless something not saved
// would be lost there; what is never saved comes back with it.
void SessionStoreTest::sessionsNotShownWaitUnlessBusy()
{
    QFETCH(QString, holds);
    QFETCH(bool, waits);
    const QList<Sessions::Session> made{full(0), full(1)};
    QCOMPARE(SessionsFile::write(path(), made, made.at(0).id), QString());
    SessionStore store;
    store.load(path(), context, named(Sessions::demoId, "Демо"));
    store.setBusy([&](const QString& id) { return holds == "engine" && id == made.at(0).id; });
    Sessions::Session& shown = store.current();
    if (holds == "unsaved") {
        shown.selectedNode = QStringLiteral("gen");
        shown.logs = {QVariantMap{{"line", 4}, {"text", "ред"}, {"time", "10:03"}}};
    } else if (holds.endsWith("hypotheses")) {
        // The run's memory was saved at 10:00; its last report came before or after.
        QFile memory(SessionFiles::memoryPath(shown.id));
        QVERIFY(memory.open(QIODevice::WriteOnly) && memory.write("{}") == 2 && memory.flush());
        const QDateTime saved(QDate(2026, 12, 19), QTime(10, 0));
        QVERIFY(memory.setFileTime(saved, QFileDevice::FileModificationTime));
        shown.liveHyps = {QVariantMap{{"id", "h1"}, {"title", "Хипотеза"}}};
        shown.liveAt = saved.addSecs(holds.startsWith("newer") ? 60 : -60);
    } else if (holds == "reply") {
        Sessions::ChatEntry awaited;
        awaited.node = QStringLiteral("supervisor");
        awaited.pending = 3;
        shown.extra.append(awaited);
    }
    const Sessions::Session before = shown;

    store.setCurrentIndex(1);
    store.current().title = QStringLiteral("промяна"); // a write to wait for
    QVERIFY(store.save());
    QCOMPARE(store.sessions().at(0).live.isEmpty(), waits);
    store.setCurrentIndex(0);
    const Sessions::Session& back = store.current();
    QCOMPARE(SessionJson::toJson(back), SessionJson::toJson(before));
    QCOMPARE(back.selectedNode, before.selectedNode);
    QCOMPARE(back.logs, before.logs);
    // Hypotheses the results no longer show need not wait with it.
    QCOMPARE(back.liveHyps, holds == "older hypotheses" ? QVariantList() : before.liveHyps);
    QCOMPARE(back.extra.size(), before.extra.size());
    QCOMPARE(back.extra.last().pending, before.extra.last().pending);
}

// Another program that writes into the file in place leaves the texts of
// the sessions not shown only in the program's own copy: the store keeps
// that program's file aside and writes every session it holds, and says so.
void SessionStoreTest::fileChangedByAnotherProgramIsKeptAsideAndWrittenAgain()
{
    const QList<Sessions::Session> made{full(0), full(1), full(2)};
    QCOMPARE(SessionsFile::write(path(), made, made.at(0).id), QString());
    SessionStore store;
    store.load(path(), context, named(Sessions::demoId, "Демо"));
    const QByteArray theirs = fileWith({sessionJson(idA, "чужда")}, idA);
    writeFile(theirs);

    store.current().title = QStringLiteral("след");
    QVERIFY(store.save());
    const QStringList kept = QDir(m_home->path()).entryList({"sessions.json.changed-*"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(FileTree::contentOf(m_home->filePath(kept.first())), theirs);
    QVERIFY2(store.status().contains(kept.first()), qPrintable(store.status()));
    QList<Sessions::Session> expected = made;
    expected[0].title = QStringLiteral("след");
    QCOMPARE(FileTree::contentOf(path()), fileOf(expected, made.at(0).id));

    store.setCurrentIndex(2);
    QCOMPARE(SessionJson::toJson(store.current()), SessionJson::toJson(made.at(2)));
}

void SessionStoreTest::fileEmptiedOrReplacedByAnotherProgramIsWrittenWhole_data()
{
    QTest::addColumn<QString>("command"); // run by sh with the file's path as $1
    QTest::addColumn<bool>("kept");       // that program's file is kept aside
    QTest::addColumn<bool>("running");    // a run changes its session meanwhile
    const struct {
        const char* name;
        const char* command;
        bool kept;
    } faults[] = {
        {"emptied", "truncate -s 0 \"$1\"", false},
        {"removed", "rm -f \"$1\"", false},
        {"cut short", "truncate -s 100 \"$1\"", true},
        {"changed in place", "printf '{\"sessions\": []}' > \"$1\"", true},
        {"replaced", "printf 'друго' > \"$1.new\" && mv \"$1.new\" \"$1\"", true},
    };
    for (const auto& fault : faults) {
        QTest::addRow("%s during a run", fault.name) << fault.command << fault.kept << true;
        QTest::addRow("%s while idle", fault.name) << fault.command << fault.kept << false;
    }
}

// Another program that empties, removes, cuts short or changes the file
// leaves nothing the program must keep from overwriting but that program's
// own text, which is kept aside: every session the program held is written
// again whole, soon also while nothing changes, and comes back at the next
// start.
void SessionStoreTest::fileEmptiedOrReplacedByAnotherProgramIsWrittenWhole()
{
    QFETCH(QString, command);
    QFETCH(bool, kept);
    QFETCH(bool, running);
    QList<Sessions::Session> made;
    for (int i = 0; i < 5; ++i)
        made.append(full(i));
    QCOMPARE(SessionsFile::write(path(), made, made.at(0).id), QString());
    SessionStore store;
    store.setBusy([&](const QString& id) { return running && id == made.at(0).id; });
    store.load(path(), context, named(Sessions::demoId, "Демо"));
    for (int i = 1; i < 5; ++i)
        QVERIFY(store.sessions().at(i).shelved);

    QCOMPARE(QProcess::execute("sh", {"-c", command, "sh", path()}), 0);
    const QByteArray theirs = FileTree::contentOf(path());
    QList<Sessions::Session> expected = made;
    if (running) {
        for (int i = 1; i <= 3; ++i) {
            store.current().live.append({"gen", QStringLiteral("стъпка %1").arg(i), "", "10:0" + QString::number(i),
                                         false, false, {}});
            store.scheduleSave();
            QTest::qWait(100);
        }
        expected[0] = store.current();
    }
    const QByteArray whole = fileOf(expected, made.at(0).id);
    QTRY_VERIFY_WITH_TIMEOUT(FileTree::contentOf(path()) == whole, 5000);
    // The file is in place before its write reports back.
    QTRY_VERIFY(!store.status().isEmpty());
    const QStringList aside = QDir(m_home->path()).entryList({"sessions.json.changed-*"}, QDir::Files);
    QCOMPARE(aside.size(), kept ? 1 : 0);
    if (kept) {
        QCOMPARE(FileTree::contentOf(m_home->filePath(aside.first())), theirs);
        QVERIFY2(store.status().contains(aside.first()), qPrintable(store.status()));
    } else {
        QVERIFY2(store.status().startsWith("Файлът със сесиите е изтрит или изпразнен от друга програма"),
                 qPrintable(store.status()));
    }
    // As at the end of the program.
    QVERIFY(store.save());
    QCOMPARE(FileTree::contentOf(path()), whole);

    SessionStore next;
    next.load(path(), context, named(Sessions::demoId, "Демо"));
    QCOMPARE(next.sessions().size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(SessionJson::toJson(next.whole(i)), SessionJson::toJson(expected.at(i)));
}

// A data folder moved away while the program runs may have a new one at its
// path, made by the program started again: the first program's saves must
// not go over what is there. Once its own folder is back, they go on.
void SessionStoreTest::movedDataFolderIsNotWrittenInto()
{
    const QString folder = m_home->filePath("data");
    const QString file = folder + "/sessions.json";
    QVERIFY(QDir().mkpath(folder));
    SessionStore first;
    first.load(file, context, named(idA, "първа"));
    QVERIFY(first.save());
    QVERIFY(QDir().rename(folder, folder + ".moved"));

    QVERIFY(QDir().mkpath(folder));
    {
        SessionStore second;
        second.load(file, context, named(idB, "втора"));
        QVERIFY(second.save());
    }
    const QByteArray theirs = FileTree::contentOf(file);
    first.current().title = QStringLiteral("промяна");
    QVERIFY(!first.save());
    first.saveSoon();
    QTRY_VERIFY(!first.savePending());
    QVERIFY2(first.status().contains(QStringLiteral("е преместена или заменена, докато програмата работи")),
             qPrintable(first.status()));
    QCOMPARE(FileTree::contentOf(file), theirs);
    QCOMPARE(SessionsFile::read(folder + ".moved/sessions.json", context).sessions.first().title,
             QStringLiteral("първа"));

    QVERIFY(QDir().rename(folder, folder + ".second"));
    QVERIFY(QDir().rename(folder + ".moved", folder));
    QVERIFY(first.save());
    QVERIFY(first.status().isEmpty());
    QCOMPARE(SessionsFile::read(file, context).sessions.first().title, QStringLiteral("промяна"));
    QCOMPARE(FileTree::contentOf(folder + ".second/sessions.json"), theirs);
}

void SessionStoreTest::fileOpenToOthersIsClosed_data()
{
    QTest::addColumn<bool>("changed");
    QTest::newRow("as read") << false;
    QTest::newRow("changed") << true;
}

// Older versions left sessions.json readable and writable by others: the
// first save makes it the owner's alone, also when it has nothing to write.
void SessionStoreTest::fileOpenToOthersIsClosed()
{
    QFETCH(bool, changed);
    const QList<Sessions::Session> made{full(0), full(1)};
    QCOMPARE(SessionsFile::write(path(), made, made.at(0).id), QString());
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0666) == 0);
    const QByteArray bytes = FileTree::contentOf(path());
    SessionStore store;
    store.load(path(), context, named(Sessions::demoId, "Демо"));
    if (changed)
        store.current().title = QStringLiteral("след");
    store.scheduleSave();
    QTRY_VERIFY_WITH_TIMEOUT(!store.savePending(), 5000);
    QCOMPARE(FileTree::modeOf(path()), 0600);
    QCOMPARE(FileTree::contentOf(path()) == bytes, !changed);
    QVERIFY(store.status().isEmpty());
}

QTEST_GUILESS_MAIN(SessionStoreTest)
#include "tst_sessionstore.moc"
