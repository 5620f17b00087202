#pragma once

#include "app/areas/ViewArea.h"

#include <QFlags>

// The parts of a session that a run changes while it goes on, and the areas
// of the interface that read each. What an event changed decides which areas
// are refreshed, so a handler names what it changed and never the areas.
enum class SessionPart : unsigned {
    Steps = 1u << 0,          // "live": the run's steps
    Details = 1u << 1,        // a node's detail
    Answers = 1u << 2,        // a node's answers
    Status = 1u << 3,         // the run status and its error
    Usage = 1u << 4,          // the counters of the last usage event
    Summary = 1u << 5,        // the end of the run and the next step to choose
    LiveHypotheses = 1u << 6, // the built-in run's hypothesis list (not saved)
    ChatEntries = 1u << 7,    // the scientist's messages and where they stand among the steps
    Question = 1u << 8,       // the pending question to the scientist (not saved)
    Cap = 1u << 9,            // the stop at the request cap (not saved)
    Log = 1u << 10,           // a script's log lines (not saved)
    Badges = 1u << 11,        // a script's node badges
    Progress = 1u << 12,      // a script's progress texts (not saved)
    Documents = 1u << 13,     // the documents a script wrote
    Ranking = 1u << 14,       // a script's ranking
    Rounds = 1u << 15,        // a script's round and number of rounds
};
Q_DECLARE_FLAGS(SessionParts, SessionPart)
Q_DECLARE_OPERATORS_FOR_FLAGS(SessionParts)

namespace SessionAreas {

// The areas whose values may read differently once `parts` changed.
ViewArea::Areas reading(SessionParts parts);

} // namespace SessionAreas
