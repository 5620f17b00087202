/*
 * Reads entries of a ZIP file under limits on entry size, total output and compressed bytes read.
 * Qt's reader only decides whether the archive is usable; the directory is then parsed here into a
 * table of names and positions. An entry can be had whole, through read(), or as a device
 * inflating on demand, through open(). Both fetch the compressed bytes through readCompressed()
 * and add what they deliver to the same total, so each entry leaves less room for later ones.
 * Failures come back as empty or null results, with flags noting a limit reached or an entry that
 * cannot be read.
 */
#include "text/files/ZipArchive.h"

#include <QFile>
#include <QtEndian>
#include <QtGui/private/qzipreader_p.h>

#include <zlib.h>

#include <cstring>

namespace {

constexpr quint32 endOfDirectorySignature = 0x06054b50;
constexpr quint32 directoryEntrySignature = 0x02014b50;
constexpr quint32 localHeaderSignature = 0x04034b50;
constexpr qint64 endOfDirectorySize = 22;
constexpr qint64 maxCommentSize = 0xFFFF;
// A ZIP64 archive or entry keeps its real sizes and offsets elsewhere and
// writes this in their place.
constexpr quint32 zip64Marker = 0xFFFFFFFF;
constexpr quint16 stored = 0;
constexpr quint16 deflated = 8;

// The caller must have checked that at + 2 bytes are there; u32 below likewise needs four.
quint16 u16(const QByteArray& b, qint64 at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 u32(const QByteArray& b, qint64 at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

} // namespace

bool ZipArchive::Entry::readable() const
{
    return (method == stored || method == deflated) && compressedSize != zip64Marker && size != zip64Marker
        && headerOffset != zip64Marker;
}

ZipArchive::ZipArchive(const QString& path) : m_path(path)
{
    {
        // The inner block closes Qt's reader before readDirectory() opens the file again.
        QZipReader reader(path);
        m_usable = reader.isReadable() && reader.status() == QZipReader::NoError && reader.count() > 0;
    }
    if (m_usable)
        readDirectory();
}

// Qt's reader inflates an entry in one piece, sized by the header and doubled
// until it fits, so a lying header has no bound; entries are therefore located
// here and inflated in a stream that stops at the limit.
void ZipArchive::readDirectory()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 fileSize = file.size();
    // The end record is 22 bytes plus a comment whose length is a 16-bit field, so it starts
    // within the last 22 + 65535 = 65557 bytes.
    const qint64 tailSize = qMin(fileSize, endOfDirectorySize + maxCommentSize);
    file.seek(fileSize - tailSize);
    const QByteArray tail = file.read(tailSize);
    qint64 end = -1;
    // Searches backwards, so the match nearest the end of the file wins. A file under 22 bytes
    // gives a negative start and no search; otherwise each match has a whole record behind it for
    // the reads below.
    for (qint64 i = tail.size() - endOfDirectorySize; i >= 0; --i) {
        if (u32(tail, i) == endOfDirectorySignature) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return;
    const quint32 directorySize = u32(tail, end + 12);
    const quint32 directoryOffset = u32(tail, end + 16);
    if (directorySize == zip64Marker || directoryOffset == zip64Marker) {
        m_unreadable = true;
        return;
    }
    // Widened to 64 bits first: an offset of 0xFFFFFFF0 plus a size of 0x20 would wrap to 0x10 in
    // 32 bits and pass.
    if (qint64(directoryOffset) + directorySize > fileSize)
        return;
    file.seek(directoryOffset);
    const QByteArray dir = file.read(directorySize);
    qint64 at = 0;
    while (at + 46 <= dir.size() && u32(dir, at) == directoryEntrySignature) {
        Entry entry;
        entry.method = u16(dir, at + 10);
        entry.compressedSize = u32(dir, at + 20);
        entry.size = u32(dir, at + 24);
        const quint16 nameLength = u16(dir, at + 28);
        // The fixed 46 bytes are followed by name, extra field and comment. With a 19-byte name
        // and neither of the others, the next entry is 65 bytes on. The step is at least 46, so
        // the loop must end.
        const qint64 next = at + 46 + nameLength + u16(dir, at + 30) + u16(dir, at + 32);
        entry.headerOffset = u32(dir, at + 42);
        if (at + 46 + nameLength > dir.size())
            break;
        const QString name = QString::fromUtf8(dir.mid(at + 46, nameLength));
        // When a name occurs twice, the first entry is kept.
        if (!m_entries.contains(name))
            m_entries.insert(name, entry);
        at = next;
    }
}

// Finds the entry's data and loads as much of it as the limit can need. The outputs count only
// when it returns true, since some are set before a later step can fail.
bool ZipArchive::readCompressed(const QString& name, quint16* method, QByteArray* compressed, qint64* limit)
{
    const auto it = m_entries.constFind(name);
    if (it == m_entries.constEnd())
        return false;
    const Entry entry = *it;
    if (!entry.readable()) {
        m_unreadable = true;
        return false;
    }
    *limit = qMin(maxEntryBytes, maxTotalBytes - m_delivered);
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(entry.headerOffset))
        return false;
    const QByteArray header = file.read(30);
    if (header.size() < 30 || u32(header, 0) != localHeaderSignature)
        return false;
    // Name and extra lengths are taken from the local header, because its extra field may differ
    // in length from the directory's.
    if (!file.seek(qint64(entry.headerOffset) + 30 + u16(header, 26) + u16(header, 28)))
        return false;
    if (qint64(entry.compressedSize) > file.size() - file.pos())
        return false;
    *method = entry.method;
    // No more is read than could inflate to the limit and a byte past it:
    // stored bytes one for one, deflated ones at worst at 15 bits a byte.
    const qint64 needed = entry.method == stored ? *limit + 1 : 2 * (*limit + 1) + 65536;
    // With a limit of 1000, a deflated entry of 10,000,000 bytes is cut to 2 * 1001 + 65536 =
    // 67538, still enough to show that it goes past the limit.
    const qint64 wanted = qMin<qint64>(entry.compressedSize, needed);
    // This budget spans the whole archive object, and reading the same entry again is charged
    // again.
    if (wanted > maxReadBytes - m_read) {
        m_exceeded = true;
        return false;
    }
    *compressed = file.read(wanted);
    m_read += compressed->size();
    return true;
}

// Returns the whole entry or nothing; a cut-off piece is not returned when a limit is passed. An
// empty result may also be a missing or truly empty entry.
QByteArray ZipArchive::read(const QString& name)
{
    const auto it = m_entries.constFind(name);
    if (it == m_entries.constEnd())
        return {};
    if (!it->readable()) {
        m_unreadable = true;
        return {};
    }
    // Turns away an entry by its declared size before the file is touched. The declared size is
    // not relied on further: the real output is measured below.
    if (qint64(it->size) > qMin(maxEntryBytes, maxTotalBytes - m_delivered)) {
        m_exceeded = true;
        return {};
    }
    quint16 method = 0;
    QByteArray compressed;
    qint64 limit = 0;
    if (!readCompressed(name, &method, &compressed, &limit))
        return {};

    QByteArray data;
    bool over = false;
    if (method == stored) {
        over = compressed.size() > limit;
        if (!over)
            data = compressed;
    } else {
        data = inflateRaw(compressed, limit, &over);
    }
    if (over) {
        m_exceeded = true;
        return {};
    }
    m_delivered += data.size();
    return data;
}

QByteArray ZipArchive::inflateRaw(const QByteArray& compressed, qint64 limit, bool* over) const
{
    z_stream stream{};
    // Negative window bits select raw deflate, as ZIP entries carry no zlib header.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());

    QByteArray out;
    constexpr qint64 chunk = 256 * 1024;
    int status = Z_OK;
    while (status == Z_OK) {
        if (out.size() >= limit + 1) {
            *over = true;
            break;
        }
        const qint64 used = out.size();
        // The buffer can grow to one byte past the limit and no further. With a limit of 300000
        // the rooms are 262144 and 37857, and reaching 300001 proves the entry too long.
        const qint64 room = qMin(chunk, limit + 1 - used);
        out.resize(used + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = uInt(room);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(used + room - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break; // truncated stream: keep what was read
    }
    inflateEnd(&stream);
    // Catches a stream that finishes on exactly that extra byte, where the loop ends before its
    // own test.
    if (out.size() > limit)
        *over = true;
    return *over ? QByteArray() : out;
}

// One entry inflated a piece at a time as a reader asks for it; at the bounds
// the stream ends and the archive notes it.
class ZipArchive::EntryStream : public QIODevice
{
public:
    EntryStream(ZipArchive& archive, quint16 method, QByteArray compressed, qint64 limit)
        : m_archive(archive), m_method(method), m_compressed(std::move(compressed)), m_limit(limit)
    {
        if (m_method == deflated) {
            m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
            // zlib reads straight from m_compressed, so the array must stay unchanged for as long
            // as the stream lives.
            m_stream.next_in = reinterpret_cast<Bytef*>(m_compressed.data());
            m_stream.avail_in = uInt(m_compressed.size());
        }
        open(QIODevice::ReadOnly);
    }
    ~EntryStream() override
    {
        if (m_method == deflated && m_ready)
            inflateEnd(&m_stream);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_done || maxSize <= 0)
            return m_done ? -1 : 0;
        const qint64 room = m_limit - m_produced;
        if (room <= 0)
            return atBound();
        const qint64 want = qMin(maxSize, room);
        qint64 got = 0;
        if (m_method == stored) {
            // For stored data m_produced is also the read position.
            got = qMin(want, qint64(m_compressed.size()) - m_produced);
            std::memcpy(data, m_compressed.constData() + m_produced, size_t(qMax<qint64>(got, 0)));
            if (got <= 0)
                m_done = true;
        } else if (m_method == deflated && m_ready) {
            m_stream.next_out = reinterpret_cast<Bytef*>(data);
            m_stream.avail_out = uInt(want);
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            got = want - m_stream.avail_out;
            // Bytes made by this last call are still returned; the next call reports the end.
            if (status != Z_OK)
                m_done = true; // the end, or damage: keep what came
        } else {
            m_done = true;
        }
        m_produced += got;
        m_archive.m_delivered += got;
        if (got == 0 && m_done)
            return -1;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Tells an entry that ends exactly at the limit from one that goes on. With a limit of 1000, a
    // longer stored entry has 1001 bytes loaded, so one is left over and the archive is marked as
    // exceeded.
    qint64 atBound()
    {
        // Past the bound only when something is left to inflate.
        char probe = 0;
        bool more = false;
        if (m_method == stored) {
            more = m_produced < m_compressed.size();
        } else if (m_method == deflated && m_ready) {
            m_stream.next_out = reinterpret_cast<Bytef*>(&probe);
            m_stream.avail_out = 1;
            more = inflate(&m_stream, Z_NO_FLUSH) == Z_OK && m_stream.avail_out == 0;
        }
        if (more)
            m_archive.m_exceeded = true;
        m_done = true;
        return -1;
    }

    // A plain reference: the archive must outlive its streams.
    ZipArchive& m_archive;
    quint16 m_method;
    QByteArray m_compressed;
    qint64 m_limit;
    qint64 m_produced = 0;
    z_stream m_stream{};
    bool m_ready = false;
    bool m_done = false;
};

// Unlike read(), this does not look at the declared size, so an oversized entry is delivered up to
// the limit. Null means the entry is missing, unreadable or could not be loaded.
std::unique_ptr<QIODevice> ZipArchive::open(const QString& name)
{
    quint16 method = 0;
    QByteArray compressed;
    qint64 limit = 0;
    if (!readCompressed(name, &method, &compressed, &limit))
        return nullptr;
    return std::make_unique<EntryStream>(*this, method, std::move(compressed), limit);
}
