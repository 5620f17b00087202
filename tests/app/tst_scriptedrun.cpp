#include "app/ScriptedTestKit.h"
#include "app/models/RowModel.h"
#include "services/llm/RunPause.h"

#include <QTest>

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
    QCOMPARE(f.rc().documents(), QVariantList({QVariantMap{{"name", "Обзор"}}}));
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
    auto first = std::make_shared<ScriptedTestKit::CountingServices>();
    first->holdAt = 3;
    std::shared_ptr<ScriptedTestKit::CountingServices> services = first;
    f.probe().setServicesFactory([&services](const ScriptServices::Config&) { return services; });
    const QString id = f.create("четири");
    RunController::Session& s = f.session(id);
    QVERIFY(first->waitHeld());
    f.rc().stopEngine(id); // cancels the held call
    QVERIFY(!f.rc().hasEngine(s));
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Stopped, 20000);

    auto second = std::make_shared<ScriptedTestKit::CountingServices>();
    services = second;
    f.rc().togglePlay(); // ▶ goes on from the journal
    QCOMPARE(s.runStatus, RunStatus::Running);
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Review, 20000);
    QCOMPARE(first->asked(), QStringList({"въпрос 1", "въпрос 2", "въпрос 3"}));
    // Answered calls come from the journal; the cancelled one is asked again.
    QCOMPARE(second->asked(), QStringList({"въпрос 3", "въпрос 4"}));
}

QTEST_MAIN(ScriptedRunTest)
#include "tst_scriptedrun.moc"
