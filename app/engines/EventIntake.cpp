#include "app/engines/EventIntake.h"

#include "app/sessions/RunStatus.h"

namespace EventIntake {

namespace {

using Sessions::LiveEntry;
using Sessions::Session;

QString clock(const QDateTime& now)
{
    return now.toString(QStringLiteral("HH:mm"));
}

void dropWorking(Session& session)
{
    session.live.removeIf([](const LiveEntry& e) { return e.working; });
}

void step(Session& session, const QVariantMap& event, const QDateTime& now)
{
    LiveEntry entry;
    entry.node = event.value("node").toString();
    entry.text = event.value("text").toString();
    entry.badge = event.value("badge").toString();
    entry.metrics = event.value("metrics").toList();
    entry.working = event.value("working").toBool();
    entry.time = clock(now);
    // A node that reported "working" turns that step into its result.
    for (qsizetype i = session.live.size() - 1; i >= 0; --i) {
        LiveEntry& earlier = session.live[i];
        if (earlier.working && earlier.node == entry.node) {
            earlier = entry;
            return;
        }
    }
    session.live.append(entry);
}

// A run that starts afresh owns nothing an earlier run showed. The
// scientist's own messages stay, ahead of the new run's steps.
void startAfresh(Session& session)
{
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
}

} // namespace

ViewArea::Areas apply(Session& session, const QVariantMap& event, const QDateTime& now)
{
    const QString type = event.value("type").toString();
    if (type == u"step") {
        step(session, event, now);
    } else if (type == u"live") {
        session.liveHyps = event.value("hyps").toList();
        session.liveCycle = event.value("cycle").toInt();
        session.liveAt = now;
        return ViewArea::Results;
    } else if (type == u"usage") {
        session.usage = event;
        return ViewArea::StatusLine;
    } else if (type == u"error") {
        session.runStatus = RunStatus::Error;
        session.error = event.value("text").toString();
        dropWorking(session);
    } else if (type == u"detail") {
        const QString node = event.value("node").toString();
        session.details.insert(node,
                               {{"metrics", event.value("metrics")}, {"sections", event.value("sections")}});
    } else if (type == u"answer") {
        const QString node = event.value("node").toString();
        session.answers[node].append(QVariantMap{{"text", event.value("text")}, {"time", clock(now)}});
        return ViewArea::Diagram;
    } else if (type == u"status") {
        const QString state = event.value("state").toString();
        const std::optional<RunStatus> status = RunStatuses::parse(state);
        if (!status) {
            // Never stored: sessions.json keeps only the statuses it knows.
            qWarning("Събитие с непознато състояние на изпълнението „%s“ е пренебрегнато", qPrintable(state));
            return {};
        }
        session.runStatus = *status;
        if (*status == RunStatus::Stopped)
            dropWorking(session);
    } else if (type == u"fresh") {
        startAfresh(session);
    } else if (type == u"finished") {
        session.summary = event;
        session.runStatus = RunStatus::Review;
        session.nextPick.clear();
    } else {
        return {};
    }
    // No event of the common intake writes the log.
    return ViewArea::all() & ~ViewArea::Areas(ViewArea::Log);
}

} // namespace EventIntake
