/*
 * Builds zip archives in memory for tests, including archives whose headers disagree with their
 * data. Adding an entry deflates its bytes at once and keeps them with their checksum and true
 * size; no header is laid out until the archive's bytes are asked for. The layout then writes each
 * local header with its data, gathers the central directory on the side, and puts that and the end
 * record last. A claimed size is applied only during layout, so it covers entries added before or
 * after the claim.
 */
#pragma once

#include "text/files/ZipArchive.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <QList>
#include <QString>

#include <functional>

#include <zlib.h>

// (Header only: every tst_*.cpp file is a test of its own.)
// Writes zip archives for the tests: real office files rebuilt with a changed
// part, and archives with huge or lying entries.
class TestZip
{
public:
    // Calls `produce` until it returns an empty chunk; the chunks are the
    // entry's bytes, deflated as they come.
    void addStreamed(const QString& name, const std::function<QByteArray()>& produce);
    void add(const QString& name, const QByteArray& data);
    // Makes the headers of every entry claim this inflated size.
    void claimSize(quint32 size) { m_claimedSize = size; m_claim = true; }
    // Marks the last entry as stored in a way the reader does not read (its
    // bytes stay deflated): another method, or ZIP64 sizes.
    enum class Stored { Bzip2, Lzma, Zip64 };
    void storeLast(Stored how);
    QByteArray bytes() const;
    bool write(const QString& path) const;

    // Every entry of an existing archive, through the reader under test.
    static QList<std::pair<QString, QByteArray>> entriesOf(const QString& path,
                                                           const QStringList& names);

private:
    struct Entry
    {
        QString name;
        QByteArray compressed;
        quint32 crc = 0;
        quint32 size = 0;
        // Deflate, which is how addStreamed makes the bytes; storeLast changes only this label.
        quint16 method = 8;
        bool zip64 = false;
    };
    QList<Entry> m_entries;
    // Kept apart from the size so that a claim of 0 also counts.
    bool m_claim = false;
    quint32 m_claimedSize = 0;
};

namespace testzip {

inline void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// Zip numbers are little-endian on every host: 0x04034b50 goes out as 50 4b 03 04, which begins
// with "PK".
inline void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace testzip

inline void TestZip::addStreamed(const QString& name, const std::function<QByteArray()>& produce)
{
    Entry entry;
    entry.name = name;
    z_stream stream{};
    // Negative window bits give raw deflate, without the zlib header and trailer, as a zip entry
    // holds it.
    deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    uLong crc = crc32(0, nullptr, 0);
    quint64 size = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        QByteArray chunk = produce();
        const bool last = chunk.isEmpty();
        // The empty last chunk leaves the checksum as it is, since Qt gives a non-null pointer
        // even then; a null one would make crc32 start again.
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(chunk.size()));
        size += quint64(chunk.size());
        stream.next_in = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_in = uInt(chunk.size());
        int status = Z_OK;
        // A full buffer may mean that deflate holds more output, so it is called again until room
        // is left. After the last chunk it must also reach Z_STREAM_END, or the entry would lack
        // its end.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            entry.compressed.append(buffer.constData(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
        if (last)
            break;
    }
    deflateEnd(&stream);
    entry.crc = quint32(crc);
    // Capped rather than wrapped: 5 GiB would otherwise be recorded as 1 GiB.
    entry.size = quint32(qMin<quint64>(size, 0xFFFFFFFFu));
    m_entries.append(entry);
}

inline void TestZip::add(const QString& name, const QByteArray& data)
{
    // The first call hands over the data and the second ends the entry. Empty data ends it on the
    // first call.
    bool given = false;
    addStreamed(name, [&] {
        if (given)
            return QByteArray();
        given = true;
        return data;
    });
}

inline void TestZip::storeLast(Stored how)
{
    // Needs an entry already added, as last() may not be called on an empty list.
    Entry& entry = m_entries.last();
    if (how == Stored::Zip64)
        entry.zip64 = true;
    else
        entry.method = how == Stored::Bzip2 ? 12 : 14;
}

inline QByteArray TestZip::bytes() const
{
    QByteArray out;
    // Filled in the same pass, because each record needs the offset at which its local header
    // began.
    QByteArray directory;
    for (const Entry& entry : m_entries) {
        const QByteArray name = entry.name.toUtf8();
        const quint32 size = m_claim ? m_claimedSize : entry.size;
        const quint32 offset = quint32(out.size());
        testzip::put32(out, 0x04034b50);
        testzip::put16(out, 20);
        // ZIP64 keeps the sizes in an extra field, and writes a mark in their place.
        QByteArray extra;
        if (entry.zip64) {
            testzip::put16(extra, 0x0001);
            // The length of what follows: two 64-bit sizes, inflated first, each written as a low
            // half and a zero high half.
            testzip::put16(extra, 16);
            testzip::put32(extra, size);
            testzip::put32(extra, 0);
            testzip::put32(extra, quint32(entry.compressed.size()));
            testzip::put32(extra, 0);
        }
        const quint32 shownSize = entry.zip64 ? 0xFFFFFFFF : size;
        const quint32 shownCompressed = entry.zip64 ? 0xFFFFFFFF : quint32(entry.compressed.size());
        testzip::put16(out, 0x0800);
        testzip::put16(out, entry.method);
        testzip::put32(out, 0);
        testzip::put32(out, entry.crc);
        // The compressed size stays true under a claimed size, so the entry's data can still be
        // delimited.
        testzip::put32(out, shownCompressed);
        testzip::put32(out, shownSize);
        // Counted in UTF-8 bytes, not characters: a two-letter Cyrillic name has length 4.
        testzip::put16(out, quint16(name.size()));
        testzip::put16(out, quint16(extra.size()));
        out += name;
        out += extra;
        out += entry.compressed;

        testzip::put32(directory, 0x02014b50);
        testzip::put16(directory, 20);
        testzip::put16(directory, 20);
        testzip::put16(directory, 0x0800);
        testzip::put16(directory, entry.method);
        testzip::put32(directory, 0);
        testzip::put32(directory, entry.crc);
        testzip::put32(directory, shownCompressed);
        testzip::put32(directory, shownSize);
        testzip::put16(directory, quint16(name.size()));
        testzip::put16(directory, quint16(extra.size()));
        testzip::put16(directory, 0);
        testzip::put16(directory, 0);
        testzip::put16(directory, 0);
        testzip::put32(directory, 0);
        testzip::put32(directory, offset);
        directory += name;
        directory += extra;
    }
    const quint32 directoryOffset = quint32(out.size());
    out += directory;
    testzip::put32(out, 0x06054b50);
    testzip::put16(out, 0);
    testzip::put16(out, 0);
    testzip::put16(out, quint16(m_entries.size()));
    testzip::put16(out, quint16(m_entries.size()));
    testzip::put32(out, quint32(directory.size()));
    testzip::put32(out, directoryOffset);
    testzip::put16(out, 0);
    return out;
}

inline bool TestZip::write(const QString& path) const
{
    QFile file(path);
    // Opening this way empties an existing file first.
    return file.open(QIODevice::WriteOnly) && file.write(bytes()) >= 0;
}

// Gives one pair for each name asked for, in that order, so the caller can change a part and add
// them all to a new archive.
inline QList<std::pair<QString, QByteArray>> TestZip::entriesOf(const QString& path,
                                                         const QStringList& names)
{
    ZipArchive archive(path);
    QList<std::pair<QString, QByteArray>> entries;
    for (const QString& name : names)
        entries.append({name, archive.read(name)});
    return entries;
}
