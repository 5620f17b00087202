#pragma once

// Texts the script store gives the interface.

#include <QString>

namespace ScriptStoreMessages {

inline const QString noName = QStringLiteral("(без име)");
inline const QString taskCheckUnavailable =
    QStringLiteral("Проверката на задачи още не е налична в тази версия на програмата.");

} // namespace ScriptStoreMessages
