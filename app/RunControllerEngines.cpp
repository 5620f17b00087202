#include "app/RunController.h"

#include "app/engines/EngineMessages.h"
#include "app/engines/EventIntake.h"
#include "app/engines/ScriptEvents.h"
#include "app/engines/SupervisorSetup.h"
#include "services/settings/SettingsController.h"

#include <QDateTime>

bool RunController::hasEngine(const Session& session) const
{
    return m_engines.has(session.id) || m_runners.has(session.id);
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
        session.runStatus = RunStatus::Error;
        session.error = EngineMessages::noApiKey.arg(config.provider.isEmpty() ? EngineMessages::noProvider
                                                                               : config.provider);
        rebuild();
        return;
    }
    const QString openAlexKey = settings ? settings->apiKey(QStringLiteral("openalex")) : QString();
    Supervisor::Setup setup = SupervisorSetup::from(session, config, openAlexKey, extraCycles);
    // They travel with the run now.
    session.pendingFiles.clear();
    session.pendingGuidance.clear();
    session.pendingHypotheses.clear();
    session.runStatus = RunStatus::Running;
    session.error.clear();
    session.nextPick.clear();
    m_engines.startSupervisor(session.id, std::move(setup));
    rebuild();
}

void RunController::onEngineEvent(const QString& id, const QVariantMap& event)
{
    takeEvent(id, event);
    m_views->flush();
}

void RunController::takeEvent(const QString& id, const QVariantMap& event)
{
    Session* session = m_store.byId(id);
    if (!session)
        return; // deleted while its engine still reported
    const bool isCurrent = session == &current();
    const QString type = event.value(QStringLiteral("type")).toString();
    if (type == u"notice") {
        // Recovered, so not the session's state: the window says it.
        const QString keptAs = event.value(QStringLiteral("keptAs")).toString();
        setRunNotice(id,
                     keptAs.isEmpty() ? event.value(QStringLiteral("text")).toString()
                                      : EngineMessages::memoryKeptAside.arg(session->title, keptAs));
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    ViewArea::Areas areas;
    bool handled = false;
    if (session->scripted) {
        const ScriptEvents::Outcome outcome = ScriptEvents::apply(*session, type, event, now);
        if (!outcome.view.isEmpty() && isCurrent)
            emit viewRequested(outcome.view);
        handled = outcome.handled;
        areas = outcome.areas;
    }
    if (!handled)
        areas |= EventIntake::apply(*session, event, now);

    // The hypothesis list and the log lines are not saved; a session not
    // shown changes only its line in the session list.
    const ViewArea::Areas unsaved = ViewArea::Areas(ViewArea::Results) | ViewArea::Log;
    const bool saved = areas & ~unsaved;
    if (saved)
        m_store.scheduleSave();
    if (!isCurrent)
        areas = saved ? ViewArea::Areas(ViewArea::SessionList) : ViewArea::Areas();
    m_views->mark(areas);
}
