#include "app/RunController.h"

#include "app/areas/SessionParts.h"
#include "app/areas/ViewBatch.h"
#include "app/engines/EngineFactories.h"
#include "app/engines/EngineMessages.h"
#include "app/engines/EventIntake.h"
#include "app/engines/SupervisorSetup.h"
#include "app/sessions/ChatPlaces.h"
#include "app/sessions/EarlierRun.h"
#include "app/sessions/SessionFiles.h"
#include "services/settings/SettingsController.h"

#include <QDateTime>
#include <QTime>

bool RunController::hasEngine(const Session& session) const
{
    return m_engines.has(session.id);
}

void RunController::startEngine(int extraCycles)
{
    Session& session = current();
    if (session.demo || hasEngine(session))
        return;
    if (session.scripted) {
        startScript(session);
        return;
    }

    const SettingsController* settings = this->settings();
    const LlmConfig config = settings ? settings->llmConfig(session.provider, session.model) : LlmConfig();
    if (config.apiKey.isEmpty() && !qEnvironmentVariableIsSet("QX_FAKE_LLM")) {
        refuseStart(session, EngineMessages::noApiKeyFor(config.provider));
        return;
    }
    const QString openAlexKey = settings ? settings->apiKey(QStringLiteral("openalex")) : QString();
    Supervisor::Setup setup = SupervisorSetup::from(session, config, openAlexKey, extraCycles);
    // They travel with the run now.
    const Session before = session;
    session.pendingFiles.clear();
    session.pendingGuidance.clear();
    session.pendingHypotheses.clear();
    session.runStatus = RunStatus::Running;
    session.error.clear();
    session.nextPick.clear();
    session.ended.clear();
    if (!recordStart(session, before))
        return;
    m_engines.start(session.id, m_factories->supervisor(std::move(setup), nullptr));
    rebuild();
}

bool RunController::recordStart(Session& session, const Session& before)
{
    // On disk as going before its first call: after a crash the session is
    // known to have been running, and shows what its files kept.
    if (m_store.save())
        return true;
    // What was to travel with the run waits for the next one.
    session.pendingFiles = before.pendingFiles;
    session.pendingGuidance = before.pendingGuidance;
    session.pendingHypotheses = before.pendingHypotheses;
    session.nextPick = before.nextPick;
    EarlierRun::cancel(session);
    refuseStart(session, unsavedSessionsText());
    return false;
}

void RunController::refuseStart(Session& session, const QString& reason)
{
    session.runStatus = RunStatus::Error;
    session.error = reason;
    ChatPlaces::endHere(session, QTime::currentTime().toString(QStringLiteral("HH:mm")));
    rebuild();
}

QString RunController::unsavedSessionsText() const
{
    const QString reason = m_store.saveError().isEmpty() ? m_store.status() : m_store.saveError();
    return Engine::unsavedStop(EngineMessages::sessionsNotSaved.arg(reason));
}

void RunController::onStoreStatus()
{
    if (!m_store.saveError().isEmpty())
        m_engines.stopAllWithError(unsavedSessionsText());
}

void RunController::takeEvent(const QString& id, const QVariantMap& event)
{
    Session* session = m_store.byId(id);
    if (!session)
        return; // deleted while its engine still reported
    const bool isCurrent = session == &current();
    const EventIntake::Outcome outcome = EventIntake::apply(*session, event, QDateTime::currentDateTime());
    if (outcome.notice) {
        // Recovered, so not the session's state: the window says it.
        setRunNotice(id, *outcome.notice);
        return;
    }
    if (!outcome.view.isEmpty() && isCurrent)
        emit viewRequested(outcome.view);
    if (outcome.save)
        m_store.scheduleSave();
    // A session not shown changes at most its line in the session list.
    const ViewArea::Areas areas = SessionAreas::reading(outcome.changed);
    m_views->mark(isCurrent ? areas : areas & ViewArea::SessionList);
}

void RunController::stopEngine(const QString& id)
{
    // The GUI never waits on an engine for long: one that has not ended in
    // time finishes on its own.
    if (!m_engines.stop(id, m_stopWaitMs))
        m_filesAfterStop.insert(id);
}

void RunController::onEngineEnded(const QString& id)
{
    if (m_filesAfterStop.remove(id))
        SessionFiles::remove(id);
}
