#pragma once

#include "services/update/Update.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

class QCryptographicHash;
class QFile;
class QFutureWatcherBase;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace Update {

// Fetches the manifest and downloads the installer it names, hashing the
// bytes as they are written. One activity at a time; each call ends the last.
class Service : public QObject
{
    Q_OBJECT

public:
    explicit Service(QObject* parent = nullptr);
    ~Service() override;

    void check(const QString& currentVersion);
    // Downloads into folder, which is made private to the user: into
    // "<name>.part" first, renamed to the installer's name once verified.
    void download(const Update::Info& info, const QString& folder);
    // Ends whatever runs, without a signal; a partial download is deleted.
    void cancel();

    static QNetworkRequest makeRequest(const QUrl& url, int timeoutMs);

    // A manifest is a few lines and notes: a longer reply is not one.
    static constexpr qint64 maxManifestBytes = 1024 * 1024;
    // A check, and a download, end by then whatever the server does: the
    // transfer time-out only bounds the gaps between bytes. The installer's
    // is long enough for a large one over a slow line.
    static constexpr int checkDeadlineMs = 60000;
    static constexpr int downloadDeadlineMs = 2 * 60 * 60 * 1000;
    // No installer comes near this: a body past it, or announcing more, is
    // refused.
    static constexpr qint64 maxInstallerBytes = 1024ll * 1024 * 1024;
    // The longest silence of each request, the wait for each head included.
    static constexpr int manifestTimeoutMs = 15000;
    static constexpr int installerTimeoutMs = 60000;
    // A download that brings less than this in a whole window ends: a line
    // that drips keeps it from ever falling silent, but would not bring an
    // installer in hours.
    static constexpr qint64 minBytesPerSecond = 1024;
    static constexpr int speedWindowMs = 60000;
    // Replaceable for tests.
    void setCheckDeadline(int ms) { m_checkDeadlineMs = ms; }
    void setDownloadDeadline(int ms) { m_downloadDeadlineMs = ms; }
    void setMaxInstallerBytes(qint64 bytes) { m_maxInstallerBytes = bytes; }
    void setTimeouts(int manifestMs, int installerMs)
    {
        m_manifestTimeoutMs = manifestMs;
        m_installerTimeoutMs = installerMs;
    }
    void setSpeedWindow(int ms) { m_speedWindowMs = ms; }

signals:
    void checked(bool hasUpdate, const Update::Info& info, const QString& error);
    void progress(qint64 received, qint64 total);
    void downloaded(bool ok, const QString& path, const QString& error);

private:
    // Sends at once, or, when the request trusts the system's roots, once
    // they are read: reading them here would stand the window still.
    void whenTrusted(const QUrl& url, std::function<void()> send);
    void onManifestReply(QNetworkReply* reply, const QString& currentVersion);
    void onInstallerReply(QNetworkReply* reply);
    // Writes what the reply holds; the reason the download must end, or empty.
    QString takeBytes(QNetworkReply* reply);
    // Ends the transfer at once and fails the download with `error`.
    void abortDownload(QNetworkReply* reply, const QString& error);
    QString tooLargeMessage() const;
    // Ends a download that brought too little over the last window.
    void startSpeedWatch();
    void watchSpeed();
    void stopSpeedWatch();
    void finishDownload(bool ok, const QString& error);
    // Where the bytes go until the digest matched.
    QString partPath() const;

    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QPointer<QFutureWatcherBase> m_waiting; // for the system's roots, before m_reply
    int m_checkDeadlineMs = checkDeadlineMs;
    int m_downloadDeadlineMs = downloadDeadlineMs;
    qint64 m_maxInstallerBytes = maxInstallerBytes;
    int m_manifestTimeoutMs = manifestTimeoutMs;
    int m_installerTimeoutMs = installerTimeoutMs;
    int m_speedWindowMs = speedWindowMs;
    QTimer m_speedWatch;
    QElapsedTimer m_downloadClock;
    QList<std::pair<qint64, qint64>> m_speedSamples; // (ms since the start, bytes received)
    QUrl m_baseUrl;
    QFile* m_file = nullptr;
    std::unique_ptr<QCryptographicHash> m_hash;
    QByteArray m_piece; // what one read takes of the reply, during a download
    qint64 m_received = 0;
    Info m_info;
    QString m_path;
};

} // namespace Update
