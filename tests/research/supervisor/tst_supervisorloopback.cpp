#include "research/agents/AgentTestKit.h"
#include "research/records/ContextMemory.h"
#include "research/supervisor/Supervisor.h"
#include "services/llm/LlmClient.h"
#include "services/llm/RunPause.h"
#include "support/BusyProcessor.h"
#include "support/EventLog.h"
#include "support/LoopbackServer.h"
#include "support/PeakMemory.h"
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <QTest>

// Whole runs with the real agents, model client and literature client, both
// services played by loopback servers.
class TestSupervisorLoopback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshRunReachesFinished();
    void fullCycleSpeaksBothWireFormats_data();
    void fullCycleSpeaksBothWireFormats();
    void fullCycleUnderTheSampleModel();
    void budgetStopsAfterTheModelCallsOfTheConfiguration();
    void rejectedKeyEndsTheRunWithTheClientsText();
    void endlessChunkedReplyEndsTheRunAndTheNextOneWorks();
    void stopDuringAModelCallEndsTheThread();
    void destroyingDuringAModelCallDoesNotHang();

private:
    Supervisor* make(const QVariantMap& params, const QString& provider = QStringLiteral("kimi"));
    // Runs to "finished" without an error, every phase of the cycle opening
    // and closing its node; then takes the test's clock hook away.
    void runToTheEnd(Supervisor* supervisor);
    static LoopbackServer::Reply modelReply(const LoopbackServer::Request& request);
    static LoopbackServer::Reply messagesReply(const LoopbackServer::Request& request);
    static LoopbackServer::Reply indexReply(const LoopbackServer::Request& request);

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<LoopbackServer> m_model;
    std::unique_ptr<LoopbackServer> m_index;
    std::unique_ptr<EventLog> m_log;
};

namespace {

QJsonObject workJson(const QString& query, int i)
{
    const QString id = "W"
        + QString::fromLatin1(
              QCryptographicHash::hash((query + QString::number(i)).toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    // The title repeats the query, so the relevance test keeps the work.
    return {{"id", "https://openalex.org/" + id},
            {"display_name", query + " field study " + QString::number(i)},
            {"publication_year", 2021},
            {"cited_by_count", 5 + i},
            {"is_retracted", false},
            {"open_access", QJsonObject{{"oa_url", i == 0 ? "https://example.org/" + id + ".pdf" : QString()}}}};
}

} // namespace

void TestSupervisorLoopback::init()
{
    m_home = std::make_unique<TempHome>();
    m_log = std::make_unique<EventLog>();
    m_model = std::make_unique<LoopbackServer>();
    m_index = std::make_unique<LoopbackServer>();
    m_home->unsetEnv("QX_FAKE_LLM");
    m_home->unsetEnv("QX_LLM_DUMP");
    m_home->setEnv("QX_BASE_KIMI", m_model->baseUrl().toUtf8());
    m_home->setEnv("QX_BASE_OPENALEX", m_index->baseUrl().toUtf8());
    m_model->setHandler(modelReply);
    m_index->setHandler(indexReply);
}

void TestSupervisorLoopback::cleanup()
{
    m_model.reset();
    m_index.reset();
    m_home.reset();
}

LoopbackServer::Reply TestSupervisorLoopback::modelReply(const LoopbackServer::Request& request)
{
    // Whatever the role asks, a well-formed object of its schema.
    const AgentTestKit::ModelCall call = AgentTestKit::modelCall(request);
    LoopbackServer::Reply reply;
    reply.body = AgentTestKit::chatCompletion(LlmClient::fakeValue(call.schema, 0, call.prompt).toObject());
    return reply;
}

LoopbackServer::Reply TestSupervisorLoopback::messagesReply(const LoopbackServer::Request& request)
{
    // The same in the Messages API's words.
    const QJsonObject body = request.json().object();
    const QJsonObject schema =
        body.value("output_config").toObject().value("format").toObject().value("schema").toObject();
    const QString prompt = body.value("messages").toArray().at(0).toObject().value("content").toString();
    const QJsonObject content{{"type", "text"},
                              {"text", QString::fromUtf8(QJsonDocument(LlmClient::fakeValue(schema, 0, prompt).toObject())
                                                             .toJson(QJsonDocument::Compact))}};
    LoopbackServer::Reply reply;
    reply.body = QJsonDocument(QJsonObject{{"content", QJsonArray{content}},
                                           {"stop_reason", "end_turn"},
                                           {"usage", QJsonObject{{"input_tokens", 12}, {"output_tokens", 4}}}})
                     .toJson(QJsonDocument::Compact);
    return reply;
}

LoopbackServer::Reply TestSupervisorLoopback::indexReply(const LoopbackServer::Request& request)
{
    LoopbackServer::Reply reply;
    if (request.path == u"/topics") {
        reply.body = AgentTestKit::resultsPage(QJsonArray{QJsonObject{
            {"id", "https://openalex.org/T1"}, {"display_name", "Urban acoustics"}, {"works_count", 120},
            {"subfield", QJsonObject{{"display_name", "Acoustics"}}},
            {"field", QJsonObject{{"display_name", "Physics"}}},
            {"domain", QJsonObject{{"display_name", "Physical Sciences"}}}}});
        return reply;
    }
    const QString query = request.queryValue("search");
    QJsonArray results;
    if (!query.isEmpty()) {
        for (int i = 0; i < 3; ++i)
            results.append(workJson(query, i));
    }
    reply.body = AgentTestKit::resultsPage(results, query.isEmpty() ? 0 : 40);
    return reply;
}

Supervisor* TestSupervisorLoopback::make(const QVariantMap& params, const QString& provider)
{
    Supervisor::Setup setup;
    setup.llmConfig = LlmConfig{provider, provider + QStringLiteral("-test"), QStringLiteral("test-key")};
    setup.openAlexKey = QStringLiteral("oa-key");
    setup.params = params;
    setup.goal = QStringLiteral("Да се намали шумът от трафика в градските паркове");
    setup.constraints = {QStringLiteral("без нови сгради")};
    setup.attachments = {QStringLiteral("urban_park_noise_survey.pdf")};
    setup.guidance = {QStringLiteral("Мислете за растителни бариери")};
    setup.memoryPath = m_home->filePath("memory/s1.json");
    setup.outputDir = m_home->filePath("output/s1");
    auto* supervisor = new Supervisor(setup);
    QObject::connect(supervisor, &Supervisor::event, [log = m_log.get()](const QVariantMap& e) { log->append(e); });
    return supervisor;
}

void TestSupervisorLoopback::runToTheEnd(Supervisor* made)
{
    std::unique_ptr<Supervisor> supervisor(made);
    supervisor->start();
    const bool ended = supervisor->wait(QDeadlineTimer(120000));
    RunPause::setHook({});
    QVERIFY(ended);

    const QStringList trail = m_log->trail();
    QVERIFY2(m_log->ofType("error").isEmpty(), qPrintable(trail.join('\n')));
    QCOMPARE(trail.last(), QStringLiteral("finished"));
    for (const QString& node : QStringList{"gen", "refl", "prox", "rank", "evol", "meta"}) {
        const int opened = int(trail.indexOf("step " + node + " …"));
        QVERIFY2(opened >= 0, qPrintable(node));
        QVERIFY2(trail.indexOf("step " + node, opened) > opened, qPrintable(node));
    }
}

void TestSupervisorLoopback::freshRunReachesFinished()
{
    std::unique_ptr<Supervisor> supervisor(make({{"cycles", 1}}));
    supervisor->start();
    QVERIFY(supervisor->wait(QDeadlineTimer(60000)));

    const QStringList trail = m_log->trail();
    QCOMPARE(trail.first(), QStringLiteral("status running"));
    QCOMPARE(trail.last(), QStringLiteral("finished"));
    QVERIFY2(m_log->ofType("error").isEmpty(), qPrintable(trail.join('\n')));
    // Every node that announced work reported its end afterwards.
    for (const QString& node : QStringList{"goal", "config", "tools", "overview"}) {
        const int opened = int(trail.indexOf("step " + node + " …"));
        QVERIFY2(opened >= 0, qPrintable(node));
        QVERIFY2(trail.indexOf("step " + node, opened) > opened, qPrintable(node));
    }
    for (const QString& node : QStringList{"goal", "config", "supervisor", "tools", "memory", "overview", "review"})
        QVERIFY2(!m_log->on("detail", node).isEmpty(), qPrintable(node));

    ContextMemory memory;
    QVERIFY(memory.load(m_home->filePath("memory/s1.json")));
    QCOMPARE(memory.cycle, 1);
    QVERIFY(!memory.directions.isEmpty());
    QVERIFY(!memory.works.isEmpty());
    QCOMPARE(memory.attachments, QStringList{"urban_park_noise_survey.pdf"});
    QCOMPARE(memory.seedWorks.size(), 1);
    QCOMPARE(memory.guidance, QStringList{"Мислете за растителни бариери"});
    QVERIFY(!memory.overview.isEmpty());

    const QString overviewPath = QDir(m_home->filePath("output/s1")).filePath("obzor_cikal_1.md");
    QFile file(overviewPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), memory.overview);

    const QVariantMap finished = m_log->last();
    QCOMPARE(finished.value("overviewPath").toString(), overviewPath);
    QCOMPARE(finished.value("calls").toLongLong(), qint64(m_model->requestCount()));
    QVERIFY(finished.value("openAlexSearches").toInt() > 0);
    for (const LoopbackServer::Request& request : m_index->requests())
        QCOMPARE(request.queryValue("api_key"), QStringLiteral("oa-key"));
    const QVariantMap usage = m_log->ofType("usage").last();
    QCOMPARE(usage.value("calls").toLongLong(), finished.value("calls").toLongLong());
    QVERIFY(usage.value("inputTokens").toLongLong() > 0);
}

void TestSupervisorLoopback::fullCycleSpeaksBothWireFormats_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QByteArray>("baseVariable");
    QTest::newRow("chat completions") << QStringLiteral("kimi") << QByteArray("QX_BASE_KIMI");
    QTest::newRow("messages") << QStringLiteral("claude") << QByteArray("QX_BASE_CLAUDE");
}

void TestSupervisorLoopback::fullCycleSpeaksBothWireFormats()
{
    // Every phase of a cycle with the real roles; the provider refuses one
    // request for too many requests (with retry-after) and fails one.
    QFETCH(QString, provider);
    QFETCH(QByteArray, baseVariable);
    m_home->setEnv(baseVariable.constData(), m_model->baseUrl().toUtf8());
    std::atomic<int> seen{0}, answered{0};
    const bool messages = provider == u"claude";
    m_model->setHandler([&, messages](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply;
        const int n = ++seen;
        if (n == 3) {
            reply.status = 429;
            reply.headers = {{"retry-after", "1"}};
            reply.body = R"({"error": {"message": "rate limited"}})";
            return reply;
        }
        if (n == 7) {
            reply.status = 500;
            reply.body = R"({"error": {"message": "internal"}})";
            return reply;
        }
        ++answered;
        return messages ? messagesReply(request) : modelReply(request);
    });
    QMutex mutex;
    QList<int> waits;
    RunPause::setHook([&](int ms) {
        QMutexLocker lock(&mutex);
        waits.append(ms);
    });
    runToTheEnd(make({{"cycles", 1}, {"hyps", 2}, {"k", 1}, {"b", 1}, {"d", 1}, {"topN", 2}}, provider));
    if (QTest::currentTestFailed())
        return;
    // Retried after the second the provider asked for, and after 2 s for the
    // failure, on the test's clock.
    QCOMPARE(std::accumulate(waits.cbegin(), waits.cend(), 0), 1000 + 2000);

    ContextMemory memory;
    QVERIFY(memory.load(m_home->filePath("memory/s1.json")));
    QVERIFY(!memory.hyps.isEmpty());
    QVERIFY(!memory.matches.isEmpty());
    QVERIFY(std::any_of(memory.hyps.cbegin(), memory.hyps.cend(),
                        [](const Hypothesis& h) { return h.status == u"reviewed"; }));
    QVERIFY(std::any_of(memory.hyps.cbegin(), memory.hyps.cend(),
                        [](const Hypothesis& h) { return h.origin.startsWith(u"evolution:"); }));
    QFile overview(QDir(m_home->filePath("output/s1")).filePath("obzor_cikal_1.md"));
    QVERIFY(overview.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(overview.readAll()), memory.overview);

    // Every answered request is counted once; the refused and failed ones not.
    const QVariantMap finished = m_log->last();
    QCOMPARE(seen.load(), m_model->requestCount());
    QCOMPARE(finished.value("calls").toLongLong(), qint64(answered.load()));
    QCOMPARE(m_log->ofType("usage").last().value("calls").toLongLong(), qint64(answered.load()));
    QCOMPARE(seen.load(), answered.load() + 2);
}

void TestSupervisorLoopback::fullCycleUnderTheSampleModel()
{
    // QX_FAKE_LLM answers every call with a sample of its schema after a
    // wait; the waits are the test's, and count the calls. The first
    // generation is an ultra-long search of one tree.
    m_home->setEnv("QX_FAKE_LLM", "1");
    m_home->setEnv("QX_TOT_SECONDS", "0");
    QMutex mutex;
    int sampleCalls = 0;
    RunPause::setHook([&](int) {
        QMutexLocker lock(&mutex);
        ++sampleCalls;
    });
    const QVariantMap params{{"cycles", 2}, {"hyps", 2}, {"k", 1}, {"b", 1}, {"d", 1}, {"topN", 2},
                             {"mode", QStringLiteral("Свръхдълъг")}, {"stop", QStringLiteral("Цикли")}};
    runToTheEnd(make(params));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_model->requestCount(), 0);
    ContextMemory memory;
    QVERIFY(memory.load(m_home->filePath("memory/s1.json")));
    QCOMPARE(memory.cycle, 2);
    QVERIFY(!memory.matches.isEmpty());
    QVERIFY(!memory.metaFeedback.isEmpty());
    QFile overview(QDir(m_home->filePath("output/s1")).filePath("obzor_cikal_2.md"));
    QVERIFY(overview.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(overview.readAll()), memory.overview);

    const QVariantMap finished = m_log->last();
    QCOMPARE(finished.value("calls").toLongLong(), qint64(sampleCalls));
    const QVariantMap usage = m_log->ofType("usage").last();
    QCOMPARE(usage.value("calls").toLongLong(), qint64(sampleCalls));
    // The search's calls are exempt from the budget, and only the first
    // generation searched that way.
    const QList<QVariantMap> generations = m_log->on("step", "gen");
    QStringList closings;
    for (const QVariantMap& step : generations) {
        if (!step.value("working").toBool())
            closings.append(step.value("text").toString());
    }
    QCOMPARE(closings.size(), 2);
    QVERIFY2(closings.first().startsWith(QStringLiteral("Свръхдълго търсене: 0 мин, ")), qPrintable(closings.first()));
    QVERIFY(!closings.last().startsWith(QStringLiteral("Свръхдълго")));
    static const QRegularExpression callsOf(QStringLiteral("\\((\\d+) заявки\\)"));
    const qint64 exempt = callsOf.match(closings.first()).captured(1).toLongLong();
    QVERIFY(exempt > 0);
    QCOMPARE(usage.value("queriesLimit").toLongLong(), exempt + 2 * RunParams::from(params).queriesPerCycle());
}

void TestSupervisorLoopback::budgetStopsAfterTheModelCallsOfTheConfiguration()
{
    // One request a cycle, two cycles: the configuration's two calls spend it.
    std::unique_ptr<Supervisor> supervisor(make({{"cycles", 2}, {"hyps", 1}, {"k", 1}, {"b", 1}, {"d", 1},
                                                 {"t2", false}, {"t4", false}}));
    supervisor->start();
    QVERIFY(supervisor->wait(QDeadlineTimer(60000)));
    const QList<QVariantMap> closings = m_log->on("step", "memory");
    QCOMPARE(closings.size(), 1);
    QCOMPARE(closings.first().value("text").toString(),
             QStringLiteral("Състоянието е записано. Цикъл 1 приключи: изразходван е бюджетът от 2 заявки."));
    QCOMPARE(m_log->last().value("type").toString(), QStringLiteral("finished"));
}

void TestSupervisorLoopback::rejectedKeyEndsTheRunWithTheClientsText()
{
    m_model->setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.status = 401;
        reply.body = R"({"error": {"message": "invalid api key"}})";
        return reply;
    });
    std::unique_ptr<Supervisor> supervisor(make({{"cycles", 1}}));
    supervisor->start();
    QVERIFY(supervisor->wait(QDeadlineTimer(60000)));
    QCOMPARE(m_log->last().value("type").toString(), QStringLiteral("error"));
    QVERIFY(!m_log->last().value("text").toString().isEmpty());
    QVERIFY(!m_log->last().value("text").toString().contains("test-key"));
    QCOMPARE(m_model->requestCount(), 1); // fatal: never repeated
    QVERIFY(m_log->on("detail", "config").isEmpty());
}

void TestSupervisorLoopback::endlessChunkedReplyEndsTheRunAndTheNextOneWorks()
{
    // After the configuration, a provider that answers in chunks without end,
    // beside a busy processor: the run ends on the refusal as soon as the
    // bound is passed, keeps what it had, and the next run goes on from there.
    m_home->setEnv("QX_BASE_CLAUDE", m_model->baseUrl().toUtf8());
    std::atomic<int> seen{0};
    std::atomic<int> endless{0};
    m_model->setHandler([&](const LoopbackServer::Request& request) {
        if (++seen <= 4)
            return messagesReply(request);
        ++endless;
        LoopbackServer::Reply reply = messagesReply(request);
        reply.chunkBytes = 16384;
        reply.padding = 1ll << 40;
        return reply;
    });
    const QVariantMap params{{"cycles", 1}, {"hyps", 2}, {"k", 1}, {"b", 1}, {"d", 1}, {"topN", 2}};
    {
        const BusyProcessor busy;
        QVERIFY(busy.pinned());
        const PeakMemory::Cap cap(3000);
        const double before = PeakMemory::freshBaselineMb();
        QVERIFY(before >= 0);
        std::unique_ptr<Supervisor> supervisor(make(params, QStringLiteral("claude")));
        supervisor->start();
        QVERIFY(supervisor->wait(QDeadlineTimer(60000)));
        const double rise = PeakMemory::riseMb(before);
        QVERIFY2(rise < 300, qPrintable(QString::number(rise)));
    }
    QCOMPARE(m_log->last().value("type").toString(), QStringLiteral("error"));
    QCOMPARE(m_log->last().value("text").toString(),
             QStringLiteral("Доставчикът на модела върна неприемлив отговор. "
                            "Отговорът на сървъра е над 64 MB и е отказан."));
    // Fatal: one request for each task then in flight, none asked again.
    QVERIFY2(endless.load() >= 1 && endless.load() <= 4, qPrintable(QString::number(endless.load())));
    ContextMemory kept;
    QVERIFY(kept.load(m_home->filePath("memory/s1.json")));
    QVERIFY(!kept.directions.isEmpty());

    m_model->setHandler(messagesReply);
    m_log = std::make_unique<EventLog>();
    runToTheEnd(make(params, QStringLiteral("claude")));
    ContextMemory after;
    QVERIFY(after.load(m_home->filePath("memory/s1.json")));
    QCOMPARE(after.directions.first().title, kept.directions.first().title);
    QCOMPARE(after.cycle, 1);
}

void TestSupervisorLoopback::stopDuringAModelCallEndsTheThread()
{
    m_model->setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.stall = true;
        return reply;
    });
    std::unique_ptr<Supervisor> supervisor(make({{"cycles", 1}}));
    supervisor->start();
    QVERIFY(m_model->waitForRequests(1, 20000));
    supervisor->requestStop();
    QVERIFY(supervisor->wait(QDeadlineTimer(20000)));
    QCOMPARE(m_log->trail().mid(m_log->count() - 2), (QStringList{"usage", "status stopped"}));
}

void TestSupervisorLoopback::destroyingDuringAModelCallDoesNotHang()
{
    m_model->setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.stall = true;
        return reply;
    });
    Supervisor* supervisor = make({{"cycles", 1}});
    supervisor->start();
    QVERIFY(m_model->waitForRequests(1, 20000));
    delete supervisor; // asks the run to stop, then waits for the call to see it
    QCOMPARE(m_log->last().value("state").toString(), QStringLiteral("stopped"));
}

QTEST_GUILESS_MAIN(TestSupervisorLoopback)
#include "tst_supervisorloopback.moc"
