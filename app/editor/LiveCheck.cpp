#include "app/editor/LiveCheck.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace LiveCheck {

namespace {

// A check may take a few dozen milliseconds on a long script; on a busy or
// single processor the keys typed meanwhile come first. Linux gives each
// thread its own niceness; Qt's priorities do not reach it there.
void giveWay()
{
#ifdef Q_OS_LINUX
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

} // namespace

QThreadPool& pool()
{
    static QThreadPool* threads = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(2);
        return made;
    }();
    return *threads;
}

QFuture<Result> start(Script::ScriptLibrary library, Script::ScriptLibrary::Entry entry, CancelFlag cancelled)
{
    return QtConcurrent::run(
        &pool(),
        [library = std::move(library), entry = std::move(entry), cancelled = std::move(cancelled)]() mutable {
            giveWay();
            Result result;
            Script::ScriptLibrary::parseHeader(entry);
            result.header = entry.info;
            if (!cancelled->load())
                result.diagnostics = Script::ScriptCheck::run(Script::ScriptCheck::prepare(library, entry));
            return result;
        });
}

} // namespace LiveCheck
