#include "app/RunController.h"

#include "app/engines/QuitWait.h"
#include "app/sessions/Attachments.h"
#include "app/sessions/SessionFiles.h"
#include "app/views/ChatRows.h"
#include "app/views/DiagramRows.h"
#include "app/views/StripRows.h"

#include <QDateTime>

namespace {

// clang-format off
const QStringList messageRoles = {"key", "kind", "node", "nodeTitle", "icon", "text", "who", "time", "typing",
                                  "metrics", "widget", "files"};
const QStringList nodeRoles = {"nodeId", "nx", "ny", "w", "h", "icon", "title", "sub", "lines", "kind", "tot",
                               "totOutline", "phase", "selected", "badge"};
const QStringList edgeRoles = {"path", "hot", "dashed", "label", "lx", "ly", "labelStart", "endX", "endY",
                               "endAngle"};
const QStringList stripRoles = {"nodeId", "title", "icon", "phase", "last"};
// clang-format on

} // namespace

RunController::RunController(QObject* parent) : QObject(parent)
{
    m_messages = new VariantListModel(messageRoles, this);
    m_nodes = new VariantListModel(nodeRoles, this);
    m_edges = new VariantListModel(edgeRoles, this);
    m_strip = new VariantListModel(stripRoles, this);

    m_scenario = Sessions::loadScenario();
    m_scriptedRows = makeScriptedRows();
    m_store.load(SessionFiles::sessionsPath(), {int(m_scenario.steps.size()), m_scenario.defaults},
                 Sessions::makeDemoSession(m_scenario, QDateTime::currentDateTime()));
    connect(&m_store, &SessionStore::statusChanged, this, &RunController::storeStatusChanged);
    connect(&m_store, &SessionStore::statusChanged, this, &RunController::noticesChanged);

    connect(&m_engines, &EngineRegistry::event, this, &RunController::onEngineEvent);
    connect(&m_engines, &EngineRegistry::ended, this, [this](const QString& id) {
        if (m_filesAfterStop.remove(id))
            SessionFiles::remove(id);
    });
    connect(&m_runners, &ScriptRunners::event, this, &RunController::onRunnerEvent);
    connect(&m_runners, &ScriptRunners::ended, this, &RunController::onRunnerEnded);

    m_playTimer.setInterval(playIntervalMs);
    connect(&m_playTimer, &QTimer::timeout, this, &RunController::playTick);
    m_playTimer.start();

    // Also writes the file 400 ms from now, with the statuses as read back.
    rebuild();
}

RunController::~RunController()
{
    // Everything is told to stop before anything is waited for. Events still
    // queued are not taken in: the file keeps the last status seen.
    m_conversationsCancel->store(true);
    m_engines.requestStopAll();
    m_runners.requestStopAll();
    const QDeadlineTimer deadline = QuitWait::deadline();
    m_engines.stopAll(deadline);
    m_runners.stopAll(deadline);
    m_store.save();
}

void RunController::rebuild()
{
    const Views::Context c = ctx();
    m_messages->sync(ChatRows::build(c));
    m_nodes->sync(DiagramRows::nodes(c));
    m_edges->sync(DiagramRows::edges(c));
    m_strip->sync(StripRows::build(c));
    refreshResults();
    emit stateChanged();
    m_store.scheduleSave();
}

void RunController::refreshResults()
{
    QVariantMap next = Results::build(ctx(), m_memory);
    if (next == m_results)
        return;
    m_results = std::move(next);
    emit resultsChanged();
}

QVariantList RunController::describeFiles(const QVariantList& fileUrls) const
{
    return Attachments::describe(Attachments::fromUrls(fileUrls));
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
