#include "support/SystemCalls.h"

#include "support/FailingWrites.h"
#include "support/FolderSyncs.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int failWith(int error)
{
    errno = error;
    return -1;
}

} // namespace

namespace SystemCalls {

void install() {}

} // namespace SystemCalls

extern "C" {

int fsync(int fd)
{
    static const auto call = real<int (*)(int)>("fsync");
    FolderSyncs::note(fd);
    if (const int error = FailingWrites::errorFor(fd, FailingWrites::Step::Sync))
        return failWith(error);
    return call(fd);
}

int fdatasync(int fd)
{
    static const auto call = real<int (*)(int)>("fdatasync");
    if (const int error = FailingWrites::errorFor(fd, FailingWrites::Step::Sync))
        return failWith(error);
    return call(fd);
}

ssize_t write(int fd, const void* data, size_t size)
{
    static const auto call = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (const int error = FailingWrites::errorFor(fd, FailingWrites::Step::Write))
        return failWith(error);
    return call(fd, data, size);
}

ssize_t copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t size, unsigned int flags)
{
    static const auto call =
        real<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>("copy_file_range");
    if (const int error = FailingWrites::errorFor(out, FailingWrites::Step::Write))
        return failWith(error);
    return call(in, inAt, out, outAt, size, flags);
}

} // extern "C"
