#include "script/frontend/Diagnostic.h"

namespace Script {

QString Diagnostic::toString() const
{
    if (line <= 0)
        return message;
    if (column <= 0)
        return QStringLiteral("Ред %1: %2").arg(QString::number(line), message);
    return QStringLiteral("Ред %1, колона %2: %3").arg(QString::number(line), QString::number(column), message);
}

} // namespace Script
