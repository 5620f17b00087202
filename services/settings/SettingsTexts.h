#pragma once

#include <QString>

// The settings controller's texts for the interface.
namespace SettingsTexts {

inline QString noKeyForListing() { return QStringLiteral("няма ключ"); }
inline QString noKeyEntered() { return QStringLiteral("Няма въведен ключ."); }
inline QString httpStatus() { return QStringLiteral("HTTP %1"); }
inline QString summary() { return QStringLiteral("%1 от %2 ключа валидни"); }
// Stands in for a key wherever a service's message repeats it.
inline QString maskedKey() { return QStringLiteral("•••"); }

} // namespace SettingsTexts
