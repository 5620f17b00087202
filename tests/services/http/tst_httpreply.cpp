/*
 * Runs a local server that plays prepared replies, sends requests to it through Http::send, and
 * checks what both sides saw: the error, text and body on the reply, the request head and
 * connection counts on the server. Tests that depend on the transport take it from a data
 * function, so the same body runs over plain and TLS connections. A test queues its server reply
 * before sending, and sets the read buffer before events run again, because the transfer advances
 * while the test waits. Memory tests take a baseline before the request and compare the rise
 * against a fixed bound.
 */
#include "services/http/HttpCall.h"
#include "services/http/HttpReply.h"
#include "support/GzipBomb.h"
#include "support/LoopbackServer.h"
#include "support/OneProcessor.h"
#include "support/PeakMemory.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>

#include <memory>

#include <zlib.h>

// The reply every request of the program gets, as its callers use it: the
// parts of a QNetworkReply they rely on, over our own reader.
class HttpReplyTest : public QObject
{
    Q_OBJECT

private slots:
    // The user-agent check in sendsAPlainRequestHead expects this same version, so the two must
    // change together.
    void initTestCase() { QCoreApplication::setApplicationVersion("0.3.2"); }
    void sendsAPlainRequestHead();
    void readBufferHoldsReadingBack();
    void dripCostsNoMoreThanItBrings_data();
    void dripCostsNoMoreThanItBrings();
    void abortClosesTheConnectionAtOnce_data();
    void abortClosesTheConnectionAtOnce();
    void refusedCertificateEndsAtOnce_data();
    void refusedCertificateEndsAtOnce();
    void connectionFailuresSayWhy();
    void compressedBodyIsInflated_data();
    void compressedBodyIsInflated();
    void inflatingIsBounded_data();
    void inflatingIsBounded();
    void unreadableCompressionIsRefused_data();
    void unreadableCompressionIsRefused();
};

namespace {

using Transport = LoopbackServer::Transport;

// The names stay const char* because the data functions pass them to addRow through %s.
const QList<std::pair<const char*, Transport>> transports = {{"plain", Transport::Plain}, {"tls", Transport::Tls}};

// The bound on the body defaults to the program's own. Tests with larger bodies must pass a higher
// one, or the reply is refused for its size before it shows what they test.
Http::Call callTo(const QUrl& url, qint64 maxBodyBytes = Http::maxReplyBytes)
{
    Http::Call call;
    call.url = url;
    call.limits = {10000, 600000, maxBodyBytes};
    return call;
}

// Waits for a reply to end, running this thread's events.
bool waitFor(QNetworkReply* reply, int ms = 10000)
{
    // A reply that has already finished will not emit the signal again, so waiting for it would
    // use up the whole timeout and report failure.
    if (reply->isFinished())
        return true;
    QSignalSpy finished(reply, &QNetworkReply::finished);
    return finished.wait(ms);
}

// Compresses in one call. The window bits choose the wrapper as zlib defines it: 15 gives a zlib
// stream, 15 + 16 = 31 a gzip one.
QByteArray compressed(const QByteArray& data, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream. It gives the worst-case size, so the single
    // deflate call with Z_FINISH has room to finish and no loop is needed.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    // next_in is not const in zlib's default declaration, though deflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // avail_out is now the unused room: a buffer of 1000 with 300 left keeps 700 bytes.
    out.truncate(out.size() - qsizetype(stream.avail_out));
    deflateEnd(&stream);
    return out;
}

// Text that compresses as real replies do, not a run of one byte.
QByteArray sampleText(qsizetype size)
{
    QByteArray text;
    // The factor scatters the ids so that neighbours differ: i = 1 gives 7919, i = 13 gives 102947
    // % 100003 = 2944. No id repeats before i reaches 100003. The product stays within int for the
    // 3 MB used here, which takes fewer than 90000 entries.
    for (int i = 0; text.size() < size; ++i)
        text += R"({"id":"model-)" + QByteArray::number(i * 7919 % 100003) + R"(","created":)"
                + QByteArray::number(1700000000 + i) + "},";
    // Cuts the last entry wherever the size falls, so the length is exact but the text need not
    // end on a whole entry.
    text.truncate(size);
    return text;
}

// Reads a reply as a download does: a megabyte at a time, as it comes.
qint64 readAsItComes(QNetworkReply* reply, QByteArray* head = nullptr)
{
    qint64 taken = 0;
    QSignalSpy more(reply, &QNetworkReply::readyRead);
    // Finishing does not empty the reply: bytes may still be buffered, and stopping at isFinished
    // alone would lose the tail of the body.
    while (!reply->isFinished() || reply->bytesAvailable() > 0) {
        if (reply->bytesAvailable() == 0) {
            // The end may come without another readyRead, so a wait that fails is an error only
            // while the reply is still unfinished.
            if (!more.wait(10000) && !reply->isFinished())
                return -1;
            continue;
        }
        const QByteArray piece = reply->read(1 << 20);
        // The start may be spread over several pieces: after a first piece of 5 bytes, up to 59
        // are taken from the next.
        if (head && head->size() < 64)
            head->append(piece.left(64 - head->size()));
        taken += piece.size();
    }
    return taken;
}

} // namespace

void HttpReplyTest::sendsAPlainRequestHead()
{
    LoopbackServer server;
    server.enqueueJson(200, R"({"ok":true})");
    Http::Call call = callTo(QUrl(server.baseUrl() + "/v1/models?limit=5"));
    // The second value carries a line break followed by what would read as a header of its own.
    // The request must still go out, without either name.
    call.headers = {{"x-api-key", "k"}, {"x-injected", "a\r\nx-evil: 1"}};
    const std::unique_ptr<HttpReply> reply(Http::send(call));
    QSignalSpy progress(reply.get(), &QNetworkReply::downloadProgress);
    QVERIFY(waitFor(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->readAll(), QByteArray(R"({"ok":true})"));
    QVERIFY(!progress.isEmpty());
    // Argument 1 of downloadProgress is the total, here the 11 bytes of the JSON body.
    QCOMPARE(progress.last().at(1).toLongLong(), 11);

    const LoopbackServer::Request sent = server.request(0);
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.target, QByteArray("/v1/models?limit=5"));
    QCOMPARE(sent.header("host"), ("127.0.0.1:" + QString::number(server.port())).toLatin1());
    QCOMPARE(sent.header("x-api-key"), QByteArray("k"));
    QCOMPARE(sent.header("accept-encoding"), QByteArray("identity"));
    QCOMPARE(sent.header("connection"), QByteArray("close"));
    // One agent for every road: the program's name and version.
    QCOMPARE(sent.header("user-agent"), QByteArray("Velmora/0.3.2"));
    QVERIFY(!sent.hasHeader("content-length"));
    // A line break in a value would start a header of the server's choosing.
    QVERIFY(!sent.hasHeader("x-injected"));
    QVERIFY(!sent.hasHeader("x-evil"));
}

// A caller that takes nothing holds the reading back at its read buffer,
// and takes the whole body once it reads again.
void HttpReplyTest::readBufferHoldsReadingBack()
{
    LoopbackServer server;
    LoopbackServer::Reply big;
    big.body = "start";
    big.padding = 64ll << 20;
    server.enqueue(big);
    // The body bound of 1 GB lies far above the 64 MB sent, so only the read buffer can hold this
    // transfer back.
    const std::unique_ptr<HttpReply> reply(Http::send(callTo(QUrl(server.baseUrl() + "/big"), 1ll << 30)));
    reply->setReadBufferSize(1 << 20);
    // Runs events without reading anything, which gives the reply time to fill its buffer and go
    // on past it if it were not held.
    QTest::qWait(500);
    QVERIFY(!reply->isFinished());
    // The check allows one read of Http::readBytes above the buffer size.
    QVERIFY2(reply->bytesAvailable() <= (1 << 20) + Http::readBytes, qPrintable(QString::number(reply->bytesAvailable())));
    QVERIFY(reply->bytesAvailable() > 0);
    QByteArray head;
    // The padding is 67108864 bytes and "start" adds 5, so 67108869 must arrive: nothing may be
    // lost while reading was held back.
    QCOMPARE(readAsItComes(reply.get(), &head), (64ll << 20) + 5);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QVERIFY(head.startsWith("start"));
}

void HttpReplyTest::dripCostsNoMoreThanItBrings_data()
{
    QTest::addColumn<Transport>("transport");
    for (const auto& [name, transport] : transports)
        QTest::newRow(name) << transport;
}

// A body that comes a byte at a time, up to the close, is kept in a few
// pieces: never a piece, nor the room of the buffer each byte came in, per
// byte.
void HttpReplyTest::dripCostsNoMoreThanItBrings()
{
    QFETCH(Transport, transport);
    LoopbackServer server(transport);
    LoopbackServer::Reply reply;
    reply.body = "{";
    reply.padding = 1500;
    reply.trickleMs = 1;
    reply.unannounced = true;
    server.enqueue(reply);
    // Taken once the server and its reply exist, so that their memory does not count. A negative
    // value means the measurement failed.
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    const std::unique_ptr<HttpReply> asked(Http::send(callTo(QUrl(server.baseUrl() + "/drip"))));
    QVERIFY(waitFor(asked.get(), 30000));
    // Measured before takeBody and the comparison, whose own copies would otherwise be counted.
    const double rise = PeakMemory::riseMb(before);
    QCOMPARE(asked->error(), QNetworkReply::NoError);
    QCOMPARE(asked->takeBody(), "{" + QByteArray(1500, ' '));
    // As a measure, a 16 KB buffer kept for each of the 1501 bytes would come to about 23 MB, well
    // over this bound.
    QVERIFY2(rise < 8, qPrintable(QString::number(rise)));
}

void HttpReplyTest::abortClosesTheConnectionAtOnce_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<bool>("inHead"); // else in an endless body
    for (const auto& [name, transport] : transports) {
        QTest::addRow("%s, in the head", name) << transport << true;
        QTest::addRow("%s, in the body", name) << transport << false;
    }
}

void HttpReplyTest::abortClosesTheConnectionAtOnce()
{
    QFETCH(Transport, transport);
    QFETCH(bool, inHead);
    LoopbackServer server(transport);
    LoopbackServer::Reply reply;
    // A stalled reply leaves the client waiting for the head. The other body is 1 TB, below the 4
    // TB allowed to the call, so neither its end nor the size bound can come before the abort.
    if (inHead)
        reply.stall = true;
    else
        reply.padding = 1ll << 40;
    server.enqueue(reply);
    const std::unique_ptr<HttpReply> asked(Http::send(callTo(QUrl(server.baseUrl() + "/endless"), 1ll << 42)));
    asked->setReadBufferSize(1 << 16);
    // Makes sure the request has reached the intended stage, since an abort before that would test
    // something else.
    if (inHead)
        QVERIFY(server.waitForRequests(1));
    else
        QTRY_VERIFY(asked->bytesAvailable() > 0);
    QCOMPARE(server.openConnections(), 1);
    // No events run between abort and the count, so the signal must be emitted from within abort
    // itself, and exactly once.
    QSignalSpy finished(asked.get(), &QNetworkReply::finished);
    asked->abort();
    QCOMPARE(finished.size(), 1);
    QVERIFY(asked->isFinished());
    QCOMPARE(asked->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(!asked->isOpen());
    // The server learns of the close through its own socket, so this is polled, for at most a
    // second.
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 1000);
}

void HttpReplyTest::refusedCertificateEndsAtOnce_data()
{
    QTest::addColumn<bool>("trustNone"); // else the address names another server
    QTest::addColumn<QString>("fault");
    QTest::newRow("no trusted issuer") << true
                                       << QStringLiteral("той е самоподписан и никой доверен издател не го потвърждава");
    QTest::newRow("issued for another server") << false << QStringLiteral("той е издаден за друг сървър");
}

// A certificate the system does not trust ends the request with the first
// handshake, says what is wrong with it, and marks it as one the same request
// would meet again.
void HttpReplyTest::refusedCertificateEndsAtOnce()
{
    QFETCH(bool, trustNone);
    QFETCH(QString, fault);
    LoopbackServer server(Transport::Tls);
    server.enqueueJson(200, R"({"ok":true})");
    // "localhost" is not among the names the certificate is for.
    const QString host = trustNone ? QStringLiteral("127.0.0.1") : QStringLiteral("localhost");
    Http::Call call = callTo(QUrl(QStringLiteral("https://%1:%2/x").arg(host).arg(server.port())));
    if (trustNone)
        call.tls.setCaCertificates({});
    const std::unique_ptr<HttpReply> reply(Http::send(call));
    QVERIFY(waitFor(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
    QCOMPARE(reply->errorString(), QStringLiteral("Сертификатът на сървъра %1:%2 не е приет: %3. Заявката е прекратена.")
                                       .arg(host)
                                       .arg(server.port())
                                       .arg(fault));
    QVERIFY(reply->lasting());
    // The handshake failed before any HTTP was sent, so the queued reply stays unused. The single
    // connection shows that the request was not tried again.
    QCOMPARE(server.requestCount(), 0);
    QCOMPARE(server.connections(), 1);
}

void HttpReplyTest::connectionFailuresSayWhy()
{
    // The inner scope destroys the server, which leaves a port number that was just in use and now
    // has no listener.
    quint16 closedPort;
    {
        LoopbackServer server;
        closedPort = server.port();
    }
    const std::unique_ptr<HttpReply> refused(
        Http::send(callTo(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)))));
    QVERIFY(waitFor(refused.get()));
    QCOMPARE(refused->error(), QNetworkReply::ConnectionRefusedError);
    QCOMPARE(refused->errorString(), QStringLiteral("Сървърът 127.0.0.1:%1 отказа връзката.").arg(closedPort));
    // Another attempt may find the server listening, so this failure is not lasting. The wrong
    // scheme below would fail the same way each time.
    QVERIFY(!refused->lasting());

    const std::unique_ptr<HttpReply> other(Http::send(callTo(QUrl("ftp://127.0.0.1/file?api_key=k"))));
    QVERIFY(waitFor(other.get()));
    QCOMPARE(other->error(), QNetworkReply::ProtocolUnknownError);
    // The address is quoted without its query, so the key in it does not reach the message.
    QCOMPARE(other->errorString(),
             QStringLiteral("Заявката не е изпратена: адресът „ftp://127.0.0.1/file“ не е HTTP или HTTPS."));
    QVERIFY(other->lasting());
}

void HttpReplyTest::compressedBodyIsInflated_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<int>("chunkBytes"); // 0: with its length
    QTest::addColumn<bool>("byPiece");   // read as it comes, a megabyte at a time
    for (const auto& [name, transport] : transports) {
        QTest::addRow("%s: gzip with its length", name) << transport << QByteArray("gzip") << 0 << false;
        QTest::addRow("%s: gzip in chunks, read as it comes", name) << transport << QByteArray("gzip") << 1000 << true;
        QTest::addRow("%s: x-gzip, read as it comes", name) << transport << QByteArray("x-gzip") << 0 << true;
        QTest::addRow("%s: deflate in chunks", name) << transport << QByteArray("deflate") << 4096 << false;
    }
}

// A server that compresses though it was asked not to hands over the body it
// meant, whole, in every framing; never the compressed bytes as if they were
// the body.
void HttpReplyTest::compressedBodyIsInflated()
{
    QFETCH(Transport, transport);
    QFETCH(QByteArray, coding);
    QFETCH(int, chunkBytes);
    QFETCH(bool, byPiece);
    const QByteArray text = sampleText(3 << 20);
    LoopbackServer server(transport);
    LoopbackServer::Reply reply;
    // In HTTP, "deflate" means the zlib wrapper; gzip and x-gzip share the gzip one.
    reply.body = compressed(text, coding == "deflate" ? 15 : 15 + 16);
    reply.headers = {{"content-encoding", coding}};
    reply.chunkBytes = chunkBytes;
    server.enqueue(reply);
    const std::unique_ptr<HttpReply> asked(Http::send(callTo(QUrl(server.baseUrl() + "/models"))));
    QByteArray body;
    if (byPiece) {
        asked->setReadBufferSize(1 << 20);
        QSignalSpy more(asked.get(), &QNetworkReply::readyRead);
        while (!asked->isFinished() || asked->bytesAvailable() > 0) {
            if (asked->bytesAvailable() == 0) {
                // Either new data or the end must come within the wait. QVERIFY returns from the
                // test on failure, so a stuck reply cannot loop here for ever.
                QVERIFY(more.wait(10000) || asked->isFinished());
                continue;
            }
            body += asked->read(1 << 20);
        }
    } else {
        QVERIFY(waitFor(asked.get()));
        body = asked->takeBody();
    }
    QCOMPARE(asked->error(), QNetworkReply::NoError);
    QCOMPARE(asked->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // Sizes are compared first so that a shortened body fails with both numbers; the check after
    // it then covers the content without printing megabytes.
    QCOMPARE(body.size(), text.size());
    QVERIFY(body == text);
    QCOMPARE(server.request(0).header("accept-encoding"), QByteArray("identity"));
}

void HttpReplyTest::inflatingIsBounded_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<bool>("byPiece"); // read as it comes, else taken whole at the end
    QTest::addColumn<bool>("busy");    // beside a busy processor, else held to one
    for (const auto& [name, transport] : transports) {
        QTest::addRow("%s: taken whole", name) << transport << false << false;
        QTest::addRow("%s: taken whole, busy", name) << transport << false << true;
        QTest::addRow("%s: read as it comes, busy", name) << transport << true << true;
    }
}

// 256 KB that inflate to 256 MB: a body taken whole is refused at its bound
// (64 MB) and never held past it; one read as it comes holds no more than
// the read buffer ahead of its reader, and comes whole.
void HttpReplyTest::inflatingIsBounded()
{
    QFETCH(Transport, transport);
    QFETCH(bool, byPiece);
    QFETCH(bool, busy);
    LoopbackServer server(transport);
    LoopbackServer::Reply reply;
    reply.body = GzipBomb::ofZeros(256);
    reply.headers = {{"content-encoding", "gzip"}};
    server.enqueue(reply);
    // Stays in force until the test returns, so the whole transfer and the measuring run under it.
    const OneProcessor held(busy, 50, 100);
    QVERIFY(held.ok());
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    // Read by piece, the 256 MB must pass, so the bound is raised to 1 GB. Taken whole, the
    // default bound has to stop it.
    const std::unique_ptr<HttpReply> asked(
        Http::send(callTo(QUrl(server.baseUrl() + "/bomb"), byPiece ? 1ll << 30 : Http::maxReplyBytes)));
    if (byPiece) {
        asked->setReadBufferSize(1 << 20);
        QCOMPARE(readAsItComes(asked.get()), 256ll << 20);
        QCOMPARE(asked->error(), QNetworkReply::NoError);
    } else {
        QVERIFY(waitFor(asked.get(), 60000));
        QVERIFY(asked->tooLarge());
        QCOMPARE(asked->errorString(), QStringLiteral("Отговорът на сървъра е над 64 MB и е отказан."));
        // A refused reply shows neither status nor body, so a caller cannot take the part that
        // arrived for an answer. An unset attribute converts to 0.
        QCOMPARE(asked->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 0);
        QCOMPARE(asked->takeBody(), QByteArray());
    }
    const double rise = PeakMemory::riseMb(before);
    qInfo("%.1f MB above the start", rise);
    // Both bounds lie well under 256 MB, so holding the whole inflated body fails either way. The
    // looser one leaves room for the 64 MB that may be held before refusal.
    QVERIFY2(rise < (byPiece ? 24 : 100), qPrintable(QString::number(rise)));
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 2000);
}

void HttpReplyTest::unreadableCompressionIsRefused_data()
{
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    const QString unreadable = QStringLiteral("Сървърът върна неразбираем отговор и заявката е прекратена.");
    const QByteArray gzip = compressed(sampleText(100000), 15 + 16);
    QTest::newRow("brotli") << QByteArray("br") << QByteArray("abc")
                            << QStringLiteral("Сървърът изпрати отговора си компресиран („br“), макар да е поискан "
                                              "некомпресиран, и той не може да се разчете. Заявката е прекратена.");
    // The first half is valid gzip and inflates, so the fault appears only when the body ends
    // before the stream does. The row after it is wrong from its first bytes.
    QTest::newRow("gzip cut short") << QByteArray("gzip") << gzip.left(gzip.size() / 2) << unreadable;
    QTest::newRow("not gzip at all") << QByteArray("gzip") << QByteArray("plain text, not compressed") << unreadable;
}

void HttpReplyTest::unreadableCompressionIsRefused()
{
    QFETCH(QByteArray, coding);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    LoopbackServer server;
    LoopbackServer::Reply reply;
    reply.body = body;
    reply.headers = {{"content-encoding", coding}};
    server.enqueue(reply);
    const std::unique_ptr<HttpReply> asked(Http::send(callTo(QUrl(server.baseUrl() + "/x"))));
    QVERIFY(waitFor(asked.get()));
    QCOMPARE(asked->errorString(), error);
    // The same request would get the same unreadable answer, so the failure is marked lasting.
    QVERIFY(asked->lasting());
    QCOMPARE(asked->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 0);
    QCOMPARE(asked->takeBody(), QByteArray());
}

// Starts a QCoreApplication without any GUI. The moc output is included below because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(HttpReplyTest)
#include "tst_httpreply.moc"
