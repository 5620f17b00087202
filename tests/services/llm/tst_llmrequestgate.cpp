/*
 * Checks that a structured call runs its caller's gate once before each request after the first,
 * and that a gate can end the call by throwing. A short script such as "5b5g" becomes a queue of
 * server replies, one letter per request, so the script's length is the number of requests a call
 * makes when nothing stops it. The tests then compare the server's request count with what the
 * gate saw. The last test nests one call inside another's gate and follows them with a call that
 * has none.
 */
#include "LlmTestKit.h"
#include "services/llm/LlmMessages.h"

// The gate a caller puts before every further request of one structured call.
class LlmRequestGateTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot first and then the slot of the same name without _data, once per row;
    // renaming one alone breaks the pair.
    void gateSeesEveryFurtherRequest_data();
    void gateSeesEveryFurtherRequest();
    void gateThatThrowsSendsNoMore_data();
    void gateThatThrowsSendsNoMore();
    void gateBelongsToItsOwnCall();
};

namespace {

// Has no base class, so catching it proves that the client let the gate's own exception through
// instead of turning it into an LlmError.
struct Refused {};

using Replies = QList<std::pair<int, QByteArray>>;

QByteArray goodReply(const QString& provider)
{
    const QString text = QStringLiteral(R"({"answer":"да"})");
    return provider == u"claude" ? claudeReply(text) : chatReply(text);
}

// Status stays 200 and the wrapping matches goodReply, so the text inside is the sole reason to
// ask again.
QByteArray badReply(const QString& provider)
{
    const QString text = QStringLiteral("не е JSON");
    return provider == u"claude" ? claudeReply(text) : chatReply(text);
}

// Keeps the script's order, which is the order the server answers in. Any letter other than g or
// b, not just 5, gives a 503.
Replies replies(const QString& provider, const QByteArray& script)
{
    Replies out;
    for (const char step : script) {
        if (step == 'g')
            out.append({200, goodReply(provider)});
        else if (step == 'b')
            out.append({200, badReply(provider)});
        else
            out.append({503, errorBody(QStringLiteral("претоварен"))});
    }
    return out;
}

} // namespace

void LlmRequestGateTest::gateSeesEveryFurtherRequest_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QByteArray>("script"); // g good, b no JSON object, 5 status 503
    QTest::addColumn<int>("gates");
    QTest::addColumn<QString>("error");

    for (const QString& provider : {QStringLiteral("claude"), QStringLiteral("openai")}) {
        const QByteArray p = provider.toUtf8();
        // The script needs an explicit QByteArray: Qt Test stores a plain literal as a QString,
        // which would not match the column's type.
        QTest::addRow("%s: first reply fits", p.data()) << provider << QByteArray("g") << 0 << QString();
        QTest::addRow("%s: asked again twice", p.data()) << provider << QByteArray("bbg") << 2 << QString();
        // The third misfit ends the call with an error, so the gate runs twice and not a third
        // time.
        QTest::addRow("%s: never fits", p.data())
            << provider << QByteArray("bbb") << 2 << LlmMessages::invalidJson;
        QTest::addRow("%s: posts repeated", p.data()) << provider << QByteArray("55g") << 2 << QString();
        // Repeats after a 503 and after a misfit both pass the gate: four requests, three gates.
        QTest::addRow("%s: both kinds", p.data()) << provider << QByteArray("5b5g") << 3 << QString();
    }
}

void LlmRequestGateTest::gateSeesEveryFurtherRequest()
{
    QFETCH(QString, provider);
    QFETCH(QByteArray, script);
    QFETCH(int, gates);
    QFETCH(QString, error);
    LlmFixture f;
    PauseRecorder pauses(&f.server);
    for (const auto& [status, body] : replies(provider, script))
        f.server.enqueueJson(status, body);
    const LlmClient client = f.client(provider, QStringLiteral("model-x"));

    // Each time the gate runs, the requests already sent are one more than the
    // gates passed: it always stands before the next one.
    QList<int> seenAtGate;
    // Stays empty when the call succeeds, which is what the rows without an error expect.
    QString got;
    try {
        const QJsonObject reply = client.json("s", "p", simpleSchema(), Effort::Low,
                                              [&] { seenAtGate.append(f.server.requestCount()); });
        QCOMPARE(reply.value("answer").toString(), QStringLiteral("да"));
    } catch (const LlmError& e) {
        got = e.message();
    }
    QCOMPARE(got, error);
    QCOMPARE(f.server.requestCount(), int(script.size()));
    // For "bbg" this builds 1, 2: one request was out at the first gate, two at the second.
    QList<int> expected;
    for (int i = 1; i <= gates; ++i)
        expected.append(i);
    QCOMPARE(seenAtGate, expected);
}

void LlmRequestGateTest::gateThatThrowsSendsNoMore_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("allowed"); // further requests the gate lets through
    QTest::addColumn<int>("sent");
    QTest::newRow("cap reached after the first") << QByteArray("bbg") << 0 << 1;
    QTest::newRow("cap reached after the second") << QByteArray("bbg") << 1 << 2;
    QTest::newRow("cap reached before a repeated post") << QByteArray("5g") << 0 << 1;
}

void LlmRequestGateTest::gateThatThrowsSendsNoMore()
{
    QFETCH(QByteArray, script);
    QFETCH(int, allowed);
    QFETCH(int, sent);
    LlmFixture f;
    PauseRecorder pauses(&f.server);
    for (const auto& [status, body] : replies(QStringLiteral("claude"), script))
        f.server.enqueueJson(status, body);
    const LlmClient client = f.client(QStringLiteral("claude"), QStringLiteral("model-x"));

    int passed = 0;
    bool refused = false;
    try {
        // With allowed = 1 and "bbg", the first gate raises passed to 1 and the second throws,
        // leaving two requests sent and the good reply unused.
        client.json("s", "p", simpleSchema(), Effort::Low, [&] {
            if (passed == allowed)
                throw Refused{};
            ++passed;
        });
    } catch (const Refused&) {
        refused = true;
    }
    QVERIFY(refused);
    QCOMPARE(f.server.requestCount(), sent);
}

// A gate stays with the call that set it: a later call without one, on the
// same thread, sends its repeats freely, and a call made inside a gate has a
// first request of its own.
void LlmRequestGateTest::gateBelongsToItsOwnCall()
{
    LlmFixture f;
    // The outer call takes b, the inner call takes g from within the outer gate, and the outer
    // repeat takes the next g. The last "bg" is for the call without a gate.
    for (const auto& [status, body] : replies(QStringLiteral("claude"), "bggbg"))
        f.server.enqueueJson(status, body);
    const LlmClient client = f.client(QStringLiteral("claude"), QStringLiteral("model-x"));

    int outer = 0;
    int inner = 0;
    client.json("s", "p", simpleSchema(), Effort::Low, [&] {
        ++outer;
        client.json("s", "p", simpleSchema(), Effort::Low, [&] { ++inner; }); // sends the 2nd request
    });
    QCOMPARE(outer, 1);
    // The inner call got a fitting reply at once, so it had no further request to gate.
    QCOMPARE(inner, 0);
    QCOMPARE(f.server.requestCount(), 3);

    client.json("s", "p", simpleSchema(), Effort::Low);
    QCOMPARE(f.server.requestCount(), 5);
    QCOMPARE(outer, 1);
}

QTEST_GUILESS_MAIN(LlmRequestGateTest)
#include "tst_llmrequestgate.moc"
