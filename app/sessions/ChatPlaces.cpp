/*
 * Keeps the stored places of chat entries, scripted words and the run's end in step with the lists
 * they count into. Places are plain numbers, so whatever removes, moves or inserts a row must
 * shift those after it in the same operation. Steps go through shiftAfterStep() and chat entries
 * through insertUnder(); changeSaid() reaches the places kept inside the answers' maps.
 */
#include "app/sessions/ChatPlaces.h"

#include "app/sessions/EarlierRun.h"

#include <algorithm>

namespace ChatPlaces {

namespace {

using Sessions::Session;

const QString atKey = QStringLiteral("at");
const QString afterKey = QStringLiteral("after");
const QString timeKey = QStringLiteral("time");

// A scripted method's words outside its work blocks: the only answers with a
// place in the chat.
template <typename Change>
void changeSaid(Session& session, Change change)
{
    const auto found = session.answers.find(QString());
    if (found == session.answers.end())
        return;
    for (QVariant& element : *found) {
        // toMap() gives a copy, so a changed map has to be put back into the list.
        QVariantMap said = element.toMap();
        if (change(said))
            element = said;
    }
}

// Every place after step `index` moves up by one. True when one did.
bool shiftAfterStep(Session& session, qsizetype index)
{
    bool moved = false;
    for (Sessions::ChatEntry& entry : session.extra) {
        // A place equal to `index` is before the removed step and stays. With index 2, a place of
        // 3 becomes 2 and a place of 2 is kept.
        if (entry.at > index) {
            --entry.at;
            moved = true;
        }
    }
    changeSaid(session, [index, &moved](QVariantMap& said) {
        bool placed = false;
        const int at = said.value(atKey).toInt(&placed);
        if (!placed || at <= index)
            return false;
        said.insert(atKey, at - 1);
        moved = true;
        return true;
    });
    return moved;
}

} // namespace

int placeNow(const Session& session)
{
    // While a replay has shown 3 of the earlier run's 8 steps, the place is 8, not 3.
    return int(std::max(session.live.size(), session.earlierSteps.size()));
}

qsizetype finishStep(Session& session, qsizetype index, bool* moved)
{
    *moved = false;
    const qsizetype last = session.live.size() - 1;
    if (index < 0 || index > last)
        return index;
    if (index < last)
        session.live.append(session.live.takeAt(index));
    // Needed even when the step was already last: an entry written while step 2 worked has place
    // 3, and moving to 2 puts it before the finished step.
    if (!EarlierRun::replaying(session))
        *moved = shiftAfterStep(session, index);
    return last;
}

void dropSteps(Session& session, const std::function<bool(const Sessions::LiveEntry&)>& gone)
{
    // Goes from the end, so a removal does not renumber the steps still to be looked at.
    for (qsizetype i = session.live.size() - 1; i >= 0; --i) {
        if (!gone(session.live.at(i)))
            continue;
        session.live.removeAt(i);
        shiftAfterStep(session, i);
    }
}

void shiftForDroppedSteps(Session& session, const QList<qsizetype>& indexes)
{
    // Highest index first, since each shift renumbers what follows. For dropped steps 1 and 3, a
    // place of 4 goes to 3 and then 2; in ascending order it would stop at 3.
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it)
        shiftAfterStep(session, *it);
}

void insertUnder(Session& session, qsizetype above, const Sessions::ChatEntry& entry)
{
    const qsizetype index = std::clamp<qsizetype>(above + 1, 0, session.extra.size());
    session.extra.insert(index, entry);
    changeSaid(session, [index](QVariantMap& said) {
        bool placed = false;
        const int after = said.value(afterKey).toInt(&placed);
        // `after` counts the entries that stand before the words. For a reply put at index 2,
        // words with 2 go to 3 and words with 1 stay.
        if (!placed || after < index)
            return false;
        said.insert(afterKey, after + 1);
        return true;
    });
    // A reply under a question from before the end stands before it too.
    if (const qsizetype before = entriesBeforeEnd(session); before >= index)
        session.ended.insert(afterKey, before + 1);
}

bool bringBefore(Session& session, int steps)
{
    bool moved = false;
    for (Sessions::ChatEntry& entry : session.extra) {
        if (entry.at > steps) {
            entry.at = steps;
            moved = true;
        }
    }
    return moved;
}

void markEnd(Session& session, const QString& time)
{
    if (!hasEnded(session) || session.ended.isEmpty())
        endHere(session, time);
}

bool hasEnded(const Session& session)
{
    return session.runStatus == RunStatus::Stopped || session.runStatus == RunStatus::Error
        || session.runStatus == RunStatus::Review;
}

void endHere(Session& session, const QString& time)
{
    session.ended = {{afterKey, int(session.extra.size())}, {timeKey, time}};
}

qsizetype entriesBeforeEnd(const Session& session)
{
    if (!hasEnded(session))
        return -1;
    bool kept = false;
    const int after = session.ended.value(afterKey).toInt(&kept);
    // A missing or unreadable place gives -1, which stays distinct from 0, an end before every
    // chat entry.
    return kept ? std::max(after, 0) : -1;
}

QString endTime(const Session& session)
{
    return hasEnded(session) ? session.ended.value(timeKey).toString() : QString();
}

} // namespace ChatPlaces
