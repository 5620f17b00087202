#pragma once

// Texts the script store gives the interface.

#include <QString>

namespace ScriptStoreMessages {

inline const QString noName = QStringLiteral("(без име)");

// The script list's note on a script: its origin, then what it is and
// what is wrong with it.
inline const QString noteBuiltin = QStringLiteral("вграден");
inline const QString noteOwn = QStringLiteral("собствен");
inline const QString noteFunctions = QStringLiteral(" · общи функции");
inline const QString noteTask = QStringLiteral(" · задача");
inline const QString noteSchemaOnly = QStringLiteral(" · само схема");
inline const QString noteErrors = QStringLiteral(" · грешки: %1");

} // namespace ScriptStoreMessages
