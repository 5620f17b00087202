/*
 * Creates, selects and deletes sessions while keeping the store's list, its current index and the
 * views in step. A new session goes to the front of the list, and a selected one is looked up by
 * id; both then pass through switchedTo, which sets the index before it rebuilds and announces the
 * switch. Deletion stops the engine first, removes the row, finds the current session again by its
 * id and leaves at least one session in the list.
 */
#include "app/RunController.h"

#include "app/sessions/NewSession.h"
#include "app/sessions/Parameters.h"
#include "app/sessions/SessionFiles.h"
#include "services/settings/SettingsController.h"

#include <QDateTime>

QString RunController::createSession(const QString& title, const QString& goal, const QString& constraints,
                                     const QVariantList& fileUrls, bool loop, const QString& scriptId,
                                     const QString& taskId, const QUrl& dataUrl, const QString& provider,
                                     const QString& model, const QVariantMap& params)
{
    NewSession::Context context;
    if (const SettingsController* settings = this->settings()) {
        const LlmConfig config = settings->llmConfig(provider, model);
        context.provider = config.provider; // the key stays with the settings
        context.model = config.model;
    }
    context.defaults = m_scenario.defaults;
    context.scripts = m_scripts.get();
    context.now = QDateTime::currentDateTime();
    NewSession::Outcome made =
        NewSession::make({title, goal, constraints, fileUrls, loop, scriptId, taskId, dataUrl}, context);
    // Called on success too, with an empty refusal, so the error of an earlier attempt is
    // replaced.
    setCreateError(made.refusal);
    if (!made.refusal.isEmpty())
        return {};

    // Copied before the session is moved into the list, because the return value still needs it.
    const QString id = made.session.id;
    m_store.sessions().prepend(std::move(made.session));
    Session& session = m_store.sessions().first();
    if (session.scripted)
        initScripted(session);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        Parameters::set(session, it.key(), it.value());
    // A session without a loop starts at once. One with a loop starts only when it is scripted and
    // everything is confirmed, which is checked after the given params are set.
    const bool startNow = !session.loop || (session.scripted && Sessions::allConfirmed(session));
    switchedTo(0);
    if (startNow)
        startEngine(0);
    m_store.saveSoon(); // a new session is on disk at once
    return id;
}

void RunController::selectSession(const QString& id)
{
    const QList<Session>& list = m_store.sessions();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).id != id)
            continue;
        if (i != m_store.currentIndex())
            switchedTo(i);
        return;
    }
}

void RunController::deleteSession(const QString& id)
{
    QList<Session>& list = m_store.sessions();
    int index = -1;
    for (int i = int(list.size()) - 1; i >= 0 && index < 0; --i) {
        if (list.at(i).id == id)
            index = i;
    }
    if (index < 0)
        return;

    // The GUI never waits on an engine for long: one that does not end in
    // time finishes on its own, and its files go when it has.
    stopEngine(id);
    if (!m_filesAfterStop.contains(id))
        SessionFiles::remove(id);
    forgetMethod(id);
    setRunNotice(id, {});

    // Both are read before the removal, which shifts the indexes: with row 2 current and row 0
    // deleted, the current session is found again at row 1.
    const bool wasCurrent = index == m_store.currentIndex();
    const QString currentId = current().id;
    list.removeAt(index);
    if (list.isEmpty())
        list.append(Sessions::makeDemoSession(m_scenario, QDateTime::currentDateTime()));
    // Stays 0 when the deleted session was the current one, so the first in the list takes over.
    int next = 0;
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).id == currentId) {
            next = i;
            break;
        }
    }
    m_store.setCurrentIndex(next);
    m_playTimer.start();
    emit paramsChanged();
    rebuild();
    m_store.saveSoon(); // at once, not 400 ms later
    if (wasCurrent)
        emit sessionSwitched();
}

void RunController::switchedTo(int index)
{
    m_store.setCurrentIndex(index);
    m_playTimer.start();
    emit paramsChanged();
    rebuild();
    emit sessionSwitched();
}
