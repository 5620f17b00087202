#pragma once

#include "app/areas/ViewArea.h"
#include "app/engines/EngineRegistry.h"
#include "app/sessions/Scenario.h"
#include "app/sessions/SessionStore.h"
#include "app/views/ResultsView.h"
#include "app/views/RunState.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>

#include <atomic>
#include <functional>
#include <memory>

class ChatArea;
class DiagramArea;
class LogArea;
class QJSEngine;
class QQmlEngine;
class ResultsArea;
class RowModel;
class ScriptCatalog;
class SessionListArea;
class SettingsController;
class StatusLineArea;
class ViewBatch;
struct EngineFactories;
namespace ScriptMethod {
struct Info;
}
namespace Views {
struct Context;
struct MethodInfo;
class ScriptedRows;
} // namespace Views

Q_MOC_INCLUDE("app/models/RowModel.h")

// The research sessions as the interface sees them: the QML singleton
// "RunController". A facade over the session list and its file
// (app/sessions), the running engines and their events (app/engines), the
// rows and texts the views bind to (app/views) and the chat (app/chat).
// Each property belongs to one area of the interface (app/areas), which
// computes it from the current session when it is refreshed and signals
// only when it reads differently. A change marks the areas that read what it
// changed, and they are refreshed once per turn of the event loop. A
// scientist's action refreshes at once (rebuild()); engine events are taken
// in one by one, in order, and their views follow together. GUI thread only;
// nothing throws into QML.
class RunController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // clang-format off
    Q_PROPERTY(QString sessionId READ sessionId NOTIFY sessionListChanged)
    Q_PROPERTY(QString sessionTitle READ sessionTitle NOTIFY sessionListChanged)
    Q_PROPERTY(bool demo READ demo NOTIFY sessionListChanged)
    Q_PROPERTY(int step READ step NOTIFY statusLineChanged)
    Q_PROPERTY(int stepCount READ stepCount NOTIFY statusLineChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY statusLineChanged)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY statusLineChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY statusLineChanged)
    Q_PROPERTY(QString activeNode READ activeNode NOTIFY diagramChanged)
    Q_PROPERTY(QString selectedNode READ selectedNode NOTIFY diagramChanged)
    Q_PROPERTY(QString detailNode READ detailNode NOTIFY diagramChanged)
    Q_PROPERTY(bool following READ following NOTIFY diagramChanged)
    Q_PROPERTY(bool scientistLoop READ scientistLoop WRITE setScientistLoop NOTIFY statusLineChanged)
    Q_PROPERTY(QVariantMap params READ params NOTIFY paramsChanged)
    Q_PROPERTY(QVariantMap confirmed READ confirmed NOTIFY statusLineChanged)
    Q_PROPERTY(bool waitingParams READ waitingParams NOTIFY statusLineChanged)
    Q_PROPERTY(QString nextPick READ nextPick NOTIFY statusLineChanged)
    Q_PROPERTY(int queriesEstimate READ queriesEstimate NOTIFY paramsChanged)
    Q_PROPERTY(int matchesEstimate READ matchesEstimate NOTIFY paramsChanged)
    Q_PROPERTY(int weightSum READ weightSum NOTIFY paramsChanged)
    Q_PROPERTY(int cycle READ cycle NOTIFY statusLineChanged)
    Q_PROPERTY(QVariantList usageChips READ usageChips NOTIFY statusLineChanged)
    Q_PROPERTY(RowModel* messages READ messages CONSTANT)
    // The diagram's cards and the arrows between them.
    Q_PROPERTY(RowModel* nodes READ nodes CONSTANT)
    Q_PROPERTY(RowModel* edges READ edges CONSTANT)
    Q_PROPERTY(RowModel* strip READ strip CONSTANT)
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY diagramChanged)
    // The answers of the node the detail panel shows.
    Q_PROPERTY(RowModel* answers READ answers CONSTANT)
    // Every session under the heading of its day, newest first.
    Q_PROPERTY(RowModel* sessions READ sessions CONSTANT)
    Q_PROPERTY(Results::Summary results READ results NOTIFY resultsChanged)
    // The ranking best first, and the hypotheses that dropped out of it.
    Q_PROPERTY(RowModel* ranking READ ranking CONSTANT)
    Q_PROPERTY(RowModel* dropped READ dropped CONSTANT)
    Q_PROPERTY(bool scripted READ scripted NOTIFY sessionListChanged)
    Q_PROPERTY(QString methodName READ methodName NOTIFY sessionListChanged)
    Q_PROPERTY(QString sessionModel READ sessionModel NOTIFY sessionListChanged)
    Q_PROPERTY(QString scriptText READ scriptText NOTIFY sessionListChanged)
    Q_PROPERTY(QString scriptSource READ scriptSource NOTIFY sessionListChanged)
    Q_PROPERTY(QVariantList stages READ stages NOTIFY diagramChanged)
    Q_PROPERTY(double schemaWidth READ schemaWidth NOTIFY diagramChanged)
    Q_PROPERTY(double schemaHeight READ schemaHeight NOTIFY diagramChanged)
    Q_PROPERTY(QVariantList paramGroups READ paramGroups NOTIFY chatChanged)
    Q_PROPERTY(QVariantMap ask READ ask NOTIFY chatChanged)
    Q_PROPERTY(QVariantMap limit READ limit NOTIFY chatChanged)
    Q_PROPERTY(QStringList documents READ documents NOTIFY logChanged)
    Q_PROPERTY(RowModel* logs READ logs CONSTANT)
    Q_PROPERTY(QString stepLabel READ stepLabel NOTIFY statusLineChanged)
    Q_PROPERTY(int progress READ progress NOTIFY statusLineChanged)
    Q_PROPERTY(RunState::State runState READ runState NOTIFY statusLineChanged)
    Q_PROPERTY(QString runLabel READ runLabel NOTIFY statusLineChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusLineChanged)
    Q_PROPERTY(QString usageText READ usageText NOTIFY statusLineChanged)
    Q_PROPERTY(QString totSummary READ totSummary NOTIFY paramsChanged)
    Q_PROPERTY(int stepDuration READ stepDuration CONSTANT)
    // Why sessions.json was not read whole or could not be written; empty
    // while all is well.
    Q_PROPERTY(QString storeStatus READ storeStatus NOTIFY storeStatusChanged)
    // What the window tells the scientist about the files under the sessions:
    // {"key", "text"} each, the store's status ("sessions") first, then a
    // run's recovered memory ("memory:" and the session id).
    Q_PROPERTY(QVariantList notices READ notices NOTIFY noticesChanged)
    // Why the last createSession made nothing; empty after one that did.
    Q_PROPERTY(QString createError READ createError NOTIFY createErrorChanged)
    // Runs answer with sample replies (QX_FAKE_LLM): no API key is needed.
    Q_PROPERTY(bool sampleModel READ sampleModel CONSTANT)
    // clang-format on

public:
    using Session = Sessions::Session;
    using Attachment = Sessions::Attachment;
    using ChatEntry = Sessions::ChatEntry;
    using LiveEntry = Sessions::LiveEntry;
    using MethodInfo = ScriptMethod::Info;

    static constexpr int playIntervalMs = 2600;
    // How long deleting a session waits for its engine to end before it lets
    // the engine finish on its own (its files go when it has ended).
    static constexpr int stopWaitMs = 3000;

    // `settings` give runs and conversations their provider, model and keys;
    // null gives them none (the fake model still serves).
    explicit RunController(const SettingsController* settings, QObject* parent = nullptr);
    // The interface's instance, with the settings of the same QML engine.
    static RunController* create(QQmlEngine* qml, QJSEngine* js);
    // Asks every engine and conversation to stop, waits for the engines
    // (briefly when the program quits), then saves.
    ~RunController() override;

    // Properties, in the interface's order; each is its area's value as of
    // the area's last refresh.
    QString sessionId() const;
    QString sessionTitle() const;
    bool demo() const;
    int step() const;
    int stepCount() const;
    bool playing() const;
    bool canPlay() const;
    bool finished() const;
    QString activeNode() const;
    QString selectedNode() const;
    QString detailNode() const;
    bool following() const;
    bool scientistLoop() const;
    QVariantMap params() const;
    QVariantMap confirmed() const;
    bool waitingParams() const;
    QString nextPick() const;
    int queriesEstimate() const;
    int matchesEstimate() const;
    int weightSum() const;
    int cycle() const;
    QVariantList usageChips() const;
    RowModel* messages() const;
    RowModel* nodes() const;
    RowModel* edges() const;
    RowModel* strip() const;
    QVariantMap detail() const;
    RowModel* answers() const;
    RowModel* sessions() const;
    const Results::Summary& results() const;
    RowModel* ranking() const;
    RowModel* dropped() const;
    bool scripted() const;
    QString methodName() const;
    QString sessionModel() const;
    QString scriptText() const;
    QString scriptSource() const;
    QVariantList stages() const;
    double schemaWidth() const;
    double schemaHeight() const;
    QVariantList paramGroups() const;
    QVariantMap ask() const;
    QVariantMap limit() const;
    QStringList documents() const;
    RowModel* logs() const;
    QString stepLabel() const;
    int progress() const;
    RunState::State runState() const;
    QString runLabel() const;
    QString statusText() const;
    QString usageText() const;
    QString totSummary() const;
    int stepDuration() const { return playIntervalMs; }
    QString storeStatus() const { return m_store.status(); }
    QVariantList notices() const;
    QString createError() const { return m_createError; }
    static bool sampleModel() { return qEnvironmentVariableIsSet("QX_FAKE_LLM"); }

    void setScientistLoop(bool value);

    // Playback and node selection.
    Q_INVOKABLE void setStep(int step);
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void next();
    Q_INVOKABLE void restart();
    Q_INVOKABLE void selectNode(const QString& id);
    Q_INVOKABLE void toggleFollow();
    // The play timer's tick: the next step of a playing demo.
    void playTick();
    // Parameters and their cards.
    Q_INVOKABLE void setParam(const QString& key, const QVariant& value);
    Q_INVOKABLE void stepParam(const QString& key, int delta, int min, int max);
    Q_INVOKABLE void confirm(const QString& group);
    Q_INVOKABLE void edit(const QString& group);
    Q_INVOKABLE void resetGroup(const QString& group);
    Q_INVOKABLE void chooseNext(const QString& choice);
    // Chat.
    Q_INVOKABLE void sendMessage(const QString& text, const QVariantList& fileUrls = {});
    // The question of the current session with this text and time, left
    // without its reply by a quit or a crash, is asked once more; its reply
    // comes under it.
    Q_INVOKABLE void askAgain(const QString& text, const QString& time);
    Q_INVOKABLE QVariantMap node(const QString& id) const;
    // The hypothesis a message proposes ("Хипотеза: …"), or empty.
    static QString parseHypothesisPrefix(const QString& text);
    // What a conversation's reply asks for: "finish", "hypothesis",
    // "guidance" or nothing. Neither rebuilds nor saves.
    void applyChatAction(Session& session, const QString& action, const QString& payload);
    // Sessions.
    // `params` (key to value) are set on the new session before its run can
    // start, so a session without the scientist in the loop runs with them.
    Q_INVOKABLE QString createSession(const QString& title, const QString& goal, const QString& constraints,
                                      const QVariantList& fileUrls, bool loop = true,
                                      const QString& scriptId = {}, const QString& taskId = {},
                                      const QUrl& dataUrl = {}, const QString& provider = {},
                                      const QString& model = {}, const QVariantMap& params = {});
    Q_INVOKABLE void answerAsk(const QString& text);
    Q_INVOKABLE void raiseLimit(int extra);
    Q_INVOKABLE QString document(const QString& name) const;
    Q_INVOKABLE void selectSession(const QString& id);
    Q_INVOKABLE void deleteSession(const QString& id);
    Q_INVOKABLE QVariantList describeFiles(const QVariantList& fileUrls) const;
    Q_INVOKABLE QVariantMap hypothesis(const QString& id) const;
    Q_INVOKABLE QString overview() const;
    // A link from model text, as it may be opened from the current session:
    // http(s), or one of the session's attached files; "" for anything else.
    Q_INVOKABLE QString safeLink(const QString& url) const;

    // Engines. startEngine acts on the current session: 1 extra cycle
    // continues a finished built-in run by one cycle.
    void startEngine(int extraCycles);
    bool hasEngine(const Session& session) const;
    // Stops the session's run, waiting no longer than the stop wait; an
    // engine still ending then finishes on its own, and the session's files
    // go when it has.
    void stopEngine(const QString& id);
    // The run journal of a scripted session; its folder is created.
    QString journalPath(const Session& session) const;

    // The end of every change of the scientist's: every area at once
    // (rows, results, stateChanged), then the delayed save.
    void rebuild();
    void save() { m_store.save(); }
    void scheduleSave() { m_store.scheduleSave(); }

    Session* sessionById(const QString& id) { return m_store.byId(id); }
    const Sessions::Scenario& scenario() const { return m_scenario; }
    // Other settings from now on.
    void setSettings(const SettingsController* settings);
    // The settings, found when first needed: QML's instance asks its engine
    // then, so the settings are not made before anything else wants them.
    const SettingsController* settings() const;
    // The script library's side of scripted sessions; without one they are
    // refused with a reason.
    void setScriptCatalog(std::unique_ptr<ScriptCatalog> catalog);
    // Scripted sessions: the method read from the session's script, once.
    // The reference is valid until the next call.
    const MethodInfo& methodOf(const Session& session) const;
    QVariantMap nodeInfo(const Session& session, const QString& id) const;
    static QStringList groupKeys(const Session& session);

signals:
    // After every refresh of the views but one of the results alone.
    void stateChanged();
    // One signal per area; the properties above name theirs.
    void sessionListChanged();
    void statusLineChanged();
    void diagramChanged();
    void chatChanged();
    void logChanged();
    void paramsChanged();
    void restarted();
    void sessionSwitched();
    void resultsChanged();
    void viewRequested(const QString& view);
    void storeStatusChanged();
    void noticesChanged();
    void createErrorChanged();

private:
    // The tests' way behind the interface (tests/app).
    friend class RunControllerProbe;

    const Session& current() const { return m_store.current(); }
    Session& current() { return m_store.current(); }
    Views::Context ctx() const;
    // One event taken in now; the areas it changed are refreshed at the next
    // free turn of the event loop, together with those of the events that
    // came with it. The engines' events come in here.
    void takeEvent(const QString& id, const QVariantMap& event);
    void afterRefresh(ViewArea::Areas areas);
    void setCreateError(const QString& text);
    // A notice of the session's run; empty text withdraws it.
    void setRunNotice(const QString& id, const QString& text);
    void switchedTo(int index);

    // An engine's thread has ended: a deleted session's files go now.
    void onEngineEnded(const QString& id);
    // Stops every run and writes the session list: at the end of the event
    // loop and again at destruction, which then finds little left to do.
    void saveForQuit();
    // Writes the session list as a run begins: a run whose session cannot
    // be kept would be paid for and then lost, so it is refused (false),
    // with the reason in the session and its pending input as in `before`.
    bool recordStart(Session& session, const Session& before);
    // A run that does not start: `reason` is its error, and the chat's
    // closing rows stand after what the chat holds now.
    void refuseStart(Session& session, const QString& reason);
    // Why the session list cannot be written, as a run's error text; empty
    // while it can.
    QString unsavedSessionsText() const;
    // The list could not be written: every run stops, as a run stops that
    // cannot write its own files.
    void onStoreStatus();

    // Scripted sessions.
    void initScripted(Session& session);
    void resetScriptGroup(Session& session, const QString& group);
    void startScript(Session& session);
    // A chat message for a scripted session, with its files by path; the
    // scripted-session handling answers and forwards it.
    void scriptMessage(Session& session, const QString& text, const QStringList& paths, const QString& time);
    void forgetMethod(const QString& id);
    // The scripted sessions' rows of the views, reading methodOf.
    std::unique_ptr<Views::ScriptedRows> makeScriptedRows() const;

    // The research conversation about the scientist's entry at `question` in
    // the chat: a placeholder reply right under it now, the answer from the
    // thread pool later. The question is saved, marked, before it is sent;
    // one that cannot be saved is not sent to a model. Saves: the caller
    // looks `session` up again before it uses it after this.
    void converse(Session& session, qsizetype question, const QString& time);

    Sessions::Scenario m_scenario;
    mutable QPointer<const SettingsController> m_settings;
    std::function<const SettingsController*()> m_findSettings;
    SessionStore m_store;
    EngineRegistry m_engines;
    std::unique_ptr<EngineFactories> m_factories;
    SessionListArea* m_sessionList = nullptr;
    ChatArea* m_chat = nullptr;
    DiagramArea* m_diagram = nullptr;
    ResultsArea* m_results = nullptr;
    LogArea* m_log = nullptr;
    StatusLineArea* m_statusLine = nullptr;
    ViewBatch* m_views = nullptr;
    QTimer m_playTimer;
    std::unique_ptr<ScriptCatalog> m_scripts;
    // Each description stays where it is while the hash grows.
    mutable QHash<QString, std::shared_ptr<const MethodInfo>> m_methods;
    mutable QHash<QString, std::shared_ptr<const Views::MethodInfo>> m_viewMethods;
    std::unique_ptr<Views::ScriptedRows> m_scriptedRows;
    QSet<QString> m_filesAfterStop; // deleted sessions whose engine is still ending
    QString m_createError;
    QList<std::pair<QString, QString>> m_runNotices; // session id, text; oldest first
    int m_stopWaitMs = stopWaitMs;
    int m_converseCounter = 1;
    // Set when the controller goes: the conversations' model calls end.
    std::shared_ptr<std::atomic<bool>> m_conversationsCancel = std::make_shared<std::atomic<bool>>(false);
};
