#include "script/library/MappedFile.h"

namespace Script {

std::shared_ptr<const MappedFile> MappedFile::open(const QString& path, QString* error)
{
    std::shared_ptr<MappedFile> file(new MappedFile(path));
    if (!file->m_file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file->m_file.errorString();
        return nullptr;
    }
    const qint64 size = file->m_file.size();
    if (size > 0) {
        if (uchar* mapped = file->m_file.map(0, size)) {
            file->m_bytes = QByteArrayView(reinterpret_cast<const char*>(mapped), size);
            return file;
        }
    }
    file->m_copy = file->m_file.readAll();
    file->m_file.close();
    file->m_bytes = QByteArrayView(file->m_copy);
    return file;
}

MappedFile::~MappedFile() = default; // closing the file unmaps it

} // namespace Script
