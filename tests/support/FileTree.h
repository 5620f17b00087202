#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

// (Header only.) What a folder holds, for tests of the files a program
// leaves on disk.
namespace FileTree {

// The mode bits of a path itself (a link is not followed); -1 when absent.
inline int modeOf(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

inline QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every path below `root`, links included and not followed, sorted.
inline QStringList paths(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    out.sort();
    return out;
}

// Every path below `root`, relative, in order: folders and files with their
// mode in octal, files with their content, links with their target. Two
// equal listings mean nothing below `root` changed.
inline QStringList listing(const QString& root)
{
    QStringList out;
    for (const QString& path : paths(root)) {
        const QFileInfo info(path);
        QString entry = QDir(root).relativeFilePath(path);
        if (info.isSymLink())
            entry += QStringLiteral(" -> ") + info.symLinkTarget();
        else
            entry += u' ' + QString::number(modeOf(path), 8);
        if (info.isFile() && !info.isSymLink())
            entry += u' ' + QString::fromUtf8(contentOf(path));
        out.append(entry);
    }
    out.sort();
    return out;
}

// Sets the process umask while it lives.
struct Umask {
    explicit Umask(mode_t mask) : before(::umask(mask)) {}
    ~Umask() { ::umask(before); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;
    mode_t before;
};

} // namespace FileTree
