// The cost of a request through Http (our bounded HTTP/1.1 reader) beside
// its anchor, Qt 6.4's own network stack as the program used it before (a
// QNetworkAccessManager per call, HTTP/2 off, the body read as it comes),
// against the loopback server of the tests, over plain HTTP and over TLS:
// the round trip of a small POST as a model call makes it, and a reply of
// 32 MB with its length, and in chunks. Run it pinned to one CPU:
//   taskset -c 3 bench_http [runs]
#include "bench/BenchTiming.h"
#include "services/http/Http.h"
#include "support/LoopbackServer.h"
#include "support/PeakMemory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdio>
#include <functional>

namespace {

using Transport = LoopbackServer::Transport;

const QByteArray question =
    QByteArray(R"({"model":"m","messages":[{"role":"user","content":")") + QByteArray(1000, 'q') + R"("}]})";
const QByteArray answer =
    QByteArray(R"({"content":[{"type":"text","text":")") + QByteArray(1000, 'a') + R"("}]})";

// The anchor: one request as Qt's stack answers it.
QByteArray qtRequest(const QByteArray& method, const QUrl& url, const QByteArray& body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("content-type", "application/json");
    QNetworkReply* reply = method == "POST" ? manager.post(request, body) : manager.get(request);
    reply->setReadBufferSize(1 << 20);
    QByteArray received;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { received += reply->readAll(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    received += reply->readAll();
    return received;
}

QByteArray ourRequest(const QByteArray& method, const QUrl& url, const QByteArray& body)
{
    return Http::request(method, url, {{"content-type", "application/json"}}, body, 60000, 600000, nullptr)
        .body;
}

struct Figures {
    double ms = 0;
    double riseMb = 0;
    bool whole = false;
};

Figures measure(int runs, qint64 expectedSize, const std::function<QByteArray()>& ask)
{
    Figures figures;
    figures.whole = true;
    const double before = PeakMemory::freshBaselineMb();
    figures.ms = BenchTiming::medianMs(runs, [&] {
        if (ask().size() != expectedSize)
            figures.whole = false;
    });
    figures.riseMb = PeakMemory::riseMb(before);
    return figures;
}

void row(const char* what, const Figures& ours, const Figures& qt)
{
    std::printf("%-34s ours %9.3f ms %7.1f MB%s | Qt %9.3f ms %7.1f MB%s | ours/Qt %.2f\n", what, ours.ms,
                ours.riseMb, ours.whole ? "" : " (cut)", qt.ms, qt.riseMb, qt.whole ? "" : " (cut)",
                qt.ms > 0 ? ours.ms / qt.ms : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 15;
    std::printf("bench_http: median of %d runs, load %s\n", runs, qPrintable(BenchTiming::loadAverage()));
    for (const Transport transport : {Transport::Plain, Transport::Tls}) {
        const char* over = transport == Transport::Plain ? "plain" : "tls";
        LoopbackServer server(transport);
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
        qtRequest("POST", small, question);
        char name[64];
        std::snprintf(name, sizeof name, "%s: POST, 1 KB each way", over);
        row(name, measure(runs * 10, answer.size(), [&] { return ourRequest("POST", small, question); }),
            measure(runs * 10, answer.size(), [&] { return qtRequest("POST", small, question); }));
        std::snprintf(name, sizeof name, "%s: GET, 32 MB with its length", over);
        row(name, measure(runs, 32ll << 20, [&] { return ourRequest("GET", large, {}); }),
            measure(runs, 32ll << 20, [&] { return qtRequest("GET", large, {}); }));
        std::snprintf(name, sizeof name, "%s: GET, 32 MB in chunks", over);
        row(name, measure(runs, 32ll << 20, [&] { return ourRequest("GET", chunked, {}); }),
            measure(runs, 32ll << 20, [&] { return qtRequest("GET", chunked, {}); }));
    }
    return 0;
}
