#include "services/http/NetworkReads.h"

#include <QNetworkAccessManager>
#include <QThread>

// The manager's thread is private: Qt 6.4 names no other way to it.
#include <QtNetwork/private/qnetworkaccessmanager_p.h>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#endif

namespace {

#ifdef Q_OS_LINUX
// The bytes the thread's reads returned ("rchar" of its io counters).
qint64 threadReadBytes(long threadId)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/io", threadId);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    const char* field = std::strstr(text, "rchar:");
    if (!field)
        return -1;
    return std::strtoll(field + 6, nullptr, 10);
}
#endif

} // namespace

NetworkReads::NetworkReads(QNetworkAccessManager* manager) : m_manager(manager) {}

qint64 NetworkReads::bytes()
{
#ifdef Q_OS_LINUX
    const long threadId = m_threadId->load();
    if (threadId > 0)
        return threadReadBytes(threadId);
    if (m_asked || !m_manager)
        return -1;
    auto* manager = static_cast<QNetworkAccessManagerPrivate*>(QObjectPrivate::get(m_manager.data()));
    QThread* thread = manager->thread;
    if (!thread)
        return -1;
    // Asked there, once: the answer comes at the thread's next turn, so it is
    // asked as soon as the thread is there, before a reply streams in (over
    // plain HTTP the thread takes no other turn while bytes keep coming).
    m_asked = true;
    auto* probe = new QObject;
    probe->moveToThread(thread);
    QMetaObject::invokeMethod(
        probe,
        [probe, id = m_threadId] {
            id->store(long(::syscall(SYS_gettid)));
            probe->deleteLater();
        },
        Qt::QueuedConnection);
    return -1;
#else
    return -1;
#endif
}
