/*
 * Gives the user-facing Bulgarian wording as inline constants, one object each for the whole
 * program however many sources include it; the numbered markers are places for QString::arg.
 */
#pragma once

#include <QString>

// The texts of the work-table and similarity functions.
namespace Script::BridgeMessages {

// clang-format off
inline const QString briefUsage = QStringLiteral("КРАТКО(труд [; знаци])");
inline const QString similarityUsage = QStringLiteral("СХОДСТВО(а; б) иска два текста");
inline const QString closestUsage = QStringLiteral("НАЙ_БЛИЗКИ(текст; списък; n [; „поле“])");
inline const QString distinctUsage = QStringLiteral("БЕЗ_СХОДНИ(списък; праг [; „поле“])");
inline const QString isNumber = QStringLiteral("%1: %2 е число");
inline const QString wantsList = QStringLiteral("%1 иска списък");
inline const QString briefWork = QStringLiteral("КРАТКО иска труд (ред от ТЪРСИ, ТРУД, ТРУДОВЕ или ЦИТИРАЩИ)");
inline const QString briefHead = QStringLiteral("[%1] %2 (%3, %4 цитата)");
inline const QString briefAbstract = QStringLiteral("\n  Резюме: ");
// %1 stands twice here: a single arg() call fills both places, since it replaces every occurrence
// of the lowest-numbered marker left.
inline const QString recordsNeedField = QStringLiteral("%1: елементите са записи - посочи полето с текста: %1(…; „идея“)");
// Chained arg() calls would take a %3 inside the field name for a marker; one call with all three
// arguments does not.
inline const QString recordLacksField = QStringLiteral("%1: записът няма поле „%2“; полетата са: %3");
inline const QString threshold = QStringLiteral("БЕЗ_СХОДНИ: прагът е от 0 до 1, а е %1");
inline const QString charsName = QStringLiteral("броят знаци");
inline const QString countName = QStringLiteral("броят n");
inline const QString thresholdName = QStringLiteral("прагът");
// clang-format on

} // namespace Script::BridgeMessages
