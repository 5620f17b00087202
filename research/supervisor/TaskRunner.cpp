#include "research/supervisor/TaskRunner.h"

#include "research/supervisor/SupervisorMessages.h"

namespace TaskRunner {

QString errorLine(const QString& message)
{
    return SupervisorMessages::taskError + message;
}

void recordModelError(const Shared& shared, const LlmError& error)
{
    QMutexLocker lock(shared.mutex);
    if (error.fatal) {
        // An empty text would read as a stop by the scientist.
        const QString message = error.message();
        *shared.fatalText = message.isEmpty() ? SupervisorMessages::fatalWithoutText : message;
        shared.stop->store(true);
    } else {
        shared.notes->append(errorLine(error.message()));
    }
}

void throwIfEnded(const Shared& shared, const std::exception_ptr& failure)
{
    bool fatal = false;
    {
        QMutexLocker lock(shared.mutex);
        fatal = !shared.fatalText->isEmpty();
    }
    if (fatal)
        throw FatalStop();
    if (failure)
        std::rethrow_exception(failure);
    if (shared.stop->load())
        throw Cancelled();
}

} // namespace TaskRunner
