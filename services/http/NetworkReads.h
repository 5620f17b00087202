#pragma once

#include <QPointer>
#include <QtGlobal>

#include <atomic>
#include <memory>

class QNetworkAccessManager;

// What a network manager's own thread has read from its sockets, in bytes.
// Qt 6.4 reads a reply's status line, its headers and the size line of each
// chunk there, into memory of its own with no bound, and shows nothing of
// them until they end; this count is the one measure of them. The thread is
// the manager's alone, so the count is the manager's replies' alone.
// Linux only: elsewhere the count is never known.
class NetworkReads
{
public:
    explicit NetworkReads(QNetworkAccessManager* manager);

    // The bytes read so far; -1 while the thread is not known (it starts
    // with the manager's first request) or cannot be read.
    qint64 bytes();

private:
    QPointer<QNetworkAccessManager> m_manager;
    // The thread's id, written there once it is asked.
    std::shared_ptr<std::atomic<long>> m_threadId = std::make_shared<std::atomic<long>>(0);
    bool m_asked = false;
};
