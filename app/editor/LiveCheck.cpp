/*
 * Runs a script's header parse and full check as one task on a small pool of its own, handing both
 * results back through a future.
 */
#include "app/editor/LiveCheck.h"

#include "app/engines/WorkPool.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace LiveCheck {

QThreadPool& pool()
{
    // Never deleted, so no pool destructor waits for running checks at exit.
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
            WorkPool::giveWay();
            Result result;
            Script::ScriptLibrary::parseHeader(entry);
            result.header = entry.info;
            // The flag is read once, here: set later, it doesn't stop the check.
            if (!cancelled->load())
                result.diagnostics = Script::ScriptCheck::run(Script::ScriptCheck::prepare(library, entry));
            return result;
        });
}

} // namespace LiveCheck
