#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

class QIODevice;

// A zip archive (an office document) read with bounds: no entry inflates past
// maxEntryBytes and one archive never yields more than maxTotalBytes, whatever
// sizes its headers claim. This is the one place that knows Qt's private zip
// reader.
class ZipArchive
{
public:
    static constexpr qint64 maxEntryBytes = 64ll * 1024 * 1024;
    static constexpr qint64 maxTotalBytes = 160ll * 1024 * 1024;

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

private:
    class EntryStream;

    struct Entry {
        quint16 method = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 headerOffset = 0;
    };

    void readDirectory();
    QByteArray inflateRaw(const QByteArray& compressed, qint64 limit, bool* over) const;
    bool readCompressed(const QString& name, quint16* method, QByteArray* compressed, qint64* limit);

    QString m_path;
    bool m_usable = false;
    bool m_exceeded = false;
    qint64 m_delivered = 0;
    QHash<QString, Entry> m_entries;
};
