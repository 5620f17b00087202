#pragma once

#include "script/runtime/MethodRunner.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>

// The runner threads of scripted sessions by session id, at most one per
// session. A runner's events come out as `event(id, map)` on the GUI thread in
// the order each of its threads sent them; a runner is unregistered and
// deleted once its thread has ended. Only the GUI thread calls in.
class ScriptRunners : public QObject
{
    Q_OBJECT

public:
    explicit ScriptRunners(QObject* parent = nullptr);
    // Stops every runner (stopAll).
    ~ScriptRunners() override;

    // Creates the session's runner, wires it and registers it; the caller
    // hands it what waited for the run and then starts it.
    Script::MethodRunner* add(const QString& id, Script::RunSetup setup,
                              std::shared_ptr<Script::Services> services);

    // The session's live runner, or null.
    Script::MethodRunner* runner(const QString& id) const;
    bool has(const QString& id) const { return runner(id) != nullptr; }

    // Asks the session's runner to stop (which cancels a call in flight) and
    // waits no longer than `waitMs`. The entry goes either way; a runner
    // that has not ended yet deletes itself when its thread ends. True when
    // no runner of the session is running any more.
    bool stop(const QString& id, int waitMs);
    // Asks every runner to stop, also those still ending after a stop.
    void requestStopAll();
    // Asks every runner to stop first, then waits for each until `deadline`;
    // one still running then is left running (QuitWait).
    void stopAll(QDeadlineTimer deadline);

signals:
    void event(const QString& id, const QVariantMap& event);
    // The runner's thread has ended.
    void ended(const QString& id);

private:
    QHash<QString, QPointer<Script::MethodRunner>> m_runners;
};
