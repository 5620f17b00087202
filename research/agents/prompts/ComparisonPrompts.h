#pragma once

#include <QString>

// Texts of the ranking role: one match judged by a verdict or by a debate.
namespace Agents::ComparisonPrompts {

inline const QString debateRole = QStringLiteral("агентът Класиране, който води научен дебат");
inline const QString singleRole = QStringLiteral("агентът Класиране");

inline const QString hypothesisALabel = QStringLiteral("\nХипотеза A:\n");
inline const QString hypothesisBLabel = QStringLiteral("\n\nХипотеза B:\n");
inline const QString reviewLabel = QStringLiteral("\nРецензия: ");
inline const QString pairEnd = QStringLiteral("\n");

inline const QString debateInstruction = QStringLiteral(
    "\nСимулирай многоходов научен дебат: по три кратки хода на страна, в които защитниците на A и B "
    "атакуват слабостите на другата хипотеза по критериите и теглата. После присъда: коя е по-добра.");
inline const QString singleInstruction =
    QStringLiteral("\nСравни двете хипотези по критериите и теглата. Коя е по-добра?");

inline const QString sideA = QStringLiteral("A");
inline const QString sideB = QStringLiteral("B");
inline const QString turnSeparator = QStringLiteral(": ");

} // namespace Agents::ComparisonPrompts
