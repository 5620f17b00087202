#pragma once

#include "engine/Engine.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

// Every running engine by session id, at most one per session: the
// supervisors of built-in runs and the runners of scripted ones alike. The
// registry owns each engine it starts. Every engine's events come out as
// `event(id, map)` on the GUI thread, in the order it sent them, for the
// controller's one intake (EventIntake). An engine stays registered until its
// thread has ended; then it is unregistered, deleted, and `ended` follows.
// Only the GUI thread calls in.
class EngineRegistry : public QObject
{
    Q_OBJECT

public:
    explicit EngineRegistry(QObject* parent = nullptr);
    // Stops every engine (stopAll).
    ~EngineRegistry() override;

    // Takes the engine over, registers it as the session's and starts it.
    // One of the session's still ending after a stop gives its entry to it.
    void start(const QString& id, Engine* engine);

    // The session's live engine, or null.
    Engine* engine(const QString& id) const;
    // The session's live engine when it is a T, or null.
    template <typename T>
    T* engine(const QString& id) const
    {
        return qobject_cast<T*>(engine(id));
    }
    bool has(const QString& id) const { return engine(id) != nullptr; }

    // Asks the session's engine to stop, then waits no longer than `waitMs`
    // (a run ends within its current call). True when no engine runs for the
    // session any more; false when it is still ending: `ended` follows.
    bool stop(const QString& id, int waitMs);
    // Asks every engine to stop, also those still ending after a stop.
    void requestStopAll();
    // Asks every live engine to stop and end with this error; no wait.
    void stopAllWithError(const QString& text);
    // Asks every engine to stop first, then waits for each until `deadline`;
    // one still running then is left running (QuitWait).
    void stopAll(QDeadlineTimer deadline);

signals:
    void event(const QString& id, const QVariantMap& event);
    // The engine's thread has ended and the engine is unregistered.
    void ended(const QString& id);

private:
    QHash<QString, QPointer<Engine>> m_engines;
};
