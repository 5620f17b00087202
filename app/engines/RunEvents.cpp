#include "app/engines/RunEvents.h"

#include "app/engines/EngineMessages.h"
#include "engine/Engine.h"

namespace RunEvents {

namespace {

using EventIntake::saved;
using EventIntake::shown;
using Sessions::LiveEntry;
using P = SessionPart;

void dropWorking(Session& session)
{
    session.live.removeIf([](const LiveEntry& e) { return e.working; });
}

} // namespace

QString clock(const QDateTime& now)
{
    return now.toString(QStringLiteral("HH:mm"));
}

Outcome step(Session& session, const QVariantMap& event, const QDateTime& now)
{
    LiveEntry entry;
    entry.node = event.value("node").toString();
    entry.text = event.value("text").toString();
    entry.badge = event.value("badge").toString();
    entry.metrics = event.value("metrics").toList();
    entry.working = event.value("working").toBool();
    entry.time = clock(now);
    // Every step names its cycle: the budget card and the step label follow
    // the run, not only its finish.
    if (const int cycle = event.value("cycle").toInt(); cycle > session.liveCycle)
        session.liveCycle = cycle;
    // A node that reported "working" turns that step into its result.
    for (qsizetype i = session.live.size() - 1; i >= 0; --i) {
        LiveEntry& earlier = session.live[i];
        if (earlier.working && earlier.node == entry.node) {
            earlier = entry;
            return saved(P::Steps);
        }
    }
    session.live.append(entry);
    return saved(P::Steps);
}

Outcome live(Session& session, const QVariantMap& event, const QDateTime& now)
{
    session.liveHyps = event.value("hyps").toList();
    session.liveCycle = event.value("cycle").toInt();
    session.liveAt = now;
    return shown(P::LiveHypotheses);
}

Outcome usage(Session& session, const QVariantMap& event, const QDateTime&)
{
    session.usage = event;
    return saved(P::Usage);
}

Outcome error(Session& session, const QVariantMap& event, const QDateTime&)
{
    session.runStatus = RunStatus::Error;
    session.error = event.value("text").toString();
    dropWorking(session);
    return saved(P::Status | P::Steps);
}

Outcome detail(Session& session, const QVariantMap& event, const QDateTime&)
{
    const QString node = event.value("node").toString();
    session.details.insert(node,
                           {{"metrics", event.value("metrics")}, {"sections", event.value("sections")}});
    return saved(P::Details);
}

Outcome answer(Session& session, const QVariantMap& event, const QDateTime& now)
{
    const QString node = event.value("node").toString();
    session.answers[node].append(QVariantMap{{"text", event.value("text")}, {"time", clock(now)}});
    return saved(P::Answers);
}

Outcome status(Session& session, const QVariantMap& event, const QDateTime&)
{
    const std::optional<RunStatus> status = Engine::statusOf(event);
    if (!status) {
        // Never stored: sessions.json keeps only the statuses it knows.
        qWarning("Събитие с непознато състояние на изпълнението „%s“ е пренебрегнато",
                 qPrintable(event.value("state").toString()));
        return {};
    }
    session.runStatus = *status;
    if (*status != RunStatus::Stopped)
        return saved(P::Status);
    dropWorking(session);
    return saved(P::Status | P::Steps);
}

Outcome fresh(Session& session, const QVariantMap&, const QDateTime&)
{
    // The scientist's own messages stay, ahead of the new run's steps.
    session.live.clear();
    session.details.clear();
    session.answers.clear();
    session.summary.clear();
    session.liveHyps.clear();
    session.liveCycle = 0;
    session.liveAt = QDateTime();
    for (Sessions::ChatEntry& entry : session.extra) {
        if (entry.at > 0)
            entry.at = 0;
    }
    return saved(P::Steps | P::Details | P::Answers | P::Summary | P::LiveHypotheses | P::ChatEntries);
}

Outcome finished(Session& session, const QVariantMap& event, const QDateTime&)
{
    session.summary = event;
    session.runStatus = RunStatus::Review;
    session.nextPick.clear();
    return saved(P::Summary | P::Status);
}

Outcome notice(Session& session, const QVariantMap& event, const QDateTime&)
{
    const QString keptAs = event.value(QStringLiteral("keptAs")).toString();
    Outcome outcome;
    outcome.notice = keptAs.isEmpty() ? event.value(QStringLiteral("text")).toString()
                                      : EngineMessages::memoryKeptAside.arg(session.title, keptAs);
    return outcome;
}

} // namespace RunEvents
