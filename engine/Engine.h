#pragma once

#include "engine/RunStatus.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <QWaitCondition>

#include <atomic>
#include <optional>

// One run of a research method on a thread of its own: the built-in method's
// supervisor or a scripted method's runner. The controller starts it, steers
// it only through the controls below and hears from it only through `event`
// maps, each with a "type", emitted on the run's threads in the order the run
// sends them.
//
// Threads: the controls are callable from any thread; each holds the engine's
// mutex for a few assignments and never waits on the run, which looks at them
// at its own checkpoints (holdWhilePaused, takeInbox, the stop flag).
class Engine : public QThread
{
    Q_OBJECT

public:
    // What the scientist sent while the run goes on, in the order it came.
    struct Inbox {
        QStringList guidance;
        QStringList hypotheses;
        QStringList attachments;
    };

    // Ends the run at its next checkpoint: releases a paused run, and cuts
    // what the engine's own clients wait on (stopping()).
    void requestStop();
    // Stops the run as requestStop does, but it ends with an error of this
    // text instead of "stopped": something it relies on to keep its work
    // cannot be kept any more.
    void stopWithError(const QString& text);
    // true holds the run at its next checkpoint, false lets it go on.
    void setPaused(bool on);
    // Asks the run to end early with what it has, as its method decides.
    void finishEarly();
    void addGuidance(const QString& text);
    void addHypothesis(const QString& text);
    void addAttachments(const QStringList& files);

    bool stopRequested() const { return m_stopRequested.load(); }
    bool finishRequested() const { return m_finishRequested.load(); }

    // {"type": "status", "state": the status's word}: how an engine tells
    // that its run goes on, waits or has stopped.
    static QVariantMap statusEvent(RunStatus status);
    // The status a "status" event tells; nothing for a word that names none.
    static std::optional<RunStatus> statusOf(const QVariantMap& event);
    // The error of a run that stops because what it pays for could not be
    // written: `what` says what could not be written, and why.
    static QString unsavedStop(const QString& what);

signals:
    void event(const QVariantMap& event);

protected:
    // An engine's own destructor stops and waits for the thread first, while
    // everything its run uses still exists.
    explicit Engine(QObject* parent = nullptr);

    void run() override = 0;

    // Called by requestStop on the caller's thread once the flag is set:
    // what a stop must cut besides the flag, which the engine's clients poll.
    virtual void stopping() {}

    // Whether the thread held at a checkpoint reports it.
    enum class Report {
        // The first thread held sends "paused", the first to go on "running".
        PauseAndResume,
        // A helper thread of the run holds silently.
        Nothing,
    };
    // A checkpoint's wait: holds the calling thread while the run is paused.
    // False once a stop is asked for (then nothing more is reported); the
    // caller ends the run with its own cancellation.
    bool holdWhilePaused(Report report = Report::PauseAndResume);

    // Empties the inbox and gives what it held.
    Inbox takeInbox();
    // The text given to stopWithError, or empty: what a stopped run ends with.
    QString stopError() const;

    // Guards the controls' state and whatever else the engine's threads
    // share; m_wake is woken by every control that may end a wait.
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    // Polled by the engine's model and literature clients, so that a stop
    // also cuts a request in flight.
    std::atomic<bool> m_stopRequested{false};
    // Guarded by m_mutex; an engine may fill it before the run starts.
    Inbox m_inbox;

private:
    std::atomic<bool> m_finishRequested{false};
    bool m_paused = false;        // guarded by m_mutex
    bool m_pauseReported = false; // guarded by m_mutex
    QString m_stopError;          // guarded by m_mutex
};
