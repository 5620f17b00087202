#pragma once

#include "app/engines/EventIntake.h"

// The handlers of a scripted session's events (EventIntake's table): the
// pending question and the request cap, the log, badges and progress texts,
// the documents, the ranking, the rounds and the views the method asks for,
// and the common events as a scripted run ends its waiting on them.
namespace ScriptEvents {

using EventIntake::Outcome;
using Sessions::Session;

// The most log rows a session keeps.
constexpr int maxLogs = 300;

Outcome ask(Session& session, const QVariantMap& event, const QDateTime& now);
// The question and its answer become two steps.
Outcome asked(Session& session, const QVariantMap& event, const QDateTime& now);
Outcome log(Session& session, const QVariantMap& event, const QDateTime& now);
// Asks for the diagram ("schema") or the chat; changes nothing.
Outcome view(Session& session, const QVariantMap& event, const QDateTime& now);
// The request cap reached: the chat asks the scientist.
Outcome limit(Session& session, const QVariantMap& event, const QDateTime& now);
Outcome badge(Session& session, const QVariantMap& event, const QDateTime& now);
Outcome round(Session& session, const QVariantMap& event, const QDateTime& now);
Outcome resume(Session& session, const QVariantMap& event, const QDateTime& now);
// A document of the same name is replaced in place.
Outcome document(Session& session, const QVariantMap& event, const QDateTime& now);
Outcome progress(Session& session, const QVariantMap& event, const QDateTime& now);
// "live" of a script: its ranking, not the built-in hypothesis list.
Outcome ranking(Session& session, const QVariantMap& event, const QDateTime& now);

// The common events, after what a scripted session does first: a finished
// step drops its progress text; an answer of no node keeps its place in the
// chat; a stop, an error and the end answer nothing any more.
Outcome step(Session& session, const QVariantMap& event, const QDateTime& now);
// An answer outside every work block is the method's message in the chat: it
// keeps its place among the steps and the chat entries.
Outcome answer(Session& session, const QVariantMap& event, const QDateTime& now);
Outcome status(Session& session, const QVariantMap& event, const QDateTime& now);
Outcome error(Session& session, const QVariantMap& event, const QDateTime& now);
Outcome finished(Session& session, const QVariantMap& event, const QDateTime& now);

// The progress text of a "progress" event: "3 / 10", or "43% текст".
QString progressText(const QVariantMap& event);

} // namespace ScriptEvents
