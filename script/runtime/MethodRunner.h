#pragma once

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
// (32 MiB stack) and reports everything as event maps through `event`. The
// controls may be called from any thread; each holds the runner's mutex for a
// few assignments only and never blocks on the run.
//
// Events of the runner itself: "status" {"state": running|paused|stopped},
// "error" {"text","line","stopped"}, "resume" {"entries"}, "finished"
// {"documents","calls"} and "usage"; the host adds the others.
class MethodRunner : public QThread
{
    Q_OBJECT

public:
    class RunHost;

    MethodRunner(RunSetup setup, std::shared_ptr<Services> services, QObject* parent = nullptr);
    // Stops the run and waits for the thread to end.
    ~MethodRunner() override;

    void requestStop();
    void setPaused(bool on);
    void finishEarly();
    void addGuidance(const QString& text);
    void addHypothesis(const QString& text);
    void addAttachments(const QStringList& paths);
    void answer(const QString& text);
    // 0 or less: the cap stays where it is and the run ends at it.
    void raiseLimit(int more);

    // Replaces the bundle's evaluation (a test's fake); call before start().
    void setEvaluation(RunEvaluation evaluation);

    static QVariantMap makeEvent(const QString& type);

signals:
    void event(const QVariantMap& event);

protected:
    void run() override;

private:
    void runMethod();
    void wakeAfterStop();

    const RunSetup m_setup;
    const std::shared_ptr<Services> m_services;
    std::optional<RunEvaluation> m_evaluation;

    QMutex m_mutex;
    QWaitCondition m_wake;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_finishRequested{false};
    bool m_paused = false;
    bool m_answered = false;
    QString m_answerText;
    int m_limitAnswer = -1;
    QStringList m_guidanceInbox;
    QStringList m_hypothesisInbox;
    QStringList m_attachmentInbox;
};

} // namespace Script
