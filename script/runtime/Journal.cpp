#include "script/runtime/Journal.h"

#include "script/runtime/RuntimeMessages.h"
#include "services/files/AtomicFile.h"
#include "services/files/PrivateFiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRandomGenerator>

namespace Script {

namespace {

QByteArray lineOf(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The usage counters as of the lines before it, {"meta":{…}}.
QByteArray metaLine(const QVariantMap& meta)
{
    return lineOf(QJsonObject{{QStringLiteral("meta"), QJsonObject::fromVariantMap(meta)}});
}

// A result line in the form this journal writes, {"k":"…","r":…}, split
// into its key and its result text without parsing either.
struct ResultLine {
    QByteArrayView key;
    QByteArrayView result;
};

bool splitResultLine(QByteArrayView line, ResultLine* parts)
{
    static constexpr QByteArrayView head("{\"k\":\"");
    static constexpr QByteArrayView middle("\",\"r\":");
    if (!line.startsWith(head) || !line.endsWith('}'))
        return false;
    const qsizetype quote = line.indexOf('"', head.size());
    if (quote < 0)
        return false;
    const QByteArrayView key = line.sliced(head.size(), quote - head.size());
    const qsizetype from = quote + middle.size();
    if (key.contains('\\') || from >= line.size() || line.sliced(quote, middle.size()) != middle)
        return false;
    parts->key = key;
    parts->result = line.sliced(from, line.size() - 1 - from);
    return true;
}

// Whether a result text is whole: its brackets close, each at its own level,
// and no string is left open. A line torn by a crash is a cut-off line that a
// later append continued, and it may still end in "}": its result is then
// never whole. A result nested deeper than the decoder reads cannot be read
// back. Both count as absent, so that the call is made again; anything else
// malformed is found when the result is decoded. One pass without the
// decoder's bookkeeping, since a load checks every line.
bool wholeResult(QByteArrayView result)
{
    constexpr int deepest = 1024; // as deep as the decoder goes
    char open[deepest];
    int depth = 0;
    const char* at = result.data();
    const char* const end = at + result.size();
    while (at < end) {
        const char c = *at++;
        if (c == '"') {
            while (at < end && *at != '"')
                at += *at == '\\' ? 2 : 1;
            if (at >= end)
                return false;
            ++at;
        } else if (c == '[' || c == '{') {
            if (depth == deepest)
                return false;
            open[depth++] = c;
        } else if (c == ']' || c == '}') {
            if (depth == 0 || open[--depth] != (c == ']' ? '[' : '{'))
                return false;
        }
    }
    return depth == 0 && !result.isEmpty();
}

QJsonObject seedLine(quint64 seed, QDate date)
{
    return QJsonObject{{QStringLiteral("seed"), QString::number(seed)},
                       {QStringLiteral("date"), date.toString(Qt::ISODate)}};
}

// Maps compare as their JSON forms, so 5 read back from a file equals the int 5.
bool sameMeta(const QVariantMap& a, const QVariantMap& b)
{
    return QJsonObject::fromVariantMap(a) == QJsonObject::fromVariantMap(b);
}

} // namespace

Journal::Journal(const QString& path) : m_path(path)
{
    load();
    if (m_seed == 0)
        start();
}

void Journal::load()
{
    if (m_path.isEmpty())
        return;
    // Mapped, not read: the lines of a long journal are kept where they lie.
    QString error;
    m_loaded = MappedFile::open(m_path, &error);
    if (!m_loaded)
        return;
    const QByteArrayView bytes = m_loaded->bytes();

    qsizetype counted = 0;
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', from);
        const bool lastOpen = end < 0;
        if (lastOpen)
            end = bytes.size();
        const QByteArrayView line = bytes.sliced(from, end - from);
        from = end + 1;
        // Bytes that are not UTF-8 are no JSON text: such a line is no entry,
        // and its call is made again rather than replayed mangled.
        if (!line.isValidUtf8()) {
            if (lastOpen) {
                m_openLine = true;
                m_loadProblem = Messages::journalTornLine;
            }
            continue;
        }
        ResultLine parts;
        if (!lastOpen && splitResultLine(line, &parts) && wholeResult(parts.result)) {
            ++counted;
            m_entries.insert(QString::fromUtf8(parts.key), QByteArray::fromRawData(line.data(), line.size()));
            continue;
        }
        // Any other line, the last one above all (it may be torn anywhere),
        // goes through a full parse.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
        if (lastOpen) {
            m_openLine = true;
            if (error.error != QJsonParseError::NoError || !document.isObject()) {
                m_loadProblem = Messages::journalTornLine;
                continue;
            }
        }
        if (!document.isObject() || document.object().isEmpty())
            continue;
        const QJsonObject object = document.object();
        ++counted;
        if (object.contains(QLatin1String("seed"))) {
            const QJsonValue seed = object.value(QLatin1String("seed"));
            bool ok = false;
            const quint64 value = seed.isString() ? seed.toString().toULongLong(&ok, 10) : 0;
            m_seed = ok ? value : 0;
            m_date = QDate::fromString(object.value(QLatin1String("date")).toString(), Qt::ISODate);
        } else if (object.contains(QLatin1String("meta"))) {
            m_meta = object.value(QLatin1String("meta")).toObject().toVariantMap();
        } else if (object.contains(QLatin1String("k"))) {
            m_entries.insert(object.value(QLatin1String("k")).toString(), line.toByteArray());
        }
    }
    if (!m_date.isValid())
        m_date = QDate::currentDate();
    if (m_seed != 0 && counted > m_entries.size() + 2 && rewrite())
        m_openLine = false;
}

void Journal::start()
{
    m_seed = QRandomGenerator::global()->generate64() | 1u;
    m_date = QDate::currentDate();
    append(seedLine(m_seed, m_date));
}

bool Journal::append(const QJsonObject& line)
{
    return append(lineOf(line));
}

bool Journal::append(QByteArray bytes)
{
    if (m_path.isEmpty())
        return true;
    if (m_openLine)
        bytes.prepend('\n');
    // Unbuffered: the whole line goes to the operating system in this call.
    QFile file(m_path);
    QString openError;
    if (!PrivateFiles::openAppend(file, &openError, QIODevice::Unbuffered)) {
        noteWriteError(openError);
        return false;
    }
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        const QString error = file.errorString();
        file.close();
        // Whatever part reached the file is an open line now.
        m_openLine = written > 0 || m_openLine;
        noteWriteError(error);
        return false;
    }
    m_openLine = false;
    return true;
}

bool Journal::rewrite() const
{
    if (m_path.isEmpty())
        return true;
    QByteArray bytes = lineOf(seedLine(m_seed, m_date));
    for (const QByteArray& line : m_entries)
        bytes += line + '\n';
    if (!m_meta.isEmpty())
        bytes += metaLine(m_meta);
    if (const QString error = AtomicFile::replace(m_path, bytes); !error.isEmpty()) {
        noteWriteError(error);
        return false;
    }
    return true;
}

bool Journal::find(const QString& key, Value* out)
{
    QByteArray line;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_entries.constFind(key);
        if (it == m_entries.cend())
            return false;
        m_used.insert(key);
        line = it.value();
    }
    Value value;
    ResultLine parts;
    bool read = splitResultLine(line, &parts) && decode(parts.result, &value);
    if (!read) {
        // A key written with escapes, or a result recorded in this run that
        // cannot be read back (nested too deep): only a full parse can tell.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        read = error.error == QJsonParseError::NoError && document.isObject();
        if (read)
            value = fromJson(document.object().value(QLatin1String("r")));
    }
    if (!read) {
        // Absent, not nothing: the call is made again and recorded anew.
        QMutexLocker lock(&m_mutex);
        const auto it = m_entries.constFind(key);
        if (it != m_entries.cend() && it.value() == line) {
            m_entries.erase(it);
            m_used.remove(key);
        }
        return false;
    }
    *out = std::move(value);
    return true;
}

void Journal::record(const QString& key, const Value& value, const QVariantMap* meta)
{
    QByteArray line = lineOf(QJsonObject{{QStringLiteral("k"), key}, {QStringLiteral("r"), toJson(value)}});
    QMutexLocker lock(&m_mutex);
    if (meta && !sameMeta(*meta, m_meta)) {
        // One write: a kill leaves both lines or neither.
        m_meta = *meta;
        append(line + metaLine(*meta));
    } else {
        append(line);
    }
    line.chop(1);
    m_entries.insert(key, std::move(line));
    m_used.insert(key);
}

void Journal::prune()
{
    QMutexLocker lock(&m_mutex);
    const qsizetype before = m_entries.size();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (m_used.contains(it.key()))
            ++it;
        else
            it = m_entries.erase(it);
    }
    if (m_entries.size() != before && rewrite())
        m_openLine = false;
}

void Journal::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
    m_used.clear();
    m_meta.clear();
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    m_openLine = false;
    start();
}

QVariantMap Journal::lastMeta(const QString& path)
{
    QString error;
    const std::shared_ptr<const MappedFile> file = MappedFile::open(path, &error);
    if (!file)
        return {};
    const QByteArrayView bytes = file->bytes();
    static constexpr QByteArrayView head("{\"meta\":");
    // From the end: the last meta line is the run's latest usage.
    qsizetype end = bytes.size();
    while (end > 0) {
        const qsizetype from = bytes.lastIndexOf('\n', end - 1) + 1;
        const QByteArrayView line = bytes.sliced(from, end - from);
        if (line.startsWith(head) && line.isValidUtf8()) {
            const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray());
            const QJsonValue meta = document.object().value(QLatin1StringView("meta"));
            if (meta.isObject())
                return meta.toObject().toVariantMap();
        }
        end = from - 1;
    }
    return {};
}

QVariantMap Journal::meta() const
{
    QMutexLocker lock(&m_mutex);
    return m_meta;
}

void Journal::setMeta(const QVariantMap& meta)
{
    QMutexLocker lock(&m_mutex);
    if (sameMeta(meta, m_meta))
        return;
    m_meta = meta;
    append(metaLine(meta));
}

int Journal::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

QString Journal::takeWriteError()
{
    QMutexLocker lock(&m_errorMutex);
    return std::exchange(m_writeError, QString());
}

void Journal::noteWriteError(const QString& error) const
{
    QMutexLocker lock(&m_errorMutex);
    if (m_writeError.isEmpty())
        m_writeError = error.isEmpty() ? Messages::journalUnknownWriteError : error;
}

} // namespace Script
