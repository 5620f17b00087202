#include "app/RunController.h"

#include "app/areas/ChatArea.h"
#include "app/areas/DiagramArea.h"
#include "app/areas/LogArea.h"
#include "app/areas/ResultsArea.h"
#include "app/areas/SessionListArea.h"
#include "app/areas/StatusLineArea.h"
#include "app/areas/ViewBatch.h"
#include "app/engines/EngineFactories.h"
#include "app/engines/QuitWait.h"
#include "app/sessions/Attachments.h"
#include "app/sessions/KeptUsage.h"
#include "app/sessions/ScriptCatalog.h"
#include "app/sessions/SessionFiles.h"
#include "app/views/ViewContext.h"
#include "services/settings/SettingsController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QQmlEngine>

RunController::RunController(const SettingsController* settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_factories(std::make_unique<EngineFactories>())
{
    m_views = new ViewBatch([this] { return ctx(); }, this);
    const auto area = [this](ViewArea::Area which, ViewArea* object, void (RunController::*signal)()) {
        object->setParent(this);
        m_views->setArea(which, object);
        connect(object, &ViewArea::changed, this, signal);
    };
    m_sessionList = new SessionListArea(m_store);
    m_chat = new ChatArea;
    m_diagram = new DiagramArea;
    m_results = new ResultsArea;
    m_log = new LogArea;
    m_statusLine = new StatusLineArea;
    area(ViewArea::SessionList, m_sessionList, &RunController::sessionListChanged);
    area(ViewArea::Chat, m_chat, &RunController::chatChanged);
    area(ViewArea::Diagram, m_diagram, &RunController::diagramChanged);
    area(ViewArea::Results, m_results, &RunController::resultsChanged);
    area(ViewArea::Log, m_log, &RunController::logChanged);
    area(ViewArea::StatusLine, m_statusLine, &RunController::statusLineChanged);
    connect(m_views, &ViewBatch::refreshed, this, &RunController::afterRefresh);

    m_scenario = Sessions::loadScenario();
    m_scriptedRows = makeScriptedRows();
    SessionFiles::tidy();
    m_store.setBusy([this](const QString& id) { return m_engines.has(id); });
    m_store.load(SessionFiles::sessionsPath(), {int(m_scenario.steps.size()), m_scenario.defaults},
                 Sessions::makeDemoSession(m_scenario, QDateTime::currentDateTime()));
    // Runs the program did not see end show what their kept answers cost.
    KeptUsage::restore(m_store.sessions(), m_store.interrupted());
    connect(&m_store, &SessionStore::statusChanged, this, &RunController::storeStatusChanged);
    connect(&m_store, &SessionStore::statusChanged, this, &RunController::noticesChanged);
    connect(&m_store, &SessionStore::statusChanged, this, &RunController::onStoreStatus);

    // The quit save happens as the event loop ends, before any window goes:
    // also when the display is gone and no window may be touched again.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &RunController::saveForQuit);
    connect(&m_engines, &EngineRegistry::event, this, &RunController::takeEvent);
    connect(&m_engines, &EngineRegistry::ended, this, &RunController::onEngineEnded);

    m_playTimer.setInterval(playIntervalMs);
    connect(&m_playTimer, &QTimer::timeout, this, &RunController::playTick);
    m_playTimer.start();

    // Also writes the file 400 ms from now, with the statuses as read back.
    rebuild();
}

RunController* RunController::create(QQmlEngine* qml, QJSEngine*)
{
    auto* controller = new RunController(nullptr);
    controller->m_findSettings = [qml = QPointer<QQmlEngine>(qml)]() -> const SettingsController* {
        const int id = qmlTypeId("Velmora", 1, 0, "SettingsController");
        if (!qml || id < 0) {
            qWarning("RunController: no SettingsController in the module; runs start without keys");
            return nullptr;
        }
        return qml->singletonInstance<SettingsController*>(id);
    };
    return controller;
}

void RunController::setSettings(const SettingsController* settings)
{
    m_settings = settings;
}

void RunController::setScriptCatalog(std::unique_ptr<ScriptCatalog> catalog)
{
    m_scripts = std::move(catalog);
}

Views::Context RunController::ctx() const
{
    return {current(), m_scenario, m_scriptedRows.get()};
}

const SettingsController* RunController::settings() const
{
    if (!m_settings && m_findSettings)
        m_settings = m_findSettings();
    return m_settings;
}

RunController::~RunController()
{
    saveForQuit();
}

void RunController::saveForQuit()
{
    // Everything is told to stop before anything is waited for. Events still
    // queued are not taken in: the file keeps the last status seen.
    m_conversationsCancel->store(true);
    m_engines.stopAll(QuitWait::deadline());
    m_store.save();
}

void RunController::rebuild()
{
    m_views->mark(ViewArea::all());
    m_views->flush();
    m_store.scheduleSave();
}

void RunController::afterRefresh(ViewArea::Areas areas)
{
    // The results alone have their own signal.
    if (areas & ~ViewArea::Areas(ViewArea::Results))
        emit stateChanged();
}

QVariantList RunController::describeFiles(const QVariantList& fileUrls) const
{
    return Attachments::describeChosen(fileUrls);
}

QVariantList RunController::notices() const
{
    QVariantList list;
    if (const QString status = storeStatus(); !status.isEmpty())
        list.append(QVariantMap{{QStringLiteral("key"), QStringLiteral("sessions")},
                                {QStringLiteral("text"), status}});
    for (const auto& [id, text] : m_runNotices)
        list.append(QVariantMap{{QStringLiteral("key"), QStringLiteral("memory:") + id},
                                {QStringLiteral("text"), text}});
    return list;
}

void RunController::setRunNotice(const QString& id, const QString& text)
{
    const auto same = [&id](const std::pair<QString, QString>& notice) { return notice.first == id; };
    const qsizetype before = m_runNotices.size();
    m_runNotices.removeIf(same);
    if (!text.isEmpty())
        m_runNotices.append({id, text});
    else if (m_runNotices.size() == before)
        return;
    emit noticesChanged();
}

void RunController::setCreateError(const QString& text)
{
    if (m_createError == text)
        return;
    m_createError = text;
    emit createErrorChanged();
}
