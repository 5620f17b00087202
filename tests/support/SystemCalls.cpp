#include "support/SystemCalls.h"

#include "support/FailingOpens.h"
#include "support/FailingWrites.h"
#include "support/FolderSyncs.h"
#include "support/NameChanges.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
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

// The call's result, once a change it made is noted.
int noted(int result, int at, const char* path)
{
    if (result == 0) {
        const int error = errno;
        NameChanges::note(at, path);
        errno = error;
    }
    return result;
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

// The open call's result, unless FailingOpens fails it first.
template <typename Open>
int opened(const char* path, Open open)
{
    if (const int error = FailingOpens::errorFor(path))
        return failWith(error);
    return open();
}

} // namespace

namespace SystemCalls {

void install() {}

} // namespace SystemCalls

extern "C" {

// Qt opens its files with open64, the program's own code with open and
// openat: each fails as FailingOpens says.
int open64(const char* path, int flags, ...)
{
    static const auto call = real<int (*)(const char*, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return opened(path, [&] { return call(path, flags, mode); });
}

int open(const char* path, int flags, ...)
{
    static const auto call = real<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return opened(path, [&] { return call(path, flags, mode); });
}

int openat(int at, const char* path, int flags, ...)
{
    static const auto call = real<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return opened(path, [&] { return call(at, path, flags, mode); });
}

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

int rename(const char* from, const char* to) noexcept
{
    static const auto call = real<int (*)(const char*, const char*)>("rename");
    return noted(call(from, to), AT_FDCWD, to);
}

int renameat(int fromAt, const char* from, int toAt, const char* to) noexcept
{
    static const auto call = real<int (*)(int, const char*, int, const char*)>("renameat");
    return noted(call(fromAt, from, toAt, to), toAt, to);
}

int renameat2(int fromAt, const char* from, int toAt, const char* to, unsigned int flags) noexcept
{
    static const auto call = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return noted(call(fromAt, from, toAt, to, flags), toAt, to);
}

int link(const char* from, const char* to) noexcept
{
    static const auto call = real<int (*)(const char*, const char*)>("link");
    return noted(call(from, to), AT_FDCWD, to);
}

int linkat(int fromAt, const char* from, int toAt, const char* to, int flags) noexcept
{
    static const auto call = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return noted(call(fromAt, from, toAt, to, flags), toAt, to);
}

int unlink(const char* path) noexcept
{
    static const auto call = real<int (*)(const char*)>("unlink");
    return noted(call(path), AT_FDCWD, path);
}

int unlinkat(int at, const char* path, int flags) noexcept
{
    static const auto call = real<int (*)(int, const char*, int)>("unlinkat");
    return noted(call(at, path, flags), at, path);
}

} // extern "C"
