#pragma once

#include "app/sessions/Session.h"

#include <functional>

// Where the chat's rows stand, as the session keeps it: a chat entry before
// the step of its "at", a scripted method's words before the step of their
// "at" and the chat entry of their "after", and the run's end after the chat
// entries of its "after". Whatever changes the steps or the chat entries in
// their midst keeps those places where they were.
namespace ChatPlaces {

// Where a chat entry written now stands: before the step the run shows
// next, after every step the chat shows (while a resumed run replays, the
// earlier run's too).
int placeNow(const Sessions::Session& session);

// The working step at `index` has finished: it stands after whatever came
// while it worked, at the end of the steps, and the places after it move up
// with the rows. While a replay goes, the places stand among the earlier
// run's steps and are left as they are (EarlierRun settles them). Gives
// the step's new index; `moved` tells whether a place changed.
qsizetype finishStep(Sessions::Session& session, qsizetype index, bool* moved);

// Drops the steps `gone` names; the places after each move up with the rows.
void dropSteps(Sessions::Session& session, const std::function<bool(const Sessions::LiveEntry&)>& gone);

// The same, for the steps a file held at `indexes` (ascending) and that
// reading it left out.
void shiftForDroppedSteps(Sessions::Session& session, const QList<qsizetype>& indexes);

// Puts `entry` right under the chat entry at `above` (a reply under its
// question): what stood after that entry stands after the new one too.
void insertUnder(Sessions::Session& session, qsizetype above, const Sessions::ChatEntry& entry);

// The chat entries that stand after step `steps` stand right before it: the
// steps they followed are no longer shown. True when one moved.
bool bringBefore(Sessions::Session& session, int steps);

// The run ends here, at `time` ("HH:mm"; empty when not known): after every
// chat entry so far. Called before the run status tells of the end: a run
// that had ended already keeps the end it had.
void markEnd(Sessions::Session& session, const QString& time);

// The run ended here, whatever end an earlier run left.
void endHere(Sessions::Session& session, const QString& time);

// True when the run status tells of a run that ended (stopped, failed or
// finished).
bool hasEnded(const Sessions::Session& session);

// The chat entries before the run's end, or -1 while no run has ended (or a
// file kept no end).
qsizetype entriesBeforeEnd(const Sessions::Session& session);

// The time of the run's end; empty when not known.
QString endTime(const Sessions::Session& session);

} // namespace ChatPlaces
