#include "LoopbackFixture.h"

#include "services/settings/SecretStore.h"
#include "services/update/Update.h"
#include "services/update/Updater.h"
#include "support/FailingWrites.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QUrl>

namespace {

// The console as the program wrote it since the last watchConsole().
QMutex consoleMutex;
QStringList consoleLines;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&consoleMutex);
        consoleLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

const char* const keyVariables[] = {"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "DEEPSEEK_API_KEY",
                                    "MOONSHOT_API_KEY",  "OPENALEX_API_KEY", "BRAVE_API_KEY"};
const char* const baseVariables[][2] = {{"QX_BASE_CLAUDE", "/claude"},     {"QX_BASE_OPENAI", "/openai"},
                                        {"QX_BASE_DEEPSEEK", "/deepseek"}, {"QX_BASE_KIMI", "/kimi"},
                                        {"QX_BASE_OPENALEX", "/openalex"}, {"QX_BASE_BRAVE", "/brave"},
                                        {"QX_UPDATE_ROOT", "/update"}};

} // namespace

LoopbackFixture::LoopbackFixture()
{
    // Keys of the machine running the tests never count.
    for (const char* name : keyVariables)
        m_home.unsetEnv(name);
    for (const auto& [name, path] : baseVariables)
        m_home.setEnv(name, (base() + QLatin1String(path)).toUtf8());
    m_home.setEnv("no_proxy", "*");
    m_home.setEnv("NO_PROXY", "*");
    m_server.setHandler([this](const LoopbackServer::Request& request) { return replyFor(request); });

    // The one updater of the process: no automatic check during the tests,
    // and never a quit.
    Updater* updater = Updater::instance();
    updater->setAutoCheckDelay(24 * 3600 * 1000);
    updater->setQuit([] {});
}

void LoopbackFixture::serve(const QString& route, const QVariantMap& options)
{
    LoopbackServer::Reply reply;
    reply.status = options.value("status", 200).toInt();
    reply.body = options.value("body").toString().toUtf8();
    reply.contentType = options.value("contentType", "application/json").toString().toUtf8();
    reply.delayMs = options.value("delayMs").toInt();
    reply.stall = options.value("stall").toBool();
    reply.close = options.value("close").toBool();
    QMutexLocker lock(&m_mutex);
    m_replies[route].append(reply);
}

LoopbackServer::Reply LoopbackFixture::replyFor(const LoopbackServer::Request& request)
{
    QMutexLocker lock(&m_mutex);
    QString best;
    for (auto it = m_replies.cbegin(); it != m_replies.cend(); ++it) {
        if (!it.value().isEmpty() && request.path.startsWith(it.key()) && it.key().size() > best.size())
            best = it.key();
    }
    if (best.isEmpty()) {
        LoopbackServer::Reply notFound;
        notFound.status = 404;
        notFound.body = R"({"error":{"message":"no reply queued"}})";
        return notFound;
    }
    return m_replies[best].takeFirst();
}

QList<LoopbackServer::Request> LoopbackFixture::requestsOn(const QString& route) const
{
    QList<LoopbackServer::Request> found;
    for (const LoopbackServer::Request& request : m_server.requests()) {
        if (request.path.startsWith(route))
            found << request;
    }
    return found;
}

int LoopbackFixture::requests(const QString& route) const
{
    return int(requestsOn(route).size());
}

QString LoopbackFixture::header(const QString& route, int index, const QString& name) const
{
    return QString::fromUtf8(requestsOn(route).value(index).header(name.toUtf8()));
}

QString LoopbackFixture::query(const QString& route, int index, const QString& key) const
{
    return requestsOn(route).value(index).queryValue(key);
}

void LoopbackFixture::reset()
{
    m_server.clear();
    QMutexLocker lock(&m_mutex);
    m_replies.clear();
}

void LoopbackFixture::setEnv(const QString& name, const QString& value)
{
    m_home.setEnv(name.toUtf8().constData(), value.toUtf8());
}

void LoopbackFixture::unsetEnv(const QString& name)
{
    m_home.unsetEnv(name.toUtf8().constData());
}

QString LoopbackFixture::console() const
{
    QMutexLocker lock(&consoleMutex);
    return consoleLines.join(u'\n');
}

void LoopbackFixture::watchConsole()
{
    // The test framework installs its own handler for each file; ours goes on
    // top of it and passes every message on.
    const QtMessageHandler current = qInstallMessageHandler(recordMessage);
    if (current != recordMessage)
        previousHandler = current;
    QMutexLocker lock(&consoleMutex);
    consoleLines.clear();
}

QVariant LoopbackFixture::storedSetting(const QString& key) const
{
    return QSettings().value(key);
}

QString LoopbackFixture::storedKey(const QString& name) const
{
    return SecretStore::read(name);
}

bool LoopbackFixture::fileExists(const QString& path) const
{
    return QFileInfo(path).isFile();
}

QString LoopbackFixture::fileSha256(const QString& path) const
{
    return Update::fileSha256(path);
}

QString LoopbackFixture::sha256(const QString& text) const
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString LoopbackFixture::folderUrl(const QString& path) const
{
    return QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString();
}

QString LoopbackFixture::updateFolder() const
{
    return Updater::downloadFolder();
}

bool LoopbackFixture::damageKeyStore()
{
    const QString path = SecretStore::filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("{\"claude\": \"AAAA") > 0;
}

bool LoopbackFixture::removeKeyStore()
{
    const QFileInfo info(SecretStore::filePath());
    const QStringList copies = info.dir().entryList({info.fileName() + QLatin1Char('*')}, QDir::Files);
    bool removed = true;
    for (const QString& name : copies)
        removed = info.dir().remove(name) && removed;
    return removed;
}

bool LoopbackFixture::blockKeyStore()
{
    const QString path = SecretStore::filePath();
    if (QFileInfo::exists(path) && !QFile::rename(path, path + QStringLiteral(".held")))
        return false;
    return QDir().mkpath(path);
}

bool LoopbackFixture::unblockKeyStore()
{
    const QString path = SecretStore::filePath();
    if (!QDir(path).removeRecursively())
        return false;
    const QString held = path + QStringLiteral(".held");
    return !QFileInfo::exists(held) || QFile::rename(held, path);
}

bool LoopbackFixture::failWrites(const QString& folder)
{
    const QString path = folder == QLatin1String("settings") ? QSettings().fileName() : SecretStore::filePath();
    const QString at = QFileInfo(path).absolutePath();
    if ((folder != QLatin1String("settings") && folder != QLatin1String("data")) || !QDir().mkpath(at))
        return false;
    FailingWrites::start(at, FailingWrites::Step::Write);
    return true;
}

void LoopbackFixture::stopFailingWrites()
{
    FailingWrites::stop();
}
