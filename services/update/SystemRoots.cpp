#include "services/update/SystemRoots.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSslConfiguration>
#include <QThreadPool>

#include <atomic>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace SystemRoots {

namespace {

std::atomic<bool> s_reading{false};

QThreadPool* reader()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        // A process that ends by returning from main (a test, a tool) lets
        // a reading under way end before Qt's own data goes; the program
        // itself ends at once instead.
        qAddPostRoutine([] { reader()->waitForDone(); });
        return made;
    }();
    return pool;
}

} // namespace

QFuture<QList<QSslCertificate>> read()
{
    static const QFuture<QList<QSslCertificate>> roots = [] {
        auto promise = std::make_shared<QPromise<QList<QSslCertificate>>>();
        QFuture<QList<QSslCertificate>> future = promise->future();
        promise->start();
        s_reading = true;
        reader()->start([promise] {
#ifdef Q_OS_LINUX
            // Behind the window on a busy or single processor; Qt's thread
            // priorities do not reach Linux.
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#endif
            promise->addResult(QSslConfiguration::systemCaCertificates());
            promise->finish();
            s_reading = false;
        });
        return future;
    }();
    return roots;
}

bool reading()
{
    return s_reading;
}

} // namespace SystemRoots
