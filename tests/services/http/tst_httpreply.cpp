#include "services/http/HttpAccess.h"
#include "support/LoopbackServer.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>


// The reply every request of the program gets, as its callers use it: the
// parts of a QNetworkReply they rely on, over our own reader.
class HttpAccessTest : public QObject
{
    Q_OBJECT

private slots:
    void sendsAPlainRequestHead();
    void readBufferHoldsReadingBack();
    void abortClosesTheConnectionAtOnce_data();
    void abortClosesTheConnectionAtOnce();
    void manualRedirectIsTheReply();
    void userVerifiedRedirectWaitsUntilAllowed();
    void redirectsEnd_data();
    void redirectsEnd();
    void requestsOwnTlsTrustHolds();
    void connectionFailuresSayWhy();
};

namespace {

using Transport = LoopbackServer::Transport;

// Waits for a reply to end, running this thread's events.
bool waitFor(QNetworkReply* reply, int ms = 10000)
{
    if (reply->isFinished())
        return true;
    QSignalSpy finished(reply, &QNetworkReply::finished);
    return finished.wait(ms);
}

} // namespace

void HttpAccessTest::sendsAPlainRequestHead()
{
    LoopbackServer server;
    server.enqueueJson(200, R"({"ok":true})");
    HttpAccess access;
    QNetworkRequest request(QUrl(server.baseUrl() + "/v1/models?limit=5"));
    request.setRawHeader("x-api-key", "k");
    // A line break in a value would start a header of the server's choosing.
    request.setRawHeader("x-injected", "a\r\nx-evil: 1");
    QNetworkReply* reply = access.get(request);
    QSignalSpy progress(reply, &QNetworkReply::downloadProgress);
    QVERIFY(waitFor(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->readAll(), QByteArray(R"({"ok":true})"));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(1).toLongLong(), 11);
    QCOMPARE(reply->manager(), &access);

    const LoopbackServer::Request sent = server.request(0);
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.path, QString("/v1/models"));
    QCOMPARE(sent.queryValue("limit"), QString("5"));
    QCOMPARE(sent.header("host"), ("127.0.0.1:" + QString::number(server.port())).toLatin1());
    QCOMPARE(sent.header("x-api-key"), QByteArray("k"));
    QCOMPARE(sent.header("accept-encoding"), QByteArray("identity"));
    QCOMPARE(sent.header("connection"), QByteArray("close"));
    QVERIFY(sent.header("user-agent").startsWith("Velmora"));
    QVERIFY(!sent.hasHeader("content-length"));
    QVERIFY(!sent.hasHeader("x-injected"));
    QVERIFY(!sent.hasHeader("x-evil"));
}

// A caller that takes nothing holds the reading back at its read buffer,
// and takes the whole body once it reads again.
void HttpAccessTest::readBufferHoldsReadingBack()
{
    LoopbackServer server;
    LoopbackServer::Reply big;
    big.body = "start";
    big.padding = 64ll << 20;
    server.enqueue(big);
    HttpAccess access;
    QNetworkReply* reply = access.get(QNetworkRequest(QUrl(server.baseUrl() + "/big")));
    reply->setReadBufferSize(1 << 20);
    QTest::qWait(500);
    QVERIFY(!reply->isFinished());
    QVERIFY2(reply->bytesAvailable() <= (1 << 20) + (64 << 10), qPrintable(QString::number(reply->bytesAvailable())));
    QVERIFY(reply->bytesAvailable() > 0);
    qint64 taken = 0;
    QByteArray first;
    QSignalSpy more(reply, &QNetworkReply::readyRead);
    while (!reply->isFinished() || reply->bytesAvailable() > 0) {
        if (reply->bytesAvailable() == 0) {
            QVERIFY(more.wait(5000) || reply->isFinished());
            continue;
        }
        const QByteArray piece = reply->readAll();
        if (first.isEmpty())
            first = piece.left(5);
        taken += piece.size();
    }
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(first, QByteArray("start"));
    QCOMPARE(taken, (64ll << 20) + 5);
}

void HttpAccessTest::abortClosesTheConnectionAtOnce_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<bool>("inHead"); // else in an endless body
    QTest::newRow("plain, in the head") << Transport::Plain << true;
    QTest::newRow("plain, in the body") << Transport::Plain << false;
    QTest::newRow("tls, in the head") << Transport::Tls << true;
    QTest::newRow("tls, in the body") << Transport::Tls << false;
}

void HttpAccessTest::abortClosesTheConnectionAtOnce()
{
    QFETCH(Transport, transport);
    QFETCH(bool, inHead);
    LoopbackServer server(transport);
    LoopbackServer::Reply reply;
    if (inHead)
        reply.stall = true;
    else
        reply.padding = 1ll << 40;
    server.enqueue(reply);
    HttpAccess access;
    QNetworkReply* asked = access.get(QNetworkRequest(QUrl(server.baseUrl() + "/endless")));
    asked->setReadBufferSize(1 << 16);
    if (inHead)
        QVERIFY(server.waitForRequests(1));
    else
        QTRY_VERIFY(asked->bytesAvailable() > 0);
    QCOMPARE(server.openConnections(), 1);
    QSignalSpy finished(asked, &QNetworkReply::finished);
    asked->abort();
    QCOMPARE(finished.size(), 1);
    QVERIFY(asked->isFinished());
    QCOMPARE(asked->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(!asked->isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 1000);
}

void HttpAccessTest::manualRedirectIsTheReply()
{
    LoopbackServer server;
    server.enqueueJson(302, R"({"moved":true})", {{"location", "/there"}});
    HttpAccess access;
    QNetworkRequest request(QUrl(server.baseUrl() + "/here"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = access.get(request);
    QVERIFY(waitFor(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
    QCOMPARE(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl(), QUrl("/there"));
    QCOMPARE(reply->readAll(), QByteArray(R"({"moved":true})"));
    QTest::qWait(50);
    QCOMPARE(server.requestCount(), 1);
}

void HttpAccessTest::userVerifiedRedirectWaitsUntilAllowed()
{
    LoopbackServer server;
    server.enqueueJson(307, {}, {{"location", "/there"}});
    server.enqueueJson(200, R"({"ok":true})");
    HttpAccess access;
    QNetworkRequest request(QUrl(server.baseUrl() + "/here"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = access.post(request, QByteArray("{}"));
    QSignalSpy redirected(reply, &QNetworkReply::redirected);
    QVERIFY(redirected.wait());
    QCOMPARE(redirected[0][0].toUrl(), QUrl(server.baseUrl() + "/there"));
    QTest::qWait(50);
    QCOMPARE(server.requestCount(), 1);
    emit reply->redirectAllowed();
    QVERIFY(waitFor(reply));
    QCOMPARE(reply->readAll(), QByteArray(R"({"ok":true})"));
    QCOMPARE(reply->url(), QUrl(server.baseUrl() + "/there"));
    QCOMPARE(server.request(1).method, QByteArray("POST"));
    QCOMPARE(server.request(1).body, QByteArray("{}"));
}

void HttpAccessTest::redirectsEnd_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message"); // %1: the server's address
    QTest::newRow("in a loop") << QByteArray("/again") << int(QNetworkReply::TooManyRedirectsError)
                               << QStringLiteral("Сървърът пренасочи заявката повече от 3 пъти и тя е прекратена.");
    QTest::newRow("to another scheme") << QByteArray("ftp://127.0.0.1/file")
                                       << int(QNetworkReply::ProtocolUnknownError)
                                       << QStringLiteral("Адресът „ftp://127.0.0.1/file“ не е HTTP или HTTPS.");
}

void HttpAccessTest::redirectsEnd()
{
    QFETCH(QByteArray, location);
    QFETCH(int, error);
    QFETCH(QString, message);
    LoopbackServer server;
    server.setHandler([location](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.status = 302;
        reply.headers = {{"location", location}};
        return reply;
    });
    HttpAccess access;
    QNetworkRequest request(QUrl(server.baseUrl() + "/start"));
    request.setMaximumRedirectsAllowed(3);
    QNetworkReply* reply = access.get(request);
    QVERIFY(waitFor(reply));
    QCOMPARE(int(reply->error()), error);
    QCOMPARE(reply->errorString(), message);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
    QCOMPARE(server.requestCount(), location.startsWith('/') ? 4 : 1);
}

// The request's own TLS trust is the one that holds: one that trusts none of
// the server's roots fails the handshake, and says so.
void HttpAccessTest::requestsOwnTlsTrustHolds()
{
    LoopbackServer server(Transport::Tls);
    server.enqueueJson(200, R"({"ok":true})");
    HttpAccess access;
    QNetworkRequest request(QUrl(server.baseUrl() + "/x"));
    QSslConfiguration trust = request.sslConfiguration();
    trust.setCaCertificates({});
    request.setSslConfiguration(trust);
    QNetworkReply* reply = access.get(request);
    QSignalSpy sslErrors(reply, &QNetworkReply::sslErrors);
    QVERIFY(waitFor(reply));
    QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
    QVERIFY2(reply->errorString().startsWith(QStringLiteral("Защитената връзка със сървъра 127.0.0.1:%1 не може да "
                                                            "се установи (")
                                                 .arg(server.port())),
             qPrintable(reply->errorString()));
    QCOMPARE(sslErrors.size(), 1);
    QCOMPARE(server.requestCount(), 0);
}

void HttpAccessTest::connectionFailuresSayWhy()
{
    quint16 closedPort;
    {
        LoopbackServer server;
        closedPort = server.port();
    }
    HttpAccess access;
    QNetworkReply* refused = access.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))));
    QVERIFY(waitFor(refused));
    QCOMPARE(refused->error(), QNetworkReply::ConnectionRefusedError);
    QCOMPARE(refused->errorString(), QStringLiteral("Сървърът 127.0.0.1:%1 отказа връзката.").arg(closedPort));

    QNetworkReply* other = access.get(QNetworkRequest(QUrl("ftp://127.0.0.1/file")));
    QVERIFY(waitFor(other));
    QCOMPARE(other->error(), QNetworkReply::ProtocolUnknownError);
    QCOMPARE(other->errorString(), QStringLiteral("Адресът „ftp://127.0.0.1/file“ не е HTTP или HTTPS."));
}

QTEST_GUILESS_MAIN(HttpAccessTest)
#include "tst_httpaccess.moc"
