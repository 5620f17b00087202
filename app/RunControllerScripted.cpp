/*
 * Runs sessions whose method comes from a script, from reading the method to passing the
 * scientist's messages on. The method is parsed once per session id and cached; parameters,
 * groups, node titles and the start plan are all drawn from it. startScript clears the last run's
 * results, records the start on disk and only then creates the runner. Messages go to the live
 * runner, or wait in the session's pending lists until startScript hands them over.
 */
#include "app/RunController.h"

#include "app/engines/EngineFactories.h"
#include "app/engines/ScriptChat.h"
#include "app/engines/ScriptMethod.h"
#include "app/engines/ScriptStart.h"
#include "app/sessions/EarlierRun.h"
#include "app/sessions/Parameters.h"
#include "app/sessions/SessionFiles.h"
#include "app/views/RunState.h"
#include "app/views/ScriptedViews.h"
#include "script/runtime/MethodRunner.h"
#include "services/settings/SettingsController.h"

#include <QDateTime>

// Sessions whose method is a script: the method read from the session's
// frozen script, the start and control of its runner thread, the events only
// scripted runs send, and the scientist's messages to a run.

std::unique_ptr<Views::ScriptedRows> RunController::makeScriptedRows() const
{
    // The lambda holds this controller, so the rows must not outlive it. The references it returns
    // point into m_viewMethods and last until forgetMethod drops the entry.
    return std::make_unique<Views::ScriptedViews>([this](const Session& session) -> const Views::MethodInfo& {
        if (const auto it = m_viewMethods.constFind(session.id); it != m_viewMethods.cend())
            return *it.value();
        auto made = std::make_shared<const Views::MethodInfo>(ScriptMethod::forViews(methodOf(session)));
        m_viewMethods.insert(session.id, made);
        return *made;
    });
}

// The cache is keyed by session id alone, so a changed session.script goes unnoticed until
// forgetMethod is called. Later inserts do not move the object behind the shared pointer, so a
// returned reference survives them but not forgetMethod.
const RunController::MethodInfo& RunController::methodOf(const Session& session) const
{
    if (const auto it = m_methods.constFind(session.id); it != m_methods.cend())
        return *it.value();
    auto made = std::make_shared<const MethodInfo>(
        ScriptMethod::describe(Script::ScriptSnapshot::fromJson(session.script)));
    m_methods.insert(session.id, made);
    return *made;
}

// Both caches go together: the view form is built from the method, and keeping one would show rows
// of an old script.
void RunController::forgetMethod(const QString& id)
{
    m_methods.remove(id);
    m_viewMethods.remove(id);
}

QVariantMap RunController::nodeInfo(const Session& session, const QString& id) const
{
    if (session.scripted)
        return ScriptMethod::nodeInfo(methodOf(session), id);
    return m_scenario.nodeIndex.value(id);
}

QStringList RunController::groupKeys(const Session& session)
{
    return Parameters::groupKeys(session);
}

// Replaces all values and confirmations with those of the script. With the loop on, each group
// starts unconfirmed and waits for the scientist; with it off, each starts confirmed.
void RunController::initScripted(Session& session)
{
    const MethodInfo& method = methodOf(session);
    session.params.clear();
    session.confirmed.clear();
    for (auto it = method.initialValues.cbegin(); it != method.initialValues.cend(); ++it)
        session.params.insert(it.key(), it.value());
    for (const QVariant& group : method.groups)
        session.confirmed.insert(group.toMap().value(QStringLiteral("key")).toString(), !session.loop);
}

void RunController::resetScriptGroup(Session& session, const QString& group)
{
    const MethodInfo& method = methodOf(session);
    for (const QVariant& element : method.groups) {
        const QVariantMap map = element.toMap();
        if (map.value(QStringLiteral("key")).toString() != group)
            continue;
        for (const QVariant& field : map.value(QStringLiteral("fields")).toList()) {
            const QString name = field.toMap().value(QStringLiteral("name")).toString();
            // A field without an initial value is removed, so that a value entered earlier does
            // not outlast the reset.
            if (const auto it = method.initialValues.constFind(name); it != method.initialValues.cend())
                session.params.insert(name, it.value());
            else
                session.params.remove(name);
        }
    }
}

QString RunController::journalPath(const Session& session) const
{
    return SessionFiles::journalPath(session.id);
}

void RunController::startScript(Session& session)
{
    const MethodInfo& method = methodOf(session);
    ScriptStart::Keys keys;
    if (const SettingsController* settings = this->settings()) {
        keys.llm = settings->llmConfig(session.provider, session.model);
        keys.fastModel = settings->fastModels().value(keys.llm.provider.toLower()).toString();
        keys.openAlexKey = settings->apiKey(QStringLiteral("openalex"));
    }
    // Planned before anything is cleared, so a refused start keeps the waiting messages and the
    // earlier results.
    ScriptStart::Plan plan = ScriptStart::plan(session, method, keys);
    if (!plan.refusal.isEmpty()) {
        refuseStart(session, plan.refusal);
        return;
    }
    // The path depends only on the session id, so a later start finds the journal of the run
    // before it.
    plan.setup.journalPath = journalPath(session);

    // What waited for the run travels with it now.
    const Session before = session;
    // The copy in before keeps these lists: recordStart puts them back if the save fails, and the
    // runner receives them from there once it succeeds.
    session.pendingFiles.clear();
    session.pendingGuidance.clear();
    session.pendingHypotheses.clear();

    // The run replays its journal: what it does again keeps its time and its
    // place among the scientist's messages.
    EarlierRun::begin(session);
    session.details.clear();
    session.nodeBadges.clear();
    session.progressTexts.clear();
    session.documents.clear();
    session.ranking.clear();
    session.logs.clear();
    session.ask.clear();
    session.limit.clear();
    session.round = 0;
    session.rounds = 0;
    session.runStatus = RunStatus::Running;
    session.error.clear();
    session.nextPick.clear();
    session.ended.clear();

    if (!recordStart(session, before))
        return;
    std::shared_ptr<Script::Services> services = m_factories->services(plan.services);
    auto* runner = new Script::MethodRunner(std::move(plan.setup), std::move(services));
    // Queued before m_engines.start, so the runner has the waiting messages before it is set
    // going.
    if (!before.pendingFiles.isEmpty())
        runner->addAttachments(before.pendingFiles);
    for (const QString& text : std::as_const(before.pendingGuidance))
        runner->addGuidance(text);
    for (const QString& text : std::as_const(before.pendingHypotheses))
        runner->addHypothesis(text);
    m_engines.start(session.id, runner);
    rebuild();
}

void RunController::answerAsk(const QString& text)
{
    Session& session = current();
    auto* runner = m_engines.engine<Script::MethodRunner>(session.id);
    const QString answer = text.trimmed();
    // The question stays in session.ask here; it is not cleared along with sending the answer.
    if (runner && !session.ask.isEmpty() && !answer.isEmpty())
        runner->answer(answer); // its "asked" event records the answer
}

void RunController::raiseLimit(int extra)
{
    Session& session = current();
    auto* runner = m_engines.engine<Script::MethodRunner>(session.id);
    if (!runner || session.limit.isEmpty())
        return;
    // Cleared at once, so a second call before a new limit is reported returns above. A negative
    // extra counts as 0.
    session.limit.clear();
    runner->raiseLimit(std::max(extra, 0));
    rebuild();
}

QString RunController::document(const QString& name) const
{
    const Views::Context c = ctx();
    return c.scripted && c.session.scripted ? c.scripted->document(c, name) : QString();
}

// Expects the scientist's own entry to be the last in session.extra, as sendMessage leaves it.
// Gathers the facts of the run, lets ScriptChat::route sort the message, then carries out each
// part; one message may bring files, a hypothesis and guidance together.
void RunController::scriptMessage(Session& session, const QString& text, const QStringList& paths,
                                  const QString& time)
{
    auto* runner = m_engines.engine<Script::MethodRunner>(session.id);
    const Views::Context c{session, m_scenario, m_scriptedRows.get()};
    const MethodInfo& method = methodOf(session);
    ScriptChat::Facts facts;
    facts.live = runner != nullptr;
    facts.paused = session.runStatus == RunStatus::Paused;
    facts.asking = !session.ask.isEmpty();
    facts.methodName = method.name;
    facts.readsScientist = method.readsScientist;
    facts.finishesEarly = method.finishesEarly;
    facts.runLabel = RunState::runLabel(c);
    if (const std::optional<EarlierRun::Progress> replay = EarlierRun::progress(session)) {
        facts.replayMet = replay->met;
        facts.replayOf = replay->of;
    }
    if (const std::optional<LiveEntry> step = RunState::stepNow(c)) {
        ScriptChat::Step named{nodeInfo(session, step->node).value(QStringLiteral("title")).toString(),
                               step->text};
        // Progress is added only while the step works: "Reading" with progress "3/10" becomes
        // "Reading · 3/10". The step then fills either working or lastStep, not both.
        if (const auto progress = session.progressTexts.constFind(step->node);
            step->working && progress != session.progressTexts.cend())
            named.text += QStringLiteral(" · ") + progress.value();
        (step->working ? facts.working : facts.lastStep) = named;
    }
    facts.ranked = int(session.ranking.value(QStringLiteral("rows")).toList().size());

    const ScriptChat::Route route = ScriptChat::route(text, paths, facts);
    if (route.answer) {
        // If the chat held 5 entries before the message, it holds 5 again, and the caller's
        // placeFrom, starting at index 5, has nothing to place.
        session.extra.removeLast(); // shown as a step once the run takes it
        runner->answer(text);
        return;
    }
    if (!route.files.isEmpty()) {
        if (runner)
            runner->addAttachments(route.files);
        else
            session.pendingFiles.append(route.files);
    }
    if (!route.hypothesis.isEmpty()) {
        if (runner)
            runner->addHypothesis(route.hypothesis);
        else
            session.pendingHypotheses.append(route.hypothesis);
    }
    // Without a runner a finish is dropped, unlike files, hypotheses and guidance, which wait for
    // the next start.
    if (route.finish && runner)
        runner->finishEarly();
    if (!route.guidance.isEmpty()) {
        if (runner)
            runner->addGuidance(route.guidance);
        else
            session.pendingGuidance.append(route.guidance);
    }
    if (route.reply.isEmpty())
        return;
    // Appended after the scientist's entry, so the caller's placeFrom gives both the same step.
    ChatEntry reply;
    reply.text = route.reply;
    reply.time = time;
    session.extra.append(reply);
}
