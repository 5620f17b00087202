#pragma once

#include "app/sessions/Session.h"
#include "research/supervisor/Supervisor.h"
#include "services/llm/LlmConfig.h"

// The set-up of a built-in run from its session.
namespace SupervisorSetup {

// `extraCycles` 1 runs one more cycle after a finished run. Attachments are
// the goal's file names followed by the files sent in the chat since. The
// run counts its usage on from the session's.
Supervisor::Setup from(const Sessions::Session& session, const LlmConfig& config, const QString& openAlexKey,
                       int extraCycles);

} // namespace SupervisorSetup
