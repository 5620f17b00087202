#include "services/update/SystemRoots.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSslConfiguration>
#include <QThreadPool>

#include <memory>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace SystemRoots {

namespace {

QThreadPool* reader()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        // A reading under way ends before Qt's own data goes at exit.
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
        reader()->start([promise] {
#ifdef Q_OS_LINUX
            // Behind the window on a busy or single processor; Qt's thread
            // priorities do not reach Linux.
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#endif
            promise->addResult(QSslConfiguration::systemCaCertificates());
            promise->finish();
        });
        return future;
    }();
    return roots;
}

} // namespace SystemRoots
