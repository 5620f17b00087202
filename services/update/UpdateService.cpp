#include "services/update/UpdateService.h"

#include "services/files/PrivateFiles.h"
#include "services/http/HttpReply.h"
#include "services/update/ServerSsl.h"
#include "services/update/SystemRoots.h"
#include "services/update/UpdateMessages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QNetworkRequest>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Update {

namespace {

// How often, within a window, the speed of a download is looked at.
constexpr int speedLooksPerWindow = 12;
const QString partSuffix = QStringLiteral(".part");
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

int statusOf(HttpReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString localName(const QUrl& file)
{
    const QString name = file.path(QUrl::FullyDecoded).section(u'/', -1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return QStringLiteral("Velmora-update");
    return name;
}

// The installer is read, hashed and written a piece at a time, through one
// buffer, so that a read never holds more than a piece.
constexpr qsizetype pieceBytes = 1024 * 1024;

// Whether the file is still in a folder: one deleted with its folder takes
// writes on the system's word, but could never be renamed and offered.
bool stillNamed(const QFile& file)
{
#ifdef Q_OS_UNIX
    struct stat info;
    return ::fstat(file.handle(), &info) == 0 && info.st_nlink > 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

// A folder that is ours to use: a real directory, not a link to elsewhere.
bool realFolder(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && !info.isSymLink();
}

// The installer waits in a folder no one else can enter or swap.
bool makePrivateFolder(const QString& folder)
{
    // Every missing folder 0700; a link in the folder's place keeps its
    // target's mode and is refused.
    if (!PrivateFiles::makeFolder(folder) || !realFolder(folder))
        return false;
    const QFileInfo info(folder);
    if (info.permissions() & othersMay)
        return false;
#ifdef Q_OS_UNIX
    if (info.ownerId() != ::getuid())
        return false;
#endif
    return true;
}

} // namespace

Service::Service(QObject* parent) : QObject(parent)
{
    connect(&m_speedWatch, &QTimer::timeout, this, &Service::watchSpeed);
}

Service::~Service()
{
    cancel();
}

Http::Call Service::makeCall(const QUrl& url, const Http::Limits& limits)
{
    QNetworkRequest trust(url);
    ServerSsl::prepare(trust);
    Http::Call call;
    call.url = url;
    call.limits = limits;
    call.tls = trust.sslConfiguration();
    return call;
}

void Service::check(const QString& currentVersion)
{
    cancel();
    const QUrl url = manifestUrl(m_baseUrl);
    if (!transportAllowed(url)) {
        emit checked(false, Info(), UpdateMessages::noConnection);
        return;
    }
    whenTrusted(url, [this, url, currentVersion] {
        HttpReply* reply = Http::send(makeCall(url, m_manifestLimits), this);
        m_reply = reply;
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, currentVersion] { onManifestReply(reply, currentVersion); });
    });
}

void Service::whenTrusted(const QUrl& url, std::function<void()> send)
{
    if (!ServerSsl::isOurServer(url) || SystemRoots::read().isFinished()) {
        send();
        return;
    }
    auto* waiting = new QFutureWatcher<QList<QSslCertificate>>(this);
    m_waiting = waiting;
    connect(waiting, &QFutureWatcherBase::finished, this, [this, waiting, send = std::move(send)] {
        waiting->deleteLater();
        // Cancelled, or another activity took its place.
        if (m_waiting != waiting)
            return;
        m_waiting = nullptr;
        send();
    });
    waiting->setFuture(SystemRoots::read());
}

void Service::onManifestReply(HttpReply* reply, const QString& currentVersion)
{
    reply->deleteLater();
    // A cancelled, refused or superseded check says nothing: a newer activity owns the state.
    if (m_reply != reply)
        return;
    m_reply = nullptr;

    // A reply past the bound, or announcing more, is no manifest.
    if (reply->tooLarge()) {
        emit checked(false, Info(), UpdateMessages::badManifest);
        return;
    }
    // A certificate, a proxy or an address that fails each time says so.
    if (reply->lasting() && !reply->pastDeadline()) {
        emit checked(false, Info(), reply->errorString());
        return;
    }
    const int status = statusOf(reply);
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        emit checked(false, Info(),
                     status == 404 ? UpdateMessages::notPublished : UpdateMessages::noConnection);
        return;
    }
    const Info info = parseManifest(reply->takeBody(), reply->request().url());
    if (!info.isValid()) {
        emit checked(false, Info(), UpdateMessages::badManifest);
        return;
    }
    emit checked(isNewer(info.version, currentVersion), info, QString());
}

void Service::cancel()
{
    delete m_waiting;
    if (m_reply) {
        HttpReply* reply = m_reply;
        m_reply = nullptr;
        reply->abort();
        reply->deleteLater();
    }
    if (m_file) {
        m_file->close();
        m_file->remove();
        delete m_file;
        m_file = nullptr;
    }
    m_hash.reset();
    m_piece = QByteArray();
    stopSpeedWatch();
}

void Service::stopSpeedWatch()
{
    m_speedWatch.stop();
    m_speedSamples.clear();
}

void Service::download(const Info& info, const QString& folder)
{
    cancel();
    m_info = info;
    m_path = QDir(folder).filePath(localName(info.file));
    m_received = 0;

    if (!info.isValid() || !isSha256Hex(info.sha256)) {
        finishDownload(false, UpdateMessages::corrupt);
        return;
    }
    if (!transportAllowed(info.file)) {
        finishDownload(false, UpdateMessages::downloadFailed);
        return;
    }
    if (!makePrivateFolder(folder)) {
        finishDownload(false, UpdateMessages::cannotWrite + m_path);
        return;
    }
    // The bytes arrive under a temporary name; only a verified installer gets
    // the real one, so a killed download never leaves one that was not checked.
    QFile::remove(m_path);
    QFile::remove(partPath());
    m_file = new QFile(partPath(), this);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) {
        delete m_file;
        m_file = nullptr;
        finishDownload(false, UpdateMessages::cannotWrite + m_path);
        return;
    }
    m_hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    m_piece.resize(pieceBytes);

    whenTrusted(info.file, [this, url = info.file] {
        // The digest is of the file as it is stored: a body the server
        // compressed all the same is inflated on the way.
        HttpReply* reply = Http::send(makeCall(url, m_installerLimits), this);
        m_reply = reply;
        // The installer goes to the disk as it comes: the reply reads no
        // further ahead of it than a piece.
        reply->setReadBufferSize(pieceBytes);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
            // The installer itself begins: from here it must keep a pace.
            if (m_reply == reply && statusOf(reply) == 200 && !m_speedWatch.isActive())
                startSpeedWatch();
        });
        connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
            if (m_reply != reply)
                return;
            const QString error = takeBytes(reply);
            if (!error.isEmpty())
                abortDownload(reply, error);
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
            if (m_reply == reply)
                emit progress(received, total);
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { onInstallerReply(reply); });
    });
}

void Service::startSpeedWatch()
{
    m_downloadClock.start();
    m_speedSamples = {{0, m_received}};
    m_speedWatch.start(qMax(1, m_speedWindowMs / speedLooksPerWindow));
}

// Runs only while the download's reply is the current one: every way it ends
// stops the watch.
void Service::watchSpeed()
{
    const qint64 now = m_downloadClock.elapsed();
    m_speedSamples.append({now, m_received});
    // From the newest look that is a whole window old.
    while (m_speedSamples.size() > 1 && now - m_speedSamples.at(1).first >= m_speedWindowMs)
        m_speedSamples.removeFirst();
    const auto [then, receivedThen] = m_speedSamples.first();
    if (now - then < m_speedWindowMs)
        return;
    if ((m_received - receivedThen) * 1000 < minBytesPerSecond * (now - then))
        abortDownload(m_reply, UpdateMessages::tooSlow);
}

QString Service::takeBytes(HttpReply* reply)
{
    while (reply->isOpen()) {
        const qint64 n = reply->read(m_piece.data(), m_piece.size());
        if (n <= 0)
            break;
        m_received += n;
        m_hash->addData(QByteArrayView(m_piece.constData(), n));
        // An installer that did not reach the disk whole is never offered,
        // so the first write that fails ends the download.
        if (m_file->write(m_piece.constData(), n) != n)
            return UpdateMessages::cannotWrite + m_path;
    }
    if (!stillNamed(*m_file))
        return UpdateMessages::cannotWrite + m_path;
    return {};
}

QString Service::tooLargeMessage() const
{
    return UpdateMessages::tooLarge.arg(m_installerLimits.maxBodyBytes / (1024 * 1024));
}

void Service::abortDownload(HttpReply* reply, const QString& error)
{
    // Forgotten first: the abort finishes the reply at once.
    m_reply = nullptr;
    reply->abort();
    reply->deleteLater();
    finishDownload(false, error);
}

void Service::onInstallerReply(HttpReply* reply)
{
    if (m_reply != reply)
        return; // cancelled or ended: the file is gone already
    m_reply = nullptr;
    reply->deleteLater();
    // No installer comes near the bound: a body past it, or announcing more,
    // is refused.
    if (reply->tooLarge()) {
        finishDownload(false, tooLargeMessage());
        return;
    }
    if (reply->lasting() && !reply->pastDeadline()) {
        finishDownload(false, reply->errorString());
        return;
    }
    const QString error = takeBytes(reply);
    if (!error.isEmpty()) {
        finishDownload(false, error);
        return;
    }

    if (reply->error() != QNetworkReply::NoError || statusOf(reply) != 200) {
        finishDownload(false, UpdateMessages::downloadFailed);
        return;
    }
    if (!m_file->flush()) {
        finishDownload(false, UpdateMessages::cannotWrite + m_path);
        return;
    }
    if (QString::fromLatin1(m_hash->result().toHex()) != m_info.sha256) {
        finishDownload(false, UpdateMessages::corrupt);
        return;
    }
    m_file->close();
    if (!m_file->rename(m_path)) {
        finishDownload(false, UpdateMessages::cannotWrite + m_path);
        return;
    }
    finishDownload(true, QString());
}

QString Service::partPath() const
{
    return m_path + partSuffix;
}

void Service::finishDownload(bool ok, const QString& error)
{
    if (m_file) {
        m_file->close();
        if (!ok)
            m_file->remove();
        delete m_file;
        m_file = nullptr;
    }
    m_hash.reset();
    m_piece = QByteArray();
    stopSpeedWatch();
    emit downloaded(ok, ok ? m_path : QString(), error);
}

} // namespace Update
