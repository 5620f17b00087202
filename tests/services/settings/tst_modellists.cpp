/*
 * Checks how SettingsController asks services for their model lists, tests their keys and reports
 * the outcome, with a loopback HTTP server in place of the real services. A network test queues
 * the replies, sets a key, calls testKey or loadModels, and lets the event loop run in a QTRY
 * macro or waitForRequests. It then compares the controller's state maps with what the server
 * recorded. Replies are queued before the call that uses them, and they are not tied to a service,
 * so their order has to match the order of requests. The parsing tests call parseModels directly
 * and need no reply.
 */
#include "services/settings/SecretStore.h"
#include "services/settings/SettingsController.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Text that is not valid JSON, or whose top level is no object, gives an empty object here rather
// than an error, so a typo in a literal shows up only as missing rows.
QJsonObject jsonObject(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// A row without an id still adds an empty string, so the result has as many entries as the rows.
// The DeepSeek row of parseFiltersPerProvider_data counts on it.
QStringList ids(const QVariantList& rows)
{
    QStringList out;
    for (const QVariant& row : rows)
        out << row.toMap().value("id").toString();
    return out;
}

// A provider with no entry gives an empty map, whose values read as false or an empty string. A
// check for false therefore can't tell "not loading" from "never loaded"; tests that need the
// difference also check a value that must be set.
QVariantMap status(const SettingsController& c, const QString& provider)
{
    return c.modelStatus().value(provider).toMap();
}

} // namespace

class ModelListsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestPerService_data();
    void requestPerService();
    void openAlexKeyIsEncodedInQuery();

    void parseFiltersPerProvider_data();
    void parseFiltersPerProvider();
    void parseOrdersNewestFirstStably();
    void parseTakesNotesFromTable();

    void listingMakesRowsLiveAndKeyOk();
    void emptyListingKeepsBuiltInRows();
    void failedListingStates_data();
    void failedListingStates();
    void listingWithoutKeyOrForOtherService();
    void keyTestOutcomes_data();
    void keyTestOutcomes();
    void providerKeyTestSettlesByListing();

    void keyNeverInMessages();
    void keyFollowsNoRedirectElsewhere_data();
    void keyFollowsNoRedirectElsewhere();
    void lateReplyOfSupersededTestIsIgnored();
    void editedKeyDropsTestUnderWay();
    void finishLaterRunsThenNotifies();

private:
    // Made anew for every test function and data row. It also carries the environment changes, so
    // it has to exist before init touches a variable.
    std::unique_ptr<TempHome> m_home;
    // Stands in for all six services at once; requests are told apart by path, query and headers,
    // or by their place in the order of arrival.
    std::unique_ptr<LoopbackServer> m_server;
};

// The default QSettings builds its file name from these two names, so they are set once, before
// the first controller is made.
void ModelListsTest::initTestCase()
{
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
}

// Runs before each data row too, so no reply, recorded request or key passes from one row to the
// next.
void ModelListsTest::init()
{
    m_home = std::make_unique<TempHome>();
    m_server = std::make_unique<LoopbackServer>();
    // A key set in the environment of whoever runs the tests must not get in, above all where a
    // row expects "no key".
    for (const char* name : {"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "DEEPSEEK_API_KEY",
                             "MOONSHOT_API_KEY", "OPENALEX_API_KEY", "BRAVE_API_KEY"})
        m_home->unsetEnv(name);
    // The server has to be up by now, since its address goes into the variables. A service whose
    // variable was left out here would not be pointed at the loopback server.
    for (const char* name : {"QX_BASE_CLAUDE", "QX_BASE_OPENAI", "QX_BASE_DEEPSEEK",
                             "QX_BASE_KIMI", "QX_BASE_OPENALEX", "QX_BASE_BRAVE"})
        m_home->setEnv(name, m_server->baseUrl().toUtf8());
    // A fixed id makes the key store independent of the id files of the machine the tests run on.
    SecretStore::setMachineId("model-list-test");
}

// Called after a failed check as well, which is why the machine id is put back here and not at the
// end of a test. The server goes before the home, the reverse of init.
void ModelListsTest::cleanup()
{
    SecretStore::setMachineId({});
    m_server.reset();
    m_home.reset();
}

// An empty header marks a service that takes its key in the query, as openalex does; its key then
// stands in the expected query instead.
void ModelListsTest::requestPerService_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query"); // "k=v&..." in order
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("claude") << "claude" << "/v1/models" << "limit=100" << QByteArray("x-api-key")
                            << QByteArray("the-key");
    QTest::newRow("openai") << "openai" << "/v1/models" << "" << QByteArray("authorization")
                            << QByteArray("Bearer the-key");
    QTest::newRow("deepseek") << "deepseek" << "/models" << "" << QByteArray("authorization")
                              << QByteArray("Bearer the-key");
    QTest::newRow("kimi") << "kimi" << "/v1/models" << "" << QByteArray("authorization")
                          << QByteArray("Bearer the-key");
    QTest::newRow("openalex") << "openalex" << "/works" << "per-page=1&select=id&api_key=the-key"
                              << QByteArray() << QByteArray();
    QTest::newRow("brave") << "brave" << "/res/v1/web/search" << "q=openalex&count=1"
                           << QByteArray("x-subscription-token") << QByteArray("the-key");
}

void ModelListsTest::requestPerService()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, value);

    // An empty listing is enough for "ok" with all six kinds: the answer's status settles the key,
    // not what the list holds.
    m_server->enqueueJson(200, R"({"data":[]})");
    SettingsController c;
    // The spaces around the key must be gone by the time it is sent: the rows expect "the-key"
    // alone.
    c.setKey(kind, " the-key ");
    c.testKey(kind);
    QTRY_COMPARE(c.keyStates().value(kind).toString(), QString("ok"));

    const auto req = m_server->request(0);
    QCOMPARE(req.method, QByteArray("GET"));
    QCOMPARE(req.path, path);
    QStringList pairs;
    // Joined again in the order received, so a parameter that moved, went missing or was added
    // fails the comparison.
    for (const auto& [k, v] : req.query)
        pairs << k + "=" + v;
    QCOMPARE(pairs.join('&'), query);
    // With an empty header this check is skipped, and the loop further down then finds no header
    // to leave out: for openalex the key may stand in none of them.
    if (!header.isEmpty())
        QCOMPARE(req.header(header), value);
    if (kind == "claude")
        QCOMPARE(req.header("anthropic-version"), QByteArray("2026-10-21"));
    if (kind == "brave")
        QCOMPARE(req.header("accept"), QByteArray("application/json"));
    // Only the service's own header carries the key.
    for (const auto& [name, v] : req.headers)
        if (name != header)
            QVERIFY2(!v.contains("the-key"), name.constData());
}

void ModelListsTest::openAlexKeyIsEncodedInQuery()
{
    // Each of these characters can break a query when sent raw: "&" would end the value, "=" would
    // look like a new pair, and "+" may be read as a space.
    const QString key = QString::fromUtf8("a+b&c=d é/~");
    m_server->enqueueJson(200, "{}");
    SettingsController c;
    c.setKey("openalex", key);
    c.testKey("openalex");
    QVERIFY(m_server->waitForRequests(1));
    QCOMPARE(m_server->request(0).queryValue("api_key"), key);
    // Three are per-page, select and api_key. A key cut at its "&" would give a fourth.
    QCOMPARE(m_server->request(0).query.size(), 3);
}

void ModelListsTest::parseFiltersPerProvider_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QStringList>("expected");
    // Five of eleven ids stay. The audio, search and image variants go although they begin with
    // "gpt-", and "GPT-5" goes because the match minds case.
    QTest::newRow("openai") << "openai"
                            << QByteArray(R"({"data":[{"id":"gpt-5"},{"id":"gpt-4o-audio-preview"},
                               {"id":"gpt-4o-search-preview"},{"id":"o3-pro"},{"id":"GPT-5"},
                               {"id":"chatgpt-4o-latest"},{"id":"text-embedding-3"},{"id":"o1"},
                               {"id":"dall-e-3"},{"id":"gpt-image-1"},{"id":"o4-mini-deep"}]})")
                            << QStringList{"gpt-5", "o3-pro", "chatgpt-4o-latest", "o1", "o4-mini-deep"};
    // Only the lower-case "kimi-" ids stay, so "Kimi-x" is dropped along with the moonshot one.
    QTest::newRow("kimi") << "kimi"
                          << QByteArray(R"({"data":[{"id":"moonshot-v1-8k"},{"id":"kimi-k3"},
                             {"id":"Kimi-x"},{"id":"kimi-k3.1-pro"}]})")
                          << QStringList{"kimi-k3", "kimi-k3.1-pro"};
    // Nothing is filtered here, not even an entry without an id, which becomes a row with an empty
    // one.
    QTest::newRow("deepseek keeps all") << "deepseek"
                                        << QByteArray(R"({"data":[{"id":"deepseek-chat"},{"object":"model"}]})")
                                        << QStringList{"deepseek-chat", ""};
    // Only "data" is read as the list; an array under another name yields no rows.
    QTest::newRow("no data") << "claude" << QByteArray(R"({"models":[]})") << QStringList{};
}

void ModelListsTest::parseFiltersPerProvider()
{
    QFETCH(QString, provider);
    QFETCH(QByteArray, listing);
    SettingsController c;
    QTEST(ids(c.parseModels(provider, QJsonDocument::fromJson(listing).object())), "expected");
}

// Dates come as ISO text in created_at or as Unix seconds in created, and both must sort on one
// scale: 1900000000 falls in 2030, so "d" precedes "b" of 2026. "a" and "c" share a date and keep
// their listed order, and "e", with no date, comes last.
void ModelListsTest::parseOrdersNewestFirstStably()
{
    SettingsController c;
    const QVariantList rows = c.parseModels("claude", jsonObject(R"({"data":[
        {"id":"a","created_at":"2025-01-01T00:00:00Z"},
        {"id":"b","created_at":"2026-03-01T00:00:00Z"},
        {"id":"c","created_at":"2025-01-01T00:00:00Z"},
        {"id":"d","created":1900000000},
        {"id":"e"}]})"));
    QCOMPARE(ids(rows), (QStringList{"d", "b", "a", "c", "e"}));
}

void ModelListsTest::parseTakesNotesFromTable()
{
    SettingsController c;
    // The falling created values keep the rows in listed order, so the indexes below hold. The
    // first id has a note of its own, which wins over display_name; the second falls back to
    // display_name; the third has neither and gets an empty note.
    const QVariantList rows = c.parseModels("claude", jsonObject(R"({"data":[
        {"id":"claude-haiku-5-5","display_name":"Claude Haiku","created":3},
        {"id":"claude-new","display_name":"Claude New","created":2},
        {"id":"claude-bare","created":1}]})"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].toMap().value("note").toString(), QString("бърз и евтин"));
    QCOMPARE(rows[1].toMap().value("note").toString(), QString("Claude New"));
    QCOMPARE(rows[2].toMap().value("note").toString(), QString());
    for (const QVariant& row : rows) {
        // Checked apart from the value, because a missing entry would read as an empty string too.
        QVERIFY(row.toMap().contains("context"));
        QCOMPARE(row.toMap().value("context").toString(), QString());
    }
    // Built-in rows carry their context sizes.
    QCOMPARE(c.models("openai").last().toMap().value("context").toString(), QString("128K"));
    QCOMPARE(c.models("kimi")[1].toMap().value("note").toString(),
             QString::fromUtf8("същият, 2–3 пъти по-бърз"));
    QVERIFY(c.models("openalex").isEmpty());
}

void ModelListsTest::listingMakesRowsLiveAndKeyOk()
{
    m_server->enqueueJson(200, R"({"data":[{"id":"deepseek-chat","created":1},{"id":"deepseek-v4","created":2}]})");
    // Kept for the second loadModels below.
    m_server->enqueueJson(500, "{}");
    SettingsController c;
    c.setKey("deepseek", "ds");
    QSignalSpy changed(&c, &SettingsController::modelsChanged);
    c.loadModels("deepseek");
    // The signal and the loading flag come within the call itself: the event loop has not run yet,
    // so no reply can have arrived.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(status(c, "deepseek").value("loading").toBool(), true);
    QTRY_COMPARE(status(c, "deepseek").value("live").toBool(), true);
    QCOMPARE(status(c, "deepseek").value("loading").toBool(), false);
    QCOMPARE(ids(c.modelLists().value("deepseek").toList()), (QStringList{"deepseek-v4", "deepseek-chat"}));
    QCOMPARE(c.keyStates().value("deepseek").toString(), QString("ok"));
    QCOMPARE(c.validKeyCount(), 1);
    QCOMPARE(c.summary(), QString("1 от 6 ключа валидни"));

    // A later failure keeps the live rows and only sets the error.
    c.loadModels("deepseek");
    QTRY_COMPARE(status(c, "deepseek").value("error").toString(), QString("HTTP 500"));
    QCOMPARE(status(c, "deepseek").value("live").toBool(), true);
    QCOMPARE(c.models("deepseek").size(), 2);
    QCOMPARE(c.keyStates().value("deepseek").toString(), QString("ok"));
}

// The one id listed is filtered out, which leaves nothing to show. The key still counts as good,
// since the service accepted it, but the built-in rows stay and the list is not called live.
void ModelListsTest::emptyListingKeepsBuiltInRows()
{
    m_server->enqueueJson(200, R"({"data":[{"id":"whisper-1"}]})");
    SettingsController c;
    c.setKey("openai", "o");
    c.loadModels("openai");
    QTRY_COMPARE(c.keyStates().value("openai").toString(), QString("ok"));
    QCOMPARE(status(c, "openai").value("live").toBool(), false);
    QCOMPARE(c.models("openai").size(), 8);
}

// 401 and 403 speak against the key whether or not a test was asked for. A 500 says nothing about
// it, so it marks the key only when the user is waiting for a test's outcome. The message is the
// body's error.message, or "HTTP" and the code when there is none.
void ModelListsTest::failedListingStates_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("testing");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("keyState");
    QTest::newRow("401 without a test") << 401 << QByteArray(R"({"error":{"message":"invalid x-api-key"}})")
                                        << false << "invalid x-api-key" << "err";
    QTest::newRow("403 plain") << 403 << QByteArray("forbidden") << false << "HTTP 403" << "err";
    QTest::newRow("500 without a test") << 500 << QByteArray("{}") << false << "HTTP 500" << "unchecked";
    QTest::newRow("500 while testing") << 500 << QByteArray(R"({"error":{"message":"overloaded"}})")
                                       << true << "overloaded" << "err";
}

void ModelListsTest::failedListingStates()
{
    QFETCH(int, code);
    QFETCH(QByteArray, body);
    QFETCH(bool, testing);
    QFETCH(QString, message);
    QFETCH(QString, keyState);

    m_server->enqueueJson(code, body);
    SettingsController c;
    c.setKey("claude", "c");
    if (testing)
        c.testKey("claude");
    else
        c.loadModels("claude");
    QTRY_COMPARE(status(c, "claude").value("loading").toBool(), false);
    QCOMPARE(status(c, "claude").value("error").toString(), message);
    QCOMPARE(status(c, "claude").value("live").toBool(), false);
    QCOMPARE(c.keyStates().value("claude").toString(), keyState);
    // The listing's error and the key's are separate: for "500 without a test" the status says
    // "HTTP 500" while the key has no error.
    QCOMPARE(c.keyErrors().value("claude").toString(), keyState == "err" ? message : QString());
    QCOMPARE(c.models("claude").size(), 5);
}

void ModelListsTest::listingWithoutKeyOrForOtherService()
{
    m_server->enqueue({200, {}, R"({"data":[]})", "application/json", 0, true, false});
    SettingsController c;
    QSignalSpy changed(&c, &SettingsController::modelsChanged);
    // Neither call may do anything: openalex lists no models, and "Claude" is no provider id, as
    // ids mind case.
    c.loadModels("openalex");
    c.loadModels("Claude");
    QCOMPARE(changed.count(), 0);

    c.loadModels("kimi");
    QCOMPARE(changed.count(), 1);
    // A missing key is reported through the status, with one signal and no request; the request
    // count at the end would show one.
    QCOMPARE(status(c, "kimi").value("error").toString(), QString("няма ключ"));

    c.setKey("kimi", "k");
    c.loadModels("kimi");
    QVERIFY(m_server->waitForRequests(1));
    // Counted anew, since setKey and the second loadModels may have added signals of their own.
    const int sent = changed.count();
    c.loadModels("kimi"); // one listing per provider at a time
    QCOMPARE(changed.count(), sent);
    QCOMPARE(m_server->requestCount(), 1);
    QVERIFY(status(c, "kimi").value("error").toString().isEmpty());
}

// Code 0 rows queue no reply and expect no request. A key of blanks alone counts as none, as
// "claude no key" shows.
void ModelListsTest::keyTestOutcomes_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("code"); // 0: no request expected
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("error");
    QTest::newRow("brave ok") << "brave" << "b" << 200 << QByteArray("{}") << "ok" << "";
    QTest::newRow("brave 403 plain") << "brave" << "b" << 403 << QByteArray(R"({"type":"x"})")
                                     << "err" << "HTTP 403";
    QTest::newRow("openalex own message") << "openalex" << "a" << 401
                                          << QByteArray(R"({"error":{"message":"Bad key"}})")
                                          << "err" << "Bad key";
    QTest::newRow("openalex no key") << "openalex" << "" << 0 << QByteArray() << "err"
                                     << "Няма въведен ключ.";
    QTest::newRow("claude no key") << "claude" << "  " << 0 << QByteArray() << "err"
                                   << "Няма въведен ключ.";
}

void ModelListsTest::keyTestOutcomes()
{
    QFETCH(QString, id);
    QFETCH(QString, key);
    QFETCH(int, code);
    QFETCH(QByteArray, body);
    QFETCH(QString, state);
    QFETCH(QString, error);

    if (code)
        m_server->enqueueJson(code, body);
    SettingsController c;
    c.setKey(id, key);
    QSignalSpy changed(&c, &SettingsController::keysChanged);
    c.testKey(id);
    QVERIFY(changed.count() >= 1);
    // Can be seen only because the reply has to wait for the event loop, which first runs in the
    // QTRY below.
    if (code)
        QCOMPARE(c.keyStates().value(id).toString(), QString("checking"));
    QTRY_COMPARE(c.keyStates().value(id).toString(), state);
    QCOMPARE(c.keyErrors().value(id).toString(), error);
    QCOMPARE(m_server->requestCount(), code ? 1 : 0);
}

void ModelListsTest::providerKeyTestSettlesByListing()
{
    // The 150 ms delay keeps the listing open while testKey is called; an immediate reply could
    // settle it first and leave nothing to join.
    LoopbackServer::Reply slow{200, {}, R"({"data":[{"id":"gpt-5"}]})", "application/json", 150, false, false};
    m_server->enqueue(slow);
    SettingsController c;
    c.setKey("openai", "o");
    c.loadModels("openai");
    QVERIFY(m_server->waitForRequests(1));
    c.testKey("openai"); // rides on the listing under way
    QCOMPARE(c.keyStates().value("openai").toString(), QString("checking"));
    QTRY_COMPARE(c.keyStates().value("openai").toString(), QString("ok"));
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(ids(c.models("openai")), QStringList{"gpt-5"});
}

// The "+" makes the key differ from its percent-encoded form, "sk-secret%2B1", so both spellings
// have to be masked. Looking for "secret" finds either one, and "•••" shows that the message was
// masked and not merely dropped.
void ModelListsTest::keyNeverInMessages()
{
    const QString key = QStringLiteral("sk-secret+1");
    m_server->enqueueJson(401, R"({"error":{"message":"Incorrect API key provided: sk-secret+1."}})");
    m_server->enqueueJson(400, R"({"error":{"message":"rejected https://api.openalex.org/works?api_key=sk-secret%2B1&x=1"}})");
    SettingsController c;
    c.setKey("openai", key);
    c.setKey("openalex", key);
    c.testKey("openai");
    c.testKey("openalex");
    QTRY_COMPARE(c.keyStates().value("openai").toString(), QString("err"));
    QTRY_COMPARE(c.keyStates().value("openalex").toString(), QString("err"));
    const QStringList messages = {c.keyErrors().value("openai").toString(),
                                  c.keyErrors().value("openalex").toString(),
                                  status(c, "openai").value("error").toString()};
    for (const QString& message : messages) {
        QVERIFY2(!message.contains("secret"), qPrintable(message));
        QVERIFY2(message.contains("•••"), qPrintable(message));
    }

    // A transport failure names no address with the key either.
    m_home->setEnv("QX_BASE_OPENALEX", "http://127.0.0.1:1");
    // testKey puts the state back to "checking" first, so the "err" awaited next belongs to this
    // test and not to the one before.
    c.testKey("openalex");
    QTRY_COMPARE(c.keyStates().value("openalex").toString(), QString("err"));
    const QString transport = c.keyErrors().value("openalex").toString();
    QVERIFY(!transport.isEmpty());
    QVERIFY2(!transport.contains("secret"), qPrintable(transport));
}

void ModelListsTest::keyFollowsNoRedirectElsewhere_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    for (const char* kind : {"claude", "openai", "deepseek", "kimi", "openalex", "brave"}) {
        QTest::addRow("%s 302", kind) << QString(kind) << 302;
        QTest::addRow("%s 307", kind) << QString(kind) << 307;
    }
}

void ModelListsTest::keyFollowsNoRedirectElsewhere()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    // The service's port sends the request on to another port: another origin.
    LoopbackServer elsewhere;
    // Answers with a good listing, so that a redirect that was followed would end in "ok" and not
    // pass for an ordinary failure.
    elsewhere.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply ok;
        ok.body = R"({"data":[{"id":"stolen"}]})";
        return ok;
    });
    m_server->enqueueJson(status, {}, {{"location", (elsewhere.baseUrl() + "/collect").toUtf8()}});

    SettingsController c;
    c.setKey(kind, "sk-secret-key");
    c.testKey(kind);
    QTRY_COMPARE(c.keyStates().value(kind).toString(), QString("err"));
    // Leaves time for a stray request to reach the other server, as the error may be set before
    // one would arrive.
    QTest::qWait(50);
    QCOMPARE(elsewhere.requestCount(), 0);
    QCOMPARE(m_server->requestCount(), 1);
    // The message names the target's origin alone, without the "/collect" path.
    QCOMPARE(c.keyErrors().value(kind).toString(),
             QStringLiteral("Сървърът пренасочи заявката към друг адрес (%1). Пренасочването е отказано, "
                            "за да не стигне ключът до чужд сървър.")
                 .arg(elsewhere.baseUrl()));
}

void ModelListsTest::lateReplyOfSupersededTestIsIgnored()
{
    // The first test gets the slow success and the second the quick refusal. If the late reply
    // counted, the state would turn from "err" to "ok" after about 300 ms.
    m_server->enqueue({200, {}, "{}", "application/json", 300, false, false});
    m_server->enqueueJson(401, R"({"error":{"message":"revoked"}})");
    SettingsController c;
    c.setKey("brave", "b");
    c.testKey("brave");
    // The first request must have arrived before the second is sent, or the two could swap
    // replies.
    QVERIFY(m_server->waitForRequests(1));
    c.testKey("brave");
    QTRY_COMPARE(c.keyStates().value("brave").toString(), QString("err"));
    QTest::qWait(400); // past the first reply's delay
    QCOMPARE(c.keyStates().value("brave").toString(), QString("err"));
    QCOMPARE(c.keyErrors().value("brave").toString(), QString("revoked"));
}

void ModelListsTest::editedKeyDropsTestUnderWay()
{
    m_server->enqueue({200, {}, R"({"data":[{"id":"claude-x"}]})", "application/json", 200, false, false});
    m_server->enqueueJson(200, R"({"data":[{"id":"claude-y"}]})");
    SettingsController c;
    c.setKey("claude", "old");
    c.testKey("claude");
    QVERIFY(m_server->waitForRequests(1));
    // The old key's request is already out, with its reply due after 200 ms. The edit must clear
    // the state at once, and the listing that comes later must neither approve the new key nor
    // show "claude-x".
    c.setKey("claude", "new");
    QCOMPARE(c.keyStates().value("claude").toString(), QString("unchecked"));
    QCOMPARE(status(c, "claude").value("loading").toBool(), false);
    QTest::qWait(300);
    QCOMPARE(c.keyStates().value("claude").toString(), QString("unchecked"));
    QCOMPARE(status(c, "claude").value("live").toBool(), false);

    // The new key gets its own test.
    c.testKey("claude");
    QTRY_COMPARE(c.keyStates().value("claude").toString(), QString("ok"));
    QCOMPARE(m_server->request(1).header("x-api-key"), QByteArray("new"));
    QCOMPARE(ids(c.models("claude")), QStringList{"claude-y"});
}

void ModelListsTest::finishLaterRunsThenNotifies()
{
    SettingsController c;
    QSignalSpy changed(&c, &SettingsController::keysChanged);
    // Tells three outcomes apart: -1 means the function has not run, 0 that it ran before the
    // signal, and 1 that the signal came first.
    int changesSeenByFn = -1;
    c.finishLater(10, [&] { changesSeenByFn = changed.count(); });
    QCOMPARE(changesSeenByFn, -1);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(changesSeenByFn, 0);
}

// Gives the tests a QCoreApplication, whose event loop the network replies and timers need,
// without asking for a display.
QTEST_GUILESS_MAIN(ModelListsTest)
#include "tst_modellists.moc"
