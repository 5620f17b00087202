#pragma once

#include "app/views/RowRoles.h"

#include <QString>

// One step of the agent strip above the chat: a node of the method with how
// far the run is with it.
struct StripRow {
    enum Roles {
        NodeIdRole = Qt::UserRole + 1,
        TitleRole,
        IconRole,
        PhaseRole,
        LastRole,
    };

    QString nodeId;
    QString title;
    QString icon;
    QString phase;     // "active", "done" or "idle"
    bool last = false; // no chevron after it

    bool operator==(const StripRow&) const = default;
    QString identity() const { return nodeId; }

    // clang-format off
    static constexpr std::tuple roles{
        RowRole<StripRow, QString>{NodeIdRole, "nodeId", &StripRow::nodeId},
        RowRole<StripRow, QString>{TitleRole, "title", &StripRow::title},
        RowRole<StripRow, QString>{IconRole, "icon", &StripRow::icon},
        RowRole<StripRow, QString>{PhaseRole, "phase", &StripRow::phase},
        RowRole<StripRow, bool>{LastRole, "last", &StripRow::last},
    };
    // clang-format on
};
