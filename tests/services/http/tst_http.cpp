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

#include <time.h>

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
    void redirectWithinOrigin_data();
    void redirectWithinOrigin();
    void keylessGetFollowsRedirectElsewhere_data();
    void keylessGetFollowsRedirectElsewhere();
    void unfollowedRedirectSaysWhy_data();
    void unfollowedRedirectSaysWhy();
    void droppedPostIsSentOnce_data();
    void droppedPostIsSentOnce();
    void everyServiceKeyIsRecognised();
    void speaksOnlyHttp11_data();
    void speaksOnlyHttp11();
    void largeReplyArrivesWhole_data();
    void largeReplyArrivesWhole();
    void hugeReplyIsRefused_data();
    void hugeReplyIsRefused();
    void compressedBombIsRefused_data();
    void compressedBombIsRefused();
    void unusableAddressIsNeverSent_data();
    void unusableAddressIsNeverSent();
    void redirectToUnusableAddressSaysWhy_data();
    void redirectToUnusableAddressSaysWhy();
    void refusedCertificateIsNotRetried();
    void credentialsInAddressAreBasic_data();
    void credentialsInAddressAreBasic();
    void blankBeforeColonIsMalformed();
    void tricklingReplyEndsAtItsDeadline_data();
    void tricklingReplyEndsAtItsDeadline();
    void headIsBounded_data();
    void headIsBounded();
    void slowUploadIsNoSilence_data();
    void slowUploadIsNoSilence();
    void headerFieldsAreBounded_data();
    void headerFieldsAreBounded();
};

namespace {

using Endless = LoopbackServer::Reply::Endless;
using Transport = LoopbackServer::Transport;

// Every row of a table over both transports: the same road must hold over
// plain HTTP, as from a local model server, and over TLS.
const QList<std::pair<const char*, Transport>> transports = {{"plain", Transport::Plain}, {"tls", Transport::Tls}};


const QString headTooSlow2s = QStringLiteral("Сървърът не започна отговора си за 2 сек. и заявката е прекратена.");
const QString headTooLarge = QStringLiteral("Заглавките на отговора са над 128 KB и заявката е прекратена.");
const QString noData = QStringLiteral(
    "Сървърът изпрати над 4 MB служебни данни без нито един байт от отговора и заявката е прекратена.");

const QString tooManyFields = QStringLiteral("Отговорът има над 2000 заглавки и заявката е прекратена.");

Http::Limits within(int silenceMs, int deadlineMs)
{
    return {silenceMs, deadlineMs, Http::maxReplyBytes};
}

Http::Method methodOf(const QByteArray& verb)
{
    return verb == "POST" ? Http::Method::Post : Http::Method::Get;
}

// What the calling thread has run, whatever else the machine runs.
qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

void HttpTest::sendsMethodPathHeadersAndBody()
{
    LoopbackServer server;
    server.enqueueJson(200, R"({"ok":true})");
    const Http::Headers headers = {{"content-type", "application/json"},
                                   {"x-api-key", "k1"},
                                   {"anthropic-version", "2026-10-21"}};
    const Http::Response r = Http::post(QUrl(server.baseUrl() + "/v1/messages?a=1&b=x%20y"),
                                        headers, R"({"model":"m"})", within(5000, longDeadlineMs), nullptr);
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
    const Http::Response r = Http::request(Http::Method::Get, QUrl(server.baseUrl() + "/works"), {},
                                           "ignored body", within(5000, longDeadlineMs), nullptr);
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

    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/x"), {}, within(5000, longDeadlineMs), nullptr);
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
        QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)), {}, within(5000, longDeadlineMs), nullptr);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.error, QStringLiteral("Сървърът 127.0.0.1:%1 отказа връзката.").arg(closedPort));
    QVERIFY(!r.cancelled);
    QVERIFY(Http::retryable(r));

    // A connection dropped before any answer: a GET, too, is sent once.
    LoopbackServer dropping;
    LoopbackServer::Reply drop;
    drop.close = true;
    dropping.enqueue(drop);
    dropping.enqueueJson(200, R"({"ok":true})");
    const Http::Response dropped = Http::get(QUrl(dropping.baseUrl() + "/"), {}, within(5000, longDeadlineMs), nullptr);
    QCOMPARE(dropped.status, 0);
    QCOMPARE(dropped.error, QStringLiteral("Връзката прекъсна, преди да дойде отговор."));
    QCOMPARE(dropping.requestCount(), 1);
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
    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/"), {}, within(10000, longDeadlineMs), &stop);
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
    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/"), {}, within(30000, longDeadlineMs), &stop);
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
    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/"), {}, within(400, longDeadlineMs), nullptr);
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
            responses[i] = Http::get(QUrl(server.baseUrl() + "/t" + QString::number(i)), {}, within(5000, longDeadlineMs), nullptr);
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
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("header"); // empty: the key rides in the address
    for (const auto& [name, transport] : transports) {
        QTest::addRow("%s: POST 302 x-api-key", name) << transport << QByteArray("POST") << 302 << QByteArray("x-api-key");
        QTest::addRow("%s: POST 307 authorization", name)
            << transport << QByteArray("POST") << 307 << QByteArray("authorization");
        QTest::addRow("%s: POST 308 authorization", name)
            << transport << QByteArray("POST") << 308 << QByteArray("authorization");
        QTest::addRow("%s: GET 301 subscription token", name)
            << transport << QByteArray("GET") << 301 << QByteArray("X-Subscription-Token");
        QTest::addRow("%s: GET 302 api_key item", name) << transport << QByteArray("GET") << 302 << QByteArray();
    }
}

void HttpTest::keyFollowsNoRedirectElsewhere()
{
    QFETCH(Transport, transport);
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    QFETCH(QByteArray, header);

    // Two ports on one host are two origins.
    LoopbackServer provider(transport);
    LoopbackServer elsewhere(transport);
    elsewhere.enqueueJson(200, R"({"ok":true})");
    provider.enqueueJson(status, R"({"error":{"message":"moved"}})",
                         {{"location", (elsewhere.baseUrl() + "/steal?x=1").toUtf8()}});

    QString address = provider.baseUrl() + "/v1/call";
    Http::Headers headers = {{"content-type", "application/json"}};
    if (header.isEmpty())
        address += "?api_key=secret-key";
    else
        headers.append({header, "secret-key"});
    const Http::Response r = Http::request(methodOf(method), QUrl(address), headers, R"({"q":1})", within(5000, longDeadlineMs), nullptr);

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

void HttpTest::redirectWithinOrigin_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method"); // of the request that follows the redirect
    for (const auto& [name, transport] : transports) {
        // A 307 or 308 keeps the method and the body; the others, as every
        // browser does, go on with a GET.
        QTest::addRow("%s: 307", name) << transport << 307 << QByteArray("POST");
        QTest::addRow("%s: 308", name) << transport << 308 << QByteArray("POST");
        QTest::addRow("%s: 303", name) << transport << 303 << QByteArray("GET");
        QTest::addRow("%s: 302", name) << transport << 302 << QByteArray("GET");
        QTest::addRow("%s: 301", name) << transport << 301 << QByteArray("GET");
    }
}

void HttpTest::redirectWithinOrigin()
{
    QFETCH(Transport, transport);
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    LoopbackServer server(transport);
    server.enqueueJson(status, R"({"moved":true})", {{"location", "/v2/call?page=2"}});
    server.enqueueJson(200, R"({"ok":true})");
    const Http::Response r = Http::post(QUrl(server.baseUrl() + "/v1/call"),
                                        {{"content-type", "application/json"}, {"x-api-key", "k"}}, R"({"q":1})",
                                        within(5000, longDeadlineMs), nullptr);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray(R"({"ok":true})"));
    QVERIFY(r.error.isEmpty());
    QCOMPARE(server.requestCount(), 2);
    const auto moved = server.request(1);
    QCOMPARE(moved.method, method);
    QCOMPARE(moved.path, QString("/v2/call"));
    QCOMPARE(moved.queryValue("page"), QString("2"));
    QCOMPARE(moved.body, method == "POST" ? QByteArray(R"({"q":1})") : QByteArray());
    QCOMPARE(moved.hasHeader("content-length"), method == "POST");
    QCOMPARE(moved.header("x-api-key"), QByteArray("k"));
    QVERIFY(!server.http2Agreed());
}

void HttpTest::keylessGetFollowsRedirectElsewhere_data()
{
    QTest::addColumn<Transport>("from");
    QTest::addColumn<Transport>("to");
    QTest::addColumn<QString>("error"); // empty: followed
    QTest::newRow("plain to plain") << Transport::Plain << Transport::Plain << QString();
    QTest::newRow("tls to tls") << Transport::Tls << Transport::Tls << QString();
    QTest::newRow("plain to tls") << Transport::Plain << Transport::Tls << QString();
    QTest::newRow("tls to plain") << Transport::Tls << Transport::Plain
                                  << QStringLiteral("Сървърът пренасочи заявката към адрес без шифроване (%1). "
                                                    "Пренасочването е отказано.");
}

void HttpTest::keylessGetFollowsRedirectElsewhere()
{
    QFETCH(Transport, from);
    QFETCH(Transport, to);
    QFETCH(QString, error);
    LoopbackServer first(from);
    LoopbackServer second(to);
    second.enqueueJson(200, R"({"ok":true})");
    first.enqueueJson(302, R"({"moved":true})", {{"location", (second.baseUrl() + "/there").toUtf8()}});
    const Http::Response r =
        Http::get(QUrl(first.baseUrl() + "/here"), {{"accept", "application/json"}}, within(5000, longDeadlineMs), nullptr);
    if (error.isEmpty()) {
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray(R"({"ok":true})"));
        QCOMPARE(second.requestCount(), 1);
        QCOMPARE(second.request(0).path, QString("/there"));
        return;
    }
    // Nothing is sent in the clear that was asked for over TLS.
    QTest::qWait(50);
    QCOMPARE(second.requestCount(), 0);
    QCOMPARE(r.status, 302);
    QVERIFY(r.body.isEmpty());
    QCOMPARE(r.error, error.arg(second.baseUrl()));
    QVERIFY(!Http::retryable(r));
}

void HttpTest::unfollowedRedirectSaysWhy_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("error");
    QTest::newRow("in a loop") << QByteArray("/again") << 51
                               << QStringLiteral("Сървърът пренасочи заявката повече от 50 пъти и тя е прекратена.");
    QTest::newRow("to no HTTP") << QByteArray("ftp://127.0.0.1/file") << 1
                                << QStringLiteral("Сървърът пренасочи заявката, но адресът „ftp://127.0.0.1/file“ не е "
                                                  "HTTP или HTTPS. Пренасочването е отказано.");
}

// A redirect that is not followed keeps its status, and its error says why:
// its caller has no other word for it.
void HttpTest::unfollowedRedirectSaysWhy()
{
    QFETCH(QByteArray, location);
    QFETCH(int, requests);
    QFETCH(QString, error);
    LoopbackServer server;
    server.setHandler([location](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.status = 302;
        reply.body = R"({"moved":true})";
        reply.headers = {{"location", location}};
        return reply;
    });
    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/start"), {}, within(5000, longDeadlineMs), nullptr);
    QCOMPARE(r.status, 302);
    QCOMPARE(r.error, error);
    QVERIFY(r.body.isEmpty());
    QVERIFY(!Http::retryable(r));
    QCOMPARE(server.requestCount(), requests);
}

void HttpTest::droppedPostIsSentOnce_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<bool>("redirected"); // first a 307 within the server
    for (const auto& [name, transport] : transports) {
        QTest::addRow("%s", name) << transport << false;
        QTest::addRow("%s, after a redirect", name) << transport << true;
    }
}

void HttpTest::droppedPostIsSentOnce()
{
    QFETCH(Transport, transport);
    QFETCH(bool, redirected);
    // A connection dropped before any answer may have reached the service:
    // a POST is sent once and the caller decides, after a redirect too.
    LoopbackServer server(transport);
    server.setHandler([redirected](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply;
        if (redirected && request.path == u"/v1/call") {
            reply.status = 307;
            reply.headers = {{"location", "/v2/call"}};
            return reply;
        }
        reply.close = true;
        return reply;
    });
    const Http::Response r = Http::post(QUrl(server.baseUrl() + "/v1/call"), {{"content-type", "application/json"}, {"x-api-key", "k"}},
                                        R"({"q":1})", within(5000, longDeadlineMs), nullptr);
    QTest::qWait(50);
    QCOMPARE(server.requestCount(), redirected ? 2 : 1);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.error, QStringLiteral("Връзката прекъсна, преди да дойде отговор."));
    QVERIFY(Http::retryable(r));
    for (const LoopbackServer::Request& request : server.requests())
        QCOMPARE(request.body, QByteArray(R"({"q":1})"));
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

void HttpTest::speaksOnlyHttp11_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("GET") << QByteArray("GET");
    QTest::newRow("POST") << QByteArray("POST");
}

// A server that offers HTTP/2 first is answered in HTTP/1.1 alone, the one
// protocol whose every part is bounded here.
void HttpTest::speaksOnlyHttp11()
{
    QFETCH(QByteArray, method);
    LoopbackServer server(Transport::Tls);
    server.enqueueJson(200, R"({"ok":true})");
    const Http::Response r =
        Http::request(methodOf(method), QUrl(server.baseUrl() + "/v1/call"), {{"content-type", "application/json"}},
                      R"({"q":1})", within(5000, longDeadlineMs), nullptr);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray(R"({"ok":true})"));
    QCOMPARE(server.requestCount(), 1);
    QVERIFY(!server.http2Agreed());
}

void HttpTest::largeReplyArrivesWhole_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<int>("chunkBytes"); // 0: not chunked
    QTest::addColumn<bool>("announced"); // with its length, else up to the close
    for (const auto& [name, transport] : transports) {
        QTest::addRow("%s: with its length", name) << transport << 0 << true;
        QTest::addRow("%s: up to the close", name) << transport << 0 << false;
        QTest::addRow("%s: in chunks", name) << transport << 16384 << false;
        QTest::addRow("%s: in small chunks", name) << transport << 100 << false;
    }
}

// 32 MB in each framing comes whole and in order.
void HttpTest::largeReplyArrivesWhole()
{
    QFETCH(Transport, transport);
    QFETCH(int, chunkBytes);
    QFETCH(bool, announced);
    QByteArray pattern(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < pattern.size(); ++i)
        pattern[i] = char('a' + (i * 7 + i / 251) % 26);
    const qint64 blanks = (32ll << 20) - pattern.size();
    LoopbackServer server(transport);
    LoopbackServer::Reply reply;
    reply.body = pattern;
    reply.padding = blanks;
    reply.chunkBytes = chunkBytes;
    reply.unannounced = !announced;
    server.enqueue(reply);
    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/big"), {}, within(10000, longDeadlineMs), nullptr);
    QCOMPARE(r.status, 200);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.body.size(), 32ll << 20);
    QVERIFY(r.body.startsWith(pattern));
    QCOMPARE(r.body.count(' '), blanks);
}

void HttpTest::hugeReplyIsRefused_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<int>("chunkBytes"); // 0: not chunked
    QTest::addColumn<bool>("redirected"); // first a redirect within the server
    for (const auto& [name, transport] : transports) {
        QTest::addRow("%s: GET with its length", name) << transport << QByteArray("GET") << true << 0 << false;
        QTest::addRow("%s: GET without a length", name) << transport << QByteArray("GET") << false << 0 << false;
        QTest::addRow("%s: POST without a length", name) << transport << QByteArray("POST") << false << 0 << false;
        QTest::addRow("%s: GET chunked, endless", name) << transport << QByteArray("GET") << false << 16384 << false;
        QTest::addRow("%s: POST chunked, endless", name) << transport << QByteArray("POST") << false << 16384 << false;
        QTest::addRow("%s: POST chunked, endless in tiny chunks", name)
            << transport << QByteArray("POST") << false << 1024 << false;
        QTest::addRow("%s: GET chunked, endless, redirected", name)
            << transport << QByteArray("GET") << false << 16384 << true;
        QTest::addRow("%s: POST chunked, endless, redirected", name)
            << transport << QByteArray("POST") << false << 16384 << true;
    }
}

void HttpTest::hugeReplyIsRefused()
{
    QFETCH(Transport, transport);
    QFETCH(QByteArray, method);
    QFETCH(bool, announced);
    QFETCH(int, chunkBytes);
    QFETCH(bool, redirected);
    // A reply that begins as any other, then 300 MB of blanks, or blanks in
    // chunks that never end.
    LoopbackServer server(transport);
    LoopbackServer::Reply reply;
    reply.body = R"({"ok":true})";
    reply.padding = chunkBytes > 0 ? 1ll << 40 : 300ll << 20;
    reply.unannounced = !announced;
    reply.chunkBytes = chunkBytes;
    // A bound that breaks fails the row instead of reading on for ever.
    reply.ceiling = 512ll << 20;
    if (redirected)
        server.enqueueJson(307, {}, {{"location", "/v2/messages"}});
    server.enqueue(reply);

    // Beside a busy processor, which may hold this thread off for 100 ms
    // after every 50 ms it runs; a fault ends in a failed allocation, not a
    // starved machine.
    BusyProcessor busy;
    QVERIFY(busy.pinned());
    busy.holdUp(50, 100);
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    const Http::Response r =
        Http::request(methodOf(method), QUrl(server.baseUrl() + "/v1/messages"), {}, "{}", within(60000, longDeadlineMs), nullptr);
    const double rise = PeakMemory::riseMb(before);
    QVERIFY(r.tooLarge);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.body, QByteArray());
    QCOMPARE(r.error, QStringLiteral("Отговорът на сървъра е над 64 MB и е отказан."));
    QVERIFY(!Http::retryable(r));
    QCOMPARE(server.requestCount(), redirected ? 2 : 1);
    QVERIFY(!server.ceilingReached());
    // No more than the bound is ever held.
    QVERIFY2(rise < 100, qPrintable(QString::number(rise)));
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 2000);
}

void HttpTest::compressedBombIsRefused_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QByteArray>("method");
    for (const auto& [name, transport] : transports) {
        QTest::addRow("%s: GET", name) << transport << QByteArray("GET");
        QTest::addRow("%s: POST", name) << transport << QByteArray("POST");
    }
}

// Only the body as stored is asked for; one compressed all the same (256 KB
// that inflate to 256 MB) is refused where it inflates past the bound, never
// handed over compressed, and never held past the bound; trying again would
// bring the same.
void HttpTest::compressedBombIsRefused()
{
    QFETCH(Transport, transport);
    QFETCH(QByteArray, method);
    LoopbackServer server(transport);
    LoopbackServer::Reply reply;
    reply.body = GzipBomb::ofZeros(256);
    reply.headers = {{"content-encoding", "gzip"}};
    server.enqueue(reply);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    const Http::Response r = Http::request(methodOf(method), QUrl(server.baseUrl() + "/v1/messages"), {}, "{}",
                                           within(10000, longDeadlineMs), nullptr);
    const double rise = PeakMemory::riseMb(before);
    QVERIFY(r.tooLarge);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.body, QByteArray());
    QCOMPARE(r.error, QStringLiteral("Отговорът на сървъра е над 64 MB и е отказан."));
    QVERIFY(!Http::retryable(r));
    QCOMPARE(server.request(0).header("accept-encoding"), QByteArray("identity"));
    QVERIFY2(rise < 100, qPrintable(QString::number(rise)));
}

void HttpTest::tricklingReplyEndsAtItsDeadline_data()
{
    QTest::addColumn<Transport>("transport");
    for (const auto& [name, transport] : transports)
        QTest::newRow(name) << transport;
}

// A byte every 300 ms: no silence ever lasts the transfer time-out, so only
// the deadline ends the request, and trying again would only do it again.
void HttpTest::tricklingReplyEndsAtItsDeadline()
{
    QFETCH(Transport, transport);
    LoopbackServer server(transport);
    LoopbackServer::Reply reply;
    reply.body = R"({"ok":true})";
    reply.padding = 1000;
    reply.trickleMs = 300;
    server.enqueue(reply);
    QElapsedTimer clock;
    clock.start();
    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/works"), {}, within(2000, 1500), nullptr);
    QVERIFY(r.pastDeadline);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.body, QByteArray());
    QCOMPARE(r.error, QStringLiteral("Сървърът не върна целия отговор за 2 сек. и заявката е прекратена."));
    QVERIFY(!Http::retryable(r));
    QVERIFY2(clock.elapsed() < 1500 + 1500, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 2000);
}

void HttpTest::headIsBounded_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("redirected"); // first a redirect within the server
    QTest::addColumn<int>("endless");     // Endless; None: the server falls silent
    QTest::addColumn<bool>("busy");       // beside a busy processor, else only held to one
    QTest::addColumn<QString>("error");
    const int silent = int(Endless::None);
    for (const auto& [name, transport] : transports) {
        QTest::addRow("%s: silent after a redirect", name)
            << transport << QByteArray("GET") << true << silent << false << headTooSlow2s;
        QTest::addRow("%s: silent after a redirect, POST, busy", name)
            << transport << QByteArray("POST") << true << silent << true << headTooSlow2s;
        QTest::addRow("%s: a head that drips, busy", name)
            << transport << QByteArray("POST") << false << int(Endless::HeaderDrip) << true << headTooSlow2s;
        QTest::addRow("%s: endless header lines", name)
            << transport << QByteArray("POST") << false << int(Endless::HeaderLines) << false << headTooLarge;
        QTest::addRow("%s: endless header lines after a redirect, busy", name)
            << transport << QByteArray("GET") << true << int(Endless::HeaderLines) << true << headTooLarge;
        QTest::addRow("%s: one endless header line after a redirect", name)
            << transport << QByteArray("POST") << true << int(Endless::HeaderLine) << false << headTooLarge;
        QTest::addRow("%s: one endless header line, busy", name)
            << transport << QByteArray("GET") << false << int(Endless::HeaderLine) << true << headTooLarge;
        QTest::addRow("%s: endless interim replies, busy", name)
            << transport << QByteArray("POST") << false << int(Endless::InterimHeads) << true << headTooLarge;
        QTest::addRow("%s: endless chunk-size line, busy", name)
            << transport << QByteArray("POST") << false << int(Endless::ChunkSizeLine) << true << noData;
        QTest::addRow("%s: endless chunk-size line after a redirect", name)
            << transport << QByteArray("GET") << true << int(Endless::ChunkSizeLine) << false << noData;
        QTest::addRow("%s: endless chunk extension", name)
            << transport << QByteArray("POST") << false << int(Endless::ChunkExtension) << false << noData;
    }
}

// Whatever never ends of a reply's head, or of a chunk's size line, ends the
// request soon and holds little, over plain HTTP as over TLS: as a broken
// connection, which its caller may try again. A head that does not come
// whole within the transfer time-out ends then, after a redirect too. Once
// the request has ended, nothing reads on: the connection is closed.
void HttpTest::headIsBounded()
{
    QFETCH(Transport, transport);
    QFETCH(QByteArray, method);
    QFETCH(bool, redirected);
    QFETCH(int, endless);
    QFETCH(bool, busy);
    QFETCH(QString, error);
    LoopbackServer server(transport);
    if (redirected)
        server.enqueueJson(307, {}, {{"location", "/v2/messages"}});
    LoopbackServer::Reply reply;
    reply.endless = Endless(endless);
    reply.stall = reply.endless == Endless::None;
    reply.trickleMs = 50;
    // A broken bound fails the row at once instead of filling the memory.
    reply.ceiling = 256ll << 20;
    server.enqueue(reply);
    // A head that is not whole is given the transfer time-out; an endless
    // one would run until then, unbounded.
    const bool slow = reply.stall || reply.endless == Endless::HeaderDrip;
    const int timeoutMs = slow ? 1500 : 60000;

    const OneProcessor held(busy, 50, 100);
    QVERIFY(held.ok());
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    QElapsedTimer clock;
    clock.start();
    const Http::Response r = Http::request(methodOf(method), QUrl(server.baseUrl() + "/v1/messages"), {}, "{}", within(timeoutMs, longDeadlineMs), nullptr);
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
    if (slow)
        QVERIFY2(tookMs >= 1400 && tookMs < 1500 + 3000, qPrintable(QString::number(tookMs)));
    else
        QVERIFY2(tookMs < 3000, qPrintable(QString::number(tookMs)));
    QVERIFY2(rise < 24, qPrintable(QString::number(rise)));
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 2000);
    QVERIFY(!server.http2Agreed());
}

void HttpTest::slowUploadIsNoSilence_data()
{
    QTest::addColumn<Transport>("transport");
    for (const auto& [name, transport] : transports)
        QTest::newRow(name) << transport;
}

// A large body taken slowly by the server, for three times the transfer
// time-out, moves all the while: the head is awaited from its last byte sent,
// over TLS too, where the body is encrypted far ahead of the wire.
void HttpTest::slowUploadIsNoSilence()
{
    QFETCH(Transport, transport);
    LoopbackServer server(transport);
    server.setReadPace(1 << 20, 50);
    server.enqueueJson(200, R"({"ok":true})");
    const QByteArray body(48 << 20, 'x');
    QElapsedTimer clock;
    clock.start();
    const Http::Response r =
        Http::post(QUrl(server.baseUrl() + "/v1/messages"), {}, body, within(1000, longDeadlineMs), nullptr);
    const qint64 tookMs = clock.elapsed();
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.status, 200);
    QCOMPARE(server.request(0).body.size(), body.size());
    // Else the row proves nothing: the upload outlasted the time-out.
    QVERIFY2(tookMs > 2000, qPrintable(QString::number(tookMs)));
}

void HttpTest::headerFieldsAreBounded_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<int>("fields");
    for (const auto& [name, transport] : transports) {
        QTest::addRow("%s: 2000 fields", name) << transport << 2000;
        QTest::addRow("%s: 17000 fields", name) << transport << 17000;
    }
}

// A head under its bound in bytes may still hold thousands of short fields,
// each of which costs a look through those before it: past as many as any
// server sends, the reply is refused, before it holds the thread (the
// window's, for a key test) for a second.
void HttpTest::headerFieldsAreBounded()
{
    QFETCH(Transport, transport);
    QFETCH(int, fields);
    LoopbackServer server(transport);
    LoopbackServer::Reply reply;
    reply.body = R"({"ok":true})";
    for (int i = 0; i < fields - 3; ++i) // beside content-type, content-length and connection
        reply.headers.append({QByteArray::number(i, 36), {}});
    server.enqueue(reply);
    const qint64 before = threadCpuMs();
    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/works"), {}, within(10000, longDeadlineMs), nullptr);
    const qint64 cpuMs = threadCpuMs() - before;
    qInfo("%lld ms of the thread", cpuMs);
    QVERIFY2(cpuMs < 300, qPrintable(QString::number(cpuMs)));
    if (fields <= 2000) {
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, reply.body);
    } else {
        QCOMPARE(r.status, 0);
        QCOMPARE(r.error, tooManyFields);
        QVERIFY(Http::retryable(r));
    }
}

void HttpTest::unusableAddressIsNeverSent_data()
{
    QTest::addColumn<QString>("address"); // {port}: the port the loopback server listens on
    QTest::addColumn<QString>("error");
    const QString port = QStringLiteral("Заявката не е изпратена: портът „%2“ в адреса „%1“ не е число от 1 до 65535.");
    QTest::newRow("70000") << "http://127.0.0.1:70000/v1/messages" << port.arg("http://127.0.0.1:70000", "70000");
    QTest::newRow("65536") << "http://127.0.0.1:65536/v1/messages" << port.arg("http://127.0.0.1:65536", "65536");
    QTest::newRow("-1") << "http://127.0.0.1:-1/v1/messages" << port.arg("http://127.0.0.1:-1", "-1");
    // A port typed with one digit too many: never the server's own, nor 80.
    QTest::newRow("the server's port and a zero") << "http://127.0.0.1:{port}0/v1/messages" << QString();
    QTest::newRow("0") << "http://127.0.0.1:0/v1/messages" << port.arg("http://127.0.0.1:0", "0");
    QTest::newRow("a letter in the port") << "https://127.0.0.1:44a/x" << port.arg("https://127.0.0.1:44a", "44a");
    QTest::newRow("a password, and the port out of range")
        << "https://user:secret@127.0.0.1:99999/x?api_key=k" << port.arg("https://127.0.0.1:99999", "99999");
    QTest::newRow("no host") << "http://:{port}/x"
                             << QStringLiteral("Заявката не е изпратена: в адреса „http://:{port}“ няма име на сървър.");
    QTest::newRow("not HTTP") << "ftp://127.0.0.1:{port}/x?api_key=k"
                              << QStringLiteral("Заявката не е изпратена: адресът „ftp://127.0.0.1:{port}/x“ не е HTTP "
                                                "или HTTPS.");
    QTest::newRow("a space in the host")
        << "http://127.0.0 .1:{port}/x"
        << QStringLiteral("Заявката не е изпратена: адресът „http://127.0.0 .1:{port}“ не е валиден.");
}

// An address a request cannot go to is refused before anything is sent, key
// included, with a message that names what is wrong and no password, path
// or query; the same address would fail again.
void HttpTest::unusableAddressIsNeverSent()
{
    QFETCH(QString, address);
    QFETCH(QString, error);
    LoopbackServer server;
    server.enqueueJson(200, R"({"ok":true})");
    // A server on port 80 or 443 is out of reach; the loopback one stands for it.
    const QString port = QString::number(server.port());
    if (error.isEmpty())
        error = QStringLiteral("Заявката не е изпратена: портът „%2“ в адреса „%1“ не е число от 1 до 65535.")
                    .arg("http://127.0.0.1:" + port + "0", port + "0");
    const Http::Response r = Http::post(QUrl(QString(address).replace("{port}", port)), {{"x-api-key", "secret-key"}},
                                        R"({"q":1})", within(5000, longDeadlineMs), nullptr);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.error, error.replace("{port}", port));
    QVERIFY(r.permanent);
    QVERIFY(!Http::retryable(r));
    QVERIFY(!r.error.contains("secret"));
    QTest::qWait(50);
    QCOMPARE(server.connections(), 0);
}

void HttpTest::redirectToUnusableAddressSaysWhy_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("error");
    QTest::newRow("a port out of range")
        << QByteArray("http://127.0.0.1:99999/there")
        << QStringLiteral("Сървърът пренасочи заявката, но портът „99999“ в адреса „http://127.0.0.1:99999“ не е число "
                          "от 1 до 65535. Пренасочването е отказано.");
    QTest::newRow("a port of letters")
        << QByteArray("//127.0.0.1:http/there")
        << QStringLiteral("Сървърът пренасочи заявката, но портът „http“ в адреса „//127.0.0.1:http“ не е число от 1 "
                          "до 65535. Пренасочването е отказано.");
}

void HttpTest::redirectToUnusableAddressSaysWhy()
{
    QFETCH(QByteArray, location);
    QFETCH(QString, error);
    LoopbackServer server;
    server.enqueueJson(302, R"({"moved":true})", {{"location", location}});
    const Http::Response r =
        Http::get(QUrl(server.baseUrl() + "/here"), {{"x-api-key", "k"}}, within(5000, longDeadlineMs), nullptr);
    QCOMPARE(r.status, 302);
    QCOMPARE(r.error, error);
    QVERIFY(r.body.isEmpty());
    QVERIFY(!Http::retryable(r));
    QCOMPARE(server.connections(), 1);
}

// A certificate the system does not trust fails the first handshake, and the
// caller is told not to try again.
void HttpTest::refusedCertificateIsNotRetried()
{
    LoopbackServer server(Transport::Tls);
    server.enqueueJson(200, R"({"ok":true})");
    // "localhost" is not among the names the certificate is for.
    const Http::Response r =
        Http::post(QUrl(QStringLiteral("https://localhost:%1/v1/messages").arg(server.port())),
                   {{"x-api-key", "k"}}, "{}", within(5000, longDeadlineMs), nullptr);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.error, QStringLiteral("Сертификатът на сървъра localhost:%1 не е приет: той е издаден за друг сървър. "
                                     "Заявката е прекратена.")
                          .arg(server.port()));
    QVERIFY(r.permanent);
    QVERIFY(!Http::retryable(r));
    QCOMPARE(server.connections(), 1);
    QCOMPARE(server.requestCount(), 0);
}

void HttpTest::credentialsInAddressAreBasic_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QString>("user");     // as written in the address
    QTest::addColumn<QByteArray>("pair");  // "user:password", decoded
    QTest::addColumn<QByteArray>("header"); // the caller's own authorization; empty: none
    for (const auto& [name, transport] : transports) {
        QTest::addRow("%s: user and password", name) << transport << "ana:p%40ss" << QByteArray("ana:p@ss") << QByteArray();
        QTest::addRow("%s: a user alone", name) << transport << "ana" << QByteArray("ana:") << QByteArray();
        QTest::addRow("%s: the caller's own authorization wins", name)
            << transport << "ana:pass" << QByteArray() << QByteArray("Bearer sk-1");
    }
}

// A user and password in a base address reach its server as Basic
// authorization, as they did on Qt's own transport; never in the request
// line, the Host header, or on to another server after a redirect.
void HttpTest::credentialsInAddressAreBasic()
{
    QFETCH(Transport, transport);
    QFETCH(QString, user);
    QFETCH(QByteArray, pair);
    QFETCH(QByteArray, header);
    LoopbackServer server(transport);
    LoopbackServer elsewhere(transport);
    server.enqueueJson(200, R"({"ok":true})");
    server.enqueueJson(302, {}, {{"location", (elsewhere.baseUrl() + "/collect").toUtf8()}});
    QUrl url(server.baseUrl() + "/v1/models");
    url.setUserInfo(user);
    Http::Headers headers;
    if (!header.isEmpty())
        headers.append({"authorization", header});
    const Http::Response first = Http::get(url, headers, within(5000, longDeadlineMs), nullptr);
    QCOMPARE(first.status, 200);
    const LoopbackServer::Request sent = server.request(0);
    QCOMPARE(sent.header("authorization"), header.isEmpty() ? "Basic " + pair.toBase64() : header);
    QCOMPARE(sent.target, QByteArray("/v1/models"));
    QVERIFY(!sent.header("host").contains('@'));

    const Http::Response moved = Http::get(url, headers, within(5000, longDeadlineMs), nullptr);
    QCOMPARE(moved.status, 302);
    QTest::qWait(50);
    QCOMPARE(elsewhere.requestCount(), 0);
}

// A blank before a header's colon leaves where the body ends a guess: the
// reply is refused as broken, never read as a shorter or longer body.
void HttpTest::blankBeforeColonIsMalformed()
{
    LoopbackServer server;
    LoopbackServer::Reply reply;
    reply.body = "abcdef";
    reply.unannounced = true;
    reply.headers = {{"Content-Length ", "3"}};
    server.enqueue(reply);
    const Http::Response r = Http::get(QUrl(server.baseUrl() + "/x"), {}, within(5000, longDeadlineMs), nullptr);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.body, QByteArray());
    QCOMPARE(r.error, QStringLiteral("Сървърът върна неразбираем отговор и заявката е прекратена."));
}

QTEST_GUILESS_MAIN(HttpTest)
#include "tst_http.moc"
