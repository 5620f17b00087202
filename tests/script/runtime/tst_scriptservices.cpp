/*
 * Checks what ПОПИТАЙ sends to a loopback model and what it makes of the reply, then how names are
 * dispatched and usage is counted. Fixture points the services at the server and keeps the request
 * bodies, so the system text, model and schema can be read back from the JSON that was sent.
 * Errors in the arguments must cost no request, a reply that does not fit is asked for again, and
 * a fatal status ends the run. The last test uses the interpreter and AskingHost to put many
 * questions at once from branches that share their records.
 */
#include "RuntimeValues.h"
#include "script/frontend/Parser.h"
#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"
#include "script/runtime/RuntimeMessages.h"
#include "script/runtime/ScriptServices.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

using Script::Value;

Q_DECLARE_METATYPE(Script::Value)
Q_DECLARE_METATYPE(std::vector<Script::Value>)

// ПОПИТАЙ against a loopback model speaking the Messages API, and the
// dispatch, options and usage of the services.
class TestScriptServices : public QObject
{
    Q_OBJECT

private slots:
    void asksWithSchemaRoleAndRules_data();
    void asksWithSchemaRoleAndRules();
    void asksAgainUntilTheReplyFits();
    void argumentErrorsComeBeforeAnyRequest_data();
    void argumentErrorsComeBeforeAnyRequest();
    void fatalModelErrorEndsTheRun();
    void dispatchAndUsage();
    void branchesAskWithTheCallersSchemaAndSettings();
};

namespace {

using RuntimeValues::list;
using RuntimeValues::record;

// Wraps the model's JSON as the text of one content block, so it is parsed twice: once as the
// reply and once as the answer inside it. The 11 input tokens are what the usage check expects.
QByteArray claudeReply(const QByteArray& json)
{
    const QJsonObject reply{{"type", "message"},
                            {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", QString::fromUtf8(json)}}}},
                            {"stop_reason", "end_turn"},
                            {"usage", QJsonObject{{"input_tokens", 11}, {"output_tokens", 7}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

struct Fixture {
    Fixture()
    {
        home.setEnv("QX_BASE_CLAUDE", server.baseUrl().toUtf8());
        // Cleared so that values from the surrounding environment do not reach the test.
        home.unsetEnv("QX_FAKE_LLM");
        home.unsetEnv("QX_LLM_DUMP");
    }
    ScriptServices services(const QString& key = QStringLiteral("test-key"))
    {
        // The blanks around the fast model's name are deliberate test input: the request must
        // carry `fast-model` without them.
        return ScriptServices(ScriptServices::Config{QStringLiteral("claude"), QStringLiteral("main-model"), key,
                                                     QStringLiteral(" fast-model "), QString()});
    }
    // Answers every request with `json` and keeps the request bodies.
    void answer(const QByteArray& json, int status = 200)
    {
        // `json` and `status` are copied into the handler, which is still in use after answer()
        // has returned.
        server.setHandler([this, json, status](const LoopbackServer::Request& request) {
            {
                // The inner scope frees the lock before the reply is built, as the list of bodies
                // is all it covers.
                QMutexLocker lock(&mutex);
                bodies.append(request.json().object());
            }
            LoopbackServer::Reply reply;
            reply.status = status;
            // With another status `json` is ignored and an error object is sent.
            reply.body = status == 200 ? claudeReply(json)
                                       : QByteArray(R"({"error":{"type":"error","message":"bad key"}})");
            return reply;
        });
    }

    LoopbackServer server;
    TempHome home;
    QMutex mutex;
    QList<QJsonObject> bodies;
};

// Hands every ПОПИТАЙ to the services from the thread that asks, as the run
// host does for ПАРАЛЕЛНО branches, and holds each branch at its start until
// all of the block's have started. The services are cancelled, so each
// question ends without a request once its schema and settings are read.
class AskingHost : public Script::Host
{
public:
    explicit AskingHost(ScriptServices& services) : m_services(services) {}

    // Has to be at least the number of branches in the script's block, here 6. beginBranch waits
    // for all of them, and with fewer threads the missing branch would never start.
    int parallelism() override { return 6; }
    void beginParallel(int) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Without the reset the count left by the previous block would let the next block's
        // branches through one by one, and they would no longer start together.
        m_begun = 0;
    }
    // A meeting point: with a count of 6, five branches sleep here until the sixth raises m_begun
    // to 6 and wakes them. The condition is tested again after each wake-up, so a stray one does
    // no harm.
    void beginBranch(int, int count) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_begun;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_begun >= count; });
    }
    // Other names are refused. For ПОПИТАЙ a cancellation is counted and turned into an ordinary
    // text, so the script carries on; any other exception goes on to the interpreter and would
    // fail the run.
    bool call(const QString& name, const std::vector<Value>& args, Value* out) override
    {
        if (name != u"ПОПИТАЙ")
            return false;
        try {
            m_services.call(name, args, out);
        } catch (const Script::Cancelled&) {
            asked.fetch_add(1);
            *out = QStringLiteral("отказан");
        }
        return true;
    }

    // Atomic because six branches may add to it at the same moment.
    std::atomic<int> asked{0};

private:
    // Held by reference, so the services have to outlive the host.
    ScriptServices& m_services;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_begun = 0;
};

} // namespace

void TestScriptServices::asksWithSchemaRoleAndRules_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<Value>("settings");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("model");
    QTest::newRow("no role") << QString() << Value() << QString() << "main-model";
    // A role of blanks is set but counts as none: the system text is the same as in the row
    // before, where setRole is not called.
    QTest::newRow("blank role") << QStringLiteral("   ") << Value() << QString() << "main-model";
    QTest::newRow("role") << QStringLiteral(" Ти си учен. ") << Value() << QStringLiteral("Ти си учен.") << "main-model";
    // The question's own role replaces the shared one and is not added to it. „бърз“ picks the
    // second model of the configuration.
    QTest::newRow("own role and fast model")
        << QStringLiteral("Общата роля")
        << record({{"роля", QStringLiteral("Своя роля")}, {"модел", QStringLiteral("бърз")}, {"усилие", QStringLiteral("високо")}})
        << QStringLiteral("Своя роля") << "fast-model";
}

void TestScriptServices::asksWithSchemaRoleAndRules()
{
    QFETCH(QString, role);
    QFETCH(Value, settings);
    QFETCH(QString, system);
    QFETCH(QString, model);
    Fixture f;
    // A shape that is a plain text is asked for as an object with one field, „отговор“, under the
    // Latin key `otgovor`. The script gets the text back without that wrapping.
    f.answer(R"({"otgovor":"здравей"})");
    ScriptServices services = f.services();
    // A null role means the method has none, so setRole is left out; an empty or blank one would
    // still be passed.
    if (!role.isNull())
        services.setRole(role);
    std::vector<Value> args{QStringLiteral("Кажи нещо"), QStringLiteral("текст")};
    if (!settings.isNothing())
        args.push_back(settings);
    Value out;
    QVERIFY(services.call(QStringLiteral("ПОПИТАЙ"), args, &out));
    QCOMPARE(out.text(), QStringLiteral("здравей"));
    QCOMPARE(f.bodies.size(), 1);
    const QJsonObject body = f.bodies.first();
    // The style rules are sent with or without a role. A role comes first, with a blank line
    // between them.
    const QString expectedSystem = system.isEmpty() ? ScriptServices::styleRules()
                                                    : system + QStringLiteral("\n\n") + ScriptServices::styleRules();
    QCOMPARE(body.value("system").toString(), expectedSystem);
    QCOMPARE(body.value("model").toString(), model);
    // The schema carries the Latin key, and the script's own name for the field survives as its
    // description.
    QVERIFY(QJsonDocument(body).toJson(QJsonDocument::Compact).contains(R"("otgovor":{"description":"отговор")"));
    QCOMPARE(services.usage().value("inputTokens").toLongLong(), 11);
}

void TestScriptServices::asksAgainUntilTheReplyFits()
{
    Fixture f;
    // The number fits but „защо“ is missing, and the server repeats this same reply, so asking
    // again never helps. After three requests the call gives up.
    f.answer(R"({"otsenka":0.5})");
    ScriptServices services = f.services();
    int gated = 0;
    services.setRequestGate([&gated] { ++gated; });
    const Value shape = record({{"оценка", QStringLiteral("число")}, {"защо", QStringLiteral("текст")}});
    Value out;
    try {
        services.call(QStringLiteral("ПОПИТАЙ"), {QStringLiteral("Оцени"), shape}, &out);
        QFAIL("no error");
    } catch (const Script::HostError& error) {
        // The message names the field as the script wrote it, not by its Latin key, and the error
        // is not marked as a limit.
        QCOMPARE(error.message, QStringLiteral("отговорът на модела не е по схемата: липсва „защо“"));
        QVERIFY(!error.limit);
    }
    QCOMPARE(f.server.requestCount(), 3);
    // The first request is the host's to admit; the gate sees the two further ones.
    QCOMPARE(gated, 2);
}

void TestScriptServices::argumentErrorsComeBeforeAnyRequest_data()
{
    namespace M = Script::Messages;
    QTest::addColumn<std::vector<Value>>("args");
    QTest::addColumn<QString>("message");
    const Value text = QStringLiteral("текст");
    QTest::newRow("one argument") << std::vector<Value>{QStringLiteral("а")} << M::askUsage;
    QTest::newRow("blank prompt") << std::vector<Value>{QStringLiteral("  "), text} << M::askEmptyPrompt;
    QTest::newRow("settings not a record") << std::vector<Value>{QStringLiteral("а"), text, QStringLiteral("бързо")}
                                           << M::optionsRecord.arg("ПОПИТАЙ", "усилие");
    QTest::newRow("unknown setting") << std::vector<Value>{QStringLiteral("а"), text, record({{"Роля", 1}})}
                                     << M::optionsUnknown.arg("ПОПИТАЙ", "Роля", "усилие, роля, модел");
    // The word is checked although the setting's name is right, and the message shows both the
    // accepted words and the one given.
    QTest::newRow("effort word") << std::vector<Value>{QStringLiteral("а"), text, record({{"усилие", QStringLiteral("малко")}})}
                                 << QStringLiteral("усилието е „ниско“, „средно“ или „високо“, а е „малко“");
    // The shape and the settings are both wrong here, and the shape is what gets reported.
    // Checking them in the other order would change the message a script author sees.
    QTest::newRow("shape before settings")
        << std::vector<Value>{QStringLiteral("а"), Value(5), QStringLiteral("x")}
        << QStringLiteral("„отговор“ в схемата: очаква се вид („текст“), списък ([вид]), запис или ЕДНО_ОТ, а е число");
}

void TestScriptServices::argumentErrorsComeBeforeAnyRequest()
{
    QFETCH(std::vector<Value>, args);
    QFETCH(QString, message);
    Fixture f;
    // A fitting reply is ready, so if the arguments were let through the call would succeed and
    // run into QFAIL.
    f.answer(R"({"otgovor":"x"})");
    ScriptServices services = f.services();
    Value out;
    try {
        services.call(QStringLiteral("ПОПИТАЙ"), args, &out);
        QFAIL("no error");
    } catch (const Script::HostError& error) {
        QCOMPARE(error.message, message);
    }
    QCOMPARE(f.server.requestCount(), 0);
}

void TestScriptServices::fatalModelErrorEndsTheRun()
{
    Fixture f;
    f.answer({}, 401);
    ScriptServices services = f.services();
    Value out;
    try {
        services.call(QStringLiteral("ПОПИТАЙ"), {QStringLiteral("а"), QStringLiteral("текст")}, &out);
        QFAIL("no error");
    } catch (const Script::HostError& error) {
        // Marked as a limit, unlike a reply that does not fit: asking again with the same key
        // cannot end differently.
        QVERIFY(error.limit);
        QVERIFY(!error.message.isEmpty());
    }
    // Once cancelled, the same services throw Cancelled before the model's 401 can be reported, so
    // the two ways of ending stay apart.
    services.cancel();
    QVERIFY_THROWS_EXCEPTION(Script::Cancelled,
                             services.call(QStringLiteral("ПОПИТАЙ"), {QStringLiteral("а"), QStringLiteral("текст")}, &out));
}

void TestScriptServices::dispatchAndUsage()
{
    Fixture f;
    ScriptServices services = f.services();
    const QVariantMap fresh = services.usage();
    // QVariantMap keeps its keys sorted, so the list is alphabetical. Fresh services already have
    // all four entries, which spares readers a check for missing ones.
    QCOMPARE(fresh.keys(), QStringList({"inputTokens", "openAlexLimited", "openAlexSearches", "outputTokens"}));
    QCOMPARE(fresh.value("inputTokens").toLongLong(), 0);
    QCOMPARE(fresh.value("openAlexLimited").toBool(), false);
    Value out(QStringLiteral("нетронато"));
    // The name begins with ПОПИТАЙ but is longer, so matching has to be by the whole name. A
    // refused call must leave `out` as it was.
    QVERIFY(!services.call(QStringLiteral("ПОПИТАЙТЕ"), {}, &out));
    QCOMPARE(out.text(), QStringLiteral("нетронато"));
    // СХОДСТВО is worked out without the model: two equal texts give 1, and the server sees no
    // request.
    QVERIFY(services.call(QStringLiteral("СХОДСТВО"), {QStringLiteral("а б"), QStringLiteral("а б")}, &out));
    QCOMPARE(out.number(), 1.0);
    // Pins the length of the rules sent with each question, so a change to their wording that
    // alters it has to be made here too.
    QCOMPARE(ScriptServices::styleRules().size(), 832);
    QCOMPARE(f.server.requestCount(), 0);
}

// A method's branches ask with the schema and the settings it wrote out
// before the block, all six at once and on threads of their own: reading
// those records must leave the lists of names they share with the script
// as they are.
void TestScriptServices::branchesAskWithTheCallersSchemaAndSettings()
{
    Fixture f;
    ScriptServices services = f.services();
    // Cancelled before the script starts, so all the questions end in the catch of
    // AskingHost::call.
    services.cancel();
    AskingHost host(services);
    // Each of the 1000 rounds builds its schema and settings anew and lets six branches read them
    // at once. The schema nests a record and a list of records, so inner records are shared too.
    const auto program = Script::Parser::parse(QStringLiteral(R"(х = 0
ЗА круг ОТ 1 ДО 1000
  схема = {оценка: „число“; части: {довод: „текст“; слабост: „текст“}; идеи: [{заглавие: „текст“}]}
  настройки = {усилие: „ниско“; модел: „бърз“}
  отговори = ПАРАЛЕЛНО ЗА и ОТ 1 ДО 6
    ВЪРНИ ПОПИТАЙ(„Оцени идея {и}“; схема; настройки)
  КРАЙ
  х = х + ДЪЛЖИНА(отговори)
КРАЙ)"),
                                               Script::Dialect::scientist());
    // A script that did not parse is stopped here, before the interpreter is given it.
    QVERIFY(!program->hasErrors());
    Script::Interpreter interpreter(*program, host);
    const Script::RunResult result = interpreter.run();
    QVERIFY2(result.ok, qPrintable(result.error.toString()));
    // Each round adds the length of its list of answers, 6, so 1000 rounds give 6000: no branch
    // lost its result. The host's own count shows that all of them got past reading their records
    // to the cancellation.
    QCOMPARE(result.globals.value(QStringLiteral("х")).number(), 6000.0);
    QCOMPARE(host.asked.load(), 6000);
    QCOMPARE(f.server.requestCount(), 0);
}

QTEST_GUILESS_MAIN(TestScriptServices)
#include "tst_scriptservices.moc"
