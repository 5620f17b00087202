/*
 * Appends texts to one nameless file and reads them back by span. open() comes first; until it
 * succeeds, the other calls give an invalid span, false or an empty text. The appends all end in
 * added(), which either reports the new span or cuts the file back, and leaves the file position
 * at the end for the next append. read() names its own offset, so it does not move that position.
 */
#include "app/sessions/HeldTexts.h"

#include "services/files/FileCopy.h"
#include "services/files/FolderAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t fileBits = S_IRUSR | S_IWUSR;

// Where the system makes no nameless files: a named one, gone at once. A
// kill in between leaves what the store removes at its next start.
int openNamed(int folder, const QByteArray& beside)
{
    for (int i = 0; i < 100; ++i) {
        QByteArray name = beside + '.';
        for (int j = 0; j < 6; ++j)
            name += char('a' + QRandomGenerator::global()->bounded(26));
        const int fd =
            ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileBits);
        if (fd >= 0) {
            ::unlinkat(folder, name.constData(), 0);
            return fd;
        }
        // Only a name that is already taken earns another try; any other error would come back
        // with the next name too.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

} // namespace

bool HeldTexts::open(const QString& path)
{
    m_file.reset();
    m_size = 0;
    const QFileInfo file(path);
    const FolderAccess::Opened opened = FolderAccess::open(file.absolutePath());
    if (!opened.folder.isOpen())
        return false;
    // O_TMPFILE takes a folder, and "." resolved against the open descriptor is that very folder,
    // even if its path leads elsewhere by now.
    int fd = ::openat(opened.folder.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, fileBits);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        fd = openNamed(opened.folder.fd(), QFile::encodeName(file.fileName()));
    m_file.reset(fd);
    return isOpen();
}

SessionsFile::Span HeldTexts::added(qint64 from, int error)
{
    // The size is measured rather than summed, and an append of no bytes still gives a valid span
    // of length 0. If the failed part cannot be cut off again, the file is closed and the texts
    // held so far go with it.
    if (error == 0) {
        m_size = ::lseek(m_file.fd(), 0, SEEK_END);
        if (m_size >= from)
            return {from, m_size - from};
    }
    // What came of a part is not kept.
    if (::ftruncate(m_file.fd(), from) == 0 && ::lseek(m_file.fd(), from, SEEK_SET) == from)
        m_size = from;
    else
        m_file.reset();
    return {};
}

SessionsFile::Span HeldTexts::append(QByteArrayView text)
{
    if (!isOpen())
        return {};
    const qint64 from = m_size;
    return added(from, FileCopy::writeAll(m_file.fd(), text.data(), text.size()));
}

SessionsFile::Span HeldTexts::appendFrom(int fd, SessionsFile::Span span)
{
    if (!isOpen() || !span.isValid())
        return {};
    const qint64 from = m_size;
    return added(from, FileCopy::range(fd, span.offset, m_file.fd(), span.length));
}

bool HeldTexts::appendWhole(int fd)
{
    return isOpen() && m_size == 0 && added(0, FileCopy::whole(fd, m_file.fd())).isValid();
}

QByteArray HeldTexts::read(SessionsFile::Span span) const
{
    // A span that ends past m_size is refused before any memory is taken for it.
    if (!isOpen() || !span.isValid() || span.offset + span.length > m_size)
        return {};
    QByteArray text(span.length, Qt::Uninitialized);
    // pread may return fewer bytes than asked for, so the loop goes on from there; an error or an
    // early end gives an empty text, not a part of one.
    for (qint64 at = 0; at < text.size();) {
        const ssize_t got =
            ::pread(m_file.fd(), text.data() + at, size_t(text.size() - at), span.offset + at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        at += got;
    }
    return text;
}
