#pragma once

#include "app/sessions/Scenario.h"
#include "app/sessions/Session.h"

// What the views read: the session shown and the built-in method's scenario
// (diagram, demo steps, details and answers). Views are pure functions of it.
namespace Views {

struct Context {
    const Sessions::Session& session;
    const Sessions::Scenario& scenario;
};

} // namespace Views
