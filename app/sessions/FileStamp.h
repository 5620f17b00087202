#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

// Which file a name led to and how it stood: another program that writes
// into it in place moves its size or modification time, one that puts
// another file there its inode.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    mode_t mode = 0;
    uid_t owner = 0;

    bool exists() const { return size >= 0; }
    bool isRegular() const { return S_ISREG(mode); }
    bool sameFile(const FileStamp& other) const
    {
        return exists() && other.exists() && device == other.device && inode == other.inode;
    }
    // The same file, not changed since.
    bool sameAs(const FileStamp& other) const
    {
        return sameFile(other) && size == other.size && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec;
    }

    static FileStamp of(int fd)
    {
        struct stat info;
        return fd >= 0 && ::fstat(fd, &info) == 0 ? FileStamp(info) : FileStamp();
    }
    // What is at the name itself, a link not followed; nothing when missing.
    static FileStamp at(const QString& path)
    {
        struct stat info;
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? FileStamp(info) : FileStamp();
    }

    FileStamp() = default;

private:
    explicit FileStamp(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim),
          mode(info.st_mode), owner(info.st_uid)
    {}
};
