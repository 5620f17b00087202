/*
 * Opens and reads a file by name under a folder descriptor, sorting it into a Kind on the way. The
 * name is examined without following links, then opened, and the descriptor is examined again, so
 * the verdict rests on the file actually held. Reading builds on that and takes its size from the
 * second look.
 */
#include "services/settings/KeyFiles.h"

#include "services/files/WholeRead.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace KeyFiles {

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Kind kindOfInfo(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() ? Kind::Own : Kind::Foreign;
}

} // namespace

Opened open(int at, const QByteArray& name)
{
    Opened opened;
    struct stat named;
    if (::fstatat(at, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        opened.error = errno;
        opened.kind = errno == ENOENT ? Kind::Missing : Kind::Unreadable;
        return opened;
    }
    opened.kind = kindOfInfo(named);
    if (opened.kind != Kind::Own)
        return opened;
    // O_NONBLOCK keeps this from waiting for a writer if a pipe has replaced the file since
    // fstatat; O_NOFOLLOW makes a link fail with ELOOP.
    opened.file.reset(::openat(at, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!opened.file.isOpen()) {
        opened.error = errno;
        opened.kind = errno == ENOENT ? Kind::Missing : errno == ELOOP ? Kind::Foreign : Kind::Unreadable;
        return opened;
    }
    if (::fstat(opened.file.fd(), &opened.info) != 0) {
        opened.error = errno;
        opened.kind = Kind::Unreadable;
    } else if (!sameFile(opened.info, named) || kindOfInfo(opened.info) != Kind::Own) {
        // Put in its place since it was looked at.
        opened.kind = Kind::Foreign;
    }
    if (opened.kind != Kind::Own)
        opened.file.reset();
    return opened;
}

Opened read(int at, const QByteArray& name, QByteArray* bytes)
{
    Opened opened = open(at, name);
    // Here the caller's bytes stay as they were passed in.
    if (opened.kind != Kind::Own)
        return opened;
    if (const int error = WholeRead::read(opened.file.fd(), qsizetype(opened.info.st_size), bytes)) {
        // Part of a file must not pass for the whole.
        bytes->clear();
        opened.kind = Kind::Unreadable;
        opened.error = error;
        opened.file.reset();
    }
    return opened;
}

} // namespace KeyFiles
