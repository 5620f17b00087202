#pragma once

#include "app/areas/SessionParts.h"
#include "app/sessions/Session.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

// Every engine's events, applied to their session through one table, from
// the event's "type" to its handler: the events of every run (steps, live
// hypotheses, usage, errors, details, answers, status, a fresh start, the
// end of the run and a notice) and those only scripted runs send (the
// question, the request cap, the log, badges, progress, documents, the
// ranking, rounds, views). A scripted session has its own take on some of
// the common types (RunEvents, ScriptEvents). Missing keys read as empty
// values; a type a session's kind does not know changes nothing; a status the
// sessions do not know is refused with a warning and changes nothing.
namespace EventIntake {

struct Outcome {
    // What the event changed in the session: the areas that read it follow.
    SessionParts changed;
    // Whether sessions.json must hear of it.
    bool save = false;
    // "diagram" or "chat": the view a scripted method asks for; empty for none.
    QString view;
    // A "notice": what the window tells of something the run recovered from,
    // which the session does not keep; an empty text withdraws it.
    std::optional<QString> notice;
};

// The event changed `parts`, and the file keeps what changed.
inline Outcome saved(SessionParts parts)
{
    return {parts, true, {}, {}};
}
// The event changed only what the file does not keep.
inline Outcome shown(SessionParts parts)
{
    return {parts, false, {}, {}};
}

// `now` stamps steps, answers and log lines ("HH:mm") and the live
// hypotheses.
Outcome apply(Sessions::Session& session, const QVariantMap& event, const QDateTime& now);

} // namespace EventIntake
