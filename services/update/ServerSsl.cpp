#include "services/update/ServerSsl.h"

#include "services/update/SystemRoots.h"

#include <QFile>
#include <QNetworkRequest>
#include <QSslConfiguration>

#ifndef VELMORA_UPDATE_DOMAIN
#error "VELMORA_UPDATE_DOMAIN must be set by the build"
#endif

namespace ServerSsl {

QList<QSslCertificate> bundledRoots()
{
    static const QList<QSslCertificate> roots = [] {
        QList<QSslCertificate> list;
        for (const char* name : {"isrg-root-x1", "isrg-root-x2", "isrg-root-yr", "isrg-root-ye"}) {
            QFile file(QStringLiteral(":/certs/%1.pem").arg(QLatin1String(name)));
            if (file.open(QIODevice::ReadOnly))
                list += QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        }
        return list;
    }();
    return roots;
}

bool isOurServer(const QUrl& url)
{
    const QString domain = QStringLiteral(VELMORA_UPDATE_DOMAIN);
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    return url.scheme() == u"https" && (host == domain || host.endsWith(u'.' + domain));
}

void addRoots(QNetworkRequest& request, const QList<QSslCertificate>& roots)
{
    QSslConfiguration config = request.sslConfiguration();
    config.setCaCertificates(SystemRoots::read().result() + roots);
    request.setSslConfiguration(config);
}

void prepare(QNetworkRequest& request)
{
    if (isOurServer(request.url()))
        addRoots(request, bundledRoots());
}

} // namespace ServerSsl
