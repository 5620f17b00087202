#pragma once

#include <QList>
#include <QString>

namespace Script {

// Operations on script values. So far only the near-name suggestion.
class ValueOps {
public:
    static QString closest(const QString& name, const QList<QString>& candidates);
};

} // namespace Script
