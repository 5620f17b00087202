#include "app/chat/ConversationState.h"

#include "app/chat/ChatTexts.h"
#include "app/views/RunState.h"

#include <algorithm>

namespace ConversationState {

namespace {

constexpr int stepsShown = 8;
constexpr int historyEntries = 10;
constexpr int historyChars = 600;

QString statusLine(const Sessions::Session& session, const Sessions::Scenario& scenario)
{
    QString line = ChatTexts::stateStatus.arg(RunState::runLabel({session, scenario}));
    const RunStatus status = session.runStatus;
    if (status == RunStatus::Error)
        line += ChatTexts::stateStatusError.arg(session.error);
    else if (status == RunStatus::Review)
        line += ChatTexts::stateStatusReview;
    else if (status != RunStatus::Running)
        line += ChatTexts::stateStatusIdle;
    return line + QLatin1Char('\n');
}

QString setupLine(const Sessions::Session& session)
{
    const QVariantMap& p = session.params;
    auto n = [&p](const char* key) { return QString::number(p.value(QLatin1String(key)).toInt()); };
    auto t = [&p](const char* key) { return p.value(QLatin1String(key)).toString(); };
    return ChatTexts::stateSetup.arg(session.loop ? ChatTexts::loopOn : ChatTexts::loopOff, n("cycles"),
                                     t("stop"), n("k"), n("b"), n("d"), n("wNov"), n("wTest"), n("wApp"),
                                     n("wCost"), t("mode"));
}

QString methodLine(const Sessions::Session& session)
{
    const QVariantMap& p = session.params;
    auto n = [&p](const char* key) { return QString::number(p.value(QLatin1String(key)).toInt()); };
    return ChatTexts::stateMethod.arg(n("topN"), n("elo"), n("kf"), n("perDir"));
}

} // namespace

QString stepLine(const Sessions::LiveEntry& step, const Sessions::Scenario& scenario)
{
    const QString title = scenario.nodeIndex.value(step.node).value(QStringLiteral("title")).toString();
    return ChatTexts::stepLine.arg(step.time, title, step.text);
}

QString stateText(const Sessions::Session& session, const Sessions::Scenario& scenario)
{
    QString text = ChatTexts::stateGoal.arg(session.goal);
    if (!session.constraints.isEmpty())
        text += ChatTexts::stateConstraints.arg(session.constraints.join(QStringLiteral("; ")));
    text += statusLine(session, scenario);
    text += setupLine(session);
    text += methodLine(session);
    if (!session.live.isEmpty()) {
        text += ChatTexts::stateSteps;
        for (qsizetype i = std::max<qsizetype>(0, session.live.size() - stepsShown); i < session.live.size();
             ++i) {
            const Sessions::LiveEntry& step = session.live.at(i);
            text += QStringLiteral("- ") + stepLine(step, scenario);
            if (step.working)
                text += ChatTexts::stepWorking;
            text += QLatin1Char('\n');
        }
    }
    if (!session.pendingGuidance.isEmpty())
        text += ChatTexts::statePending.arg(session.pendingGuidance.join(QStringLiteral("; ")));
    if (!session.usage.isEmpty()) {
        text += ChatTexts::stateUsage.arg(
            QString::number(session.usage.value(QStringLiteral("calls")).toLongLong()),
            QString::number(session.usage.value(QStringLiteral("openAlexSearches")).toLongLong()));
    }
    return text;
}

QString history(const QList<Sessions::ChatEntry>& chat)
{
    const qsizetype question = chat.size() - 1;
    QStringList lines;
    for (qsizetype i = std::max<qsizetype>(0, question - historyEntries); i < question; ++i) {
        const Sessions::ChatEntry& entry = chat.at(i);
        if (entry.pending != 0 || entry.text.isEmpty())
            continue;
        lines << (entry.user ? ChatTexts::historyScientist : ChatTexts::historyAssistant)
                + entry.text.left(historyChars);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace ConversationState
