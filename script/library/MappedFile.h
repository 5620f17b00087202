#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <memory>

namespace Script {

// The bytes of a file, read once and kept while anything points into them.
// Mapped into memory where the system allows: a file of many megabytes then
// costs neither a copy nor fresh memory. The mapping keeps the file's old
// content readable after the file is replaced by renaming, as a save does.
class MappedFile
{
public:
    // Null with `*error` set to the system's text when the file does not open.
    static std::shared_ptr<const MappedFile> open(const QString& path, QString* error);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    QByteArrayView bytes() const { return m_bytes; }

private:
    explicit MappedFile(const QString& path) : m_file(path) {}

    QFile m_file;
    QByteArray m_copy; // when the file cannot be mapped
    QByteArrayView m_bytes;
};

} // namespace Script
