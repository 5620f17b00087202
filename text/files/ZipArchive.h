#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

class QIODevice;

// A zip archive (an office document) read with bounds: no entry inflates past
// maxEntryBytes, one archive never yields more than maxTotalBytes and never
// has more than maxReadBytes of its file read, whatever sizes its headers
// claim or however often an entry is asked for. Entries are stored or
// deflated; others (bzip2, LZMA, ZIP64 sizes) are known but not read. This is
// the one place that knows Qt's private zip reader.
class ZipArchive
{
public:
    static constexpr qint64 maxEntryBytes = 64ll * 1024 * 1024;
    static constexpr qint64 maxTotalBytes = 160ll * 1024 * 1024;
    static constexpr qint64 maxReadBytes = 512ll * 1024 * 1024;

    explicit ZipArchive(const QString& path);

    // Readable, without error, and holding at least one entry.
    bool isUsable() const { return m_usable; }

    // The entry's inflated bytes; empty when the entry is missing, damaged or
    // over the bounds (the last sets exceededLimit()).
    QByteArray read(const QString& name);
    // The entry as a stream, inflated as it is read, for readers that may stop
    // early. It ends at the bounds (setting exceededLimit()), so a reader
    // keeps what came before them. Null when the entry is missing or damaged.
    // The archive must outlive the stream.
    std::unique_ptr<QIODevice> open(const QString& name);
    bool exceededLimit() const { return m_exceeded; }
    // An entry asked for is there but stored in a way this reader does not
    // read, or the archive's directory is in such a form.
    bool foundUnreadable() const { return m_unreadable; }

private:
    class EntryStream;

    struct Entry {
        quint16 method = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 headerOffset = 0;
        bool readable() const;
    };

    void readDirectory();
    QByteArray inflateRaw(const QByteArray& compressed, qint64 limit, bool* over) const;
    bool readCompressed(const QString& name, quint16* method, QByteArray* compressed, qint64* limit);

    QString m_path;
    bool m_usable = false;
    bool m_exceeded = false;
    bool m_unreadable = false;
    qint64 m_delivered = 0;
    qint64 m_read = 0;
    QHash<QString, Entry> m_entries;
};
