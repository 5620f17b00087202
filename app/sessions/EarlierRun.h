#pragma once

#include "app/sessions/Session.h"

#include <optional>

// A run that starts over replays what its earlier run did (a scripted run
// its journal, the built-in method its kept answers): the steps and answers
// it sends again are the ones shown before, and they keep the time and the
// place they were first shown at. The first one that differs ends the
// replay: what the earlier run showed after it is gone, and the chat entries
// that stood after it stand before the new run's step there. While the
// replay goes, the chat and the file show what the earlier run showed.
namespace EarlierRun {

// The run starts over: its steps and answers wait to be met again.
void begin(Sessions::Session& session);

// The run did not start after all: what it was to replay is shown again.
void cancel(Sessions::Session& session);

// What the earlier run showed is still to be met, or to be told apart.
bool replaying(const Sessions::Session& session);

// The steps as the chat shows them: while a replay goes, the earlier run's
// steps in the places the replay has not met yet (its working steps there
// are not shown), then what the run does beyond them.
QList<Sessions::LiveEntry> shownSteps(const Sessions::Session& session);

// The answers likewise: each node's earlier answers, then any beyond them.
QHash<QString, QVariantList> shownAnswers(const Sessions::Session& session);

// How far the replay of the earlier run's steps has come.
struct Progress {
    int met = 0; // the earlier steps shown again so far
    int of = 0;  // the steps the earlier run showed
};
// Nothing when no replay goes, or once every earlier step is met: what works
// then is new.
std::optional<Progress> progress(const Sessions::Session& session);

// The step at `index` of the steps has just finished. While a replay goes,
// it moves after the steps met before it, ahead of the steps still at work.
// True when the chat entries moved.
bool meetStep(Sessions::Session& session, qsizetype index);

// The last answer of `node` has just come. True when the chat entries moved.
bool meetAnswer(Sessions::Session& session, const QString& node);

// The run finished: what it did not meet again is gone. True when the chat
// entries moved.
bool settle(Sessions::Session& session);

// The run stopped or failed before its replay was over: what the earlier run
// showed beyond stays shown, and the places in the chat with it. True when
// a replay was going.
bool keep(Sessions::Session& session);

} // namespace EarlierRun
