#pragma once

#include <QList>
#include <QSslCertificate>
#include <QUrl>

class QNetworkRequest;

// TLS trust for requests to the maker's own server: the root certificates
// that travel with the program, and the hook every update request passes.
namespace ServerSsl {

// The bundled ISRG roots that could be read, read once per process.
QList<QSslCertificate> bundledRoots();
bool isOurServer(const QUrl& url);
// Trusts the system's roots followed by the given ones.
void addRoots(QNetworkRequest& request, const QList<QSslCertificate>& roots);
// Prepares an update request: one to the maker's own server also trusts the
// bundled roots, which a system's store may lack.
void prepare(QNetworkRequest& request);

} // namespace ServerSsl
