#pragma once

#include "app/views/RowRoles.h"

#include <QString>

// One answer of the node the detail panel shows: its label ("Отговор 2"),
// when it came and its text.
struct AnswerRow {
    enum Roles {
        LabelRole = Qt::UserRole + 1,
        TimeRole,
        TextRole,
    };

    QString label;
    QString time;
    QString text;

    bool operator==(const AnswerRow&) const = default;
    // The n-th answer stays the n-th: its card is kept when the next comes.
    QString identity() const { return label; }

    // clang-format off
    static constexpr std::tuple roles{
        RowRole{LabelRole, "label", &AnswerRow::label},
        RowRole{TimeRole, "time", &AnswerRow::time},
        RowRole{TextRole, "text", &AnswerRow::text},
    };
    // clang-format on
};
