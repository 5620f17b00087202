#pragma once

// Texts the script store gives the interface.

#include <QString>

namespace ScriptStoreMessages {

inline const QString noName = QStringLiteral("(без име)");

} // namespace ScriptStoreMessages
