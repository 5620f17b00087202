#pragma once

#include "app/areas/ViewArea.h"
#include "app/sessions/Session.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// The events only scripted runs send, applied to their session: the pending
// question and request-cap stop, the log, badges and progress texts, the
// documents, the ranking and the rounds.
namespace ScriptEvents {

// The most log rows a session keeps.
constexpr int maxLogs = 300;

struct Outcome {
    // Fully taken in; otherwise the common intake applies it as well.
    bool handled = false;
    // "diagram" or "chat": the view the method asks for; empty for none.
    QString view;
    // The areas of the interface the event may have changed here.
    ViewArea::Areas areas;
};

Outcome apply(Sessions::Session& session, const QString& type, const QVariantMap& event,
              const QDateTime& now);

// The progress text of a "progress" event: "3 / 10", or "43% текст".
QString progressText(const QVariantMap& event);

} // namespace ScriptEvents
