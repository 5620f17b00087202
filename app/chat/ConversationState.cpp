/*
 * Turns a session into plain text for the conversation: the research state, what the run is doing
 * now, and the recent chat. stateText starts with the goal, status, setup and method, then adds
 * the last steps, waiting guidance and usage when there are some. now() describes the same run in
 * one sentence; both check for a replay of an earlier run and word a step through stepLine.
 */
#include "app/chat/ConversationState.h"

#include "app/chat/ChatMessages.h"
#include "app/chat/ChatRouting.h"
#include "app/sessions/EarlierRun.h"
#include "app/views/RunState.h"

#include <algorithm>

namespace ConversationState {

namespace {

constexpr int stepsShown = 8;
constexpr int historyEntries = 10;
constexpr int historyChars = 600;

// A running session gets the bare label; a status other than running, error or review gets the
// note that the agents are idle.
QString statusLine(const Sessions::Session& session, const Sessions::Scenario& scenario)
{
    QString line = ChatMessages::stateStatus.arg(RunState::runLabel({session, scenario}));
    const RunStatus status = session.runStatus;
    if (status == RunStatus::Error)
        line += ChatMessages::stateStatusError.arg(session.error);
    else if (status == RunStatus::Review)
        line += ChatMessages::stateStatusReview;
    else if (status != RunStatus::Running)
        line += ChatMessages::stateStatusIdle;
    return line + QLatin1Char('\n');
}

QString setupLine(const Sessions::Session& session)
{
    const QVariantMap& p = session.params;
    // A missing parameter reads as 0, and as empty text through t below.
    auto n = [&p](const char* key) { return QString::number(p.value(QLatin1String(key)).toInt()); };
    auto t = [&p](const char* key) { return p.value(QLatin1String(key)).toString(); };
    // Arguments match the markers by number, not by place in the text: the mode comes last because
    // it is %11, though it is shown before the weights. One call fills them all, so a percent sign
    // in the stop text is not taken for a marker.
    return ChatMessages::stateSetup.arg(session.loop ? ChatMessages::loopOn : ChatMessages::loopOff,
                                        n("cycles"), t("stop"), n("k"), n("b"), n("d"), n("wNov"), n("wTest"),
                                        n("wApp"), n("wCost"), t("mode"));
}

QString methodLine(const Sessions::Session& session)
{
    const QVariantMap& p = session.params;
    auto n = [&p](const char* key) { return QString::number(p.value(QLatin1String(key)).toInt()); };
    // perDir is last because it fills %4, which the text happens to mention first.
    return ChatMessages::stateMethod.arg(n("topN"), n("elo"), n("kf"), n("perDir"));
}

} // namespace

QString now(const Sessions::Session& session, const Sessions::Scenario& scenario)
{
    // A replay is reported in place of the current step.
    if (const std::optional<EarlierRun::Progress> replay = EarlierRun::progress(session))
        return ChatMessages::nowReplaying.arg(replay->met).arg(replay->of);
    const std::optional<Sessions::LiveEntry> step = RunState::stepNow({session, scenario});
    if (!step)
        return {};
    return (step->working ? ChatMessages::nowWorking : ChatMessages::nowLast)
        .arg(ChatRouting::sentence(stepLine(*step, scenario)));
}

QString stepLine(const Sessions::LiveEntry& step, const Sessions::Scenario& scenario)
{
    // A node the scenario does not know gives an empty title, and the line is still written.
    const QString title = scenario.nodeIndex.value(step.node).value(QStringLiteral("title")).toString();
    return ChatMessages::stepLine.arg(step.time, title, step.text);
}

QString stateText(const Sessions::Session& session, const Sessions::Scenario& scenario)
{
    // Each line is filled before it is appended, so a "%1" typed in the goal is not replaced by a
    // later value.
    QString text = ChatMessages::stateGoal.arg(session.goal);
    if (!session.constraints.isEmpty())
        text += ChatMessages::stateConstraints.arg(session.constraints.join(QStringLiteral("; ")));
    text += statusLine(session, scenario);
    text += setupLine(session);
    text += methodLine(session);
    if (const std::optional<EarlierRun::Progress> replay = EarlierRun::progress(session))
        text += ChatMessages::stateReplaying.arg(replay->met).arg(replay->of);
    const QList<Sessions::LiveEntry> steps = EarlierRun::shownSteps(session);
    if (!steps.isEmpty()) {
        text += ChatMessages::stateSteps;
        // With 11 steps the loop starts at 3 and lists the last eight; with 5 the difference is -3
        // and max starts it at 0.
        for (qsizetype i = std::max<qsizetype>(0, steps.size() - stepsShown); i < steps.size(); ++i) {
            const Sessions::LiveEntry& step = steps.at(i);
            text += QStringLiteral("- ") + stepLine(step, scenario);
            if (step.working)
                text += ChatMessages::stepWorking;
            text += QLatin1Char('\n');
        }
    }
    if (!session.pendingGuidance.isEmpty())
        text += ChatMessages::statePending.arg(session.pendingGuidance.join(QStringLiteral("; ")));
    if (!session.usage.isEmpty()) {
        text += ChatMessages::stateUsage.arg(
            QString::number(session.usage.value(QStringLiteral("calls")).toLongLong()),
            QString::number(session.usage.value(QStringLiteral("openAlexSearches")).toLongLong()));
    }
    return text;
}

QString history(const QList<Sessions::ChatEntry>& chat)
{
    // The last entry is taken to be the question itself, so it is left out of the history. An
    // empty chat gives -1 here and the loop does not run.
    const qsizetype question = chat.size() - 1;
    QStringList lines;
    // With 13 entries the question is at 12 and the loop covers 2 to 11.
    for (qsizetype i = std::max<qsizetype>(0, question - historyEntries); i < question; ++i) {
        const Sessions::ChatEntry& entry = chat.at(i);
        // Skipped entries still count towards the ten, so fewer lines may come out.
        if (entry.pending != 0 || entry.text.isEmpty())
            continue;
        lines << (entry.user ? ChatMessages::historyScientist : ChatMessages::historyAssistant)
                + entry.text.left(historyChars);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace ConversationState
