#pragma once

#include "app/sessions/Scenario.h"
#include "app/sessions/Session.h"

#include <QString>

// What the research conversation tells the model about a built-in session,
// read on the GUI thread from the session alone.
namespace ConversationState {

// Goal, constraints, status, parameters, how the method works, the last
// steps, waiting guidance and usage, one item a line.
QString stateText(const Sessions::Session& session, const Sessions::Scenario& scenario);

// "HH:mm · node title: text" of one step.
QString stepLine(const Sessions::LiveEntry& step, const Sessions::Scenario& scenario);

// One sentence of what the run is doing, as the chat shows it: the replay of
// the earlier run's steps, the step at work, or the last step; empty
// without steps.
QString now(const Sessions::Session& session, const Sessions::Scenario& scenario);

// The up to ten chat entries before the last one (the question), oldest
// first, as "Учен: …" / "Асистент: …" lines; unanswered and empty entries
// are left out.
QString history(const QList<Sessions::ChatEntry>& chat);

} // namespace ConversationState
