#include "research/records/AnswerJournal.h"

#include "services/files/FileMessages.h"
#include "services/files/PrivateFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace {

// %1 the file, %2 the system's reason.
const QString notWritten = QStringLiteral("Получените отговори не могат да се запишат в „%1“: %2");

const QString callsKey = QStringLiteral("calls");
const QString inputKey = QStringLiteral("inputTokens");
const QString outputKey = QStringLiteral("outputTokens");
const QString searchesKey = QStringLiteral("openAlexSearches");

thread_local AnswerJournal::Scope* currentScope = nullptr;

QJsonObject usageJson(const AnswerJournal::Usage& usage)
{
    return QJsonObject{{callsKey, usage.calls},
                       {inputKey, usage.inputTokens},
                       {outputKey, usage.outputTokens},
                       {searchesKey, usage.searches}};
}

bool isEmpty(const AnswerJournal::Usage& usage)
{
    return usage.calls == 0 && usage.inputTokens == 0 && usage.outputTokens == 0 && usage.searches == 0;
}

// Each whole line of the file as an object; the bytes after the last line
// feed are a line cut short. False when the file cannot be read.
bool readLines(const QString& path, const std::function<void(const QJsonObject&)>& take, bool* openLine)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const qsizetype whole = bytes.lastIndexOf('\n') + 1;
    if (openLine)
        *openLine = whole < bytes.size();
    for (const QByteArray& line : bytes.left(whole).split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            take(document.object());
    }
    return true;
}

std::optional<AnswerJournal::Usage> usageOfLine(const QJsonObject& line)
{
    const QJsonValue usage = line.value(QLatin1StringView("u"));
    if (!usage.isObject())
        return std::nullopt;
    return AnswerJournal::Usage::of(usage.toObject().toVariantMap());
}

} // namespace

AnswerJournal::Usage& AnswerJournal::Usage::operator+=(const Usage& other)
{
    calls += other.calls;
    inputTokens += other.inputTokens;
    outputTokens += other.outputTokens;
    searches += other.searches;
    return *this;
}

AnswerJournal::Usage AnswerJournal::Usage::of(const QVariantMap& counters)
{
    Usage usage;
    usage.calls = counters.value(callsKey).toLongLong();
    usage.inputTokens = counters.value(inputKey).toLongLong();
    usage.outputTokens = counters.value(outputKey).toLongLong();
    usage.searches = counters.value(searchesKey).toLongLong();
    return usage;
}

void AnswerJournal::Usage::raise(QVariantMap* counters) const
{
    for (const auto& [key, value] : {std::pair{callsKey, calls}, std::pair{inputKey, inputTokens},
                                     std::pair{outputKey, outputTokens}, std::pair{searchesKey, searches}}) {
        if (counters->value(key).toLongLong() < value)
            counters->insert(key, value);
    }
}

AnswerJournal::Scope::Scope(AnswerJournal* journal, const QString& prefix)
    : m_journal(journal), m_prefix(prefix), m_outer(std::exchange(currentScope, this))
{}

AnswerJournal::Scope::~Scope()
{
    currentScope = m_outer;
}

QString AnswerJournal::Scope::key(const Call& call)
{
    const QByteArray digest =
        QCryptographicHash::hash(QJsonDocument(call.request).toJson(QJsonDocument::Compact),
                                 QCryptographicHash::Sha1)
            .toHex();
    const QString base = call.kind + u':' + QString::fromLatin1(digest);
    return m_prefix + base + u'#' + QString::number(m_occurrences[base]++);
}

AnswerJournal::AnswerJournal(const QString& path) : m_path(path) {}

void AnswerJournal::load()
{
    QMutexLocker lock(&m_mutex);
    m_answers.clear();
    m_kept.reset();
    m_openLine = false;
    readLines(
        m_path,
        [this](const QJsonObject& line) {
            if (const std::optional<Usage> usage = usageOfLine(line))
                m_kept = usage;
            const QJsonValue key = line.value(QLatin1StringView("k"));
            if (key.isString() && line.contains(QLatin1StringView("r")))
                m_answers.insert(key.toString(), line.value(QLatin1StringView("r")));
        },
        &m_openLine);
    // Counts on from the last line, unless the run says otherwise (start).
    m_usage = m_kept.value_or(Usage());
}

std::optional<AnswerJournal::Usage> AnswerJournal::keptUsage() const
{
    QMutexLocker lock(&m_mutex);
    return m_kept;
}

bool AnswerJournal::start(const Usage& usage, QString* error)
{
    if (m_path.isEmpty())
        return true;
    const QString folder = QFileInfo(m_path).absolutePath();
    QString why;
    if (!PrivateFiles::makeFolder(folder, &why)) {
        *error = notWritten.arg(m_path, why);
        return false;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_usage = usage;
    }
    return write(QString(), QJsonValue(), Usage(), error);
}

void AnswerJournal::clear()
{
    QMutexLocker lock(&m_mutex);
    m_answers.clear();
    QFile file(m_path);
    QString why;
    if (m_path.isEmpty() || !PrivateFiles::openAppend(file, &why))
        return;
    if (::ftruncate(file.handle(), 0) == 0)
        m_openLine = false;
}

QJsonValue AnswerJournal::answer(const Call& call)
{
    Scope* scope = currentScope;
    AnswerJournal* journal = scope ? scope->m_journal : nullptr;
    if (!journal || journal->m_path.isEmpty())
        return call.ask();
    const QString key = scope->key(call);
    if (std::optional<QJsonValue> kept = journal->find(key))
        return *kept;
    QJsonValue value;
    try {
        value = call.ask();
    } catch (...) {
        // Paid for all the same, and no longer in flight. Should the line be
        // lost too, the call's own failure is still the one to tell.
        if (const Usage cost = call.cost(); !isEmpty(cost)) {
            QString ignored;
            journal->write(QString(), QJsonValue(), cost, &ignored);
        }
        throw;
    }
    if (value.isUndefined())
        value = QJsonValue(QJsonValue::Null);
    QString error;
    if (!journal->write(key, value, call.cost(), &error))
        throw AnswerNotKept(error.toStdString());
    return value;
}

std::optional<AnswerJournal::Usage> AnswerJournal::lastUsage(const QString& path)
{
    std::optional<Usage> last;
    readLines(
        path,
        [&last](const QJsonObject& line) {
            if (const std::optional<Usage> usage = usageOfLine(line))
                last = usage;
        },
        nullptr);
    return last;
}

std::optional<QJsonValue> AnswerJournal::find(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_answers.constFind(key);
    if (found == m_answers.cend())
        return std::nullopt;
    return *found;
}

bool AnswerJournal::write(const QString& key, const QJsonValue& value, const Usage& cost, QString* error)
{
    QMutexLocker lock(&m_mutex);
    // In the order the costs are settled, so each line's usage holds every
    // answer before it and none still in flight.
    m_usage += cost;
    QJsonObject line{{QStringLiteral("u"), usageJson(m_usage)}};
    if (!key.isEmpty()) {
        line.insert(QStringLiteral("k"), key);
        line.insert(QStringLiteral("r"), value);
        m_answers.insert(key, value);
    }
    QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    if (m_openLine)
        bytes.prepend('\n');

    const auto fail = [&](const QString& why) {
        *error = notWritten.arg(m_path, why);
        return false;
    };
    QFile file(m_path);
    QString why;
    if (!PrivateFiles::openAppend(file, &why))
        return fail(why);
    const int fd = file.handle();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int number = n < 0 ? errno : ENOSPC;
            // Whatever part reached the file is a line left open.
            m_openLine = m_openLine || done > 0;
            return fail(FileMessages::systemError(number));
        }
        done += n;
    }
    m_openLine = false;
    // On the disk before the answer is used: a full disk some file systems
    // report only here.
    if (::fdatasync(fd) != 0)
        return fail(FileMessages::systemError(errno));
    return true;
}
