/*
 * Drives a real RunController in a throwaway home folder and checks what the store holds, what
 * lands on disk and which signals fire. Engine events are handed straight to the controller
 * through its probe, so no engine has to run. Saves are normally delayed by a timer: tests that
 * look at pending saves first wait for the earlier ones to settle, or they could not tell whose
 * save they see. Destroying the controller and making another in the same home plays a restart of
 * the app.
 */
#include "tst_runcontroller_cases.h"

#include "app/sessions/SessionFiles.h"
#include "app/sessions/SessionsFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

const SessionJson::ReadContext readContext{16, {}};

// Leaves a small file at `path` for tests that only care whether it exists. A failed QVERIFY in
// here returns from this helper alone: the calling test is marked failed but runs on.
void touch(const QString& path)
{
    // QFile::open creates no folders, so the parents must exist first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{}");
}

// Whether sessions.json comes to hold `count` sessions while the event
// loop, and with it the save timer, stands still: a save begun at once.
bool writtenAtOnce(qsizetype count)
{
    // Reads the file afresh on each call, so it counts what is on disk and not what the store has
    // in memory.
    const auto written = [] { return SessionsFile::read(SessionFiles::sessionsPath(), readContext).sessions.size(); };
    // QTRY_ macros or qWait would turn the event loop and let the save timer fire, and a merely
    // delayed save would then pass as an immediate one. Plain sleeping keeps the timer still.
    const QDeadlineTimer deadline(saveWaitMs);
    while (written() != count && !deadline.hasExpired())
        QThread::msleep(5);
    return written() == count;
}

// Keeps the store's own order, newest session first, so the tests that compare whole lists check
// the order too.
QStringList ids(RunController& rc)
{
    QStringList out;
    for (const Sessions::Session& s : RunControllerProbe(rc).store().sessions())
        out << s.id;
    return out;
}

} // namespace

void RunControllerTest::initTestCase()
{
    // Qt derives its standard data and settings folders from these two names, so they are set
    // before any test makes a controller.
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
}

// Gives each test, and each data row, its own home. The environment has to be ready before the
// controller is made, because its constructor already loads the sessions. Keys set on the
// developer's machine are removed, since a test below counts on a run being refused for want of
// one.
void RunControllerTest::init()
{
    m_home = std::make_unique<TempHome>();
    for (const char* name : {"QX_FAKE_LLM", "ANTHROPIC_API_KEY", "OPENAI_API_KEY", "DEEPSEEK_API_KEY",
                             "MOONSHOT_API_KEY", "OPENALEX_API_KEY"})
        m_home->unsetEnv(name);
    // Nothing reaches the network: a port where nobody listens.
    for (const char* name : {"QX_BASE_CLAUDE", "QX_BASE_OPENAI", "QX_BASE_DEEPSEEK", "QX_BASE_KIMI",
                             "QX_BASE_OPENALEX", "QX_BASE_BRAVE"})
        m_home->setEnv(name, "http://127.0.0.1:9");
    m_controller = std::make_unique<RunController>(nullptr);
}

// The order matters: the controller saves while it is destroyed, so the temporary home must
// outlive it.
void RunControllerTest::cleanup()
{
    m_controller.reset();
    m_home.reset();
}

// Leaves the title empty, so the goal becomes the title. The new session is also the current one
// afterwards; a refused creation returns an empty id.
QString RunControllerTest::createBuiltIn(const QString& goal)
{
    return rc().createSession({}, goal, {}, {});
}

void RunControllerTest::firstStartShowsTheDemoAndWritesIt()
{
    QCOMPARE(rc().sessionId(), Sessions::demoId);
    QVERIFY(rc().demo());
    QCOMPARE(rc().sessionTitle(), QStringLiteral("ПСОВ – закъснения в строителния график"));
    QCOMPARE(probe().store().current().step, 8);
    QCOMPARE(rc().params().value("wCost").toInt(), 15);
    QCOMPARE(rc().stepDuration(), 2600);
    QVERIFY(rc().storeStatus().isEmpty());
    const QString path = SessionFiles::sessionsPath();
    // Holds only because the event loop has not turned since the controller was made; the wait on
    // the next line lets the delayed save happen.
    QVERIFY(!QFile::exists(path));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), saveWaitMs);
    const SessionsFile::Read read = SessionsFile::read(path, readContext);
    QCOMPARE(read.currentId, Sessions::demoId);
    QCOMPARE(read.sessions.size(), 1);
}

// A quit in the middle of a run: the session is saved as running, with a step at work and 40
// calls. After the restart it is stopped, has no live steps and has no engine.
void RunControllerTest::savedRunComesBackStopped()
{
    const QString id = createBuiltIn();
    probe().onEngineEvent(id, {{"type", "status"}, {"state", "running"}});
    probe().onEngineEvent(id, {{"type", "step"}, {"node", "gen"}, {"working", true}});
    probe().onEngineEvent(id, {{"type", "usage"}, {"calls", 40}});
    m_controller.reset(); // saves on the way out
    // The engine saved its memory after the session heard of it last.
    QFile memory(SessionFiles::memoryPath(id));
    // Written while no controller exists, so nothing overwrites it before the next one loads. Its
    // 77 calls must win over the 40 the session was saved with.
    QVERIFY(memory.open(QIODevice::WriteOnly));
    memory.write(R"({"cycle": 1, "usage": {"calls": 77, "queriesLimit": 400}})");
    memory.close();
    m_controller = std::make_unique<RunController>(nullptr);
    QCOMPARE(rc().sessionId(), id);
    QCOMPARE(probe().store().current().runStatus, RunStatus::Stopped);
    QCOMPARE(probe().store().current().usage.value("calls").toInt(), 77);
    QVERIFY(probe().store().current().live.isEmpty());
    QVERIFY(!rc().hasEngine(probe().store().current()));
}

void RunControllerTest::createdSessionBecomesCurrent_data()
{
    QTest::addColumn<bool>("loop");
    QTest::newRow("in the loop") << true;
    QTest::newRow("without the loop") << false;
}

void RunControllerTest::createdSessionBecomesCurrent()
{
    QFETCH(bool, loop);
    QSignalSpy switched(&rc(), &RunController::sessionSwitched);
    QSignalSpy params(&rc(), &RunController::paramsChanged);
    // Covers the clean-up of the input: the goal is trimmed to "Цел" and serves as the missing
    // title, and the constraints are split by line, trimmed and rid of the blank one, which leaves
    // "а" and "б".
    const QString id = rc().createSession(QString(), QStringLiteral("  Цел  "), QStringLiteral("а\n\n б "), {}, loop);
    QVERIFY(Sessions::isValidId(id));
    QCOMPARE(ids(rc()), (QStringList{id, Sessions::demoId}));
    QCOMPARE(rc().sessionId(), id);
    QCOMPARE(rc().sessionTitle(), QStringLiteral("Цел"));
    QCOMPARE(probe().store().current().constraints, (QStringList{"а", "б"}));
    QCOMPARE(switched.count(), 1);
    QVERIFY(params.count() >= 1);
    QVERIFY(rc().createError().isEmpty());
    const QVariantMap confirmed = rc().confirmed();
    // With the loop nothing is confirmed yet and the run stays idle; without it all three
    // confirmations are given from the start.
    QCOMPARE(confirmed, (QVariantMap{{"tot", !loop}, {"alg", !loop}, {"crit", !loop}}));
    // Without the loop the run starts at once: here it is refused for want of a key.
    QCOMPARE(probe().store().current().runStatus, loop ? RunStatus::Idle : RunStatus::Error);
    // A crash from now on does not lose it.
    QVERIFY(writtenAtOnce(2));
}

void RunControllerTest::refusedCreationSaysWhy()
{
    QSignalSpy errors(&rc(), &RunController::createErrorChanged);
    // A goal of spaces alone counts as empty, and the given title does not stand in for it.
    QCOMPARE(rc().createSession(QStringLiteral("Заглавие"), QStringLiteral("   "), {}, {}), QString());
    QCOMPARE(rc().createError(), QStringLiteral("Опишете изследователската цел."));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(ids(rc()), QStringList{Sessions::demoId});
    QCOMPARE(rc().createSession({}, QStringLiteral("цел"), {}, {}, true, QStringLiteral("user-1")), QString());
    QVERIFY(!rc().createError().isEmpty());
    createBuiltIn();
    QVERIFY(rc().createError().isEmpty());
    // One signal came from the first refusal; the other two come from the second refusal and from
    // the successful creation that clears the error.
    QCOMPARE(errors.count(), 3);
}

void RunControllerTest::selectSwitchesOnlyToAnotherSession()
{
    const QString id = createBuiltIn();
    // The spies are made after the creation, which itself switches sessions, so only the
    // selections below are counted.
    QSignalSpy switched(&rc(), &RunController::sessionSwitched);
    QSignalSpy state(&rc(), &RunController::stateChanged);
    rc().selectSession(Sessions::demoId);
    QCOMPARE(rc().sessionId(), Sessions::demoId);
    QCOMPARE(switched.count(), 1);
    QVERIFY(state.count() >= 1);
    // Selecting the session already shown, or one that does not exist, changes nothing: the count
    // stays at one.
    rc().selectSession(Sessions::demoId);
    rc().selectSession(QStringLiteral("no-such-session"));
    QCOMPARE(switched.count(), 1);
    rc().selectSession(id);
    QCOMPARE(rc().sessionId(), id);
}

void RunControllerTest::deletingRemovesTheSessionsFiles()
{
    const QString keep = createBuiltIn(QStringLiteral("остава"));
    const QString gone = createBuiltIn(QStringLiteral("отива си"));
    for (const QString& id : {keep, gone}) {
        touch(SessionFiles::memoryPath(id));
        touch(SessionFiles::journalPath(id));
        touch(SessionFiles::outputDir(id) + "/overview.md");
    }
    // Creation left `gone` as the current session. With `keep` selected, the deletion must not
    // cause a switch.
    rc().selectSession(keep);
    // After the first creation the file could hold two sessions, the very count expected after the
    // deletion. Once all three are written, a count of two can only come from the deletion's own
    // save.
    QTRY_VERIFY_WITH_TIMEOUT(!probe().store().savePending(), saveWaitMs); // the creations' saves
    QSignalSpy switched(&rc(), &RunController::sessionSwitched);
    rc().deleteSession(gone);
    QCOMPARE(ids(rc()), (QStringList{keep, Sessions::demoId}));
    QCOMPARE(rc().sessionId(), keep);
    QCOMPARE(switched.count(), 0);
    QVERIFY(!QFile::exists(SessionFiles::memoryPath(gone)));
    QVERIFY(!QFile::exists(SessionFiles::journalPath(gone)));
    QVERIFY(!QFileInfo::exists(SessionFiles::outputDir(gone)));
    QVERIFY(QFile::exists(SessionFiles::memoryPath(keep)));
    QVERIFY(QFile::exists(SessionFiles::outputDir(keep) + "/overview.md"));
    // Written at once, not 400 ms later.
    QVERIFY(writtenAtOnce(2));
    QTRY_VERIFY_WITH_TIMEOUT(!probe().store().savePending(), saveWaitMs);

    // Deleting the session on show does switch, once, to the one that remains.
    rc().deleteSession(keep);
    QCOMPARE(rc().sessionId(), Sessions::demoId);
    QCOMPARE(switched.count(), 1);
}

// The demo can be deleted like any other session while another is left. When the last one goes,
// the demo comes back, so the list is never empty.
void RunControllerTest::deletingTheOnlySessionLeavesTheDemo()
{
    const QString id = createBuiltIn();
    rc().deleteSession(Sessions::demoId);
    QCOMPARE(ids(rc()), QStringList{id});
    rc().deleteSession(id);
    QCOMPARE(ids(rc()), QStringList{Sessions::demoId});
    QVERIFY(rc().demo());
    QTRY_VERIFY_WITH_TIMEOUT(!probe().store().savePending(), saveWaitMs);
    const SessionsFile::Read read = SessionsFile::read(SessionFiles::sessionsPath(), readContext);
    QCOMPARE(read.sessions.size(), 1);
    QCOMPARE(read.currentId, Sessions::demoId);
}

void RunControllerTest::foreignIdsReachNoFile()
{
    // A file beside the data folder that a crafted id would name.
    const QString outside = QFileInfo(SessionFiles::dataDir() + "/../victim.json").absoluteFilePath();
    touch(outside);
    // Resolves to victim.json inside the data folder, one level below the first file; the end of
    // the test looks for it by that plain path.
    touch(SessionFiles::dataDir() + "/output/../victim.json");
    for (const QString& id : {QStringLiteral("../victim"), QStringLiteral("../../victim"), QStringLiteral("")}) {
        rc().deleteSession(id);
        QVERIFY(SessionFiles::memoryPath(id).isEmpty());
        QVERIFY(SessionFiles::outputDir(id).isEmpty());
        // Called directly as well, because the controller has no session with such an id and its
        // refusal alone would not show that the file layer refuses too.
        SessionFiles::remove(id);
    }
    QVERIFY(QFile::exists(outside));
    QVERIFY(QFile::exists(SessionFiles::dataDir() + "/victim.json"));
    QCOMPARE(ids(rc()), QStringList{Sessions::demoId});
}

void RunControllerTest::describeFilesSaysWhatIsNotAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("бележки.txt");
    touch(path);
    // A URL and plain paths may be mixed, and the answers keep the order of the input.
    const QVariantList maps =
        rc().describeFiles({QUrl::fromLocalFile(dir.path()), dir.filePath("няма.txt"), path});
    // What cannot be attached is shown with why, as not there.
    QCOMPARE(maps.size(), 3);
    QCOMPARE(maps.at(0).toMap().value("error").toString(), QStringLiteral("това е папка"));
    QCOMPARE(maps.at(1).toMap().value("error").toString(), QStringLiteral("няма такъв файл"));
    QVERIFY(!maps.at(0).toMap().value("exists").toBool() && !maps.at(1).toMap().value("exists").toBool());
    QVERIFY(!maps.at(2).toMap().contains("error"));
    // A plain path comes back as a file URL.
    QCOMPARE(maps.at(2).toMap().value("url").toString(), QUrl::fromLocalFile(path).toString());
}

void RunControllerTest::damagedSessionsFileIsANotice()
{
    const QString id = createBuiltIn();
    // Must go before the file is damaged, or its closing save would write a good file over the
    // damage.
    m_controller.reset();
    const QString path = SessionFiles::sessionsPath();
    {
        // The inner scope closes the file, and so flushes it, before the new controller reads it.
        // The text breaks off inside the sessions array and cannot be parsed.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"current\": \"" + id.toUtf8() + "\", \"sessions\": [");
    }
    m_controller = std::make_unique<RunController>(nullptr);

    // The window is told where the sessions are, not only the status line.
    const QStringList kept = QDir(QFileInfo(path).path()).entryList({"sessions.json.bad-*"}, QDir::Files);
    // The damaged file is kept under another name, and the notice checked below has to mention
    // that name.
    QCOMPARE(kept.size(), 1);
    const QVariantList notices = rc().notices();
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().toMap().value("key").toString(), QStringLiteral("sessions"));
    QCOMPARE(notices.first().toMap().value("text").toString(), rc().storeStatus());
    QVERIFY2(rc().storeStatus().contains(kept.first()), qPrintable(rc().storeStatus()));
}

void RunControllerTest::eventsOfTheCurrentSessionRebuild()
{
    const QString id = createBuiltIn();
    QTRY_VERIFY_WITH_TIMEOUT(!probe().store().savePending(), saveWaitMs);
    QSignalSpy state(&rc(), &RunController::stateChanged);
    probe().onEngineEvent(id, {{"type", "step"}, {"node", "gen"}, {"text", "генерирам"}, {"working", true}});
    // onEngineEvent refreshes before it returns, so the signal is counted without waiting.
    QCOMPARE(state.count(), 1);
    QVERIFY(probe().store().savePending());
    QCOMPARE(probe().store().current().live.size(), 1);

    // The whole hypothesis list refreshes the results only.
    QTRY_VERIFY_WITH_TIMEOUT(!probe().store().savePending(), saveWaitMs);
    probe().onEngineEvent(id, {{"type", "live"}, {"hyps", QVariantList{QVariantMap{{"id", "H1"}}}}, {"cycle", 1}});
    QCOMPARE(state.count(), 1);
    // A live list alone asks for no save, though the session in memory already holds it.
    QVERIFY(!probe().store().savePending());
    QCOMPARE(probe().store().current().liveHyps.size(), 1);
}

void RunControllerTest::eventsOfOtherSessionsOnlySignal()
{
    const QString other = createBuiltIn();
    rc().selectSession(Sessions::demoId);
    QTRY_VERIFY_WITH_TIMEOUT(!probe().store().savePending(), saveWaitMs);
    QSignalSpy state(&rc(), &RunController::stateChanged);
    QSignalSpy results(&rc(), &RunController::resultsChanged);
    probe().onEngineEvent(other, {{"type", "finished"}, {"cycle", 1}});
    QCOMPARE(state.count(), 1);
    QVERIFY(probe().store().savePending());
    // The event reaches its own session even though the demo is on show.
    QCOMPARE(rc().sessionById(other)->runStatus, RunStatus::Review);

    probe().onEngineEvent(other, {{"type", "live"}, {"hyps", QVariantList{QVariantMap{{"id", "H2"}}}}});
    QCOMPARE(state.count(), 1);
    QCOMPARE(results.count(), 0);
    QCOMPARE(rc().sessionById(other)->liveHyps.size(), 1);
    QCOMPARE(rc().sessionId(), Sessions::demoId);
}

// An engine's last events may arrive after its session is gone. They must not bring it back,
// signal a change or ask for a save.
void RunControllerTest::eventsOfDeletedSessionsAreIgnored()
{
    const QString id = createBuiltIn();
    rc().deleteSession(id);
    QTRY_VERIFY_WITH_TIMEOUT(!probe().store().savePending(), saveWaitMs);
    QSignalSpy state(&rc(), &RunController::stateChanged);
    probe().onEngineEvent(id, {{"type", "status"}, {"state", "stopped"}});
    probe().onEngineEvent(QStringLiteral("no-such-session"), {{"type", "error"}, {"text", "x"}});
    QCOMPARE(state.count(), 0);
    QVERIFY(!probe().store().savePending());
    QCOMPARE(ids(rc()), QStringList{Sessions::demoId});
}

// This is the only main for the class: the batched-event tests in tst_runcontroller_batch.cpp have
// none and are linked with it.
QTEST_MAIN(RunControllerTest)
#include "tst_runcontroller.moc"
