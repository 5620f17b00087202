/*
 * Puts wrappers in front of the C library's calls that open, write, sync, rename, remove and
 * otherwise change files. A wrapper finds the real function on its first use, reports the
 * operation, may return an error that a test has set up, and otherwise passes the arguments on
 * unchanged. Calls that change names report twice: to FileOperations before the real call, and to
 * NameChanges once it has succeeded.
 */
#include "support/SystemCalls.h"

#include "support/FailingOpens.h"
#include "support/FailingWrites.h"
#include "support/FileOperations.h"
#include "support/FolderSyncs.h"
#include "support/NameChanges.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

template <typename Function>
Function real(const char* name)
{
    // RTLD_NEXT looks only in the objects loaded after this one. A plain lookup could find the
    // wrapper itself, which would then call itself without end. The callers keep the pointer in a
    // function static, so the lookup runs once for each wrapper.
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
    // Only 0 means a change was made; a failed rename or unlink must not be counted. note() makes
    // system calls of its own, such as readlink, that can overwrite errno, so the value left by
    // the real call is put back.
    if (result == 0) {
        const int error = errno;
        NameChanges::note(at, path);
        errno = error;
    }
    return result;
}

mode_t modeOf(int flags, va_list arguments)
{
    // The mode is there to read only if the caller creates a file; reading an argument that was
    // not passed is undefined. O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is
    // compared: O_DIRECTORY alone gives 0 here.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

// The open call's result, unless FailingOpens fails it first; one that may
// make or change a file is a file operation.
template <typename Open>
int opened(int at, const char* path, int flags, Open open)
{
    if (const int error = FailingOpens::errorFor(path))
        return failWith(error);
    // O_RDONLY is 0, so a plain read sets none of these bits and is not reported, while O_RDONLY |
    // O_CREAT is. An open failed just above does not get this far and is not reported either.
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0)
        FileOperations::before(at, path);
    return open();
}

} // namespace

namespace SystemCalls {

// The body is empty, but a call to it refers to this object file. If that sits in a static
// library, the reference makes the linker take it, and the wrappers below with it.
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
    // `mode` is passed even when it is 0, as the real call ignores it unless the flags create a
    // file.
    return opened(AT_FDCWD, path, flags, [&] { return call(path, flags, mode); });
}

int open(const char* path, int flags, ...)
{
    static const auto call = real<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return opened(AT_FDCWD, path, flags, [&] { return call(path, flags, mode); });
}

int openat(int at, const char* path, int flags, ...)
{
    static const auto call = real<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return opened(at, path, flags, [&] { return call(at, path, flags, mode); });
}

int fsync(int fd)
{
    static const auto call = real<int (*)(int)>("fsync");
    FileOperations::beforeOn(fd);
    // The sync is noted before the failure check, so one that is made to fail is noted too.
    // fdatasync leaves this step out.
    FolderSyncs::note(fd);
    if (const int error = FailingWrites::errorFor(fd, FailingWrites::Step::Sync))
        return failWith(error);
    return call(fd);
}

int fdatasync(int fd)
{
    static const auto call = real<int (*)(int)>("fdatasync");
    FileOperations::beforeOn(fd);
    if (const int error = FailingWrites::errorFor(fd, FailingWrites::Step::Sync))
        return failWith(error);
    return call(fd);
}

ssize_t write(int fd, const void* data, size_t size)
{
    static const auto call = real<ssize_t (*)(int, const void*, size_t)>("write");
    FileOperations::beforeOn(fd);
    // A failure set up here returns -1 before the real call, so none of the data reaches the file.
    // Otherwise the real result goes back as it is, short writes included.
    if (const int error = FailingWrites::errorFor(fd, FailingWrites::Step::Write))
        return failWith(error);
    return call(fd, data, size);
}

ssize_t copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t size, unsigned int flags)
{
    static const auto call =
        real<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>("copy_file_range");
    // Only `out` is changed, so the source descriptor is neither reported nor checked. The copy
    // shares the Write step with write(), so a failure set for that step applies whichever way the
    // bytes are moved.
    FileOperations::beforeOn(out);
    if (const int error = FailingWrites::errorFor(out, FailingWrites::Step::Write))
        return failWith(error);
    return call(in, inAt, out, outAt, size, flags);
}

// The C library's headers declare this call noexcept, and the definition has to agree. open, write
// and fsync are thread cancellation points and are declared without it.
int rename(const char* from, const char* to) noexcept
{
    static const auto call = real<int (*)(const char*, const char*)>("rename");
    FileOperations::before(AT_FDCWD, to);
    // The real rename runs while the arguments are evaluated, so a kill inside noted() comes after
    // the change but before the caller learns of it. Only the new name is noted: a move from /a/x
    // to /b/y counts for /b, not for /a.
    return noted(call(from, to), AT_FDCWD, to);
}

int renameat(int fromAt, const char* from, int toAt, const char* to) noexcept
{
    static const auto call = real<int (*)(int, const char*, int, const char*)>("renameat");
    FileOperations::before(toAt, to);
    // `to` is relative to `toAt`, so these two go together; `fromAt` would resolve it to another
    // folder.
    return noted(call(fromAt, from, toAt, to), toAt, to);
}

int renameat2(int fromAt, const char* from, int toAt, const char* to, unsigned int flags) noexcept
{
    static const auto call = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    FileOperations::before(toAt, to);
    return noted(call(fromAt, from, toAt, to, flags), toAt, to);
}

int link(const char* from, const char* to) noexcept
{
    static const auto call = real<int (*)(const char*, const char*)>("link");
    FileOperations::before(AT_FDCWD, to);
    return noted(call(from, to), AT_FDCWD, to);
}

int linkat(int fromAt, const char* from, int toAt, const char* to, int flags) noexcept
{
    static const auto call = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    FileOperations::before(toAt, to);
    return noted(call(fromAt, from, toAt, to, flags), toAt, to);
}

int unlink(const char* path) noexcept
{
    static const auto call = real<int (*)(const char*)>("unlink");
    FileOperations::before(AT_FDCWD, path);
    return noted(call(path), AT_FDCWD, path);
}

int unlinkat(int at, const char* path, int flags) noexcept
{
    static const auto call = real<int (*)(int, const char*, int)>("unlinkat");
    FileOperations::before(at, path);
    // With AT_REMOVEDIR this removes a folder and still counts as a name change, unlike rmdir
    // below.
    return noted(call(at, path, flags), at, path);
}

// The rest count as file operations only.
int rmdir(const char* path) noexcept
{
    static const auto call = real<int (*)(const char*)>("rmdir");
    FileOperations::before(AT_FDCWD, path);
    return call(path);
}

int mkdir(const char* path, mode_t mode) noexcept
{
    static const auto call = real<int (*)(const char*, mode_t)>("mkdir");
    FileOperations::before(AT_FDCWD, path);
    return call(path, mode);
}

int mkdirat(int at, const char* path, mode_t mode) noexcept
{
    static const auto call = real<int (*)(int, const char*, mode_t)>("mkdirat");
    FileOperations::before(at, path);
    return call(at, path, mode);
}

// The C library makes the folder without its own mkdir.
char* mkdtemp(char* pattern) noexcept
{
    static const auto call = real<char* (*)(char*)>("mkdtemp");
    // At this point `pattern` still ends in its XXXXXX; the real call writes the final name over
    // it.
    FileOperations::before(AT_FDCWD, pattern);
    return call(pattern);
}

int chmod(const char* path, mode_t mode) noexcept
{
    static const auto call = real<int (*)(const char*, mode_t)>("chmod");
    FileOperations::before(AT_FDCWD, path);
    return call(path, mode);
}

int fchmod(int fd, mode_t mode) noexcept
{
    static const auto call = real<int (*)(int, mode_t)>("fchmod");
    // There is no path here, only a descriptor, so the report goes through beforeOn().
    FileOperations::beforeOn(fd);
    return call(fd, mode);
}

int fchmodat(int at, const char* path, mode_t mode, int flags) noexcept
{
    static const auto call = real<int (*)(int, const char*, mode_t, int)>("fchmodat");
    FileOperations::before(at, path);
    return call(at, path, mode, flags);
}

int futimens(int fd, const struct timespec times[2]) noexcept
{
    static const auto call = real<int (*)(int, const struct timespec*)>("futimens");
    FileOperations::beforeOn(fd);
    return call(fd, times);
}

int ftruncate(int fd, off_t length) noexcept
{
    static const auto call = real<int (*)(int, off_t)>("ftruncate");
    // FailingWrites is not asked here, so a failure set for writes leaves truncation working.
    FileOperations::beforeOn(fd);
    return call(fd, length);
}

} // extern "C"
