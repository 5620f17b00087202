#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

namespace RunStatuses {
Q_NAMESPACE

// The state of a session's run, one enum from the engines to the interface:
// engines send it in their "status" events (Engine::statusEvent), and
// sessions.json keeps it under "runStatus", by the same words.
enum class RunStatus {
    Idle, // never started
    Running,
    Paused,  // waiting in a checkpoint
    Stopped, // ended on a stop request, or interrupted by the end of the program
    Error,   // ended with an error
    Review,  // finished; the scientist reviews the results
};
Q_ENUM_NS(RunStatus)

// The word on disk and in events: "idle", "running", "paused", "stopped",
// "error" or "review".
QString text(RunStatus status);
// The status a word names; nothing for any other word, which callers refuse.
std::optional<RunStatus> parse(QStringView word);

} // namespace RunStatuses

using RunStatus = RunStatuses::RunStatus;
