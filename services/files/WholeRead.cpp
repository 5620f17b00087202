/*
 * Reads up to `length` bytes from the descriptor's current position, retrying after EINTR.
 */
#include "services/files/WholeRead.h"

#include <cerrno>
#include <unistd.h>

namespace WholeRead {

int read(int fd, qsizetype length, QByteArray* bytes)
{
    bytes->resize(length);
    qsizetype got = 0;
    int failed = 0;
    while (got < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + got, size_t(bytes->size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = errno;
        // Zero is end of file: with length 100 and 60 bytes there, 60 are kept and 0 returned.
        if (n <= 0)
            break;
        got += n;
    }
    bytes->truncate(got);
    return failed;
}

} // namespace WholeRead
