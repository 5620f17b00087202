/*
 * Copies between descriptors, taking the cheapest way that works: whole tries to share blocks and
 * falls back to range, which asks the system to copy and falls back to reading and writing through
 * a buffer. Errors come back as numbers, and bytes already written stay in the target.
 */
#include "services/files/FileCopy.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileCopy {

namespace {

constexpr qint64 chunk = 1 << 20;

} // namespace

int writeAll(int to, const char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t written = ::write(to, data, size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        // A write may take only part, so the loop goes on from there; zero bytes taken would
        // otherwise loop forever.
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        data += written;
        length -= written;
    }
    return 0;
}

int range(int from, qint64 offset, int to, qint64 length)
{
    loff_t at = offset;
    while (length > 0) {
        // The call advances `at` itself and leaves the position of `from` alone; the null makes it
        // use and move the position of `to`.
        const ssize_t copied = ::copy_file_range(from, &at, to, nullptr, size_t(std::min(length, chunk)), 0);
        if (copied > 0) {
            length -= copied;
            continue;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied == 0)
            return EIO; // the source is shorter than it was
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
        // A file system that cannot copy by itself: through a buffer.
        QByteArray buffer(std::min(length, chunk), Qt::Uninitialized);
        // Goes on from `at` with what is left, so parts already copied are not repeated; it ends
        // with length 0, which ends the outer loop too.
        while (length > 0) {
            const ssize_t got =
                ::pread(from, buffer.data(), size_t(std::min<qint64>(length, buffer.size())), at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return got < 0 ? errno : EIO;
            if (const int error = writeAll(to, buffer.constData(), got))
                return error;
            at += got;
            length -= got;
        }
    }
    return 0;
}

int whole(int from, int to)
{
    struct stat source, target;
    if (::fstat(from, &source) != 0 || ::fstat(to, &target) != 0)
        return errno;
    // Cloning replaces content from the start, so it is tried only on an empty target. It does not
    // move the position, hence the seek to the end for later appends.
    if (target.st_size == 0 && ::ioctl(to, FICLONE, from) == 0)
        return ::lseek(to, 0, SEEK_END) < 0 ? errno : 0;
    // The size was read above, so bytes added to the source since then are not copied.
    return range(from, 0, to, source.st_size);
}

} // namespace FileCopy
