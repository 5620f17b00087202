#include "app/sessions/EarlierRun.h"

#include "app/sessions/ChatPlaces.h"

#include <algorithm>

namespace EarlierRun {

namespace {

using Sessions::LiveEntry;
using Sessions::Session;

bool sameStep(const LiveEntry& a, const LiveEntry& b)
{
    return a.node == b.node && a.text == b.text && a.user == b.user;
}

// The replay is over at step `steps`: every chat entry so far that stood
// after it (the earlier run's, and those written while the replay went)
// stands before it.
bool endReplay(Session& session, int steps)
{
    const bool moved = ChatPlaces::bringBefore(session, steps);
    session.earlierSteps.clear();
    session.earlierAnswers.clear();
    return moved;
}

} // namespace

void begin(Session& session)
{
    session.earlierSteps = session.live;
    session.earlierAnswers = session.answers;
    session.live.clear();
    session.answers.clear();
}

void cancel(Session& session)
{
    if (!replaying(session))
        return;
    session.live = session.earlierSteps;
    session.answers = session.earlierAnswers;
    session.earlierSteps.clear();
    session.earlierAnswers.clear();
}

bool replaying(const Session& session)
{
    return !session.earlierSteps.isEmpty() || !session.earlierAnswers.isEmpty();
}

QList<LiveEntry> shownSteps(const Session& session)
{
    if (session.earlierSteps.isEmpty())
        return session.live;
    return session.earlierSteps + session.live.mid(session.earlierSteps.size());
}

QHash<QString, QVariantList> shownAnswers(const Session& session)
{
    if (session.earlierAnswers.isEmpty())
        return session.answers;
    QHash<QString, QVariantList> shown = session.earlierAnswers;
    for (auto it = session.answers.cbegin(); it != session.answers.cend(); ++it) {
        QVariantList& node = shown[it.key()];
        node += it.value().mid(node.size());
    }
    return shown;
}

std::optional<Progress> progress(const Session& session)
{
    if (!replaying(session))
        return std::nullopt;
    const auto met = std::count_if(session.live.cbegin(), session.live.cend(),
                                   [](const LiveEntry& step) { return !step.working; });
    if (met >= session.earlierSteps.size())
        return std::nullopt;
    return Progress{int(met), int(session.earlierSteps.size())};
}

bool meetStep(Session& session, qsizetype index)
{
    if (!replaying(session) || index < 0 || index >= session.live.size())
        return false;
    // The steps met lead, in the order they finished, as the earlier run
    // kept them; a step of an outer work block still at work comes after.
    const auto met = std::count_if(session.live.cbegin(), session.live.cbegin() + index,
                                   [](const LiveEntry& step) { return !step.working; });
    session.live.move(index, met);
    LiveEntry& step = session.live[met];
    if (met < session.earlierSteps.size() && sameStep(session.earlierSteps.at(met), step)) {
        // The same step as first shown: its time, its badge and its figures
        // (a replay takes no time of its own).
        step = session.earlierSteps.at(met);
        step.working = false;
        return false;
    }
    return endReplay(session, int(met));
}

bool meetAnswer(Session& session, const QString& node)
{
    if (!replaying(session))
        return false;
    QVariantList& now = session.answers[node];
    const qsizetype index = now.size() - 1;
    const QVariantList earlier = session.earlierAnswers.value(node);
    if (index < 0 || index >= earlier.size())
        return false; // more than the earlier run had said there
    const QVariantMap said = earlier.at(index).toMap();
    if (said.value(QStringLiteral("text")) == now.at(index).toMap().value(QStringLiteral("text"))) {
        now[index] = said;
        return false;
    }
    return endReplay(session, int(session.live.size()));
}

bool settle(Session& session)
{
    if (!replaying(session))
        return false;
    return endReplay(session, int(session.live.size()));
}

bool keep(Session& session)
{
    if (!replaying(session))
        return false;
    session.live = shownSteps(session);
    session.answers = shownAnswers(session);
    session.earlierSteps.clear();
    session.earlierAnswers.clear();
    return true;
}

} // namespace EarlierRun
