/*
 * Hands the QML engine a manager whose createRequest tests the scheme of each URL: local ones go
 * on to Qt's own implementation, the others get a RefusedReply that is finished with an error from
 * its constructor on.
 */
#include "app/LocalNetworkAccess.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

// The answer to every request that would leave the machine.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent)
    {
        setOperation(operation);
        setRequest(request);
        setUrl(request.url());
        setError(ContentAccessDenied, QStringLiteral("Приложението не зарежда нищо от мрежата"));
        open(ReadOnly);
        setFinished(true);
        // Its users connect once it is returned.
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(ContentAccessDenied);
            emit finished();
        });
    }

    // The reply is already finished when made, so there is nothing to stop.
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

class LocalOnlyManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override
    {
        // The refusal is parented to the manager, so a reply that nobody deletes goes with it.
        if (!LocalNetworkAccess::isLocal(request.url()))
            return new RefusedReply(operation, request, this);
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }
};

} // namespace

QNetworkAccessManager* LocalNetworkAccess::create(QObject* parent)
{
    return new LocalOnlyManager(parent);
}

bool LocalNetworkAccess::isLocal(const QUrl& url)
{
    // A URL without a scheme, such as an empty one or a relative path, matches none of the three
    // and is refused.
    const QString scheme = url.scheme().toLower();
    return scheme == u"file" || scheme == u"qrc" || scheme == u"data";
}
