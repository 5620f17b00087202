#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

// The way a request takes to its server: straight there, or through the HTTP
// proxy the environment names, read as Qt's own transport read it on Linux:
// https_proxy (then http_proxy) for https://, http_proxy for http://, each
// in lower case first, then upper case; no_proxy (or NO_PROXY) lists the
// servers reached directly: host names and the domains below them ("example.org",
// ".example.org", "*.example.org"), each with a port or not ("host:8080"),
// addresses ("10.0.0.5", "[fd00::5]:8080") and networks ("10.0.0.0/8"), or
// "*" for all. localhost and loopback addresses never go through a proxy.
// all_proxy, which names a proxy for other protocols, is not read.
struct ProxyRoute {
    QString host; // of the proxy; empty: straight to the server
    quint16 port = 0;
    // "Basic …" from the user and password in the proxy's address, or empty.
    QByteArray authorization;
    // A proxy is named that this program cannot use: the request is not
    // sent at all rather than sent past it, in the clear.
    QString problem;

    bool direct() const { return host.isEmpty(); }
    // The proxy as messages name it.
    QString name() const;

    using Environment = std::function<QByteArray(const char* name)>;
    // As the process's environment has it now.
    static ProxyRoute to(const QUrl& url);
    static ProxyRoute to(const QUrl& url, const Environment& environment);
};
