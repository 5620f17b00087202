#pragma once

#include "app/views/RowRoles.h"

#include <QString>

// One card of a method diagram: where it stands in schema units, what it
// says, and the run's phase, selection and badge on it.
struct NodeRow {
    enum Roles {
        NodeIdRole = Qt::UserRole + 1,
        NxRole,
        NyRole,
        WRole,
        HRole,
        IconRole,
        TitleRole,
        SubRole,
        LinesRole,
        KindRole,
        TotRole,
        TotOutlineRole,
        PhaseRole,
        SelectedRole,
        BadgeRole,
    };

    QString nodeId;
    double nx = 0;
    double ny = 0;
    double w = 0;
    double h = 0;
    QString icon;
    QString title;
    QString sub;
    QString lines;
    QString kind; // "agent", "human", "ext", "store" or "out"
    QString tot;  // the tree-of-thoughts tag, or ""
    bool totOutline = false;
    QString phase; // "idle", "active" or "done"
    bool selected = false;
    QString badge;

    bool operator==(const NodeRow&) const = default;
    QString identity() const { return nodeId; }

    // clang-format off
    static constexpr std::tuple roles{
        RowRole{NodeIdRole, "nodeId", &NodeRow::nodeId},
        RowRole{NxRole, "nx", &NodeRow::nx},
        RowRole{NyRole, "ny", &NodeRow::ny},
        RowRole{WRole, "w", &NodeRow::w},
        RowRole{HRole, "h", &NodeRow::h},
        RowRole{IconRole, "icon", &NodeRow::icon},
        RowRole{TitleRole, "title", &NodeRow::title},
        RowRole{SubRole, "sub", &NodeRow::sub},
        RowRole{LinesRole, "lines", &NodeRow::lines},
        RowRole{KindRole, "kind", &NodeRow::kind},
        RowRole{TotRole, "tot", &NodeRow::tot},
        RowRole{TotOutlineRole, "totOutline", &NodeRow::totOutline},
        RowRole{PhaseRole, "phase", &NodeRow::phase},
        RowRole{SelectedRole, "selected", &NodeRow::selected},
        RowRole{BadgeRole, "badge", &NodeRow::badge},
    };
    // clang-format on
};

// One arrow of a method diagram: the nodes it joins, its route as SVG path
// text in schema units, its label's baseline and the point and angle of its
// head.
struct EdgeRow {
    enum Roles {
        FromRole = Qt::UserRole + 1,
        ToRole,
        PathRole,
        HotRole,
        DashedRole,
        LabelRole,
        LxRole,
        LyRole,
        LabelStartRole,
        EndXRole,
        EndYRole,
        EndAngleRole,
    };

    QString from;
    QString to;
    QString path;
    bool hot = false; // the run passes along it now
    bool dashed = false;
    QString label;
    double lx = 0;
    double ly = 0;
    bool labelStart = false; // the label starts at (lx, ly) rather than centring on it
    double endX = 0;
    double endY = 0;
    double endAngle = 0; // degrees

    bool operator==(const EdgeRow&) const = default;
    // Two links between the same nodes are told apart by their order.
    QString identity() const { return from + QLatin1Char('>') + to; }

    // clang-format off
    static constexpr std::tuple roles{
        RowRole{FromRole, "from", &EdgeRow::from},
        RowRole{ToRole, "to", &EdgeRow::to},
        RowRole{PathRole, "path", &EdgeRow::path},
        RowRole{HotRole, "hot", &EdgeRow::hot},
        RowRole{DashedRole, "dashed", &EdgeRow::dashed},
        RowRole{LabelRole, "label", &EdgeRow::label},
        RowRole{LxRole, "lx", &EdgeRow::lx},
        RowRole{LyRole, "ly", &EdgeRow::ly},
        RowRole{LabelStartRole, "labelStart", &EdgeRow::labelStart},
        RowRole{EndXRole, "endX", &EdgeRow::endX},
        RowRole{EndYRole, "endY", &EdgeRow::endY},
        RowRole{EndAngleRole, "endAngle", &EdgeRow::endAngle},
    };
    // clang-format on
};
