#pragma once

#include "research/supervisor/Supervisor.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

// The built-in runs' engines by session id, at most one per session: each
// run's Supervisor thread. Scripted runs' runner threads are kept apart, in
// ScriptRunners; both hand their events to the controller's one intake.
// Every engine's events come out as `event(id, map)` on the GUI thread, in
// the order it sent them. An engine is unregistered and deleted once its
// thread has ended. Only the GUI thread calls in.
class EngineRegistry : public QObject
{
    Q_OBJECT

public:
    using SupervisorFactory = std::function<Supervisor*(Supervisor::Setup setup, QObject* parent)>;

    explicit EngineRegistry(QObject* parent = nullptr);
    // Stops every engine (stopAll).
    ~EngineRegistry() override;

    // Creates the session's built-in engine, registers it and starts it.
    void startSupervisor(const QString& id, Supervisor::Setup setup);

    // The session's live built-in engine, or null.
    Supervisor* supervisor(const QString& id) const;
    // Any live engine for the session.
    bool has(const QString& id) const;

    // Asks the session's engine to stop, then waits no longer than `waitMs`
    // (a run ends within its current call). True when no engine runs for the
    // session any more; false when it is still ending: `ended` follows.
    bool stop(const QString& id, int waitMs);
    // Asks every engine to stop, also those still ending after a stop.
    void requestStopAll();
    // Asks every engine to stop first, then waits for each until `deadline`;
    // one still running then is left running (QuitWait).
    void stopAll(QDeadlineTimer deadline);

    // Tests build engines with agents of their own.
    void setSupervisorFactory(SupervisorFactory factory) { m_factory = std::move(factory); }

signals:
    void event(const QString& id, const QVariantMap& event);
    // The engine's thread has ended and the engine is unregistered.
    void ended(const QString& id);

private:
    QHash<QString, QPointer<Supervisor>> m_engines;
    SupervisorFactory m_factory;
};
