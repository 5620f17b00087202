#pragma once

#include <QSet>
#include <QString>

namespace Script {

// The variant a script is parsed in: its predefined capitalised names and
// whether its code must be pure.
struct Dialect {
    QSet<QString> predefined;
    bool pure = false;
    bool allowRandom = false;

    static const Dialect& scientist();
    static const Dialect& experiment();
    static const Dialect& candidate();
    static const Dialect& evaluation();
};

} // namespace Script
