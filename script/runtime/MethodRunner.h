#pragma once

#include "engine/Engine.h"
#include "script/runtime/RunSetup.h"
#include "script/runtime/Services.h"
#include "script/runtime/TaskEvaluation.h"

#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <optional>

namespace Script {

// Runs one scripted method for one research session on a thread of its own
// (32 MiB stack): an Engine, reporting everything as event maps through
// `event` and steered through the engine's controls, with two of its own for
// the scientist's answers. A stop also cancels the services' call in flight.
//
// Events of the runner itself: "status" {"state": running|paused|stopped},
// "error" {"text","line","stopped"}, "resume" {"entries"}, "finished"
// {"documents","calls"} and "usage"; the host adds the others.
class MethodRunner : public Engine
{
    Q_OBJECT

public:
    class RunHost;

    MethodRunner(RunSetup setup, std::shared_ptr<Services> services, QObject* parent = nullptr);
    // Stops the run and waits for the thread to end.
    ~MethodRunner() override;

    void answer(const QString& text);
    // 0 or less: the cap stays where it is and the run ends at it.
    void raiseLimit(int more);

    // Replaces the bundle's evaluation (a test's fake); call before start().
    void setEvaluation(RunEvaluation evaluation);

    static QVariantMap makeEvent(const QString& type);

protected:
    void run() override;
    void stopping() override;

private:
    void runMethod();

    const RunSetup m_setup;
    const std::shared_ptr<Services> m_services;
    std::optional<RunEvaluation> m_evaluation;

    // Guarded by the engine's m_mutex.
    bool m_answered = false;
    QString m_answerText;
    int m_limitAnswer = -1;
};

} // namespace Script
