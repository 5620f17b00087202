#include "services/http/ReplyReader.h"

#include <QTest>

namespace {

using Fault = ReplyReader::Fault;

// What a reader made of a reply fed in pieces of `step` bytes (0: whole),
// the connection closing after it when `close`.
struct Reading {
    int status = 0;
    QByteArray body;
    ReplyReader::Headers headers;
    qint64 length = -1;
    bool done = false;
    Fault fault = Fault::None;
    qsizetype taken = 0; // of the reply's bytes
};

// With `past`, body with no framing ahead is taken past the reader, as a
// reply reads it straight off the socket, and told with tookBody().
Reading readAll(const QByteArray& reply, qsizetype step, bool close, bool bodiless = false, bool past = false)
{
    ReplyReader reader(bodiless);
    Reading out;
    const qsizetype size = step > 0 ? step : qMax<qsizetype>(1, reply.size());
    for (qsizetype at = 0; at < reply.size() && !reader.done() && reader.fault() == Fault::None;) {
        const QByteArrayView piece = QByteArrayView(reply).sliced(at, qMin(size, reply.size() - at));
        if (past && reader.headDone() && reader.bodyAhead() > 0) {
            const qsizetype n = qsizetype(qMin<qint64>(reader.bodyAhead(), piece.size()));
            out.body.append(piece.first(n));
            reader.tookBody(n);
            at += n;
            out.taken = at;
            continue;
        }
        // It stops right after the head: the rest of the piece comes next.
        const qsizetype n = reader.read(piece, out.body);
        if (n == 0)
            break;
        at += n;
        out.taken = at;
    }
    if (close)
        reader.closed();
    out.status = reader.status();
    out.headers = reader.headers();
    out.length = reader.contentLength();
    out.done = reader.done();
    out.fault = reader.fault();
    return out;
}

} // namespace

class ReplyReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void readsEveryFraming_data();
    void readsEveryFraming();
    void bodilessReplies_data();
    void bodilessReplies();
    void stopsAfterTheHead();
    void keepsHeadersInOrder();
    void refusesWhatIsNoReply_data();
    void refusesWhatIsNoReply();
    void headIsBounded_data();
    void headIsBounded();
    void headerFieldsAreBounded_data();
    void headerFieldsAreBounded();
    void framingWithoutDataIsBounded_data();
    void framingWithoutDataIsBounded();
};

void ReplyReaderTest::readsEveryFraming_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("close"); // the connection closes after the bytes
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("done");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    QTest::newRow("length") << ok + "Content-Length: 5\r\n\r\nhello" << false << 200 << QByteArray("hello") << true;
    QTest::newRow("length, bytes after it") << ok + "Content-Length: 5\r\n\r\nhelloEXTRA" << false << 200
                                            << QByteArray("hello") << true;
    QTest::newRow("length repeated alike") << ok + "Content-Length: 5\r\ncontent-length: 5, 5\r\n\r\nhello" << false
                                           << 200 << QByteArray("hello") << true;
    QTest::newRow("length, cut short") << ok + "Content-Length: 10\r\n\r\nhello" << true << 200
                                       << QByteArray("hello") << false;
    QTest::newRow("up to the close") << ok + "Content-Type: text/plain\r\n\r\nall of it" << true << 200
                                     << QByteArray("all of it") << true;
    QTest::newRow("up to the close, HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\n\r\nold") << true << 200
                                               << QByteArray("old") << true;
    QTest::newRow("up to the close, not yet closed") << ok + "\r\npart" << false << 200 << QByteArray("part")
                                                     << false;
    QTest::newRow("chunks") << ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"
                            << false << 200 << QByteArray("hello world") << true;
    QTest::newRow("chunks in capitals, with extensions and trailers")
        << ok + "transfer-encoding: Chunked\r\n\r\nA;name=value\r\n0123456789\r\n00000\r\nX-Sum: 1\r\n\r\n" << false
        << 200 << QByteArray("0123456789") << true;
    QTest::newRow("chunks with bare line feeds") << ok + "Transfer-Encoding: chunked\n\n3\nabc\n0\n\n" << false << 200
                                                 << QByteArray("abc") << true;
    QTest::newRow("chunks win over a length")
        << ok + "Content-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n" << false << 200
        << QByteArray("abc") << true;
    QTest::newRow("chunks, cut short") << ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel" << true << 200
                                       << QByteArray("hel") << false;
    QTest::newRow("another coding runs to the close") << ok + "Transfer-Encoding: gzip\r\n\r\nzipped" << true
                                                      << 200 << QByteArray("zipped") << true;
    QTest::newRow("interim replies before it")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n") + ok
               + "Content-Length: 2\r\n\r\nok"
        << false << 200 << QByteArray("ok") << true;
    QTest::newRow("an error status keeps its body") << QByteArray("HTTP/1.1 503 Service Unavailable\r\n"
                                                                  "Content-Length: 4\r\n\r\nbusy")
                                                    << false << 503 << QByteArray("busy") << true;
    QTest::newRow("no reason") << QByteArray("HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n") << false << 404
                               << QByteArray() << true;
    QTest::newRow("a blank line before the status") << "\r\n" + ok + "Content-Length: 1\r\n\r\nx" << false << 200
                                                    << QByteArray("x") << true;
}

// Every framing gives the same body, fed whole or a byte at a time, through
// the reader or past it.
void ReplyReaderTest::readsEveryFraming()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, close);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, done);
    for (const auto& [step, past] : {std::pair{qsizetype(0), false}, {qsizetype(1), false}, {qsizetype(3), false},
                                     {qsizetype(0), true}, {qsizetype(2), true}}) {
        const Reading read = readAll(reply, step, close, false, past);
        QCOMPARE(read.status, status);
        QCOMPARE(read.body, body);
        QCOMPARE(read.done, done);
        QCOMPARE(read.fault, done || !close ? Fault::None : Fault::CutShort);
    }
}

void ReplyReaderTest::bodilessReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("head"); // read as the answer to CONNECT
    QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 7\r\n\r\n") << false;
    QTest::newRow("304") << QByteArray("HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n") << false;
    QTest::newRow("an answer to CONNECT") << QByteArray("HTTP/1.1 200 Connection established\r\nContent-Length: 1000\r\n\r\n") << true;
    QTest::newRow("length 0") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << false;
}

// Replies that carry no body end with their head, whatever they announce.
void ReplyReaderTest::bodilessReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, head);
    const Reading read = readAll(reply + "garbage", 0, false, head);
    QVERIFY(read.done);
    QCOMPARE(read.body, QByteArray());
    QCOMPARE(read.taken, reply.size());
}

void ReplyReaderTest::stopsAfterTheHead()
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n";
    ReplyReader reader;
    QByteArray body;
    QCOMPARE(reader.read(head + "body", body), head.size());
    QVERIFY(reader.headDone());
    QCOMPARE(reader.contentLength(), 4);
    QCOMPARE(body, QByteArray());
    QCOMPARE(reader.read("body", body), 4);
    QVERIFY(reader.done());
    QCOMPARE(body, QByteArray("body"));
}

void ReplyReaderTest::keepsHeadersInOrder()
{
    const Reading read = readAll("HTTP/1.1 302 Found\r\nLocation: /next\r\nX-Long: one\r\n two\r\n"
                                 "no colon here\r\nEmpty:\r\nContent-Length: 0\r\n\r\n",
                                 1, false);
    QVERIFY(read.done);
    QCOMPARE(read.status, 302);
    const ReplyReader::Headers expected = {
        {"Location", "/next"}, {"X-Long", "one two"}, {"Empty", ""}, {"Content-Length", "0"}};
    QCOMPARE(read.headers, expected);
}

void ReplyReaderTest::refusesWhatIsNoReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n");
    QTest::newRow("HTTP/2 status line") << QByteArray("HTTP/2 200\r\n\r\n");
    QTest::newRow("status not a number") << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n");
    QTest::newRow("status below 100") << QByteArray("HTTP/1.1 099 Odd\r\n\r\n");
    QTest::newRow("switching protocols") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\n");
    QTest::newRow("a continuation first") << QByteArray("HTTP/1.1 200 OK\r\n folded\r\n\r\n");
    QTest::newRow("lengths that disagree") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n");
    QTest::newRow("a signed length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n");
    QTest::newRow("a length of no number") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5 bytes\r\n\r\n");
    // Read as that header by some and as none by others: where the body ends
    // would be a guess.
    QTest::newRow("a blank before a colon") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length : 3\r\n\r\nabcdef");
    QTest::newRow("a blank in a name") << QByteArray("HTTP/1.1 200 OK\r\nBad Name: x\r\nContent-Length: 0\r\n\r\n");
    QTest::newRow("a tab before a colon") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding\t: chunked\r\n\r\n");
    QTest::newRow("a length past any body")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1234567890123456789\r\n\r\n");
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("a chunk size of no hex") << chunked + "zz\r\n";
    QTest::newRow("an empty chunk size") << chunked + "\r\n";
    QTest::newRow("a chunk size past any body") << chunked + "1000000000000000\r\n";
    QTest::newRow("a chunk without its line end") << chunked + "3\r\nabcX";
    // A carriage return ends a line only with its line feed: else the next
    // chunk's data would pass for this line's extension.
    QTest::newRow("a bare carriage return after a chunk size") << chunked + "3\rabc\r\n0\r\n\r\n";
    QTest::newRow("a bare carriage return in a chunk extension") << chunked + "3;x\rabc\r\n0\r\n\r\n";
}

void ReplyReaderTest::refusesWhatIsNoReply()
{
    QFETCH(QByteArray, reply);
    for (const qsizetype step : {qsizetype(0), qsizetype(1)}) {
        const Reading read = readAll(reply, step, false);
        QCOMPARE(read.fault, Fault::Malformed);
        QVERIFY(!read.done);
    }
}

void ReplyReaderTest::headIsBounded_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("block"); // repeated without end
    QTest::newRow("endless header lines") << QByteArray("HTTP/1.1 200 OK\r\n")
                                          << QByteArray("X-Pad: " + QByteArray(100, 'a') + "\r\n");
    QTest::newRow("one endless header line") << QByteArray("HTTP/1.1 200 OK\r\nX-Pad: ") << QByteArray(4096, 'a');
    QTest::newRow("one endless status line") << QByteArray("HTTP/1.1 200 ") << QByteArray(4096, 'a');
    QTest::newRow("endless interim replies") << QByteArray() << QByteArray("HTTP/1.1 100 Continue\r\n\r\n");
    QTest::newRow("endless blank lines") << QByteArray() << QByteArray("\r\n");
}

// However a head never ends, the reader refuses it at its bound, having
// taken no more than the bound and what it was handed with it.
void ReplyReaderTest::headIsBounded()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, block);
    ReplyReader reader;
    QByteArray body;
    qint64 fed = reader.read(start, body);
    QCOMPARE(fed, start.size());
    while (reader.fault() == Fault::None && fed < 4 * Http::maxHeadBytes)
        fed += reader.read(block, body);
    QCOMPARE(reader.fault(), Fault::HeadTooLarge);
    QVERIFY2(fed <= Http::maxHeadBytes + block.size(), qPrintable(QString::number(fed)));
    QVERIFY(!reader.headDone());
    QCOMPARE(body, QByteArray());
}

void ReplyReaderTest::headerFieldsAreBounded_data()
{
    QTest::addColumn<int>("interim"); // fields of a 103 before the final head, 0: none
    QTest::addColumn<int>("fields");  // of the final head
    QTest::addColumn<bool>("refused");
    QTest::newRow("as many as allowed") << 0 << int(Http::maxHeaderFields) << false;
    QTest::newRow("one more") << 0 << int(Http::maxHeaderFields) + 1 << true;
    QTest::newRow("each head on its own") << 1900 << 1900 << false;
    QTest::newRow("too many in an interim head") << int(Http::maxHeaderFields) + 1 << 1 << true;
}

void ReplyReaderTest::headerFieldsAreBounded()
{
    QFETCH(int, interim);
    QFETCH(int, fields);
    QFETCH(bool, refused);
    const auto head = [](const QByteArray& statusLine, int count) {
        QByteArray text = statusLine;
        for (int i = 0; i < count; ++i)
            text += QByteArray::number(i, 36) + ":\r\n";
        return text + "\r\n";
    };
    QByteArray reply = interim > 0 ? head("HTTP/1.1 103 Early Hints\r\n", interim) : QByteArray();
    reply += head("HTTP/1.1 204 No Content\r\n", fields);
    const Reading read = readAll(reply, 0, false);
    QCOMPARE(read.fault, refused ? Fault::TooManyFields : Fault::None);
    QCOMPARE(read.done, !refused);
    if (!refused)
        QCOMPARE(read.headers.size(), fields);
}

void ReplyReaderTest::framingWithoutDataIsBounded_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("block");
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("endless chunk-size line") << chunked << QByteArray(4096, '0');
    QTest::newRow("endless chunk extension") << chunked + "10;" << QByteArray(4096, 'a');
    QTest::newRow("endless trailers") << chunked + "0\r\n" << QByteArray("X-T: " + QByteArray(90, 'a') + "\r\n");
    QTest::newRow("endless line ends after a chunk") << chunked + "1\r\nx" << QByteArray(4096, '\r');
}

// Framing that never brings a byte of body is refused at its bound.
void ReplyReaderTest::framingWithoutDataIsBounded()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, block);
    ReplyReader reader;
    QByteArray body;
    // It stops after the head: the rest of the start comes next.
    const qsizetype head = reader.read(start, body);
    QVERIFY(reader.headDone());
    QCOMPARE(reader.read(QByteArrayView(start).sliced(head), body), start.size() - head);
    qint64 fed = 0;
    while (reader.fault() == Fault::None && fed < 2 * Http::maxFramingBytes)
        fed += reader.read(block, body);
    QCOMPARE(reader.fault(), Fault::NoData);
    QVERIFY2(fed <= Http::maxFramingBytes + 2 * block.size(), qPrintable(QString::number(fed)));
    QVERIFY(body.size() <= 1);
}

QTEST_GUILESS_MAIN(ReplyReaderTest)
#include "tst_replyreader.moc"
