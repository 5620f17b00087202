#include "app/engines/ScriptRunners.h"

#include "app/engines/QuitWait.h"

ScriptRunners::ScriptRunners(QObject* parent) : QObject(parent) {}

ScriptRunners::~ScriptRunners()
{
    stopAll(QuitWait::deadline());
}

Script::MethodRunner* ScriptRunners::add(const QString& id, Script::RunSetup setup,
                                         std::shared_ptr<Script::Services> services)
{
    auto* runner = new Script::MethodRunner(std::move(setup), std::move(services), this);
    // Emitted on the runner's threads; delivered queued here, in order.
    connect(runner, &Script::MethodRunner::event, this,
            [this, id](const QVariantMap& e) { emit event(id, e); });
    connect(runner, &QThread::finished, this, [this, id, runner = QPointer<Script::MethodRunner>(runner)] {
        // A newer runner of the same session keeps its entry.
        if (runner && m_runners.value(id) == runner)
            m_runners.remove(id);
        if (runner)
            runner->deleteLater();
        emit ended(id);
    });
    m_runners.insert(id, runner);
    return runner;
}

Script::MethodRunner* ScriptRunners::runner(const QString& id) const
{
    return m_runners.value(id).data();
}

bool ScriptRunners::stop(const QString& id, int waitMs)
{
    Script::MethodRunner* runner = this->runner(id);
    m_runners.remove(id);
    if (!runner)
        return true;
    runner->requestStop();
    if (!runner->wait(QDeadlineTimer(waitMs)))
        return false; // its finished handler deletes it
    runner->deleteLater();
    return true;
}

void ScriptRunners::requestStopAll()
{
    // Children, not the list: a runner still ending after a timed-out stop
    // is no longer listed but still ours.
    for (Script::MethodRunner* runner : findChildren<Script::MethodRunner*>(Qt::FindDirectChildrenOnly))
        runner->requestStop();
}

void ScriptRunners::stopAll(QDeadlineTimer deadline)
{
    requestStopAll();
    for (Script::MethodRunner* runner : findChildren<Script::MethodRunner*>(Qt::FindDirectChildrenOnly)) {
        if (!runner->wait(deadline)) {
            m_runners.remove(m_runners.key(runner));
            QuitWait::leaveRunning(runner);
        }
    }
}
