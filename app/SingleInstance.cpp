#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWindow>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace SingleInstance {

namespace {

constexpr int askTimeoutMs = 1000;

QString lockPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("velmora.lock"));
}

// A socket path: the folder is the user's own, so only the user can ask.
QString serverPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("velmora.socket"));
}

} // namespace

bool claim(const QString& folder)
{
    // Opened for reading, so that a read-only folder can still be locked;
    // kept open, and not inherited by the programs this one starts.
    const int fd = ::open(QFile::encodeName(lockPath(folder)).constData(),
                          O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true; // held until the process ends
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return !heldElsewhere;
}

void answerLaterStarts(const QString& folder, QWindow* window)
{
    auto* server = new QLocalServer(window);
    const QString path = serverPath(folder);
    // This process holds the lock: a socket left there is a dead one's.
    QLocalServer::removeServer(path);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, window, [server, window] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            socket->disconnectFromServer();
            socket->deleteLater();
        }
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->requestActivate();
    });
}

bool askRunningToShow(const QString& folder)
{
    QLocalSocket socket;
    socket.connectToServer(serverPath(folder));
    if (!socket.waitForConnected(askTimeoutMs))
        return false;
    socket.write("show\n");
    const bool sent = socket.waitForBytesWritten(askTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

} // namespace SingleInstance
