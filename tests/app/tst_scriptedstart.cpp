/*
 * Checks what happens between asking for a scripted run and its first steps, at two levels. Some
 * tests call ScriptStart directly with a hand-built session and inspect the returned plan or
 * worker count. The others create a session from a small method text through a ScriptedTestKit
 * fixture and watch its status, error, logs and chat entries. In those, the environment and the
 * services factory have to be in place before the run starts, because the start reads them. Runs
 * proceed beside the test, so their results are awaited with QTRY macros, while what the start
 * itself must do is compared at once.
 */
#include "app/ScriptedTestKit.h"
#include "app/engines/ScriptStart.h"
#include "app/sessions/SessionFiles.h"
#include "script/frontend/ParserMessages.h"
#include "script/library/Bundle.h"
#include "script/library/DataTableMessages.h"
#include "script/runtime/MethodRunner.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

// Starting a scripted run from the controller: every refusal with its text,
// what the run is given, what waited for it, and its control while it runs.
class ScriptedStartTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row added there, so renaming one of a pair means renaming both.
    void refusals_data();
    void refusals();
    void modelNotNeededStartsWithoutKey();
    void workers_data();
    void workers();
    void parametersPassedByType();
    void setupFromTheSession();
    void servicesFromTheSettings();
    void pendingInputHandedOverInOrder();
    void answerAndLimitReachTheRunner();
    void stopWaitsBoundedAndRunnerGoesLater();
};

namespace {

// Each card waits for the scientist before the run starts.
const QString needsModel = QStringLiteral("МЕТОД „Модел“\nИЗИСКВА МОДЕЛ\nПАРАМЕТРИ „К“\n  ф = ОТМЕТКА „Ф“\nКРАЙ\n"
                                          "х = ПОПИТАЙ(„здравей“; „“)\nЛОГ х\n");
// The bracket is never closed, so loading reports at least one diagnostic.
const QString syntaxError = QStringLiteral("МЕТОД „Грешен“\nх = (1 +\n");
// Has a schema and no statement after it, which is what gets it refused as not runnable.
const QString schemaOnly =
    QStringLiteral("МЕТОД „Само схема“\nСХЕМА\n  АГЕНТ а „А“\nКРАЙ\n");
// It does not declare that it needs a model, so it starts without a key. Its only statement logs
// what the scientist handed over, which pendingInputHandedOverInOrder reads back from the first
// log row. The card with the tick box holds the start until it is confirmed.
const QString plain =
    QStringLiteral("МЕТОД „Прост“\nПАРАМЕТРИ „К“\n  ф = ОТМЕТКА „Ф“\nКРАЙ\nЛОГ ОТ_УЧЕНИЯ()\n");

// value() gives an empty variant past the end, so a run that logged nothing fails the comparison
// with an empty text instead of reading out of range.
QString logText(const RunController::Session& s, int i)
{
    return s.logs.value(i).toMap().value("text").toString();
}

} // namespace

void ScriptedStartTest::refusals_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("dataText");
    QTest::addColumn<bool>("fake");
    QTest::addColumn<QString>("error");

    // The expected diagnostic comes from loading the same text, so this row fixes only the prefix
    // and that the first diagnostic is the one shown, not the parser's wording.
    const Script::Diagnostic first = Script::Bundle::load({"грешен", syntaxError, {}})->diagnostics.first();
    QTest::newRow("syntax error") << syntaxError << QString() << false
                                  << "Скриптът на метода има грешка: " + first.toString();
    QTest::newRow("only a schema") << schemaOnly << QString() << false
                                   << "Методът „Само схема“ е само схема и не се пуска: " +
                                          Script::ParserMessages::bodyNotWritten + ".";
    QTest::newRow("no key") << needsModel << QString() << false
                            << "Няма API ключ за Claude. Въведете го в Настройки → Езикови модели и натиснете ▶.";
    // The key check comes first: a missing key hides a bad table.
    QTest::newRow("no key, bad table") << needsModel << "колона\n" << false
                                       << "Няма API ключ за Claude. Въведете го в Настройки → Езикови модели и "
                                          "натиснете ▶.";
    // The same table as in the row above, but with the fake model on, so the key check passes and
    // the table is reached. It has a header line and no rows.
    QTest::newRow("bad table") << needsModel << "колона\n" << true
                               << "Таблицата с данни „т.csv“ не се чете: " +
                                      Script::DataTableMessages::needsRows + ".";
}

void ScriptedStartTest::refusals()
{
    QFETCH(QString, script);
    QFETCH(QString, dataText);
    QFETCH(bool, fake);
    QFETCH(QString, error);
    ScriptedTestKit::Fixture f({{"м", script}});
    if (fake)
        f.home.setEnv("QX_FAKE_LLM", "");
    // The parameter card, where the script has one, keeps the run from starting here, which leaves
    // time to fill in the session below.
    const QString id = f.create("м");
    RunController::Session& s = f.session(id);
    s.dataText = dataText;
    s.dataName = QStringLiteral("т.csv");
    s.pendingGuidance = {"насока"};
    f.rc().setScientistLoop(false); // confirms every card and starts
    QCOMPARE(s.runStatus, RunStatus::Error);
    QCOMPARE(s.error, error);
    QVERIFY(!f.rc().hasEngine(s));
    // A refused start must not use up the guidance: it stays queued for the next attempt, while a
    // start that succeeds empties the queue.
    QCOMPARE(s.pendingGuidance, QStringList({"насока"}));
}

void ScriptedStartTest::modelNotNeededStartsWithoutKey()
{
    ScriptedTestKit::Fixture f({{"прост", plain}, {"модел", needsModel}});
    const QString id = f.create("прост", false);
    QVERIFY(f.session(id).error.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(f.session(id).runStatus, RunStatus::Review, 20000);
    QTRY_VERIFY(!f.rc().hasEngine(f.session(id)));
    // A method that needs the model starts without a key under QX_FAKE_LLM.
    f.home.setEnv("QX_FAKE_LLM", "");
    // Installed before the session is created, so that the run gets the counting services from its
    // start.
    f.probe().setServicesFactory(
        [](const ScriptServices::Config&) { return std::make_shared<ScriptedTestKit::CountingServices>(); });
    const QString model = f.create("модел", false);
    QCOMPARE(f.session(model).error, QString());
    // Both states are accepted because a run this short may already have ended when the status is
    // read; either one shows that it was not refused.
    QVERIFY(f.session(model).runStatus == RunStatus::Running || f.session(model).runStatus == RunStatus::Review);
    QTRY_COMPARE_WITH_TIMEOUT(f.session(model).runStatus, RunStatus::Review, 20000);
}

void ScriptedStartTest::workers_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("parallelism");
    // Zero, negative and unreadable values fall back to the same 6 as an unset variable; only a
    // positive number such as 3 is taken as given.
    QTest::newRow("unset") << QByteArray() << 6;
    QTest::newRow("zero") << QByteArray("0") << 6;
    QTest::newRow("negative") << QByteArray("-2") << 6;
    QTest::newRow("not a number") << QByteArray("много") << 6;
    QTest::newRow("three") << QByteArray("3") << 3;
}

void ScriptedStartTest::workers()
{
    QFETCH(QByteArray, value);
    QFETCH(int, parallelism);
    TempHome home;
    // A null array, not merely an empty one, marks the row that removes the variable.
    if (value.isNull())
        home.unsetEnv("QX_WORKERS");
    else
        home.setEnv("QX_WORKERS", value);
    QCOMPARE(ScriptStart::parallelism(), parallelism);
}

void ScriptedStartTest::parametersPassedByType()
{
    ScriptMethod::Info method;
    // Only the names matter here: they decide which of the session's parameters may reach the
    // script.
    for (const char* name : {"да", "цяло", "дроб", "текст", "празно", "липсва"})
        method.initialValues.insert(QString::fromUtf8(name), QVariant());
    RunController::Session s;
    s.params = {{"да", true},     {"цяло", 4},       {"дроб", 2.5},
                {"текст", "7"},   {"празно", QVariant()}, {"чуждо", 1}};
    const ScriptStart::Plan plan = ScriptStart::plan(s, method, {});
    QVERIFY(plan.refusal.isEmpty());
    const QHash<QString, Script::Value>& v = plan.setup.variables;
    QCOMPARE(v.size(), 5); // "чуждо" is not the method's, "липсва" keeps the script's own
    QVERIFY(v.value("да").isBool() && v.value("да").boolean());
    QVERIFY(v.value("цяло").isNumber() && v.value("цяло").number() == 4.0);
    QVERIFY(v.value("дроб").isNumber() && v.value("дроб").number() == 2.5);
    // Text that looks like a number stays text: the type comes from the stored value, not from its
    // content.
    QVERIFY(v.value("текст").isText() && v.value("текст").text() == u"7");
    // An empty value that was set is still passed, as nothing, and counts among the five; a
    // parameter that was never set gets no entry at all.
    QVERIFY(v.value("празно").isNothing());
    QVERIFY(!v.contains("липсва"));
}

void ScriptedStartTest::setupFromTheSession()
{
    RunController::Session s;
    s.script = Script::ScriptSnapshot{"п", plain, {}}.toJson();
    s.goal = QStringLiteral("цел");
    s.constraints = {"без лазери"};
    // The first file has a path and is passed by it; the second has none, so its name stands in.
    // The attachments become "/x/а.pdf" and "б.txt", in the same order.
    s.goalFiles = {{"а.pdf", "/x/а.pdf", 1}, {"б.txt", "", 2}};
    s.loop = false;
    s.dataText = QStringLiteral("име;стойност\nа;1\n");
    s.dataName = QStringLiteral("д.csv");
    ScriptStart::Plan plan = ScriptStart::plan(s, {}, {});
    QCOMPARE(plan.setup.script.text, plain);
    QCOMPARE(plan.setup.goal, QStringLiteral("цел"));
    QCOMPARE(plan.setup.constraints, s.constraints);
    QCOMPARE(plan.setup.attachments, QStringList({"/x/а.pdf", "б.txt"}));
    QVERIFY(plan.services.readFile); // attached files are read by the file-text extractor
    QCOMPARE(plan.setup.interactive, false);
    QCOMPARE(plan.setup.dataName, QStringLiteral("д.csv"));
    QVERIFY(plan.setup.data.isList());
    // A goal the scientist left empty is not the method's goal.
    s.goalEmpty = true;
    // Only the text is cleared and the name stays "д.csv" in the session, so the empty name
    // expected below shows that a table's name is passed only along with its data.
    s.dataText.clear();
    plan = ScriptStart::plan(s, {}, {});
    // The session still holds "цел"; the goalEmpty flag wins over the stored text.
    QCOMPARE(plan.setup.goal, QString());
    QVERIFY(plan.setup.data.isNothing());
    QCOMPARE(plan.setup.dataName, QString());
}

void ScriptedStartTest::servicesFromTheSettings()
{
    ScriptedTestKit::Fixture f({{"модел", needsModel}});
    f.home.setEnv("OPENAI_API_KEY", "sk-openai");
    f.home.setEnv("OPENALEX_API_KEY", "ox-key");
    f.settings->selectFastModel("openai", "gpt-fast");
    // Filled by the factory and read right after create() without a wait, so the factory has to be
    // called before create() returns.
    ScriptServices::Config seen;
    f.probe().setServicesFactory([&seen](const ScriptServices::Config& config) {
        seen = config;
        return std::make_shared<ScriptedTestKit::CountingServices>();
    });
    const QString id = f.create("модел", false, "openai");
    QCOMPARE(f.session(id).error, QString());
    QCOMPARE(seen.provider, QStringLiteral("openai"));
    QCOMPARE(seen.model, f.session(id).model);
    QCOMPARE(seen.apiKey, QStringLiteral("sk-openai"));
    QCOMPARE(seen.fastModel, QStringLiteral("gpt-fast"));
    QCOMPARE(seen.openAlexKey, QStringLiteral("ox-key"));
    // The test sets neither search option, so these two are the defaults: no starting year, and
    // retracted works left out.
    QCOMPARE(seen.fromYear, 0);
    QVERIFY(seen.excludeRetracted);
    QTRY_COMPARE_WITH_TIMEOUT(f.session(id).runStatus, RunStatus::Review, 20000);
    // The journal lies under the session's id and is still there after the run ends; a resumed run
    // replays from it.
    QVERIFY(QFile::exists(SessionFiles::journalPath(id)));
}

void ScriptedStartTest::pendingInputHandedOverInOrder()
{
    ScriptedTestKit::Fixture f({{"прост", plain}});
    const QString id = f.create("прост");
    RunController::Session& s = f.session(id);
    s.pendingGuidance = {"първа", "втора"};
    s.pendingHypotheses = {"хип"};
    // Leftovers of an earlier run: one step, one document and a chat entry whose position 1 places
    // it after that step. The start clears the step and keeps the 1; this method then shows no
    // step, so the position falls to 0 at the end.
    s.live.append(Sessions::LiveEntry());
    s.documents = {QVariantMap{{"name", "стар"}, {"text", "т"}}};
    s.extra.append(Sessions::ChatEntry());
    s.extra.last().at = 1;
    f.rc().setScientistLoop(false);
    QCOMPARE(s.runStatus, RunStatus::Running);
    QVERIFY(s.pendingGuidance.isEmpty() && s.pendingHypotheses.isEmpty() && s.pendingFiles.isEmpty());
    // The last run's traces are gone; a chat entry keeps its place while the
    // replay may show again the step it stood before.
    QVERIFY(s.live.isEmpty() && s.documents.isEmpty());
    QCOMPARE(s.extra.last().at, 1);
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Review, 20000);
    // The run did nothing of the earlier one again: the entry came before it all.
    QCOMPARE(s.extra.last().at, 0);
    // One record with three lists: guidance in the order it was typed, then hypotheses, then
    // files, with an empty list where nothing waited.
    QCOMPARE(logText(s, 0), QStringLiteral("{насоки: [първа; втора]; хипотези: [хип]; прикачени: []}"));
}

void ScriptedStartTest::answerAndLimitReachTheRunner()
{
    // The loop asks 11 times under a cap of 10, so the run is certain to meet its cap on the last
    // round, after the question to the scientist has been answered.
    const QString asking = QStringLiteral("МЕТОД „Пита“\nИЗИСКВА МОДЕЛ\nТАВАН ЗАЯВКИ 10\n"
                                          "СХЕМА\n  ЧОВЕК учен „Учен“\nКРАЙ\n"
                                          "о = ИЗЧАКАЙ учен; „Продължаваме ли?“; [„да“; „не“]\nЛОГ о\n"
                                          "ЗА i ОТ 1 ДО 11\n  х = ПОПИТАЙ(„в“ & i; „“)\nКРАЙ\n");
    ScriptedTestKit::Fixture f({{"пита", asking}});
    f.home.setEnv("QX_FAKE_LLM", "");
    auto services = std::make_shared<ScriptedTestKit::CountingServices>();
    f.probe().setServicesFactory([services](const ScriptServices::Config&) { return services; });
    // No cards to confirm: the run starts at once, with the scientist in the loop.
    const QString id = f.create("пита");
    RunController::Session& s = f.session(id);
    QVERIFY2(s.runStatus == RunStatus::Running, qPrintable(s.error));
    QTRY_VERIFY_WITH_TIMEOUT(!s.ask.isEmpty(), 20000);
    // The chat shows the question at its next refresh, a frame after the event.
    QTRY_COMPARE_WITH_TIMEOUT(f.rc().ask().value("text").toString(), QStringLiteral("Продължаваме ли?"), 20000);
    f.rc().answerAsk("   "); // blanks answer nothing
    // The answer is trimmed. Had the blank one before it been accepted, the second step below
    // would not read "да".
    f.rc().answerAsk("  да  ");
    QTRY_VERIFY_WITH_TIMEOUT(s.ask.isEmpty(), 20000);
    QCOMPARE(s.live.size(), 2);
    QCOMPARE(s.live.at(0).text, QStringLiteral("Продължаваме ли?"));
    QCOMPARE(s.live.at(1).text, QStringLiteral("да"));
    QVERIFY(s.live.at(1).user);
    // The cap of ten requests stops the eleventh call and waits for the scientist.
    QTRY_VERIFY_WITH_TIMEOUT(!s.limit.isEmpty(), 20000);
    f.rc().raiseLimit(-5); // as 0: the run ends at its cap
    QVERIFY(s.limit.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Error, 20000);
    QStringList asked;
    for (int i = 1; i <= 10; ++i)
        asked << QStringLiteral("в%1").arg(i);
    // Exactly "в1" to "в10": the eleventh request was stopped before it reached the services.
    QCOMPARE(services->asked(), asked);
}

void ScriptedStartTest::stopWaitsBoundedAndRunnerGoesLater()
{
    ScriptedTestKit::Fixture f({{"модел", needsModel}});
    f.home.setEnv("QX_FAKE_LLM", "");
    auto services = std::make_shared<ScriptedTestKit::CountingServices>();
    // Holds the very first call, so the session is deleted while the run's thread is surely inside
    // a request.
    services->holdAt = 1;
    f.probe().setServicesFactory([services](const ScriptServices::Config&) { return services; });
    const QString id = f.create("модел", false);
    QVERIFY(services->waitHeld());
    // A QPointer turns null when its object is destroyed, so it can show the runner's end without
    // keeping it alive.
    QPointer<Script::MethodRunner> runner = f.probe().engines().engine<Script::MethodRunner>(id);
    QVERIFY(runner);
    // The stop cancels the held call: the thread ends within the wait.
    f.rc().deleteSession(id);
    // Checked without a wait: the engine is off the controller's books once deleteSession()
    // returns, while the runner object itself may go later, in the event loop that QTRY_VERIFY
    // turns.
    QVERIFY(!f.probe().engines().has(id));
    QTRY_VERIFY(!runner);
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(ScriptedStartTest)
#include "tst_scriptedstart.moc"
