#include "engine/Engine.h"

#include <utility>

Engine::Engine(QObject* parent) : QThread(parent) {}

QVariantMap Engine::statusEvent(RunStatus status)
{
    return {{QStringLiteral("type"), QStringLiteral("status")},
            {QStringLiteral("state"), RunStatuses::text(status)}};
}

std::optional<RunStatus> Engine::statusOf(const QVariantMap& event)
{
    return RunStatuses::parse(event.value(QStringLiteral("state")).toString());
}

QString Engine::unsavedStop(const QString& what)
{
    return what
        + QStringLiteral(
               " – изпълнението спира, за да не се плащат заявки, които после не могат да се възстановят");
}

void Engine::stopWithError(const QString& text)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_stopError.isEmpty())
            m_stopError = text;
    }
    requestStop();
}

QString Engine::stopError() const
{
    QMutexLocker lock(&m_mutex);
    return m_stopError;
}

void Engine::requestStop()
{
    m_stopRequested.store(true);
    stopping();
    QMutexLocker lock(&m_mutex);
    m_paused = false;
    m_wake.wakeAll();
}

void Engine::setPaused(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_paused = on;
    if (!on)
        m_wake.wakeAll();
}

void Engine::finishEarly()
{
    m_finishRequested.store(true);
    // A paused run goes on, so that it can finish.
    QMutexLocker lock(&m_mutex);
    m_paused = false;
    m_wake.wakeAll();
}

void Engine::addGuidance(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_inbox.guidance.append(text);
}

void Engine::addHypothesis(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_inbox.hypotheses.append(text);
}

void Engine::addAttachments(const QStringList& files)
{
    QMutexLocker lock(&m_mutex);
    m_inbox.attachments.append(files);
}

Engine::Inbox Engine::takeInbox()
{
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_inbox, {});
}

bool Engine::holdWhilePaused(Report report)
{
    QMutexLocker lock(&m_mutex);
    if (!m_paused || m_stopRequested.load())
        return !m_stopRequested.load();
    const bool reports = report == Report::PauseAndResume && !std::exchange(m_pauseReported, true);
    if (reports) {
        // Sent outside the lock: a direct receiver may call a control.
        lock.unlock();
        emit event(statusEvent(RunStatus::Paused));
        lock.relock();
    }
    while (m_paused && !m_stopRequested.load())
        m_wake.wait(&m_mutex);
    const bool stop = m_stopRequested.load();
    const bool resumeReported = report == Report::PauseAndResume && std::exchange(m_pauseReported, false);
    lock.unlock();
    if (resumeReported && !stop)
        emit event(statusEvent(RunStatus::Running));
    return !stop;
}
