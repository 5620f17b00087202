#pragma once

#include "app/views/RowRoles.h"

#include <QString>

// One line of a scripted run's log, as the editor's foot lists it.
struct LogRow {
    enum Roles {
        LineRole = Qt::UserRole + 1,
        TextRole,
        TimeRole,
    };

    int line = 0; // the script's line that wrote it
    QString text;
    QString time;

    bool operator==(const LogRow&) const = default;
    // The log keeps its last lines: the oldest go from the front, the rest stay.
    QString identity() const
    {
        return time + QLatin1Char(' ') + QString::number(line) + QLatin1Char(' ') + text;
    }

    // clang-format off
    static constexpr std::tuple roles{
        RowRole{LineRole, "line", &LogRow::line},
        RowRole{TextRole, "text", &LogRow::text},
        RowRole{TimeRole, "time", &LogRow::time},
    };
    // clang-format on
};
