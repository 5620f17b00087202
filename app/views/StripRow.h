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
        RowRole{NodeIdRole, "nodeId", &StripRow::nodeId},
        RowRole{TitleRole, "title", &StripRow::title},
        RowRole{IconRole, "icon", &StripRow::icon},
        RowRole{PhaseRole, "phase", &StripRow::phase},
        RowRole{LastRole, "last", &StripRow::last},
    };
    // clang-format on
};
