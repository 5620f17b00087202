#pragma once

#include "services/http/HttpCall.h"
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

class HttpReply;
class QCryptographicHash;
class QFile;
class QFutureWatcherBase;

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

    // An update request: to the maker's own server it also trusts the
    // bundled roots, which a system's store may lack.
    static Http::Call makeCall(const QUrl& url, const Http::Limits& limits);

    // A download that brings less than this in a whole window ends: a line
    // that drips keeps it from ever falling silent, but would not bring an
    // installer in hours.
    static constexpr qint64 minBytesPerSecond = 1024;
    static constexpr int speedWindowMs = 60000;
    // Replaceable for tests; Http::manifest and Http::installer otherwise.
    void setCheckDeadline(int ms) { m_manifestLimits.deadlineMs = ms; }
    void setDownloadDeadline(int ms) { m_installerLimits.deadlineMs = ms; }
    void setMaxInstallerBytes(qint64 bytes) { m_installerLimits.maxBodyBytes = bytes; }
    void setTimeouts(int manifestMs, int installerMs)
    {
        m_manifestLimits.silenceMs = manifestMs;
        m_installerLimits.silenceMs = installerMs;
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
    void onManifestReply(HttpReply* reply, const QString& currentVersion);
    void onInstallerReply(HttpReply* reply);
    // Writes what the reply holds; the reason the download must end, or empty.
    QString takeBytes(HttpReply* reply);
    // Ends the transfer at once and fails the download with `error`.
    void abortDownload(HttpReply* reply, const QString& error);
    QString tooLargeMessage() const;
    // Ends a download that brought too little over the last window.
    void startSpeedWatch();
    void watchSpeed();
    void stopSpeedWatch();
    void finishDownload(bool ok, const QString& error);
    // Where the bytes go until the digest matched.
    QString partPath() const;

    QPointer<HttpReply> m_reply;
    QPointer<QFutureWatcherBase> m_waiting; // for the system's roots, before m_reply
    Http::Limits m_manifestLimits = Http::manifest;
    Http::Limits m_installerLimits = Http::installer;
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
