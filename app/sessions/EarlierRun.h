#pragma once

#include "app/sessions/Session.h"

// A run that starts over replays what its earlier run did (a scripted run
// its journal, the built-in method its kept answers): the steps and answers
// it sends again are the ones shown before, and they keep the time and the
// place they were first shown at. The first one that differs ends the
// replay: what the earlier run showed after it is gone, and the chat entries
// that stood after it stand before the new run's step there.
namespace EarlierRun {

// The run starts over: its steps and answers wait to be met again.
void begin(Sessions::Session& session);

// The run did not start after all: what it was to replay is shown again.
void cancel(Sessions::Session& session);

// The step at `index` of the steps has just finished. True when the chat
// entries moved.
bool meetStep(Sessions::Session& session, qsizetype index);

// The last answer of `node` has just come. True when the chat entries moved.
bool meetAnswer(Sessions::Session& session, const QString& node);

// The run ended: what it did not meet again is gone. True when the chat
// entries moved.
bool settle(Sessions::Session& session);

} // namespace EarlierRun
