#pragma once

#include "app/engines/EventIntake.h"

// The handlers of the events every run sends, as a built-in session takes
// them in; scripted sessions use most of them as well (EventIntake's table).
namespace RunEvents {

using EventIntake::Outcome;
using Sessions::Session;

// A live entry added, or a working one of the same node turned into its
// result; a finished step a replay meets again keeps its time.
Outcome step(Session& session, const QVariantMap& event, const QDateTime& now);
// The whole hypothesis list, which the file does not keep.
Outcome live(Session& session, const QVariantMap& event, const QDateTime& now);
// The counters, kept whole.
Outcome usage(Session& session, const QVariantMap& event, const QDateTime& now);
// "error" with the event's text; working steps dropped. A stop, an error and
// the end of a run keep where the chat's closing rows stand, and when.
Outcome error(Session& session, const QVariantMap& event, const QDateTime& now);
// The node's detail, replacing its last.
Outcome detail(Session& session, const QVariantMap& event, const QDateTime& now);
// One more answer of the node; one a replay meets again keeps its time.
Outcome answer(Session& session, const QVariantMap& event, const QDateTime& now);
// The same, with `place` (where it stands in the chat) in its record.
Outcome answer(Session& session, const QVariantMap& event, const QDateTime& now, const QVariantMap& place);
// The run status; working steps dropped on "stopped". An unknown one is refused.
Outcome status(Session& session, const QVariantMap& event, const QDateTime& now);
// A run that starts afresh owns nothing an earlier run showed.
Outcome fresh(Session& session, const QVariantMap& event, const QDateTime& now);
// The summary and "review"; the next step is chosen afresh.
Outcome finished(Session& session, const QVariantMap& event, const QDateTime& now);
// Not the session's: the window's notice of a run that recovered.
Outcome notice(Session& session, const QVariantMap& event, const QDateTime& now);

// "HH:mm", the stamp of steps, answers and log lines.
QString clock(const QDateTime& now);

} // namespace RunEvents
