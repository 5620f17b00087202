#include "app/engines/RunEvents.h"

#include "app/engines/EngineMessages.h"
#include "app/sessions/ChatPlaces.h"
#include "app/sessions/EarlierRun.h"
#include "engine/Engine.h"

namespace RunEvents {

namespace {

using EventIntake::saved;
using EventIntake::shown;
using Sessions::LiveEntry;
using P = SessionPart;

void dropWorking(Session& session)
{
    ChatPlaces::dropSteps(session, [](const LiveEntry& e) { return e.working; });
}

// The run finished (its status not yet told): the chat's closing rows stand
// here.
SessionParts end(Session& session, const QDateTime& now)
{
    const bool moved = EarlierRun::settle(session);
    ChatPlaces::markEnd(session, clock(now));
    return moved ? SessionParts(P::ChatEntries) : SessionParts();
}

// The run stopped or failed: a replay cut short keeps what the earlier run
// showed beyond it, its working steps are dropped, and the closing rows
// stand here.
SessionParts cutShort(Session& session, const QDateTime& now)
{
    SessionParts parts = P::Steps;
    if (EarlierRun::keep(session))
        parts |= P::Answers | P::ChatEntries;
    dropWorking(session);
    ChatPlaces::markEnd(session, clock(now));
    return parts;
}

// A finished step that a replay may have met before.
Outcome met(Session& session, qsizetype index)
{
    if (session.live.at(index).working || !EarlierRun::meetStep(session, index))
        return saved(P::Steps);
    return saved(P::Steps | P::ChatEntries);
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
    // A node that reported "working" turns that step into its result, which
    // stands after what came while it worked.
    for (qsizetype i = session.live.size() - 1; i >= 0; --i) {
        LiveEntry& earlier = session.live[i];
        if (earlier.working && earlier.node == entry.node) {
            earlier = entry;
            if (entry.working)
                return met(session, i);
            bool moved = false;
            Outcome outcome = met(session, ChatPlaces::finishStep(session, i, &moved));
            if (moved)
                outcome.changed |= P::ChatEntries;
            return outcome;
        }
    }
    session.live.append(entry);
    return met(session, session.live.size() - 1);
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

Outcome error(Session& session, const QVariantMap& event, const QDateTime& now)
{
    const SessionParts ended = cutShort(session, now);
    session.runStatus = RunStatus::Error;
    session.error = event.value("text").toString();
    return saved(P::Status | ended);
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
    return answer(session, event, now, {});
}

Outcome answer(Session& session, const QVariantMap& event, const QDateTime& now, const QVariantMap& place)
{
    const QString node = event.value("node").toString();
    QVariantMap said = place;
    said.insert(QStringLiteral("text"), event.value("text"));
    said.insert(QStringLiteral("time"), clock(now));
    session.answers[node].append(said);
    if (EarlierRun::meetAnswer(session, node))
        return saved(P::Answers | P::ChatEntries);
    return saved(P::Answers);
}

Outcome status(Session& session, const QVariantMap& event, const QDateTime& now)
{
    const std::optional<RunStatus> status = Engine::statusOf(event);
    if (!status) {
        // Never stored: sessions.json keeps only the statuses it knows.
        qWarning("Събитие с непознато състояние на изпълнението „%s“ е пренебрегнато",
                 qPrintable(event.value("state").toString()));
        return {};
    }
    if (*status != RunStatus::Stopped) {
        session.runStatus = *status;
        return saved(P::Status);
    }
    const SessionParts ended = cutShort(session, now);
    session.runStatus = *status;
    return saved(P::Status | ended);
}

Outcome fresh(Session& session, const QVariantMap&, const QDateTime&)
{
    // What the new run does again keeps its time and its place among the
    // scientist's messages; they stand ahead of whatever it does anew.
    EarlierRun::begin(session);
    // The file holds the steps and words as the chat shows them, which the
    // replay keeps: only a detail or a summary gone is news to it.
    const bool written = !session.details.isEmpty() || !session.summary.isEmpty();
    session.details.clear();
    session.summary.clear();
    session.liveHyps.clear();
    session.liveCycle = 0;
    session.liveAt = QDateTime();
    const SessionParts parts =
        P::Steps | P::Details | P::Answers | P::Summary | P::LiveHypotheses | P::ChatEntries;
    return written ? saved(parts) : shown(parts);
}

Outcome finished(Session& session, const QVariantMap& event, const QDateTime& now)
{
    const SessionParts ended = end(session, now);
    session.summary = event;
    session.runStatus = RunStatus::Review;
    session.nextPick.clear();
    return saved(P::Summary | P::Status | ended);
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
