#pragma once

#include "app/areas/ViewArea.h"
#include "app/sessions/Session.h"

#include <QDateTime>
#include <QVariantMap>

// An engine's event applied to its session: steps, live hypotheses, usage,
// errors, details, answers, status, a fresh start and the end of the run.
// A "notice" is not the session's: the controller shows it in the window. Missing keys read
// as empty values; unknown types change nothing; a status the sessions do not
// know is refused with a warning and changes nothing.
namespace EventIntake {

// `now` stamps steps and answers ("HH:mm") and the live hypotheses. Gives
// the areas of the interface the event may have changed: "live", which
// carries the whole hypothesis list, touches the results alone, "usage" the
// status line, "answer" the diagram's detail; a type it does not know, none.
ViewArea::Areas apply(Sessions::Session& session, const QVariantMap& event, const QDateTime& now);

} // namespace EventIntake
