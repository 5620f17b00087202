#pragma once

#include "app/engines/ScriptMethod.h"
#include "app/sessions/Session.h"
#include "script/runtime/RunSetup.h"
#include "script/runtime/ScriptServices.h"
#include "services/llm/LlmConfig.h"

#include <QString>
#include <QVariant>

// The set-up of a scripted run from its session and its method, and why a
// run cannot start. Pure: the controller creates and starts the runner.
namespace ScriptStart {

struct Plan {
    QString refusal; // empty when the run may start
    Script::RunSetup setup;
    ScriptServices::Config services;
};

// What the settings give the run: the session's model and the keys.
struct Keys {
    LlmConfig llm;
    QString fastModel;
    QString openAlexKey;
};

// Checks the method, the key and the data table in that order; on success
// fills everything but the journal path.
Plan plan(const Sessions::Session& session, const ScriptMethod::Info& method, const Keys& keys);

// A session parameter as the script sees it: yes/no, a number, nothing or text.
Script::Value scriptValue(const QVariant& value);

// QX_WORKERS when it is a number above 0, else 6.
int parallelism();

} // namespace ScriptStart
