#include "app/RunController.h"

#include "app/engines/EngineMessages.h"
#include "app/engines/EventIntake.h"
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

    const SettingsController* settings = SettingsController::instance();
    const LlmConfig config = settings ? settings->llmConfig(session.provider, session.model) : LlmConfig();
    if (config.apiKey.isEmpty() && !qEnvironmentVariableIsSet("QX_FAKE_LLM")) {
        session.runStatus = QStringLiteral("error");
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
    session.runStatus = QStringLiteral("running");
    session.error.clear();
    session.nextPick.clear();
    m_engines.startSupervisor(session.id, std::move(setup));
    rebuild();
}

void RunController::onEngineEvent(const QString& id, const QVariantMap& event)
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
    const bool handled = session->scripted && scriptEvent(*session, type, event);
    const EventIntake::Refresh refresh = handled
        ? EventIntake::Refresh::Views
        : EventIntake::apply(*session, event, QDateTime::currentDateTime());

    if (refresh == EventIntake::Refresh::Results) {
        if (isCurrent)
            refreshResults();
        return;
    }
    if (isCurrent) {
        rebuild();
    } else {
        emit stateChanged(); // the session list shows every session's state
        m_store.scheduleSave();
    }
}
