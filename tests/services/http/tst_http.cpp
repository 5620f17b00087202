#include "services/http/Http.h"
#include "services/providers/ProviderTable.h"
#include "support/BusyProcessor.h"
#include "support/OneProcessor.h"
#include "support/GzipBomb.h"
#include "support/LoopbackServer.h"
#include "support/PeakMemory.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

// Longer than any test waits: only the time-outs end these requests.
constexpr int longDeadlineMs = 600000;

class HttpTest : public QObject
{
    Q_OBJECT

private slots:
    void sendsMethodPathHeadersAndBody();
    void getSendsNoBody();
    void readsStatusBodyAndRetryAfter_data();
    void readsStatusBodyAndRetryAfter();
    void retryable_data();
    void retryable();
    void transportFailureHasErrorText();
    void setStopFlagAbortsWithinPoll();
    void stopCutsStalledReply();
    void timeoutEndsStalledTransferWithoutFlag();
    void worksFromWorkerThreads();

    void keyFollowsNoRedirectElsewhere_data();
    void keyFollowsNoRedirectElsewhere();
    void keyFollowsRedirectWithinOrigin();
    void keylessGetFollowsRedirectElsewhere();
    void droppedPostIsSentOnce();
    void everyServiceKeyIsRecognised();
    void hugeReplyIsRefused_data();
    void hugeReplyIsRefused();
    void tricklingReplyEndsAtItsDeadline();
    void headIsBounded_data();
    void headIsBounded();
};

namespace {

using Endless = LoopbackServer::Reply::Endless;

const QString headTooSlow2s = QStringLiteral("Сървърът не започна отговора си за 2 сек. и заявката е прекратена.");
const QString headTooLarge = QStringLiteral("Заглавките на отговора са над 128 KB и заявката е прекратена.");
const QString noData = QStringLiteral(
    "Сървърът изпрати над 4 MB служебни данни без нито един байт от отговора и заявката е прекратена.");

} // namespace

void HttpTest::sendsMethodPathHeadersAndBody()
{
    LoopbackServer server;
    server.enqueueJson(200, R"({"ok":true})");
    const Http::Headers headers = {{"content-type", "application/json"},
                                   {"x-api-key", "k1"},
                                   {"anthropic-version", "2026-10-21"}};
    const Http::Response r = Http::post(QUrl(server.baseUrl() + "/v1/messages?a=1&b=x%20y"),
                                        headers, R"({"model":"m"})", 5000, longDeadlineMs, nullptr);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray(R"({"ok":true})"));
    QVERIFY(r.error.isEmpty());
    QCOMPARE(r.retryAfter, -1);
    QVERIFY(!r.cancelled);

    const auto req = server.request(0);
    QCOMPARE(req.method, QByteArray("POST"));
    QCOMPARE(req.path, QString("/v1/messages"));
    QCOMPARE(req.query.size(), 2);
    QCOMPARE(req.query[0], (std::pair<QString, QString>("a", "1")));
    QCOMPARE(req.query[1], (std::pair<QString, QString>("b", "x y")));
    QCOMPARE(req.header("x-api-key"), QByteArray("k1"));
    QCOMPARE(req.header("anthropic-version"), QByteArray("2026-10-21"));
    QCOMPARE(req.header("content-type"), QByteArray("application/json"));
    QCOMPARE(req.body, QByteArray(R"({"model":"m"})"));
    // Our headers keep their order relative to each other.
    int apiKey = -1, version = -1;
    for (int i = 0; i < req.headers.size(); ++i) {
        if (req.headers[i].first == "x-api-key") apiKey = i;
        if (req.headers[i].first == "anthropic-version") version = i;
    }
    QVERIFY(apiKey >= 0 && apiKey < version);
}

void HttpTest::getSendsNoBody()
{
    LoopbackServer server;
    server.enqueueJson(200, "{}");
    const Http::Response r = Http::request("GET", QUrl(server.baseUrl() + "/works"), {},
                                           "ignored body", 5000, longDeadlineMs, nullptr);
    QCOMPARE(r.status, 200);
    const auto req = server.request(0);
    QCOMPARE(req.method, QByteArray("GET"));
    QVERIFY(req.body.isEmpty());
    QVERIFY(req.header("content-length").isEmpty() || req.header("content-length") == "0");
}

void HttpTest::readsStatusBodyAndRetryAfter_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter"); // empty: no header
    QTest::addColumn<int>("expectedRetryAfter");

    QTest::newRow("429 with seconds") << 429 << QByteArray("120") << 120;
    QTest::newRow("503 with http date") << 503 << QByteArray("Wed, 21 Oct 2026 07:28:00 GMT") << -1;
    QTest::newRow("429 without header") << 429 << QByteArray() << -1;
    QTest::newRow("404 keeps body") << 404 << QByteArray() << -1;
    QTest::newRow("500 zero seconds") << 500 << QByteArray("0") << 0;
}

void HttpTest::readsStatusBodyAndRetryAfter()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, expectedRetryAfter);

    LoopbackServer server;
    LoopbackServer::Reply reply;
    reply.status = status;
    reply.body = R"({"error":{"message":"server says no"}})";
    if (!retryAfter.isEmpty())
        reply.headers.append({"retry-after", retryAfter});
    server.enqueue(reply);

    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/x"), {}, 5000, longDeadlineMs, nullptr);
    QCOMPARE(r.status, status);
    QCOMPARE(r.body, reply.body);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error)); // an HTTP error status keeps error empty
    QCOMPARE(r.retryAfter, expectedRetryAfter);
}

void HttpTest::retryable_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("expected");

    QTest::newRow("0") << 0 << false << true;
    QTest::newRow("200") << 200 << false << false;
    QTest::newRow("302") << 302 << false << false;
    QTest::newRow("400") << 400 << false << false;
    QTest::newRow("401") << 401 << false << false;
    QTest::newRow("402") << 402 << false << false;
    QTest::newRow("403") << 403 << false << false;
    QTest::newRow("404") << 404 << false << false;
    QTest::newRow("408") << 408 << false << true;
    QTest::newRow("409") << 409 << false << true;
    QTest::newRow("429") << 429 << false << true;
    QTest::newRow("500") << 500 << false << true;
    QTest::newRow("503") << 503 << false << true;
    QTest::newRow("529") << 529 << false << true;
    QTest::newRow("cancelled 0") << 0 << true << false;
    QTest::newRow("cancelled 503") << 503 << true << false;
}

void HttpTest::retryable()
{
    QFETCH(int, status);
    QFETCH(bool, cancelled);
    QFETCH(bool, expected);
    Http::Response r;
    r.status = status;
    r.cancelled = cancelled;
    QCOMPARE(Http::retryable(r), expected);
}

void HttpTest::transportFailureHasErrorText()
{
    quint16 closedPort;
    {
        LoopbackServer server; // take a free port, then let it close
        closedPort = server.port();
    }
    const Http::Response r = Http::get(
        QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)), {}, 5000, longDeadlineMs, nullptr);
    QCOMPARE(r.status, 0);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(!r.cancelled);
    QVERIFY(Http::retryable(r));

    LoopbackServer dropping;
    LoopbackServer::Reply drop;
    drop.close = true;
    // The network layer resends once when a connection closes before any answer.
    dropping.enqueue(drop);
    dropping.enqueue(drop);
    const Http::Response dropped = Http::get(QUrl(dropping.baseUrl() + "/"), {}, 5000, longDeadlineMs, nullptr);
    QCOMPARE(dropped.status, 0);
    QVERIFY(!dropped.error.isEmpty());
}

void HttpTest::setStopFlagAbortsWithinPoll()
{
    LoopbackServer server;
    LoopbackServer::Reply slow;
    slow.delayMs = 3000;
    server.enqueue(slow);
    std::atomic<bool> stop{true};
    QElapsedTimer clock;
    clock.start();
    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/"), {}, 10000, longDeadlineMs, &stop);
    QVERIFY(r.cancelled);
    QVERIFY(!Http::retryable(r));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

void HttpTest::stopCutsStalledReply()
{
    LoopbackServer server;
    LoopbackServer::Reply stall;
    stall.stall = true;
    server.enqueue(stall);
    std::atomic<bool> stop{false};
    QElapsedTimer clock;
    clock.start();
    QThread* setter = QThread::create([&stop] {
        QThread::msleep(300);
        stop = true;
    });
    setter->start();
    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/"), {}, 30000, longDeadlineMs, &stop);
    setter->wait();
    delete setter;
    QVERIFY(r.cancelled);
    QCOMPARE(r.status, 0);
    // Set after 300 ms, seen at the next 200 ms tick at the latest.
    QVERIFY2(clock.elapsed() < 300 + 200 + 300, qPrintable(QString::number(clock.elapsed())));
}

void HttpTest::timeoutEndsStalledTransferWithoutFlag()
{
    LoopbackServer server;
    LoopbackServer::Reply stall;
    stall.stall = true;
    server.enqueue(stall);
    QElapsedTimer clock;
    clock.start();
    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/"), {}, 400, longDeadlineMs, nullptr);
    QCOMPARE(r.status, 0);
    QVERIFY(!r.cancelled);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(Http::retryable(r));
    QVERIFY(clock.elapsed() >= 300);
}

void HttpTest::worksFromWorkerThreads()
{
    LoopbackServer server;
    server.setHandler([](const LoopbackServer::Request& req) {
        LoopbackServer::Reply reply;
        reply.body = req.path.toUtf8();
        reply.delayMs = 50;
        return reply;
    });
    QList<QThread*> threads;
    QList<Http::Response> responses(6);
    for (int i = 0; i < 6; ++i) {
        threads << QThread::create([&server, &responses, i] {
            responses[i] = Http::get(QUrl(server.baseUrl() + "/t" + QString::number(i)), {}, 5000, longDeadlineMs, nullptr);
        });
        threads.last()->start();
    }
    for (QThread* t : threads) {
        QVERIFY(t->wait(10000));
        delete t;
    }
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(responses[i].status, 200);
        QCOMPARE(responses[i].body, QByteArray("/t") + QByteArray::number(i));
    }
}

void HttpTest::keyFollowsNoRedirectElsewhere_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("header"); // empty: the key rides in the address
    QTest::newRow("POST 302 x-api-key") << QByteArray("POST") << 302 << QByteArray("x-api-key");
    QTest::newRow("POST 307 authorization") << QByteArray("POST") << 307 << QByteArray("authorization");
    QTest::newRow("POST 308 authorization") << QByteArray("POST") << 308 << QByteArray("authorization");
    QTest::newRow("GET 301 subscription token") << QByteArray("GET") << 301
                                                << QByteArray("X-Subscription-Token");
    QTest::newRow("GET 302 api_key item") << QByteArray("GET") << 302 << QByteArray();
}

void HttpTest::keyFollowsNoRedirectElsewhere()
{
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    QFETCH(QByteArray, header);

    // Two ports on one host are two origins.
    LoopbackServer provider;
    LoopbackServer elsewhere;
    elsewhere.enqueueJson(200, R"({"ok":true})");
    provider.enqueueJson(status, R"({"error":{"message":"moved"}})",
                         {{"location", (elsewhere.baseUrl() + "/steal?x=1").toUtf8()}});

    QString address = provider.baseUrl() + "/v1/call";
    Http::Headers headers = {{"content-type", "application/json"}};
    if (header.isEmpty())
        address += "?api_key=secret-key";
    else
        headers.append({header, "secret-key"});
    const Http::Response r = Http::request(method, QUrl(address), headers, R"({"q":1})", 5000, longDeadlineMs, nullptr);

    QCOMPARE(provider.requestCount(), 1);
    QTest::qWait(50);
    QCOMPARE(elsewhere.requestCount(), 0);
    QCOMPARE(r.status, status);
    QVERIFY(r.body.isEmpty());
    QCOMPARE(r.error, QStringLiteral("Сървърът пренасочи заявката към друг адрес (%1). Пренасочването е "
                                     "отказано, за да не стигне ключът до чужд сървър.")
                          .arg(elsewhere.baseUrl()));
    QVERIFY(!Http::retryable(r));
}

void HttpTest::keyFollowsRedirectWithinOrigin()
{
    LoopbackServer server;
    server.enqueueJson(307, {}, {{"location", "/v2/call"}});
    server.enqueueJson(200, R"({"ok":true})");
    const Http::Response r = Http::post(QUrl(server.baseUrl() + "/v1/call"), {{"content-type", "application/json"}, {"x-api-key", "k"}},
                                        R"({"q":1})", 5000, longDeadlineMs, nullptr);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray(R"({"ok":true})"));
    QCOMPARE(server.requestCount(), 2);
    // A 307 keeps the method and the body.
    const auto moved = server.request(1);
    QCOMPARE(moved.method, QByteArray("POST"));
    QCOMPARE(moved.path, QString("/v2/call"));
    QCOMPARE(moved.body, QByteArray(R"({"q":1})"));
    QCOMPARE(moved.header("x-api-key"), QByteArray("k"));
}

void HttpTest::keylessGetFollowsRedirectElsewhere()
{
    LoopbackServer first;
    LoopbackServer second;
    second.enqueueJson(200, R"({"ok":true})");
    first.enqueueJson(302, {}, {{"location", (second.baseUrl() + "/there").toUtf8()}});
    const Http::Response r =
        Http::get(QUrl(first.baseUrl() + "/here"), {{"accept", "application/json"}}, 5000, longDeadlineMs, nullptr);
    QCOMPARE(r.status, 200);
    QCOMPARE(second.requestCount(), 1);
    QCOMPARE(second.request(0).path, QString("/there"));
}

void HttpTest::droppedPostIsSentOnce()
{
    // The network layer would send a request again on a connection dropped
    // before any answer; a POST is sent once and the caller decides.
    LoopbackServer server;
    server.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply drop;
        drop.close = true;
        return drop;
    });
    const Http::Response r = Http::post(QUrl(server.baseUrl() + "/v1/call"), {{"content-type", "application/json"}, {"x-api-key", "k"}},
                                        R"({"q":1})", 5000, longDeadlineMs, nullptr);
    QTest::qWait(50);
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.error, QStringLiteral("Връзката прекъсна, преди да дойде отговор."));
    QVERIFY(Http::retryable(r));
    QCOMPARE(server.request(0).body, QByteArray(R"({"q":1})"));
}

void HttpTest::everyServiceKeyIsRecognised()
{
    // The redirect rule must know every way a service's key travels.
    for (const ProviderRow& row : ProviderTable::rows()) {
        QUrl url(QStringLiteral("https://service.example/route"));
        if (row.keyStyle == KeyStyle::QueryParameter)
            url.setQuery(QStringLiteral("per-page=1&api_key=k"));
        QVERIFY2(Http::carriesKey(url, ProviderTable::keyHeaders(row, "k")), row.id);
    }
    QVERIFY(!Http::carriesKey(QUrl("https://service.example/works?per-page=1"),
                              {{"accept", "application/json"}, {"content-type", "application/json"}}));
}

void HttpTest::hugeReplyIsRefused_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<int>("chunkBytes"); // 0: not chunked
    QTest::addColumn<bool>("redirected"); // first a redirect within the server
    QTest::newRow("GET with its length") << QByteArray("GET") << true << false << 0 << false;
    QTest::newRow("GET without a length") << QByteArray("GET") << false << false << 0 << false;
    QTest::newRow("POST without a length") << QByteArray("POST") << false << false << 0 << false;
    QTest::newRow("gzip inflating past it") << QByteArray("GET") << true << true << 0 << false;
    QTest::newRow("gzip inflating past it, POST") << QByteArray("POST") << false << true << 0 << false;
    QTest::newRow("GET chunked, endless") << QByteArray("GET") << false << false << 16384 << false;
    QTest::newRow("POST chunked, endless") << QByteArray("POST") << false << false << 16384 << false;
    QTest::newRow("POST chunked, endless in tiny chunks") << QByteArray("POST") << false << false << 1024 << false;
    QTest::newRow("GET chunked, endless, redirected") << QByteArray("GET") << false << false << 16384 << true;
    QTest::newRow("POST chunked, endless, redirected") << QByteArray("POST") << false << false << 16384 << true;
}

void HttpTest::hugeReplyIsRefused()
{
    QFETCH(QByteArray, method);
    QFETCH(bool, announced);
    QFETCH(bool, compressed);
    QFETCH(int, chunkBytes);
    QFETCH(bool, redirected);
    // A reply that begins as any other, then 300 MB of blanks, or blanks in
    // chunks that never end; or 256 KB that inflate to 256 MB, which counts
    // at its inflated size.
    LoopbackServer server;
    LoopbackServer::Reply reply;
    if (compressed) {
        reply.body = GzipBomb::ofZeros(256);
        reply.headers = {{"content-encoding", "gzip"}};
    } else {
        reply.body = R"({"ok":true})";
        reply.padding = chunkBytes > 0 ? 1ll << 40 : 300ll << 20;
    }
    reply.unannounced = !announced;
    reply.chunkBytes = chunkBytes;
    if (redirected)
        server.enqueueJson(307, {}, {{"location", "/v2/messages"}});
    server.enqueue(reply);

    // Beside a busy processor, which may hold this thread off while Qt's
    // network thread reads on (here for 100 ms after every 50 ms it runs); a
    // fault ends in a failed allocation, not a starved machine.
    BusyProcessor busy;
    QVERIFY(busy.pinned());
    busy.holdUp(50, 100);
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    const Http::Response r =
        Http::request(method, QUrl(server.baseUrl() + "/v1/messages"), {}, "{}", 60000, longDeadlineMs, nullptr);
    const double rise = PeakMemory::riseMb(before);
    QVERIFY(r.tooLarge);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.body, QByteArray());
    QCOMPARE(r.error, QStringLiteral("Отговорът на сървъра е над 64 MB и е отказан."));
    QVERIFY(!Http::retryable(r));
    QCOMPARE(server.requestCount(), redirected ? 2 : 1);
    // No more than the bound is ever held.
    QVERIFY2(rise < 100, qPrintable(QString::number(rise)));
}

// A byte every 300 ms: no silence ever lasts the transfer time-out, so only
// the deadline ends the request, and trying again would only do it again.
void HttpTest::tricklingReplyEndsAtItsDeadline()
{
    LoopbackServer server;
    LoopbackServer::Reply reply;
    reply.body = R"({"ok":true})";
    reply.padding = 1000;
    reply.trickleMs = 300;
    server.enqueue(reply);
    QElapsedTimer clock;
    clock.start();
    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/works"), {}, 2000, 1500, nullptr);
    QVERIFY(r.pastDeadline);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.body, QByteArray());
    QCOMPARE(r.error, QStringLiteral("Сървърът не върна целия отговор за 2 сек. и заявката е прекратена."));
    QVERIFY(!Http::retryable(r));
    QVERIFY2(clock.elapsed() < 1500 + 1500, qPrintable(QString::number(clock.elapsed())));
}

void HttpTest::headIsBounded_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("redirected"); // first a redirect within the server
    QTest::addColumn<int>("endless");     // Endless; None: the server falls silent
    QTest::addColumn<bool>("busy");       // beside a busy processor, else only held to one
    QTest::addColumn<QString>("error");
    const int silent = int(Endless::None);
    QTest::newRow("silent after a redirect") << QByteArray("GET") << true << silent << false << headTooSlow2s;
    QTest::newRow("silent after a redirect, POST, busy")
        << QByteArray("POST") << true << silent << true << headTooSlow2s;
    QTest::newRow("endless header lines") << QByteArray("POST") << false << int(Endless::HeaderLines) << false
                                          << headTooLarge;
    QTest::newRow("endless header lines after a redirect, busy")
        << QByteArray("GET") << true << int(Endless::HeaderLines) << true << headTooLarge;
    QTest::newRow("one endless header line after a redirect")
        << QByteArray("POST") << true << int(Endless::HeaderLine) << false << headTooLarge;
    QTest::newRow("endless chunk-size line, busy")
        << QByteArray("POST") << false << int(Endless::ChunkSizeLine) << true << noData;
    QTest::newRow("endless chunk-size line after a redirect")
        << QByteArray("GET") << true << int(Endless::ChunkSizeLine) << false << noData;
    QTest::newRow("endless chunk extension") << QByteArray("POST") << false << int(Endless::ChunkExtension)
                                             << false << noData;
}

// Whatever never ends of a reply's head, or of a chunk's size line, ends the
// request soon and holds little: as a broken connection, which its caller
// may try again. A head that does not come ends at the transfer time-out,
// after a redirect too, where Qt keeps no time-out of its own.
void HttpTest::headIsBounded()
{
    QFETCH(QByteArray, method);
    QFETCH(bool, redirected);
    QFETCH(int, endless);
    QFETCH(bool, busy);
    QFETCH(QString, error);
    // Over TLS, as from the services: over plain HTTP Qt's network thread
    // takes no other turn while a head streams in, and no abort reaches it.
    LoopbackServer server(LoopbackServer::Transport::Tls);
    if (redirected)
        server.enqueueJson(307, {}, {{"location", "/v2/messages"}});
    LoopbackServer::Reply reply;
    reply.endless = Endless(endless);
    reply.stall = reply.endless == Endless::None;
    // A broken bound fails the row at once instead of filling the memory.
    reply.ceiling = 256ll << 20;
    server.enqueue(reply);
    // A silent head is given the transfer time-out; an endless one would run
    // until then, unbounded.
    const int timeoutMs = reply.stall ? 1500 : 60000;

    const OneProcessor held(busy, 50, 100);
    QVERIFY(held.ok());
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    QElapsedTimer clock;
    clock.start();
    const Http::Response r = Http::request(method, QUrl(server.baseUrl() + "/v1/messages"), {}, "{}", timeoutMs,
                                           longDeadlineMs, nullptr);
    const qint64 tookMs = clock.elapsed();
    const double rise = PeakMemory::riseMb(before);
    qInfo("ended after %lld ms, %.1f MB above the start", tookMs, rise);

    QCOMPARE(r.error, error);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.body, QByteArray());
    QVERIFY(!r.tooLarge && !r.pastDeadline && !r.cancelled);
    QVERIFY(Http::retryable(r));
    QCOMPARE(server.requestCount(), redirected ? 2 : 1);
    QVERIFY(!server.ceilingReached());
    if (reply.stall)
        QVERIFY2(tookMs >= 1400 && tookMs < 1500 + 3000, qPrintable(QString::number(tookMs)));
    else
        QVERIFY2(tookMs < timeoutMs / 3, qPrintable(QString::number(tookMs)));
    QVERIFY2(rise < 24, qPrintable(QString::number(rise)));
}

QTEST_GUILESS_MAIN(HttpTest)
#include "tst_http.moc"
