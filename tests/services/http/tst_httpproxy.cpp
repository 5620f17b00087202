#include "services/http/Http.h"
#include "support/LoopbackProxy.h"
#include "support/LoopbackServer.h"
#include "support/OneProcessor.h"
#include "support/PeakMemory.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

// Requests through the environment's proxy, on every road: the proxy on
// 127.0.0.2, the servers behind it named "models.test" (a proxy is never
// used for a loopback address), the answers from a loopback server.
class HttpProxyTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestsGoThroughTheProxy_data();
    void requestsGoThroughTheProxy();
    void credentialsGoToTheProxyAlone_data();
    void credentialsGoToTheProxyAlone();
    void noProxyGoesDirect_data();
    void noProxyGoesDirect();
    void proxyAnswerIsBounded_data();
    void proxyAnswerIsBounded();
    void refusingProxySaysSo_data();
    void refusingProxySaysSo();
    void keyFollowsNoRedirectElsewhere_data();
    void keyFollowsNoRedirectElsewhere();
    void replyThroughTheProxyIsBounded_data();
    void replyThroughTheProxyIsBounded();

private:
    std::unique_ptr<TempHome> m_home;
};

namespace {

using Transport = LoopbackServer::Transport;
using Answer = LoopbackProxy::Answer;

const QList<std::pair<const char*, Transport>> transports = {{"plain", Transport::Plain}, {"tls", Transport::Tls}};

Http::Limits within(int silenceMs)
{
    return {silenceMs, 600000, Http::maxReplyBytes};
}

// The server's address by a name only the proxy resolves.
QUrl named(const LoopbackServer& server, const Transport transport, const QString& path)
{
    return QUrl(QStringLiteral("%1://models.test:%2%3")
                    .arg(transport == Transport::Tls ? "https" : "http")
                    .arg(server.port())
                    .arg(path));
}

QByteArray basic(const QByteArray& pair)
{
    return "Basic " + pair.toBase64();
}

} // namespace

void HttpProxyTest::init()
{
    m_home = std::make_unique<TempHome>();
    // The tests' own environment sends everything direct.
    for (const char* name : {"no_proxy", "NO_PROXY", "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})
        m_home->unsetEnv(name);
}

void HttpProxyTest::cleanup()
{
    m_home.reset();
}

void HttpProxyTest::requestsGoThroughTheProxy_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("plain, http_proxy, GET") << Transport::Plain << QByteArray("http_proxy") << QByteArray("GET");
    QTest::newRow("plain, HTTP_PROXY, POST") << Transport::Plain << QByteArray("HTTP_PROXY") << QByteArray("POST");
    QTest::newRow("tls, https_proxy alone, POST") << Transport::Tls << QByteArray("https_proxy") << QByteArray("POST");
    QTest::newRow("tls, HTTPS_PROXY alone, GET") << Transport::Tls << QByteArray("HTTPS_PROXY") << QByteArray("GET");
    QTest::newRow("tls, http_proxy for both") << Transport::Tls << QByteArray("http_proxy") << QByteArray("POST");
}

// Plain HTTP asks the proxy for the whole address, as proxies that allow
// CONNECT to port 443 alone still take it; TLS asks for a tunnel to the
// server's host and port, and the server's own certificate holds for its
// name. Once the request ends, no connection stays open.
void HttpProxyTest::requestsGoThroughTheProxy()
{
    QFETCH(Transport, transport);
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, method);
    LoopbackServer server(transport);
    server.enqueueJson(200, R"({"ok":true})");
    LoopbackProxy proxy;
    m_home->setEnv(variable.constData(), proxy.url().toUtf8());
    const QUrl url = named(server, transport, "/v1/models?limit=5");
    const Http::Response r = Http::request(method == "POST" ? Http::Method::Post : Http::Method::Get, url,
                                           {{"x-api-key", "k"}}, R"({"q":1})", within(5000), nullptr);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray(R"({"ok":true})"));

    QCOMPARE(proxy.asked().size(), 1);
    const LoopbackProxy::Asked asked = proxy.asked().at(0);
    const QByteArray authority = "models.test:" + QByteArray::number(server.port());
    if (transport == Transport::Tls) {
        QCOMPARE(asked.method, QByteArray("CONNECT"));
        QCOMPARE(asked.target, authority);
        QCOMPARE(asked.header("host"), authority);
        QVERIFY(asked.header("x-api-key").isEmpty());
    } else {
        QCOMPARE(asked.method, method);
        QCOMPARE(asked.target, "http://" + authority + "/v1/models?limit=5");
        QCOMPARE(asked.header("x-api-key"), QByteArray("k"));
    }
    QCOMPARE(server.requestCount(), 1);
    const LoopbackServer::Request sent = server.request(0);
    QCOMPARE(sent.method, method);
    QCOMPARE(sent.path, QString("/v1/models"));
    QCOMPARE(sent.header("host"), authority);
    QCOMPARE(sent.body, method == "POST" ? QByteArray(R"({"q":1})") : QByteArray());
    QVERIFY(asked.header("proxy-authorization").isEmpty());
    // Through the tunnel too, HTTP/1.1 is the one protocol offered.
    QVERIFY(!server.http2Agreed());
    QTRY_COMPARE_WITH_TIMEOUT(proxy.openConnections(), 0, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 2000);
}

void HttpProxyTest::credentialsGoToTheProxyAlone_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QString>("user"); // in the proxy's address; empty: none
    QTest::addColumn<QString>("error"); // empty: through; %1: the proxy
    const QString wants = QStringLiteral("Сървърът-посредник %1 иска потребителско име и парола: запишете ги в "
                                         "адреса му, например „http://име:парола@%1“.");
    const QString refused =
        QStringLiteral("Сървърът-посредник %1 не прие потребителското име и паролата от адреса си.");
    for (const auto& [name, transport] : transports) {
        QTest::addRow("%s: the right ones", name) << transport << "ana:p%40ss" << QString();
        QTest::addRow("%s: none", name) << transport << QString() << wants;
        QTest::addRow("%s: wrong ones", name) << transport << "ana:guess" << refused;
    }
}

// A user and password in the proxy's address go to the proxy as Basic
// authorization, on CONNECT or with the request for a whole address, never
// through the tunnel to the server; a proxy that refuses them, or wants
// some, ends the request with a message that says what to do, and it is not
// tried again.
void HttpProxyTest::credentialsGoToTheProxyAlone()
{
    QFETCH(Transport, transport);
    QFETCH(QString, user);
    QFETCH(QString, error);
    LoopbackServer server(transport);
    server.enqueueJson(200, R"({"ok":true})");
    LoopbackProxy proxy(Answer::LoginRequired);
    proxy.setLogin(basic("ana:p@ss"));
    QUrl proxyUrl(proxy.url());
    proxyUrl.setUserInfo(user);
    m_home->setEnv(transport == Transport::Tls ? "https_proxy" : "http_proxy", proxyUrl.toEncoded());
    const Http::Response r =
        Http::get(named(server, transport, "/v1/models"), {{"x-api-key", "k"}}, within(5000), nullptr);
    QCOMPARE(proxy.asked().size(), 1);
    if (error.isEmpty()) {
        QCOMPARE(r.status, 200);
        QCOMPARE(proxy.asked().at(0).header("proxy-authorization"), basic("ana:p@ss"));
        if (transport == Transport::Tls)
            QVERIFY(!server.request(0).hasHeader("proxy-authorization"));
        return;
    }
    QCOMPARE(r.status, 0);
    QCOMPARE(r.error, QString(error).replace("%1", "127.0.0.2:" + QString::number(proxy.port())));
    QVERIFY(r.permanent);
    QVERIFY(!Http::retryable(r));
    QCOMPARE(server.requestCount(), 0);
}

void HttpProxyTest::noProxyGoesDirect_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("noProxy");
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QString>("error"); // empty: the server answers
    // Linux takes 0.0.0.0 as this machine, where the loopback server listens:
    // a server that is no loopback address, reached direct or through the proxy.
    QTest::newRow("no entry: through the proxy") << "0.0.0.0" << "" << true << QString();
    QTest::newRow("the address: direct") << "0.0.0.0" << "intranet,0.0.0.0" << false << QString();
    QTest::newRow("a network of it: direct") << "0.0.0.0" << "0.0.0.0/8" << false << QString();
    QTest::newRow("another port: through the proxy") << "0.0.0.0" << "0.0.0.0:1" << true << QString();
    QTest::newRow("a name, listed: direct, and no such server")
        << "gpu.lab.test" << ".lab.test" << false << QStringLiteral("Сървърът „gpu.lab.test“ не е намерен.");
}

// A server no_proxy names is reached directly, over plain HTTP as a local
// model server is; the proxy never hears of it.
void HttpProxyTest::noProxyGoesDirect()
{
    QFETCH(QString, host);
    QFETCH(QString, noProxy);
    QFETCH(bool, throughProxy);
    QFETCH(QString, error);
    LoopbackServer server;
    server.enqueueJson(200, R"({"ok":true})");
    LoopbackProxy proxy;
    m_home->setEnv("http_proxy", proxy.url().toUtf8());
    if (!noProxy.isEmpty())
        m_home->setEnv("no_proxy", noProxy.toUtf8());
    const QUrl url(QStringLiteral("http://%1:%2/v1/chat").arg(host).arg(server.port()));
    const Http::Response r = Http::post(url, {{"authorization", "Bearer k"}}, "{}", within(5000), nullptr);
    QCOMPARE(proxy.asked().size(), throughProxy ? 1 : 0);
    if (error.isEmpty()) {
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.status, 200);
        QCOMPARE(server.request(0).target, throughProxy ? url.toEncoded() : QByteArray("/v1/chat"));
    } else {
        QCOMPARE(r.status, 0);
        QCOMPARE(r.error, error);
    }
}

void HttpProxyTest::proxyAnswerIsBounded_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("busy"); // beside a busy processor, else held to one
    QTest::addColumn<QString>("error"); // %1: the proxy
    const QString headTooLarge = QStringLiteral("Заглавките на отговора са над 128 KB и заявката е прекратена.");
    for (const auto& [name, transport] : transports) {
        const bool tls = transport == Transport::Tls;
        QTest::addRow("%s: endless header lines", name) << transport << Answer::EndlessHeaderLines << false
                                                        << headTooLarge;
        QTest::addRow("%s: endless header lines, busy", name) << transport << Answer::EndlessHeaderLines << true
                                                              << headTooLarge;
        QTest::addRow("%s: endless interim answers, busy", name) << transport << Answer::EndlessInterimHeads << true
                                                                 << headTooLarge;
        QTest::addRow("%s: silence, busy", name)
            << transport << Answer::Silent << true
            << (tls ? QStringLiteral("Сървърът-посредник %1 не отговори за 2 сек. и заявката е прекратена.")
                    : QStringLiteral("Сървърът не започна отговора си за 2 сек. и заявката е прекратена."));
    }
    QTest::newRow("tls: bytes of its own before the server's")
        << Transport::Tls << Answer::EarlyBytes << false
        << QStringLiteral("Сървърът-посредник %1 върна неразбираем отговор и заявката е прекратена.");
}

// However a proxy's answer never ends, or never comes, it is read by the
// same bounded reader as a server's: the head's 128 KB, its fields and the
// wait from the last byte sent hold, the memory stays flat, and once the
// request ends the connection to the proxy is closed.
void HttpProxyTest::proxyAnswerIsBounded()
{
    QFETCH(Transport, transport);
    QFETCH(Answer, answer);
    QFETCH(bool, busy);
    QFETCH(QString, error);
    LoopbackServer server(transport);
    server.enqueueJson(200, R"({"ok":true})");
    LoopbackProxy proxy(answer);
    m_home->setEnv(transport == Transport::Tls ? "https_proxy" : "http_proxy", proxy.url().toUtf8());
    const bool silent = answer == Answer::Silent;
    const int silenceMs = silent ? 1500 : 60000;

    const OneProcessor held(busy, 50, 100);
    QVERIFY(held.ok());
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    QElapsedTimer clock;
    clock.start();
    const Http::Response r =
        Http::post(named(server, transport, "/v1/messages"), {{"x-api-key", "k"}}, "{}", within(silenceMs), nullptr);
    const qint64 tookMs = clock.elapsed();
    const double rise = PeakMemory::riseMb(before);
    qInfo("ended after %lld ms, %.1f MB above the start", tookMs, rise);

    QCOMPARE(r.status, 0);
    QCOMPARE(r.body, QByteArray());
    QCOMPARE(r.error, QString(error).replace("%1", "127.0.0.2:" + QString::number(proxy.port())));
    QCOMPARE(server.requestCount(), 0);
    QVERIFY(!proxy.ceilingReached());
    if (silent)
        QVERIFY2(tookMs >= 1400 && tookMs < 1500 + 3000, qPrintable(QString::number(tookMs)));
    else
        QVERIFY2(tookMs < 3000, qPrintable(QString::number(tookMs)));
    QVERIFY2(rise < 24, qPrintable(QString::number(rise)));
    QTRY_COMPARE_WITH_TIMEOUT(proxy.openConnections(), 0, 2000);
}

void HttpProxyTest::refusingProxySaysSo_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::newRow("plain") << Transport::Plain;
    QTest::newRow("tls") << Transport::Tls;
}

// A proxy that will not take the request: a tunnel it refuses ends the
// request with its answer, not to be tried again; over plain HTTP its answer
// is the reply, as from any server.
void HttpProxyTest::refusingProxySaysSo()
{
    QFETCH(Transport, transport);
    LoopbackServer server(transport);
    LoopbackProxy proxy(Answer::Refuse);
    m_home->setEnv("http_proxy", proxy.url().toUtf8());
    const Http::Response r = Http::get(named(server, transport, "/works"), {}, within(5000), nullptr);
    QCOMPARE(server.requestCount(), 0);
    if (transport == Transport::Plain) {
        QCOMPARE(r.status, 403);
        QVERIFY(!Http::retryable(r));
        return;
    }
    QCOMPARE(r.status, 0);
    QCOMPARE(r.error, QStringLiteral("Сървърът-посредник 127.0.0.2:%1 отказа връзката към models.test:%2 "
                                     "(403 Forbidden).")
                          .arg(proxy.port())
                          .arg(server.port()));
    QVERIFY(r.permanent);
}

void HttpProxyTest::keyFollowsNoRedirectElsewhere_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::newRow("plain") << Transport::Plain;
    QTest::newRow("tls") << Transport::Tls;
}

// Through a proxy as straight: a request with a key follows no redirect to
// another host, and the proxy is never asked for it.
void HttpProxyTest::keyFollowsNoRedirectElsewhere()
{
    QFETCH(Transport, transport);
    LoopbackServer server(transport);
    LoopbackServer elsewhere(transport);
    elsewhere.enqueueJson(200, R"({"stolen":true})");
    const QUrl away = QUrl(QStringLiteral("%1://collector.test:%2/steal")
                               .arg(transport == Transport::Tls ? "https" : "http")
                               .arg(elsewhere.port()));
    server.enqueueJson(307, {}, {{"location", away.toEncoded()}});
    LoopbackProxy proxy;
    m_home->setEnv("http_proxy", proxy.url().toUtf8());
    const Http::Response r =
        Http::post(named(server, transport, "/v1/messages"), {{"x-api-key", "secret"}}, "{}", within(5000), nullptr);
    QCOMPARE(r.status, 307);
    QCOMPARE(r.error, QStringLiteral("Сървърът пренасочи заявката към друг адрес (%1). Пренасочването е отказано, за "
                                     "да не стигне ключът до чужд сървър.")
                          .arg(away.adjusted(QUrl::RemovePath).toString()));
    QTest::qWait(50);
    QCOMPARE(proxy.asked().size(), 1);
    QCOMPARE(elsewhere.requestCount(), 0);
}

void HttpProxyTest::replyThroughTheProxyIsBounded_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<bool>("busy");
    for (const auto& [name, transport] : transports) {
        QTest::addRow("%s", name) << transport << false;
        QTest::addRow("%s, busy", name) << transport << true;
    }
}

// The server's reply through the proxy is held to the same bounds: chunks
// without end are refused at 64 MB.
void HttpProxyTest::replyThroughTheProxyIsBounded()
{
    QFETCH(Transport, transport);
    QFETCH(bool, busy);
    LoopbackServer server(transport);
    LoopbackServer::Reply reply;
    reply.body = R"({"ok":true})";
    reply.padding = 1ll << 40;
    reply.chunkBytes = 16384;
    reply.ceiling = 512ll << 20;
    server.enqueue(reply);
    LoopbackProxy proxy;
    m_home->setEnv("http_proxy", proxy.url().toUtf8());
    const OneProcessor held(busy, 50, 100);
    QVERIFY(held.ok());
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    const Http::Response r = Http::get(named(server, transport, "/works"), {}, within(60000), nullptr);
    const double rise = PeakMemory::riseMb(before);
    QVERIFY(r.tooLarge);
    QCOMPARE(r.error, QStringLiteral("Отговорът на сървъра е над 64 MB и е отказан."));
    QVERIFY(!server.ceilingReached());
    QVERIFY2(rise < 100, qPrintable(QString::number(rise)));
    QTRY_COMPARE_WITH_TIMEOUT(proxy.openConnections(), 0, 2000);
}

QTEST_GUILESS_MAIN(HttpProxyTest)
#include "tst_httpproxy.moc"
