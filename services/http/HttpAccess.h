#pragma once

#include <QNetworkAccessManager>

// The network access of every request of this program: each one is an
// HttpReply, read by a bounded HTTP/1.1 reader of ours over a socket of its
// own, for http:// and https:// alike, whatever the request asks of Qt's
// own stack (HTTP/2 among it). Any other scheme fails.
class HttpAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
};
