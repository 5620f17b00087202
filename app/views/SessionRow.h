#pragma once

#include "app/views/RowRoles.h"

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
    QString status; // the run state as the panel words it
    QString state;  // the run state word, for its dot
    QString time;
    bool current = false;

    bool operator==(const SessionRow&) const = default;
    bool isHeading() const { return !heading.isEmpty(); }
    // No session id holds a "/".
    QString identity() const { return isHeading() ? QLatin1Char('/') + heading : sessionId; }

    // clang-format off
    static constexpr std::tuple roles{
        RowRole<SessionRow, QString>{HeadingRole, "heading", &SessionRow::heading},
        RowRole<SessionRow, QString>{SessionIdRole, "sessionId", &SessionRow::sessionId},
        RowRole<SessionRow, QString>{TitleRole, "title", &SessionRow::title},
        RowRole<SessionRow, QString>{StatusRole, "status", &SessionRow::status},
        RowRole<SessionRow, QString>{StateRole, "state", &SessionRow::state},
        RowRole<SessionRow, QString>{TimeRole, "time", &SessionRow::time},
        RowRole<SessionRow, bool>{CurrentRole, "current", &SessionRow::current},
    };
    // clang-format on
};
