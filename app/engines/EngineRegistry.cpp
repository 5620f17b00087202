#include "app/engines/EngineRegistry.h"

#include "app/engines/QuitWait.h"

EngineRegistry::EngineRegistry(QObject* parent) : QObject(parent) {}

EngineRegistry::~EngineRegistry()
{
    stopAll(QuitWait::deadline());
}

void EngineRegistry::start(const QString& id, Engine* engine)
{
    engine->setParent(this);
    // Emitted on the engine's threads; queued to this thread, so events are
    // taken in on the GUI thread, in order.
    connect(engine, &Engine::event, this, [this, id](const QVariantMap& e) { emit event(id, e); });
    connect(engine, &QThread::finished, this, [this, id, engine = QPointer<Engine>(engine)] {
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

Engine* EngineRegistry::engine(const QString& id) const
{
    return m_engines.value(id).data();
}

bool EngineRegistry::stop(const QString& id, int waitMs)
{
    Engine* engine = this->engine(id);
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
    // Children, not the list: an engine still ending after a timed-out stop
    // may have given its entry to a newer one but is still ours.
    for (Engine* engine : findChildren<Engine*>(Qt::FindDirectChildrenOnly))
        engine->requestStop();
}

void EngineRegistry::stopAllWithError(const QString& text)
{
    for (const QPointer<Engine>& engine : std::as_const(m_engines)) {
        if (engine)
            engine->stopWithError(text);
    }
}

void EngineRegistry::stopAll(QDeadlineTimer deadline)
{
    requestStopAll();
    for (Engine* engine : findChildren<Engine*>(Qt::FindDirectChildrenOnly)) {
        if (!engine->wait(deadline)) {
            m_engines.remove(m_engines.key(engine));
            QuitWait::leaveRunning(engine);
        }
    }
}
