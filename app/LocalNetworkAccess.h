#pragma once

#include <QQmlNetworkAccessManagerFactory>

// The QML engine's network access: nothing leaves the machine. Text that a
// model, a report or an abstract wrote is shown by the engine's text items,
// which would fetch any image it names; every request but for local files,
// resources and inline data fails at once, without a connection.
class LocalNetworkAccess : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager* create(QObject* parent) override;

    static bool isLocal(const QUrl& url);
};
