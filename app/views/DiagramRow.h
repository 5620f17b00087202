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
        RowRole<NodeRow, QString>{NodeIdRole, "nodeId", &NodeRow::nodeId},
        RowRole<NodeRow, double>{NxRole, "nx", &NodeRow::nx},
        RowRole<NodeRow, double>{NyRole, "ny", &NodeRow::ny},
        RowRole<NodeRow, double>{WRole, "w", &NodeRow::w},
        RowRole<NodeRow, double>{HRole, "h", &NodeRow::h},
        RowRole<NodeRow, QString>{IconRole, "icon", &NodeRow::icon},
        RowRole<NodeRow, QString>{TitleRole, "title", &NodeRow::title},
        RowRole<NodeRow, QString>{SubRole, "sub", &NodeRow::sub},
        RowRole<NodeRow, QString>{LinesRole, "lines", &NodeRow::lines},
        RowRole<NodeRow, QString>{KindRole, "kind", &NodeRow::kind},
        RowRole<NodeRow, QString>{TotRole, "tot", &NodeRow::tot},
        RowRole<NodeRow, bool>{TotOutlineRole, "totOutline", &NodeRow::totOutline},
        RowRole<NodeRow, QString>{PhaseRole, "phase", &NodeRow::phase},
        RowRole<NodeRow, bool>{SelectedRole, "selected", &NodeRow::selected},
        RowRole<NodeRow, QString>{BadgeRole, "badge", &NodeRow::badge},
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
        RowRole<EdgeRow, QString>{FromRole, "from", &EdgeRow::from},
        RowRole<EdgeRow, QString>{ToRole, "to", &EdgeRow::to},
        RowRole<EdgeRow, QString>{PathRole, "path", &EdgeRow::path},
        RowRole<EdgeRow, bool>{HotRole, "hot", &EdgeRow::hot},
        RowRole<EdgeRow, bool>{DashedRole, "dashed", &EdgeRow::dashed},
        RowRole<EdgeRow, QString>{LabelRole, "label", &EdgeRow::label},
        RowRole<EdgeRow, double>{LxRole, "lx", &EdgeRow::lx},
        RowRole<EdgeRow, double>{LyRole, "ly", &EdgeRow::ly},
        RowRole<EdgeRow, bool>{LabelStartRole, "labelStart", &EdgeRow::labelStart},
        RowRole<EdgeRow, double>{EndXRole, "endX", &EdgeRow::endX},
        RowRole<EdgeRow, double>{EndYRole, "endY", &EdgeRow::endY},
        RowRole<EdgeRow, double>{EndAngleRole, "endAngle", &EdgeRow::endAngle},
    };
    // clang-format on
};
