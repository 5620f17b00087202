#include "app/engines/EngineRegistry.h"

#include "app/engines/QuitWait.h"

EngineRegistry::EngineRegistry(QObject* parent) : QObject(parent)
{
    m_factory = [](Supervisor::Setup setup, QObject* owner) {
        return new Supervisor(std::move(setup), owner);
    };
}

EngineRegistry::~EngineRegistry()
{
    stopAll(QuitWait::deadline());
}

void EngineRegistry::startSupervisor(const QString& id, Supervisor::Setup setup)
{
    Supervisor* engine = m_factory(std::move(setup), this);
    // Queued to this thread: events are taken in on the GUI thread, in order.
    connect(engine, &Supervisor::event, this, [this, id](const QVariantMap& e) { emit event(id, e); });
    connect(engine, &QThread::finished, this, [this, id, engine = QPointer<Supervisor>(engine)] {
        // A newer engine of the same session keeps its entry.
        if (engine && m_engines.value(id) == engine)
            m_engines.remove(id);
        if (engine)
            engine->deleteLater();
        emit ended(id);
    });
    m_engines.insert(id, engine);
    engine->start();
}

Supervisor* EngineRegistry::supervisor(const QString& id) const
{
    return m_engines.value(id).data();
}

bool EngineRegistry::has(const QString& id) const
{
    return supervisor(id) != nullptr;
}

bool EngineRegistry::stop(const QString& id, int waitMs)
{
    Supervisor* engine = supervisor(id);
    if (!engine)
        return true;
    engine->requestStop();
    if (!engine->wait(QDeadlineTimer(waitMs)))
        return false;
    m_engines.remove(id);
    engine->deleteLater();
    return true;
}

void EngineRegistry::requestStopAll()
{
    // Children, not the registry: an engine still ending after a timed-out
    // stop is no longer listed but still ours.
    for (Supervisor* engine : findChildren<Supervisor*>(Qt::FindDirectChildrenOnly))
        engine->requestStop();
}

void EngineRegistry::stopAll(QDeadlineTimer deadline)
{
    requestStopAll();
    for (Supervisor* engine : findChildren<Supervisor*>(Qt::FindDirectChildrenOnly)) {
        if (!engine->wait(deadline)) {
            m_engines.remove(m_engines.key(engine));
            QuitWait::leaveRunning(engine);
        }
    }
}
