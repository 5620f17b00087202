#include "app/ScriptedTestKit.h"
#include "app/models/RowModel.h"
#include "app/sessions/SessionFiles.h"
#include "services/llm/RunPause.h"
#include "support/ChildTest.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

// Whole scripted runs through the controller: a small method under the
// sample model to its end, and a run stopped midway that resumes from its
// journal without asking again what was answered.
class ScriptedRunTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void smallMethodRunsToItsEnd();
    void resumedRunRepeatsNoCall();
    void methodsWordsReachTheChat_data();
    void methodsWordsReachTheChat();
    void resumedRunSaysEachWordOnce();
    void questionInTheLastStretchStandsBeforeTheEnd();
    void resumedRunKeepsEachRowsTimeAndPlace();
    void questionDuringTheReplayAfterAKill();
    void resumedNestedBlocksKeepTheirTimes();
};

namespace {

const QString small = QStringLiteral(
    "МЕТОД „Малък“\n"
    "ИЗИСКВА МОДЕЛ\n"
    "СХЕМА\n"
    "  АГЕНТ идеи „Идеи“; „предлага хипотези“\n"
    "  РЕЗУЛТАТ класация „Хипотези“\n"
    "  ВРЪЗКА идеи; класация\n"
    "КРАЙ\n"
    "ПАРАМЕТРИ „Обхват“\n"
    "  брой = ЧИСЛОВО ПОЛЕ „Хипотези“ ОТ 1 ДО 5 ПЪРВОНАЧАЛНО 2\n"
    "КРАЙ\n"
    "РАБОТИ идеи „Предлагам хипотези…“\n"
    "  отговор = ПОПИТАЙ(„Цел: {ЦЕЛ.ТЕКСТ}. Предложи {брой} хипотези.“; {хипотези: [{заглавие: „текст“}]})\n"
    "  хипотези = []\n"
    "  ЗА ВСЕКИ х В отговор.хипотези\n"
    "    хипотези = ДОБАВИ(хипотези; {ид: „H“ & (ДЪЛЖИНА(хипотези) + 1); заглавие: х.заглавие; "
    "оценка: ДЪЛЖИНА(хипотези) + 1})\n"
    "  КРАЙ\n"
    "  ОТЧЕТ „Предложих {ДЪЛЖИНА(хипотези)} хипотези.“; „{ДЪЛЖИНА(хипотези)}“\n"
    "КРАЙ\n"
    "КЛАСАЦИЯ хипотези; „оценка“\n"
    "ДОКУМЕНТ „Обзор“; „Хипотези: {ДЪЛЖИНА(хипотези)}; брой: {брой}“\n");

const QString fourQuestions = QStringLiteral("МЕТОД „Четири“\nИЗИСКВА МОДЕЛ\n"
                                             "ЗА i ОТ 1 ДО 4\n  х = ПОПИТАЙ(„въпрос “ & i; „“)\nКРАЙ\n");

// The method's words outside its work blocks, around one work block that has
// words of its own; with `stop`, a designed stop after the summary.
QString speaking(bool stop)
{
    return QStringLiteral("МЕТОД „Говори“\n"
                          "СХЕМА\n  АГЕНТ идеи „Идеи“\nКРАЙ\n"
                          "КАЖИ „Започвам с **две** идеи.“\n"
                          "РАБОТИ идеи „Мисля…“\n  КАЖИ „от възела“\n  ОТЧЕТ „Две идеи.“\nКРАЙ\n"
                          "КАЖИ „Готово: $x^2$ идеи.“\n")
        + (stop ? QStringLiteral("СПРИ „Няма нова идея за изпълнение.“\n") : QString());
}

const QString wordsBetweenQuestions = QStringLiteral("МЕТОД „Пита и казва“\nИЗИСКВА МОДЕЛ\n"
                                                     "СХЕМА\n  АГЕНТ идеи „Идеи“\nКРАЙ\n"
                                                     "КАЖИ „Начало“\n"
                                                     "ЗА i ОТ 1 ДО 4\n"
                                                     "  РАБОТИ идеи „Питам…“\n    х = ПОПИТАЙ(„въпрос “ & i; „“)\n  КРАЙ\n"
                                                     "  КАЖИ „след “ & i\n"
                                                     "КРАЙ\n");

// Work blocks inside work blocks: the inner one finishes first.
const QString nestedBlocks = QStringLiteral("МЕТОД „Вложени“\nИЗИСКВА МОДЕЛ\n"
                                            "СХЕМА\n  АГЕНТ идеи „Идеи“\n  АГЕНТ проверка „Проверка“\nКРАЙ\n"
                                            "ЗА i ОТ 1 ДО 4\n"
                                            "  РАБОТИ идеи „Кръг {i}…“\n"
                                            "    РАБОТИ проверка „Питам…“\n"
                                            "      х = ПОПИТАЙ(„въпрос “ & i; „“)\n"
                                            "      ОТЧЕТ „Отговор {i}.“\n"
                                            "    КРАЙ\n"
                                            "    ОТЧЕТ „Кръг {i} готов.“\n"
                                            "  КРАЙ\n"
                                            "КРАЙ\n");

// A method whose last words come after its last work block, with a model
// call between them: its last stretch takes as long as that call.
const QString lastStretch = QStringLiteral("МЕТОД „Последен“\nИЗИСКВА МОДЕЛ\n"
                                           "СХЕМА\n  АГЕНТ идеи „Идеи“\nКРАЙ\n"
                                           "РАБОТИ идеи „Мисля…“\n  х = ПОПИТАЙ(„първи“; „“)\n"
                                           "  ОТЧЕТ „Две идеи.“\nКРАЙ\n"
                                           "у = ПОПИТАЙ(„последен“; „“)\n"
                                           "КАЖИ „Готово.“\n");

QStringList column(const RowModel* rows, const char* role)
{
    QStringList out;
    for (int i = 0; i < rows->count(); ++i)
        out << rows->get(i).value(QLatin1String(role)).toString();
    return out;
}

// Once the run's thread is gone and its last events are shown.
bool settled(ScriptedTestKit::Fixture& f, RunController::Session& s)
{
    return QTest::qWaitFor([&] { return !f.rc().hasEngine(s) && !f.probe().views().pending(); }, 30000);
}

// The services of a fixture's runs: `first`, which holds the third call,
// until a test gives the run that goes on others.
struct HeldAtThird {
    explicit HeldAtThird(ScriptedTestKit::Fixture& f)
    {
        first->holdAt = 3;
        f.probe().setServicesFactory([this](const ScriptServices::Config&) { return services; });
    }
    std::shared_ptr<ScriptedTestKit::CountingServices> first = std::make_shared<ScriptedTestKit::CountingServices>();
    std::shared_ptr<ScriptedTestKit::CountingServices> services = first;
};

// The program of the first run, killed by the test: a run held at its third
// model call, and a question asked while that step works.
constexpr const char* killedChild = "VELMORA_SCRIPTED_RUN_KILLED_CHILD";

[[noreturn]] void firstRunUntilKilled()
{
    // The test's home, which this child inherits, and its program's names.
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    SettingsController settings;
    RunController rc(&settings);
    rc.setScriptCatalog(std::make_unique<ScriptedTestKit::FixtureCatalog>(
        QHash<QString, QString>{{QStringLiteral("пита"), wordsBetweenQuestions}}));
    auto services = std::make_shared<ScriptedTestKit::CountingServices>();
    services->holdAt = 3;
    RunControllerProbe(rc).setServicesFactory([services](const ScriptServices::Config&) { return services; });
    const QString id = rc.createSession({}, QStringLiteral("Цел на теста"), {}, {}, false, QStringLiteral("пита"), {},
                                        {}, QStringLiteral("claude"));
    RunController::Session& s = *rc.sessionById(id);
    const bool held = services->waitHeld()
        && QTest::qWaitFor([&] { return !s.live.isEmpty() && s.live.last().working; }, 20000);
    rc.sendMessage(QStringLiteral("Колко остава?"));
    // The question and its reply, on disk.
    const bool saved = held && QTest::qWaitFor([&] {
        QFile file(SessionFiles::sessionsPath());
        return s.extra.size() == 2 && !RunControllerProbe(rc).store().savePending()
            && file.open(QIODevice::ReadOnly) && file.readAll().contains(s.extra.last().text.toUtf8());
    }, 20000);
    std::printf(saved ? "ready\n" : "not ready\n");
    std::fflush(stdout);
    for (;;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

void ScriptedRunTest::init()
{
    RunPause::setHook([](int) {}); // the sample model answers at once
}

void ScriptedRunTest::cleanup()
{
    RunPause::setHook({});
}

void ScriptedRunTest::smallMethodRunsToItsEnd()
{
    ScriptedTestKit::Fixture f({{"малък", small}});
    f.home.setEnv("QX_FAKE_LLM", "");
    const QString id = f.create("малък");
    RunController::Session& s = f.session(id);
    QCOMPARE(s.runStatus, RunStatus::Idle); // the card waits
    f.rc().setParam("брой", 3);
    f.rc().confirm("g0");
    QCOMPARE(s.runStatus, RunStatus::Running);
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Review, 30000);
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    // Generous waits for what always comes: a loaded machine can starve
    // the test for seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!f.rc().hasEngine(s), 30000);
    // Every event of the run is taken in by now; the views it changed are
    // refreshed at the next free turn of the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!f.probe().views().pending(), 30000);

    // What the script made is what the session holds.
    const QVariantList rows = s.ranking.value("rows").toList();
    QVERIFY(!rows.isEmpty());
    QCOMPARE(s.ranking.value("field").toString(), QStringLiteral("оценка"));
    QCOMPARE(rows.first().toMap().value("ид").toString(), QStringLiteral("H1"));
    QCOMPARE(s.documents.size(), 1);
    const QVariantMap document = s.documents.first().toMap();
    QCOMPARE(document.value("name").toString(), QStringLiteral("Обзор"));
    // The parameter set in the card reached the run.
    QCOMPARE(document.value("text").toString(), QStringLiteral("Хипотези: %1; брой: 3").arg(rows.size()));
    QCOMPARE(f.rc().documents(), QStringList{"Обзор"});
    // The work block's report is its step.
    QVERIFY(!s.live.isEmpty());
    QCOMPARE(s.live.last().node, QStringLiteral("идеи"));
    QCOMPARE(s.live.last().text, QStringLiteral("Предложих %1 хипотези.").arg(rows.size()));
    QVERIFY(s.usage.value("calls").toInt() >= 1);

    // Every view shows the run: the diagram's two cards, the closing chat row,
    // the ranking in the results and the document in the reader.
    RunController& rc = f.rc();
    QCOMPARE(rc.nodes()->count(), 2);
    QCOMPARE(rc.edges()->count(), 1);
    const QVariantMap closing = rc.messages()->get(rc.messages()->count() - 1);
    QCOMPARE(closing.value("text").toString(),
             QStringLiteral("Методът приключи. Документът „Обзор“ и класацията са в панела „Резултати“."));
    QCOMPARE(rc.document("Обзор"), QStringLiteral("Хипотези: %1; брой: 3").arg(rows.size()));
    QCOMPARE(rc.overview(), rc.document("Обзор"));
        QCOMPARE(rc.results().sessionId, id);
}

void ScriptedRunTest::resumedRunRepeatsNoCall()
{
    ScriptedTestKit::Fixture f({{"четири", fourQuestions}});
    f.home.setEnv("QX_FAKE_LLM", "");
    HeldAtThird held(f);
    const QString id = f.create("четири");
    RunController::Session& s = f.session(id);
    QVERIFY(held.first->waitHeld());
    f.rc().stopEngine(id); // cancels the held call
    QVERIFY(!f.rc().hasEngine(s));
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Stopped, 20000);

    auto second = std::make_shared<ScriptedTestKit::CountingServices>();
    held.services = second;
    f.rc().togglePlay(); // ▶ goes on from the journal
    QCOMPARE(s.runStatus, RunStatus::Running);
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Review, 20000);
    QCOMPARE(held.first->asked(), QStringList({"въпрос 1", "въпрос 2", "въпрос 3"}));
    // Answered calls come from the journal; the cancelled one is asked again.
    QCOMPARE(second->asked(), QStringList({"въпрос 3", "въпрос 4"}));
}

void ScriptedRunTest::methodsWordsReachTheChat_data()
{
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("closing");
    QTest::newRow("finished") << false
                              << "Методът приключи. Резултатите са във възлите на схемата и в панела „Резултати“.";
    QTest::newRow("stopped by the method") << true << "Изпълнението спря: Няма нова идея за изпълнение.";
}

// What the method says outside its work blocks is its message in the chat,
// in order among the steps and before the closing row, and stays so when the
// session is opened again; what a work block says stays in its node's detail.
void ScriptedRunTest::methodsWordsReachTheChat()
{
    QFETCH(bool, stop);
    QFETCH(QString, closing);
    ScriptedTestKit::Fixture f({{"говори", speaking(stop)}});
    const QString id = f.create("говори", false);
    RunController::Session& s = f.session(id);
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, stop ? RunStatus::Error : RunStatus::Review, 20000);
    QVERIFY(settled(f, s));
    const QStringList texts{"Цел на теста", "Започвам с **две** идеи.", "Две идеи.", "Готово: $x^2$ идеи.", closing};
    const QStringList keys{"scientist", "", "идеи", "", stop ? "method" : "next"};
    QCOMPARE(column(f.rc().messages(), "text"), texts);
    QCOMPARE(column(f.rc().messages(), "key"), keys);
    QCOMPARE(column(f.rc().messages(), "nodeTitle").at(1), QStringLiteral("Говори"));
    f.rc().selectNode("идеи");
    QCOMPARE(column(f.rc().answers(), "text"), QStringList{"от възела"});

    // Opened again from sessions.json.
    f.controller.reset();
    f.controller = std::make_unique<RunController>(f.settings.get());
    f.rc().selectSession(id);
    QCOMPARE(f.rc().sessionId(), id);
    QCOMPARE(column(f.rc().messages(), "text"), texts);
    QCOMPARE(column(f.rc().messages(), "key"), keys);
}

// A stopped run shows what it said so far; resumed, it replays its journal
// and says each word once more only in place of the earlier.
void ScriptedRunTest::resumedRunSaysEachWordOnce()
{
    ScriptedTestKit::Fixture f({{"пита", wordsBetweenQuestions}});
    f.home.setEnv("QX_FAKE_LLM", "");
    HeldAtThird held(f);
    const QString id = f.create("пита", false);
    RunController::Session& s = f.session(id);
    QVERIFY(held.first->waitHeld());
    f.rc().stopEngine(id);
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Stopped, 20000);
    QVERIFY(settled(f, s));
    const QStringList stopped = column(f.rc().messages(), "text");
    QCOMPARE(stopped.mid(1, stopped.size() - 2),
             QStringList({"Начало", "Готово.", "след 1", "Готово.", "след 2", "Възелът не завърши."}));

    held.services = std::make_shared<ScriptedTestKit::CountingServices>();
    f.rc().togglePlay();
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Review, 20000);
    QVERIFY(settled(f, s));
    const QStringList done = column(f.rc().messages(), "text");
    QCOMPARE(done.mid(1, done.size() - 2), QStringList({"Начало", "Готово.", "след 1", "Готово.", "след 2", "Готово.",
                                                        "след 3", "Готово.", "след 4"}));
}

// A question typed while the method's last stretch runs stands where it was
// asked: after the last step, before the method's last words and the row
// saying the method ended; one typed after the end comes after that row.
void ScriptedRunTest::questionInTheLastStretchStandsBeforeTheEnd()
{
    ScriptedTestKit::Fixture f({{"последен", lastStretch}});
    f.home.setEnv("QX_FAKE_LLM", "");
    auto services = std::make_shared<ScriptedTestKit::CountingServices>();
    services->holdAt = 2;
    f.probe().setServicesFactory([services](const ScriptServices::Config&) { return services; });
    const QString id = f.create("последен", false);
    RunController::Session& s = f.session(id);
    QVERIFY(services->waitHeld());
    QTRY_VERIFY_WITH_TIMEOUT(!s.live.isEmpty() && !s.live.last().working, 20000);
    f.rc().sendMessage(QStringLiteral("Как върви?"));
    services->release();
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Review, 20000);
    QVERIFY(settled(f, s));
    f.rc().sendMessage(QStringLiteral("Благодаря, това е достатъчно за днес."));

    const QString reply = QStringLiteral("Метод „Последен“ · работи. Последна стъпка: Идеи — Две идеи.");
    const QString done = QStringLiteral("Методът приключи. Резултатите са във възлите на схемата и в панела „Резултати“.");
    const QString late = QStringLiteral("Методът в момента не върви, така че няма какво да приключвам.");
    const QStringList texts{"Цел на теста", "Две идеи.", "Как върви?", reply, "Готово.", done,
                            "Благодаря, това е достатъчно за днес.", late};
    QCOMPARE(column(f.rc().messages(), "text"), texts);

    // Opened again from sessions.json.
    f.controller.reset();
    f.controller = std::make_unique<RunController>(f.settings.get());
    f.rc().selectSession(id);
    QCOMPARE(column(f.rc().messages(), "text"), texts);
}

// Resumed, a run replays its journal: each step and word it says again keeps
// the time it was first shown at and its place among the scientist's
// messages, which stand before the first step the run does anew.
void ScriptedRunTest::resumedRunKeepsEachRowsTimeAndPlace()
{
    ScriptedTestKit::Fixture f({{"пита", wordsBetweenQuestions}});
    f.home.setEnv("QX_FAKE_LLM", "");
    HeldAtThird held(f);
    const QString id = f.create("пита", false);
    RunController::Session& s = f.session(id);
    QVERIFY(held.first->waitHeld());
    QTRY_VERIFY_WITH_TIMEOUT(!s.live.isEmpty() && s.live.last().working, 20000);
    f.rc().sendMessage(QStringLiteral("Пишете по-кратко."));
    f.rc().stopEngine(id);
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Stopped, 20000);
    QVERIFY(settled(f, s));
    f.rc().sendMessage(QStringLiteral("Продължи утре."));
    // Shown at their own times, earlier in the day.
    for (int i = 0; i < s.live.size(); ++i)
        s.live[i].time = QStringLiteral("07:0%1").arg(i);
    QVariantList said = s.answers.value(QString());
    for (int i = 0; i < said.size(); ++i) {
        QVariantMap words = said.at(i).toMap();
        words.insert("time", QStringLiteral("07:1%1").arg(i));
        said[i] = words;
    }
    s.answers.insert(QString(), said);

    held.services = std::make_shared<ScriptedTestKit::CountingServices>();
    f.rc().togglePlay();
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Review, 20000);
    QVERIFY(settled(f, s));
    const QStringList texts = column(f.rc().messages(), "text");
    const QStringList times = column(f.rc().messages(), "time");
    QStringList shown;
    for (int i = 1; i + 1 < texts.size(); ++i)
        shown << texts.at(i) + (i <= 5 ? " @" + times.at(i) : QString());
    // The method never reads the chat, and says so, running or not.
    const QString unread =
        QStringLiteral("Методът „Пита и казва“ не чете съобщения от чата, така че насоката ви няма да промени хода му.");
    QCOMPARE(shown, QStringList({"Начало @07:10", "Готово. @07:00", "след 1 @07:11", "Готово. @07:01",
                                 "след 2 @07:12", "Пишете по-кратко.", unread, "Продължи утре.", unread, "Готово.",
                                 "след 3", "Готово.", "след 4"}));
    QVERIFY(s.pendingGuidance.isEmpty());
}

// Killed with -9 while a step works, and resumed: a question typed while the
// run replays its journal stands after everything the first run showed and
// before what the run does anew, and its reply says the run is replaying;
// live and when the session is opened again.
void ScriptedRunTest::questionDuringTheReplayAfterAKill()
{
    if (qEnvironmentVariableIsSet(killedChild))
        firstRunUntilKilled();
    ScriptedTestKit::Fixture f({{"пита", wordsBetweenQuestions}});
    f.home.setEnv("QX_FAKE_LLM", "");
    f.controller.reset(); // the first run's program owns the data folder until it is killed
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QVERIFY(ChildTest::start(child, __FILE__, killedChild, QStringLiteral("1")));
    QByteArray said;
    while (said != "ready" && said != "not ready") {
        QVERIFY2(child.canReadLine() || child.waitForReadyRead(60000), "the first run never got under way");
        while (child.canReadLine() && said != "ready" && said != "not ready")
            said = child.readLine().trimmed(); // the test framework's own lines come too
    }
    QCOMPARE(said, QByteArray("ready"));
    child.kill(); // SIGKILL: no destructor, no save
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const auto reopen = [&f] {
        f.controller = std::make_unique<RunController>(f.settings.get());
        QString id;
        for (const RunController::Session& session : f.probe().store().sessions()) {
            if (!session.demo)
                id = session.id;
        }
        f.rc().selectSession(id);
        return id;
    };
    const QString id = reopen();
    RunController::Session& s = f.session(id);
    QCOMPARE(s.runStatus, RunStatus::Stopped);
    const QString first = QStringLiteral("Колко остава?");
    const QString firstReply = QStringLiteral("Метод „Пита и казва“ · работи. Текуща стъпка: Идеи — Питам…");
    const QStringList before{"Цел на теста", "Начало", "Готово.", "след 1", "Готово.", "след 2", first, firstReply};
    QCOMPARE(column(f.rc().messages(), "text").mid(0, before.size()), before);

    auto services = std::make_shared<ScriptedTestKit::CountingServices>();
    f.probe().setServicesFactory([services](const ScriptServices::Config&) { return services; });
    f.rc().togglePlay(); // „Пусни отново“: the run replays its journal
    QCOMPARE(s.runStatus, RunStatus::Running);
    f.rc().sendMessage(QStringLiteral("Докъде стигна?"));
    const QStringList asked{"Докъде стигна?",
                            "Метод „Пита и казва“ · работи. Възстановявам от записа стъпките на предишното пускане "
                            "(0 от 2), без да повтарям заявките им."};
    // While it replays, the chat shows what the first run showed.
    QCOMPARE(column(f.rc().messages(), "text"), before + asked);

    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Review, 30000);
    QVERIFY(settled(f, s));
    const QStringList done = before + asked
        + QStringList{"Готово.", "след 3", "Готово.", "след 4",
                      "Методът приключи. Резултатите са във възлите на схемата и в панела „Резултати“."};
    QCOMPARE(column(f.rc().messages(), "text"), done);
    QCOMPARE(services->asked(), QStringList({"въпрос 3", "въпрос 4"}));

    f.controller.reset();
    reopen();
    QCOMPARE(column(f.rc().messages(), "text"), done);
}

// Stopped inside nested work blocks and resumed: the replay meets each
// inner and outer step in the order the first run finished them, so each
// keeps its time, and the question asked meanwhile stands after them.
void ScriptedRunTest::resumedNestedBlocksKeepTheirTimes()
{
    ScriptedTestKit::Fixture f({{"вложени", nestedBlocks}});
    f.home.setEnv("QX_FAKE_LLM", "");
    HeldAtThird held(f);
    const QString id = f.create("вложени", false);
    RunController::Session& s = f.session(id);
    QVERIFY(held.first->waitHeld());
    // Two rounds done, both blocks of the third at work.
    QTRY_VERIFY_WITH_TIMEOUT(s.live.size() == 6 && s.live.last().working, 20000);
    f.rc().sendMessage(QStringLiteral("Как върви?"));
    f.rc().stopEngine(id);
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Stopped, 20000);
    QVERIFY(settled(f, s));
    for (int i = 0; i < s.live.size(); ++i)
        s.live[i].time = QStringLiteral("07:0%1").arg(i);

    held.services = std::make_shared<ScriptedTestKit::CountingServices>();
    f.rc().togglePlay();
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Review, 20000);
    QVERIFY(settled(f, s));
    const QStringList texts = column(f.rc().messages(), "text");
    const QStringList times = column(f.rc().messages(), "time");
    QStringList shown;
    for (int i = 1; i + 1 < texts.size(); ++i)
        shown << texts.at(i) + (i <= 4 ? " @" + times.at(i) : QString());
    QCOMPARE(shown, QStringList({"Отговор 1. @07:00", "Кръг 1 готов. @07:01", "Отговор 2. @07:02",
                                 "Кръг 2 готов. @07:03", "Как върви?",
                                 "Метод „Вложени“ · работи. Текуща стъпка: Проверка — Питам…", "Отговор 3.",
                                 "Кръг 3 готов.", "Отговор 4.", "Кръг 4 готов."}));
    QCOMPARE(held.services->asked(), QStringList({"въпрос 3", "въпрос 4"}));
}

QTEST_MAIN(ScriptedRunTest)
#include "tst_scriptedrun.moc"
