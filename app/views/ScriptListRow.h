#pragma once

#include "app/views/RowRoles.h"

#include <QString>

// One row of the script list: a library's header, the line of a library
// without scripts, or a script with its icon and note.
struct ScriptListRow {
    enum Roles {
        KindRole = Qt::UserRole + 1,
        ScriptIdRole,
        NameRole,
        IconRole,
        NoteRole,
        BrokenRole,
    };

    QString kind; // "header", "empty" or "script"
    QString scriptId;
    QString name; // the library's on its header and empty line, else the script's
    QString icon;
    QString note;
    bool broken = false; // the script has errors

    bool operator==(const ScriptListRow&) const = default;
    QString identity() const { return kind + QLatin1Char(':') + (kind == u"script" ? scriptId : name); }

    // clang-format off
    static constexpr std::tuple roles{
        RowRole{KindRole, "kind", &ScriptListRow::kind},
        RowRole{ScriptIdRole, "scriptId", &ScriptListRow::scriptId},
        RowRole{NameRole, "name", &ScriptListRow::name},
        RowRole{IconRole, "icon", &ScriptListRow::icon},
        RowRole{NoteRole, "note", &ScriptListRow::note},
        RowRole{BrokenRole, "broken", &ScriptListRow::broken},
    };
    // clang-format on
};
