#pragma once

#include "app/views/RowRoles.h"

#include <QString>
#include <QVariantList>

// One row of the chat: the scientist's goal or message, a parameter card, a
// node's step, or a closing row of the run. A row is known by its key, the
// n-th row of a key in one list being the n-th in the next.
struct ChatRow {
    enum Roles {
        KeyRole = Qt::UserRole + 1,
        KindRole,
        NodeRole,
        NodeTitleRole,
        IconRole,
        TextRole,
        WhoRole,
        TimeRole,
        TypingRole,
        MetricsRole,
        WidgetRole,
        FilesRole,
    };

    QString key;  // the node, "scientist", "u" for the scientist's messages, or a card's key
    QString kind; // "user", "bot" or "widget"
    QString node;
    QString nodeTitle;
    QString icon;
    QString text;
    QString who;
    QString time;
    bool typing = false;  // the node is still at work on it
    QVariantList metrics; // {"k", "v"} each
    QString widget;       // which card or actions the row carries
    QVariantList files;   // the attached files as the chat describes them

    bool operator==(const ChatRow&) const = default;
    QString identity() const { return key; }

    // clang-format off
    static constexpr std::tuple roles{
        RowRole{KeyRole, "key", &ChatRow::key},
        RowRole{KindRole, "kind", &ChatRow::kind},
        RowRole{NodeRole, "node", &ChatRow::node},
        RowRole{NodeTitleRole, "nodeTitle", &ChatRow::nodeTitle},
        RowRole{IconRole, "icon", &ChatRow::icon},
        RowRole{TextRole, "text", &ChatRow::text},
        RowRole{WhoRole, "who", &ChatRow::who},
        RowRole{TimeRole, "time", &ChatRow::time},
        RowRole{TypingRole, "typing", &ChatRow::typing},
        RowRole{MetricsRole, "metrics", &ChatRow::metrics},
        RowRole{WidgetRole, "widget", &ChatRow::widget},
        RowRole{FilesRole, "files", &ChatRow::files},
    };
    // clang-format on
};
