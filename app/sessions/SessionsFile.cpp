#include "app/sessions/SessionsFile.h"

#include "app/sessions/IndentedJson.h"
#include "app/sessions/SessionsFileLayout.h"
#include "engine/RunStatus.h"
#include "services/files/AtomicFile.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <numeric>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SessionsFile {

namespace {

// The file's bytes while they are read: mapped, not copied, since a
// thousand sessions make hundreds of megabytes; read where the system
// cannot map the file. What was read can be let go of, so that the whole
// file is never held at once beside the sessions made from it: the pages
// come back from the file if they are read again.
class Bytes
{
public:
    explicit Bytes(int fd)
    {
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void* mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                m_mapped = mapped;
                m_view = QByteArrayView(static_cast<const char*>(mapped), info.st_size);
                return;
            }
        }
        char chunk[1 << 16];
        for (;;) {
            const ssize_t got = ::pread(fd, chunk, sizeof chunk, m_copy.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                m_failed = got < 0;
                break;
            }
            m_copy.append(chunk, got);
        }
        m_view = m_copy;
    }
    ~Bytes()
    {
        if (m_mapped)
            ::munmap(m_mapped, size_t(m_view.size()));
    }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;

    QByteArrayView view() const { return m_view; }
    bool failed() const { return m_failed; }

    // Lets go of the whole pages within `part` (of view()).
    void release(QByteArrayView part) const
    {
        if (!m_mapped || part.isEmpty())
            return;
        static const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
        const quintptr begin = (quintptr(part.data()) + page - 1) & ~(page - 1);
        const quintptr end = (quintptr(part.data()) + quintptr(part.size())) & ~(page - 1);
        if (end > begin)
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }

private:
    void* m_mapped = nullptr;
    QByteArray m_copy;
    QByteArrayView m_view;
    bool m_failed = false;
};

// A zero byte is never written (a string escapes it), yet Qt's parser
// takes it inside a string: it is where the disk lost a block.
bool hasZeros(QByteArrayView text)
{
    return std::memchr(text.data(), 0, size_t(text.size())) != nullptr;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Qt's parser takes an escape JSON has not ("\j") as the bare letter, and a
// text copied on would stay invalid JSON: damage, as a zero byte is. For
// text that parsed, where a backslash can only begin an escape.
bool hasBadEscapes(QByteArrayView text)
{
    const char* at = text.data();
    const char* const end = at + text.size();
    while ((at = static_cast<const char*>(std::memchr(at, '\\', size_t(end - at))))) {
        if (end - at < 2)
            return true;
        const char next = at[1];
        if (next == 'u') {
            if (end - at < 6 || !std::all_of(at + 2, at + 6, isHexDigit))
                return true;
        } else if (!std::strchr("\"\\/bfnrt", next) || next == 0) {
            return true;
        }
        at += 2;
    }
    return false;
}

// Bytes that cannot be a session list this program wrote, though Qt's parser takes them.
bool hasDamage(QByteArrayView text)
{
    return hasZeros(text) || hasBadEscapes(text);
}

} // namespace

QJsonObject parsePart(QByteArrayView text, bool* whole)
{
    if (hasZeros(text)) {
        *whole = false;
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
    *whole = error.error == QJsonParseError::NoError && document.isObject() && !hasBadEscapes(text);
    return *whole ? document.object() : QJsonObject();
}

namespace {

// The sessions of a list, read side by side.
struct ParsedList {
    QList<Sessions::Session> sessions;
    std::vector<char> whole, going, changed;
};

// Reads a session whole, or with its listed fields only when `listed` says
// so of its id and it can wait in the file as it is.
template <typename ObjectAt>
ParsedList readEach(qsizetype count, const SessionJson::ReadContext& context, ObjectAt objectAt,
                    const std::function<bool(const QString& id)>& listed = {})
{
    ParsedList out;
    out.sessions.resize(count);
    out.whole.assign(size_t(count), 0);
    out.going.assign(size_t(count), 0);
    out.changed.assign(size_t(count), 0);
    std::vector<int> indices(static_cast<size_t>(count));
    std::iota(indices.begin(), indices.end(), 0);
    Sessions::Session* place = out.sessions.data();
    char* whole = out.whole.data(); // each worker sets its own
    char* going = out.going.data();
    char* changed = out.changed.data();
    QtConcurrent::blockingMap(indices, [&](int i) {
        bool read = true;
        const QJsonObject object = objectAt(i, &read);
        if (!read)
            return;
        whole[i] = 1;
        const std::optional<RunStatus> status =
            RunStatuses::parse(object.value(QLatin1StringView("runStatus")).toString());
        going[i] = status == RunStatus::Running || status == RunStatus::Paused;
        if (listed && listed(object.value(QLatin1StringView("id")).toString())) {
            if (std::optional<Sessions::Session> stub = SessionJson::listedFromJson(object, context)) {
                place[i] = std::move(*stub);
                return;
            }
        }
        bool amended = false;
        place[i] = SessionJson::fromJson(object, context, &amended);
        changed[i] = amended;
    });
    return out;
}

// The parsed sessions into the result, with ids that can name files, each once.
void take(Read& out, ParsedList& parsed, const QList<QByteArrayView>* parts, QByteArrayView file,
          const SessionJson::ReadContext& context)
{
    out.sessions.reserve(parsed.sessions.size());
    QSet<QString> ids; // case-folded: a folder may not tell "A" from "a"
    for (qsizetype i = 0; i < parsed.sessions.size(); ++i) {
        if (!parsed.whole[size_t(i)]) {
            ++out.unread;
            continue;
        }
        Sessions::Session& session = parsed.sessions[i];
        if (!Sessions::isValidId(session.id)) {
            ++out.refused;
            continue;
        }
        Span span;
        if (parts && !parsed.changed[size_t(i)]) {
            // With the indentation of its first line: a copy keeps the layout.
            const qsizetype end = parts->at(i).data() - file.data() + parts->at(i).size();
            qsizetype begin = parts->at(i).data() - file.data();
            while (begin > 0 && file.at(begin - 1) == ' ')
                --begin;
            span = {begin, end - begin};
        }
        if (parsed.changed[size_t(i)])
            ++out.amended;
        // Two sessions must never share a memory file, journal or output.
        if (ids.contains(session.id.toCaseFolded())) {
            if (session.shelved) { // written again under its new id: whole
                bool whole = false;
                session = SessionJson::fromJson(parsePart(parts->at(i), &whole), context);
            }
            session.id = Sessions::newId();
            span = {};
            ++out.renamed;
        }
        ids.insert(session.id.toCaseFolded());
        if (parsed.going[size_t(i)])
            out.interrupted.insert(session.id);
        out.sessions.append(std::move(session));
        out.spans.append(span);
    }
}

// What is left whole of a damaged file.
void recover(Read& out, QByteArrayView bytes, const SessionJson::ReadContext& context)
{
    const SessionsFileLayout::Remains remains = SessionsFileLayout::recover(bytes);
    ParsedList parsed = readEach(remains.sessions.size(), context, [&](int i, bool* whole) {
        return parsePart(remains.sessions.at(i), whole);
    });
    take(out, parsed, nullptr, bytes, context);
    out.unread += remains.broken;
    if (!remains.current.isEmpty()) {
        const QByteArray list = '[' + remains.current.toByteArray() + ']';
        out.currentId = QJsonDocument::fromJson(list).array().at(0).toString();
    }
}

} // namespace

Read read(const QString& path, const SessionJson::ReadContext& context, Depth others)
{
    Read out;
    FileHandle file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen() && errno == ENOENT)
        return out;
    out.found = true;
    out.damaged = true;
    if (!file.isOpen())
        return out;
    // Sessions left shelved are read from a copy made first: the file is
    // another program's to change from now on.
    if (others == Depth::Listed && (!out.held.open(path) || !out.held.appendWhole(file.fd()))) {
        out.held = HeldTexts();
        others = Depth::Whole;
    }
    const Bytes bytes(out.held.isOpen() ? out.held.fd() : file.fd());
    out.file = std::move(file);
    if (bytes.failed())
        return out;
    const QByteArrayView all = bytes.view();

    // The list's sessions are parsed side by side when the file is laid out
    // as this program writes it; else the file is parsed whole.
    qsizetype scanned = 0;
    const std::optional<SessionsFileLayout::Layout> layout =
        SessionsFileLayout::find(all, [&](qsizetype offset) {
            bytes.release(all.sliced(scanned, offset - scanned));
            scanned = offset;
        });
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(
        layout ? layout->rest : QByteArray::fromRawData(all.data(), all.size()), &error);
    const QJsonObject root = document.object();
    const QJsonValue list = root.value(QLatin1StringView("sessions"));
    // Only an empty object holds nothing; any other shape is kept aside.
    const bool listed = error.error == QJsonParseError::NoError && document.isObject()
        && (list.isArray() || root.isEmpty()) && !(layout ? hasDamage(layout->rest) : hasDamage(all));
    if (listed) {
        const QJsonArray array = list.toArray();
        const QString currentId = root.value(QLatin1StringView("current")).toString();
        // Only a session whose text stays known can wait in the copy.
        std::function<bool(const QString&)> listed;
        if (others == Depth::Listed)
            listed = [&currentId](const QString& id) { return id != currentId; };
        ParsedList parsed = layout ? readEach(
                                layout->sessions.size(), context,
                                [&](int i, bool* whole) {
                                    const QJsonObject object = parsePart(layout->sessions.at(i), whole);
                                    bytes.release(layout->sessions.at(i));
                                    return object;
                                },
                                listed)
                                   : readEach(array.size(), context, [&](int i, bool* whole) {
                                         *whole = true;
                                         return array.at(i).toObject();
                                     });
        if (std::all_of(parsed.whole.cbegin(), parsed.whole.cend(), [](char c) { return c != 0; })) {
            out.damaged = false;
            out.currentId = currentId;
            // Spans only where they lie in the held copy.
            take(out, parsed, layout && out.held.isOpen() ? &layout->sessions : nullptr, all, context);
            return out;
        }
    }
    out.held = HeldTexts();
    recover(out, all, context);
    return out;
}

QString write(const QString& path, const QList<Sessions::Session>& sessions, const QString& currentId)
{
    const QList<QByteArray> texts = QtConcurrent::blockingMapped(sessions, &sessionText);
    return replace(path, texts, currentId);
}

QByteArray sessionText(const Sessions::Session& session)
{
    // Inside {"sessions": [...]}: two levels in. Made in a buffer that each
    // thread keeps, then copied at its size: a grown buffer holds twice
    // what it must.
    thread_local QByteArray buffer;
    buffer.resize(0);
    IndentedJson json(buffer);
    json.indent(2);
    SessionJson::writeText(json, session, 2);
    QByteArray text(buffer.constData(), buffer.size());
    if (buffer.capacity() > (qsizetype(1) << 20))
        buffer = QByteArray(); // a long data table's room is not kept
    return text;
}

namespace {

// Laid out as QJsonDocument lays out {"current": id, "sessions": [...]},
// written piece by piece, so the whole file is never copied together.
// False when the device refused a piece.
// Parts to copy need `copier`, the file being written.
bool composeInto(QIODevice& device, AtomicFile* copier, const QList<Part>& parts, const QString& currentId,
                 QList<Span>* spans)
{
    const QByteArray quoted = QJsonDocument(QJsonArray{currentId}).toJson(QJsonDocument::Compact);
    QByteArray head = "{\n    \"current\": ";
    head.append(quoted.constData() + 1, quoted.size() - 2);
    head += ",\n    \"sessions\": [\n";
    qint64 at = 0;
    const auto put = [&](QByteArrayView bytes) {
        at += bytes.size();
        return device.write(bytes.data(), bytes.size()) == bytes.size();
    };
    bool ok = put(head);
    for (qsizetype i = 0; i < parts.size() && ok; ++i) {
        const Part& part = parts.at(i);
        if (i > 0)
            ok = put(",\n");
        const Span span{at, part.copy.isValid() ? part.copy.length : part.text.size()};
        if (part.copy.isValid()) {
            ok = ok && copier && copier->copyFrom(part.from, part.copy.offset, part.copy.length);
            at += part.copy.length;
        } else {
            ok = ok && put(part.text);
        }
        if (spans)
            spans->append(span);
    }
    if (ok && !parts.isEmpty())
        ok = put("\n");
    return ok && put("    ]\n}\n");
}

QList<Part> madeParts(const QList<QByteArray>& texts)
{
    QList<Part> parts;
    parts.reserve(texts.size());
    for (const QByteArray& text : texts)
        parts.append({text, {}});
    return parts;
}

} // namespace

QByteArray compose(const QList<QByteArray>& texts, const QString& currentId)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    composeInto(buffer, nullptr, madeParts(texts), currentId, nullptr);
    return buffer.data();
}

Replaced replace(const QString& path, const QList<Part>& parts, const QString& currentId)
{
    Replaced out;
    AtomicFile file(path);
    out.spans.reserve(parts.size());
    if (!file.open() || !composeInto(file, &file, parts, currentId, &out.spans) || !file.commit()) {
        out.error = file.errorString();
        out.spans.clear();
        return out;
    }
    out.file = file.takeCommitted();
    return out;
}

QString replace(const QString& path, const QList<QByteArray>& texts, const QString& currentId)
{
    return replace(path, madeParts(texts), currentId).error;
}

} // namespace SessionsFile
