#pragma once

#include "app/sessions/Session.h"

#include <QDateTime>
#include <QVariantMap>

// An engine's event applied to its session: steps, live hypotheses, usage,
// errors, details, answers, status, a fresh start and the end of the run.
// A "notice" is not the session's: the controller shows it in the window. Missing keys read
// as empty values; no event is refused, unknown types change nothing.
namespace EventIntake {

// What the interface must redraw after an event.
enum class Refresh {
    Views,   // everything about the session
    Results, // only the results ("live" carries the whole hypothesis list)
};

// `now` stamps steps and answers ("HH:mm") and the live hypotheses.
Refresh apply(Sessions::Session& session, const QVariantMap& event, const QDateTime& now);

} // namespace EventIntake
