#include "support/FullDisk.h"

#include "support/FailingWrites.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace FullDisk {

namespace {

constexpr const char* childVariable = "VELMORA_FULL_DISK_CHILD";

} // namespace

bool inChild()
{
    return qEnvironmentVariableIsSet(childVariable);
}

QString runChild(const char* sourceFile, QString* skipped)
{
    if (::geteuid() != 0) {
        *skipped = QStringLiteral("a full disk is a tmpfs mounted in a mount namespace of its own: needs root");
        return {};
    }
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        *skipped = QStringLiteral("no unshare program to make a mount namespace");
        return {};
    }
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag())
        function += u':' + QString::fromUtf8(tag);
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                          QCoreApplication::applicationFilePath()};
    // An executable that holds several tests takes the test's name first.
    const QString testName = QFileInfo(QString::fromLocal8Bit(sourceFile)).completeBaseName();
    if (QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() != testName)
        arguments.append(testName);
    arguments.append(function);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, arguments);
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return QStringLiteral("the full-disk child did not finish");
    }
    const QString output = QString::fromUtf8(child.readAll());
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return {};
    if (output.startsWith(QStringLiteral("unshare:"))) {
        *skipped = QStringLiteral("no mount namespace here: ") + output.trimmed();
        return {};
    }
    return output.isEmpty() ? QStringLiteral("the full-disk child failed") : output;
}

bool mount(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    return ::mount("tmpfs", native.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700") == 0;
}

bool mountReadOnly(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    return ::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) == 0
        && ::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

void unmount(const QString& folder)
{
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

bool fill(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const QByteArray chunk(1 << 16, 'f');
    for (qsizetype size = chunk.size(); size >= 1; size /= 2) {
        while (::write(fd, chunk.constData(), size_t(size)) == size) {
        }
    }
    ::close(fd);
    struct statvfs disk;
    return ::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 && disk.f_bavail == 0;
}

bool prepare(const QString& disk, const QString& folder)
{
    return disk != ways.last() || mount(folder);
}

bool begin(const QString& disk, const QString& folder)
{
    if (disk == ways.at(0))
        FailingWrites::start(folder, FailingWrites::Step::Write);
    else if (disk == ways.at(1))
        FailingWrites::start(folder, FailingWrites::Step::Sync);
    else
        return fill(folder);
    return true;
}

void end()
{
    FailingWrites::stop();
}

void makeRoom(const QString& folder)
{
    end();
    QFile::remove(folder + QStringLiteral("/.filler"));
}

} // namespace FullDisk
