#pragma once

#include "app/views/RowRoles.h"

#include <QString>

// One wave under a checked place, on one row of the text as it lies on
// screen: where it starts, how long it is and whether it marks a warning.
struct WaveRow {
    enum Roles {
        XRole = Qt::UserRole + 1,
        YRole,
        WidthRole,
        WarningRole,
    };

    int index = 0; // its place among the waves shown: an item keeps its place as the text moves
    double x = 0;
    double y = 0;
    double width = 0;
    bool warning = false;

    bool operator==(const WaveRow&) const = default;
    QString identity() const { return QString::number(index); }

    // clang-format off
    static constexpr std::tuple roles{
        RowRole{XRole, "waveX", &WaveRow::x},
        RowRole{YRole, "waveY", &WaveRow::y},
        RowRole{WidthRole, "waveWidth", &WaveRow::width},
        RowRole{WarningRole, "warning", &WaveRow::warning},
    };
    // clang-format on
};
