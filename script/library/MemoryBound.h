#pragma once

#include <QtGlobal>

namespace Script {

// What the lists, records and texts of one method run may take: a run must
// never take the program down with it.
inline constexpr qint64 methodMemoryBound = qint64(1) << 30;

} // namespace Script
