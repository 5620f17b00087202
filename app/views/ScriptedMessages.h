/*
 * Holds the Bulgarian texts that the scripted views put into tiles, badges and values, next to
 * longer messages about how a run ended. The %1 and %2 places are filled with QString::arg where a
 * text is used, so a translation has to keep them.
 */
#pragma once

#include <QString>

// Texts of the scripted sessions' results and closing chat rows.
namespace ScriptedMessages {

inline const QString runStopped = QStringLiteral(
    "Изпълнението е спряно. Натиснете ▶ в изгледа „Схема“ — ще продължа оттам, докъдето стигнах: "
    "направените заявки не се повтарят.");
inline const QString limitReached =
    QStringLiteral("Достигнат е таванът от %1 заявки към модела (ТАВАН ЗАЯВКИ в скрипта). Да продължа ли?");
inline const QString doneNoDocument =
    QStringLiteral("Методът приключи. Резултатите са във възлите на схемата и в панела „Резултати“.");
inline const QString doneDocument =
    QStringLiteral("Методът приключи. Документът „%1“ е в панела „Резултати“.");
inline const QString doneDocumentRanking =
    QStringLiteral("Методът приключи. Документът „%1“ и класацията са в панела „Резултати“.");

inline const QString badgeWaiting = QStringLiteral("чака");

inline const QString overviewSub = QStringLiteral("Документ на метода");
inline const QString untitled = QStringLiteral("(без заглавие)");
inline const QString tileCandidates = QStringLiteral("Кандидати");
// The place takes the ranking's unit, or the name of its measured field when the unit is empty.
inline const QString tileBest = QStringLiteral("Водещ · %1");
inline const QString tileRound = QStringLiteral("Кръг");
inline const QString noMeasure = QStringLiteral("—");
// Round 2 of 5 reads "2 / 5"; without a known total the tile shows the bare round number instead.
inline const QString roundOf = QStringLiteral("%1 / %2");
inline const QString cycleLabel = QStringLiteral("Кръг %1");

inline const QString yes = QStringLiteral("да");
inline const QString no = QStringLiteral("не");

} // namespace ScriptedMessages
