/*
 * Gathers written bytes in a buffer, passes them to a temporary file and puts that file in the
 * target's place on commit. open must come first: it holds the folder open, and creating, renaming
 * and removing all go through that descriptor. The first failure is remembered in m_failed, which
 * stops later writes and turns commit into cancel. An object destroyed without a commit removes
 * its temporary file.
 */
#include "services/files/AtomicFile.h"

#include "services/files/FileCopy.h"
#include "services/files/FileMessages.h"
#include "services/files/FolderAccess.h"
#include "services/files/SaveFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t fileBits = S_IRUSR | S_IWUSR;
constexpr qsizetype bufferSize = 64 * 1024;
constexpr int nameTries = 100;

// The last part of a temporary name: six letters and digits mixed as
// SaveFiles::isSaveTail wants them, so that the leftovers of a save cut
// short are told from a name a person gives ("backup").
QByteArray randomTail()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray tail(6, Qt::Uninitialized);
    // Draws again until isSaveTail accepts the tail, so a name made here is also recognised as a
    // leftover later.
    do {
        // The minus one leaves out the terminating zero of the array.
        for (char& c : tail)
            c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    } while (!SaveFiles::isSaveTail(QString::fromLatin1(tail)));
    return tail;
}

// A sync interrupted by a signal is started again; after another failure errno is left for the
// caller to read.
int syncRetrying(int fd)
{
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

AtomicFile::AtomicFile(const QString& path)
    : m_path(path), m_name(QFile::encodeName(QFileInfo(path).fileName()))
{}

AtomicFile::~AtomicFile()
{
    removeTemporary();
}

bool AtomicFile::fail(const QString& error)
{
    // Keeps the text of the first failure, since later ones tend to follow from it. The result is
    // false so that callers can return it directly.
    if (!m_failed)
        setErrorString(error);
    m_failed = true;
    return false;
}

bool AtomicFile::open(OpenMode mode)
{
    // Unbuffered may come with WriteOnly, but other flags are refused. m_name is empty for a path
    // that ends in a slash.
    if (isOpen() || (mode & ~Unbuffered) != WriteOnly || m_name.isEmpty()) {
        setErrorString(FileMessages::systemError(EINVAL));
        return false;
    }
    m_failed = false;
    FolderAccess::Opened folder = FolderAccess::open(QFileInfo(m_path).absolutePath());
    if (!folder.folder.isOpen()) {
        setErrorString(folder.error);
        return false;
    }
    m_folder = std::move(folder.folder);
    int error = EEXIST;
    // Only a name already taken is worth another try. Any other error, or success with 0, ends the
    // loop; after 100 clashes EEXIST remains and is reported.
    for (int i = 0; i < nameTries && error == EEXIST; ++i) {
        const QByteArray name = m_name + '.' + randomTail();
        // The name is relative to the held folder, so a folder renamed meanwhile still gets the
        // commit or the clean-up.
        const int fd = ::openat(m_folder.fd(), name.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileBits);
        if (fd < 0) {
            error = errno;
            continue;
        }
        m_file.reset(fd);
        m_temporary = name;
        error = 0;
    }
    if (error != 0) {
        setErrorString(FileMessages::systemError(error));
        m_folder.reset();
        return false;
    }
    ::fchmod(m_file.fd(), fileBits); // exactly, whatever the umask took away
    m_buffer.reserve(bufferSize);
    // Unbuffered is added because m_buffer already does the gathering.
    return QIODevice::open(WriteOnly | Unbuffered);
}

bool AtomicFile::writeOut(const char* data, qint64 length)
{
    const int error = FileCopy::writeAll(m_file.fd(), data, length);
    return error == 0 || fail(FileMessages::systemError(error));
}

bool AtomicFile::flushBuffer()
{
    if (m_failed)
        return false;
    const bool ok = writeOut(m_buffer.constData(), m_buffer.size());
    // Resizing to zero, unlike clear, keeps the reserved room for the next bytes.
    m_buffer.resize(0);
    return ok;
}

qint64 AtomicFile::writeData(const char* data, qint64 length)
{
    if (m_failed || !m_file.isOpen())
        return -1;
    // With 60000 bytes held, 10000 more would pass 65536, so the held bytes are written out first
    // and the new ones start the buffer again.
    if (m_buffer.size() + length <= bufferSize) {
        m_buffer.append(data, length);
        return length;
    }
    if (!flushBuffer())
        return -1;
    // Pieces of a full buffer or more go straight to the file. They may do so only after the flush
    // above, or the bytes would change order.
    if (length < bufferSize) {
        m_buffer.append(data, length);
        return length;
    }
    return writeOut(data, length) ? length : -1;
}

bool AtomicFile::copyFrom(int fd, qint64 offset, qint64 length)
{
    // Buffered bytes go out first, so that the copied range lands after them.
    if (!isOpen() || !flushBuffer())
        return false;
    if (const int error = FileCopy::range(fd, offset, m_file.fd(), length))
        return fail(FileMessages::systemError(error));
    return true;
}

bool AtomicFile::commit()
{
    if (!isOpen() || !m_file.isOpen())
        return false;
    // The order matters: flush, then sync, then rename. Renaming before the sync could leave an
    // incomplete file under the target's name after a crash.
    const bool written =
        flushBuffer() && (syncRetrying(m_file.fd()) == 0 || fail(FileMessages::systemError(errno)));
    if (written && ::renameat(m_folder.fd(), m_temporary.constData(), m_folder.fd(), m_name.constData()) != 0)
        fail(FileMessages::systemError(errno));
    if (m_failed) {
        cancel();
        return false;
    }
    // The rename used up this name, so there is nothing left for removeTemporary to delete.
    m_temporary.clear();
    // The new file is whole and in place; a folder that cannot be synced
    // only leaves the rename to the system's own time.
    syncRetrying(m_folder.fd());
    // Moving the descriptor keeps the new file open for takeCommitted while the device itself
    // closes.
    m_committed = std::move(m_file);
    m_folder.reset();
    QIODevice::close();
    return true;
}

void AtomicFile::cancel()
{
    // Must precede the reset of m_folder, which unlinkat needs.
    removeTemporary();
    m_file.reset();
    m_folder.reset();
    m_buffer.clear();
    if (isOpen())
        QIODevice::close();
}

void AtomicFile::removeTemporary()
{
    if (!m_temporary.isEmpty() && m_folder.isOpen())
        ::unlinkat(m_folder.fd(), m_temporary.constData(), 0);
    m_temporary.clear();
}

QString AtomicFile::replace(const QString& path, QByteArrayView bytes)
{
    AtomicFile file(path);
    if (!file.open())
        return file.errorString();
    // A short write counts as failure; the temporary file then goes with `file`.
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.commit())
        return file.errorString();
    return {};
}
