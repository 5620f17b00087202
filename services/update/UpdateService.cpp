#include "services/update/UpdateService.h"

#include "services/files/PrivateFiles.h"
#include "services/http/HttpAccess.h"
#include "services/http/ReplyBounds.h"
#include "services/update/ServerSsl.h"
#include "services/update/SystemRoots.h"
#include "services/update/UpdateMessages.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QNetworkReply>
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

int statusOf(QNetworkReply* reply)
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

Service::Service(QObject* parent) : QObject(parent), m_manager(new HttpAccess(this))
{
    connect(&m_speedWatch, &QTimer::timeout, this, &Service::watchSpeed);
}

Service::~Service()
{
    cancel();
}

QNetworkRequest Service::makeRequest(const QUrl& url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArray("velmora/") + QCoreApplication::applicationVersion().toLatin1());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(timeoutMs);
    ServerSsl::prepare(request);
    return request;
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
        QNetworkReply* reply = m_manager->get(makeRequest(url, m_manifestTimeoutMs));
        m_reply = reply;
        // A reply past the bound, or announcing more, is no manifest.
        new ReplyBounds(reply, maxManifestBytes, m_checkDeadlineMs);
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

void Service::onManifestReply(QNetworkReply* reply, const QString& currentVersion)
{
    reply->deleteLater();
    // A cancelled, refused or superseded check says nothing: a newer activity owns the state.
    if (m_reply != reply)
        return;
    m_reply = nullptr;

    ReplyBounds* bounds = ReplyBounds::of(reply);
    if (bounds->tooLarge()) {
        emit checked(false, Info(), UpdateMessages::badManifest);
        return;
    }
    const int status = bounds->pastDeadline() ? 0 : statusOf(reply);
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        emit checked(false, Info(),
                     status == 404 ? UpdateMessages::notPublished : UpdateMessages::noConnection);
        return;
    }
    const Info info = parseManifest(bounds->takeBody(), reply->request().url());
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
        QNetworkReply* reply = m_reply;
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
        // The digest is of the file as it is stored, which is all HttpAccess asks for.
        QNetworkReply* reply = m_manager->get(makeRequest(url, m_installerTimeoutMs));
        m_reply = reply;
        // The installer goes to the disk as it comes; the bounds keep the
        // reply from reading far ahead of it.
        new ReplyBounds(reply, -1, m_downloadDeadlineMs);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
            if (m_reply != reply)
                return;
            if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > m_maxInstallerBytes) {
                abortDownload(reply, tooLargeMessage());
                return;
            }
            // The installer itself begins: from here it must keep a pace.
            if (statusOf(reply) == 200 && !m_speedWatch.isActive())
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

QString Service::takeBytes(QNetworkReply* reply)
{
    while (reply->isOpen()) {
        const qint64 n = reply->read(m_piece.data(), m_piece.size());
        if (n <= 0)
            break;
        m_received += n;
        if (m_received > m_maxInstallerBytes)
            return tooLargeMessage();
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
    return UpdateMessages::tooLarge.arg(m_maxInstallerBytes / (1024 * 1024));
}

void Service::abortDownload(QNetworkReply* reply, const QString& error)
{
    // Forgotten first: the abort finishes the reply at once.
    m_reply = nullptr;
    reply->abort();
    reply->deleteLater();
    finishDownload(false, error);
}

void Service::onInstallerReply(QNetworkReply* reply)
{
    if (m_reply != reply)
        return; // cancelled or ended: the file is gone already
    m_reply = nullptr;
    reply->deleteLater();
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
