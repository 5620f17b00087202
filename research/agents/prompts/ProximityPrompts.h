#pragma once

#include <QString>

// Texts of the proximity role.
namespace Agents::ProximityPrompts {

inline const QString role = QStringLiteral("агентът Близост");
inline const QString hypothesesLabel = QStringLiteral("\nХипотези:\n");
inline const QString hypothesisSeparator = QStringLiteral("\n\n");
// %1 = the most pairs wanted: twice the number of hypotheses.
inline const QString instruction = QStringLiteral(
    "Построй граф на сходство: групирай хипотезите в клъстери; посочи дубликатите (сходство ≥ 0.9, "
    "кое да остане — по-конкретното или идващото от учения); и до %1 двойки сходни хипотези за "
    "турнира, най-сходните първо. Използвай ID-тата (H1, H2, …).");

} // namespace Agents::ProximityPrompts
