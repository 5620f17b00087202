#pragma once

#include "app/views/RowRoles.h"
#include "app/views/RunState.h"

#include <QString>

// One row of the sessions panel: a day group's heading, or a session under
// it with its name, run state and time.
struct SessionRow {
    enum Roles {
        HeadingRole = Qt::UserRole + 1,
        SessionIdRole,
        TitleRole,
        StatusRole,
        StateRole,
        TimeRole,
        CurrentRole,
    };

    QString heading; // the group's name on a heading row, else ""
    QString sessionId;
    QString title;
    QString status;                                  // the run state as the panel words it
    RunState::State state = RunState::State::Queued; // for its dot
    QString time;
    bool current = false;

    bool operator==(const SessionRow&) const = default;
    bool isHeading() const { return !heading.isEmpty(); }
    // No session id holds a "/".
    QString identity() const { return isHeading() ? QLatin1Char('/') + heading : sessionId; }

    // clang-format off
    static constexpr std::tuple roles{
        RowRole{HeadingRole, "heading", &SessionRow::heading},
        RowRole{SessionIdRole, "sessionId", &SessionRow::sessionId},
        RowRole{TitleRole, "title", &SessionRow::title},
        RowRole{StatusRole, "status", &SessionRow::status},
        RowRole{StateRole, "state", &SessionRow::state},
        RowRole{TimeRole, "time", &SessionRow::time},
        RowRole{CurrentRole, "current", &SessionRow::current},
    };
    // clang-format on
};
