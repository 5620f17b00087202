#pragma once

#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// What the Quick Tests of the settings need from outside QML: a temporary
// home, every service's base address on one loopback server (each under its
// own path, "/claude", "/openai", ..., "/update"), scripted replies by path,
// and the console as the program wrote it.
class LoopbackFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString base READ base CONSTANT)

public:
    LoopbackFixture();

    QString base() const { return m_server.baseUrl(); }

    // Queues one reply for requests whose path starts with route: {status,
    // body, contentType, delayMs, stall, close}; the longest route wins.
    // Requests without a queued reply get a 404.
    Q_INVOKABLE void serve(const QString& route, const QVariantMap& reply);
    // Requests whose path starts with route, in order.
    Q_INVOKABLE int requests(const QString& route) const;
    Q_INVOKABLE QString header(const QString& route, int index, const QString& name) const;
    Q_INVOKABLE QString query(const QString& route, int index, const QString& key) const;
    // Forgets the queued replies and the requests seen.
    Q_INVOKABLE void reset();

    Q_INVOKABLE void setEnv(const QString& name, const QString& value);
    Q_INVOKABLE void unsetEnv(const QString& name);

    // Records every message written to the console from now on (and passes
    // it on); console() gives them, one a line.
    Q_INVOKABLE void watchConsole();
    Q_INVOKABLE QString console() const;

    // What is on disk: the settings store, the key store, downloaded files.
    Q_INVOKABLE QVariant storedSetting(const QString& key) const;
    Q_INVOKABLE QString storedKey(const QString& name) const;
    Q_INVOKABLE bool fileExists(const QString& path) const;
    Q_INVOKABLE QString fileSha256(const QString& path) const;
    Q_INVOKABLE QString sha256(const QString& text) const;
    Q_INVOKABLE QString folderUrl(const QString& path) const;
    Q_INVOKABLE QString updateFolder() const;
    // A key store that does not decode; and no key store at all.
    Q_INVOKABLE bool damageKeyStore();
    Q_INVOKABLE bool removeKeyStore();
    // A folder in the key store's place, so that saving keys fails; and back.
    Q_INVOKABLE bool blockKeyStore();
    Q_INVOKABLE bool unblockKeyStore();
    // The disk of the settings file ("settings") or of the key store
    // ("data") takes no more writes, as a full disk; and takes them again.
    Q_INVOKABLE bool failWrites(const QString& folder);
    Q_INVOKABLE void stopFailingWrites();

private:
    LoopbackServer::Reply replyFor(const LoopbackServer::Request& request);
    QList<LoopbackServer::Request> requestsOn(const QString& route) const;

    TempHome m_home;
    LoopbackServer m_server;
    mutable QMutex m_mutex;
    QHash<QString, QList<LoopbackServer::Reply>> m_replies;
};
