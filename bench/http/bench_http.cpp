// The cost of a request through Http (our bounded HTTP/1.1 reader) beside
// its anchor, Qt 6.4's own network stack as its users write it (one
// QNetworkAccessManager for the program, a plain get or post with its
// default settings, the body read once the reply has finished), against the
// loopback server of the tests, over plain HTTP and over TLS (HTTP/1.1 alone
// offered, the one protocol that server speaks): the round trip of a small
// POST as a model call makes it, and a reply of 32 MB with its length, and
// in chunks; and a download of 32 MB over plain HTTP read as the update
// service reads its installer: a 1 MB read buffer, a megabyte taken at each
// readyRead. The process is held to one CPU, and the two sides take turns.
//   bench_http [turns] [cpu] [only the cases whose name holds this]
#include "bench/BenchTiming.h"
#include "services/http/Http.h"
#include "services/http/HttpReply.h"
#include "support/LoopbackServer.h"
#include "support/PeakMemory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

using Transport = LoopbackServer::Transport;

const QByteArray question =
    QByteArray(R"({"model":"m","messages":[{"role":"user","content":")") + QByteArray(1000, 'q') + R"("}]})";
const QByteArray answer =
    QByteArray(R"({"content":[{"type":"text","text":")") + QByteArray(1000, 'a') + R"("}]})";

// The anchor: one request as Qt's users make it.
QByteArray qtRequest(QNetworkAccessManager& manager, const QByteArray& method, const QUrl& url,
                     const QByteArray& body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = method == "POST" ? manager.post(request, body) : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray received = reply->readAll();
    delete reply;
    return received;
}

QByteArray ourRequest(const QByteArray& method, const QUrl& url, const QByteArray& body)
{
    return Http::request(method == "POST" ? Http::Method::Post : Http::Method::Get, url,
                         {{"content-type", "application/json"}}, body, Http::modelCall, nullptr)
        .body;
}

// What a download reads at a time, and what the reply may hold unread.
constexpr qint64 downloadPieceBytes = 1024 * 1024;

// A body of "{" and blanks, as the server sends it, taken a piece at a time
// as the update service takes its installer; its size, or -1 when a byte
// differs.
qint64 takeDownload(QNetworkReply* reply)
{
    static const QByteArray blanks(downloadPieceBytes, ' ');
    QByteArray piece(downloadPieceBytes, Qt::Uninitialized);
    qint64 size = 0;
    bool same = true;
    const auto take = [&] {
        while (reply->isOpen()) {
            const qint64 n = reply->read(piece.data(), piece.size());
            if (n <= 0)
                break;
            const char* at = piece.constData();
            if (size == 0)
                same = same && *at++ == '{';
            same = same && std::memcmp(at, blanks.constData(), size_t(piece.constData() + n - at)) == 0;
            size += n;
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    take();
    const bool ok = reply->error() == QNetworkReply::NoError;
    delete reply;
    return ok && same ? size : -1;
}

QByteArray qtDownload(QNetworkAccessManager& manager, const QUrl& url)
{
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    reply->setReadBufferSize(downloadPieceBytes);
    return QByteArray::number(takeDownload(reply));
}

QByteArray ourDownload(const QUrl& url)
{
    Http::Call call;
    call.url = url;
    call.limits = Http::installer;
    HttpReply* reply = Http::send(call);
    reply->setReadBufferSize(downloadPieceBytes);
    return QByteArray::number(takeDownload(reply));
}

using Ask = std::function<QByteArray()>;

// One side's figures over its turns: per request, the median wall and CPU
// time (the process's less the server's) and the highest rise in memory.
struct Side {
    QList<double> wallMs;
    QList<double> cpuMs;
    double riseMb = 0;
    QByteArray body;  // of its first request
    bool same = true; // every request brought that body

    void turn(const LoopbackServer& server, int requests, const Ask& ask)
    {
        const double before = PeakMemory::freshBaselineMb();
        const double server0 = server.cpuMs();
        const double cpu0 = BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID);
        const double wall0 = BenchTiming::clockMs(CLOCK_MONOTONIC);
        for (int i = 0; i < requests; ++i) {
            const QByteArray got = ask();
            if (body.isNull())
                body = got;
            else
                same = same && got == body;
        }
        const double wall = BenchTiming::clockMs(CLOCK_MONOTONIC) - wall0;
        const double cpu = BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0 - (server.cpuMs() - server0);
        riseMb = std::max(riseMb, PeakMemory::riseMb(before));
        wallMs.append(wall / requests);
        cpuMs.append(cpu / requests);
    }
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The cases run: those whose name holds this text.
QByteArray only;

// Both sides, a turn each in alternating order, then a line of figures.
void compare(const char* what, const LoopbackServer& server, int turns, int requests, qint64 expectedSize,
             const Ask& ours, const Ask& qt)
{
    if (!QByteArray(what).contains(only))
        return;
    Side our;
    Side their;
    for (int i = 0; i < turns; ++i) {
        if (i % 2 == 0) {
            our.turn(server, requests, ours);
            their.turn(server, requests, qt);
        } else {
            their.turn(server, requests, qt);
            our.turn(server, requests, ours);
        }
    }
    // A download's "body" is the size it counted.
    const qint64 size = our.body.size() < 24 ? our.body.toLongLong() : our.body.size();
    const bool agree = our.same && their.same && our.body == their.body && size == expectedSize;
    const double ourWall = median(our.wallMs);
    const double theirWall = median(their.wallMs);
    const double ourCpu = median(our.cpuMs);
    const double theirCpu = median(their.cpuMs);
    std::printf("%-34s ours %8.3f ms wall %8.3f ms CPU %6.1f MB | Qt %8.3f ms wall %8.3f ms CPU %6.1f MB | "
                "ours/Qt wall %.2f CPU %.2f | %s\n",
                what, ourWall, ourCpu, our.riseMb, theirWall, theirCpu, their.riseMb,
                theirWall > 0 ? ourWall / theirWall : 0.0, theirCpu > 0 ? ourCpu / theirCpu : 0.0,
                agree ? "same bodies" : "BODIES DIFFER");
}

} // namespace

int main(int argc, char** argv)
{
    const int cpu = BenchTiming::pinToOneCpu(argc > 2 ? atoi(argv[2]) : -1);
    QCoreApplication app(argc, argv);
    const int turns = argc > 1 ? qMax(1, atoi(argv[1])) : 15;
    only = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    std::printf("bench_http: median of %d turns each, on CPU %d, load %s\n", turns, cpu,
                qPrintable(BenchTiming::loadAverage()));
    QNetworkAccessManager manager;
    for (const Transport transport : {Transport::Plain, Transport::Tls}) {
        const char* over = transport == Transport::Plain ? "plain" : "tls";
        LoopbackServer server(transport);
        server.setOffersHttp2(false);
        server.setHandler([](const LoopbackServer::Request& request) {
            LoopbackServer::Reply reply;
            if (request.path == u"/small") {
                reply.body = answer;
            } else {
                reply.body = "{";
                reply.padding = (32ll << 20) - 1;
                reply.chunkBytes = request.path == u"/chunked" ? 16384 : 0;
            }
            return reply;
        });
        const QUrl small(server.baseUrl() + "/small");
        const QUrl large(server.baseUrl() + "/large");
        const QUrl chunked(server.baseUrl() + "/chunked");
        // Once each first, so that neither pays the first TLS set-up.
        ourRequest("POST", small, question);
        qtRequest(manager, "POST", small, question);
        char name[64];
        std::snprintf(name, sizeof name, "%s: POST, 1 KB each way", over);
        compare(
            name, server, turns, 10, answer.size(), [&] { return ourRequest("POST", small, question); },
            [&] { return qtRequest(manager, "POST", small, question); });
        std::snprintf(name, sizeof name, "%s: GET, 32 MB with its length", over);
        compare(
            name, server, turns, 1, 32ll << 20, [&] { return ourRequest("GET", large, {}); },
            [&] { return qtRequest(manager, "GET", large, {}); });
        std::snprintf(name, sizeof name, "%s: GET, 32 MB in chunks", over);
        compare(
            name, server, turns, 1, 32ll << 20, [&] { return ourRequest("GET", chunked, {}); },
            [&] { return qtRequest(manager, "GET", chunked, {}); });
        if (transport == Transport::Plain) {
            compare(
                "plain: download, 32 MB, 1 MB buffer", server, turns, 1, 32ll << 20,
                [&] { return ourDownload(large); }, [&] { return qtDownload(manager, large); });
        }
    }
    return 0;
}
