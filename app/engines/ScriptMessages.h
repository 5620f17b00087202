#pragma once

#include <QString>

// What the controller tells the scientist about a scripted run: why it does
// not start, and its short replies in the chat.
namespace ScriptMessages {

// Refusals of a start. %1 the error text.
inline const QString scriptError = QStringLiteral("Скриптът на метода има грешка: %1");
// %1 the method's name, %2 the reason.
inline const QString schemaOnly = QStringLiteral("Методът „%1“ е само схема и не се пуска: %2.");
// %1 the data table's name, %2 the reader's error.
inline const QString dataUnreadable = QStringLiteral("Таблицата с данни „%1“ не се чете: %2.");

// Replies in the chat. %1 the file count, %2 the timing phrase.
inline const QString filesAdded = QStringLiteral("Добавих %1 — съдържанието ще се отчете %2.");
inline const QString oneFile = QStringLiteral("1 файл");
inline const QString manyFiles = QStringLiteral("%1 файла");
inline const QString hypothesisTaken = QStringLiteral("Хипотезата ви ще влезе в метода %1.");
inline const QString finishLive =
    QStringLiteral("Добре — методът ще приключи при първа възможност и ще напише резултата.");
inline const QString finishIdle =
    QStringLiteral("Методът в момента не върви, така че няма какво да приключвам.");
// To a method whose script never asks whether to finish; %1 its name.
inline const QString finishUnsupported =
    QStringLiteral("Методът „%1“ не предвижда по-ранно приключване и ще продължи до края си.");
// %1 the method's name, %2 the run label in lower case.
inline const QString status = QStringLiteral("Метод „%1“ · %2.");
// %1 the node's title, %2 the step's text as a sentence.
inline const QString statusLastStep = QStringLiteral(" Последна стъпка: %1 — %2");
inline const QString statusWorking = QStringLiteral(" Текуща стъпка: %1 — %2");
// A resumed run replaying its journal, held by a pause (a replay going on
// is told as in every session: ChatMessages::nowReplaying); %1 the steps
// met again, %2 of how many.
inline const QString statusReplayPaused =
    QStringLiteral(" Възстановяването от записа на стъпките на предишното пускане (%1 от %2) е на пауза.");
inline const QString statusRanked = QStringLiteral(" В класацията има %1 кандидата.");
inline const QString guidanceTaken = QStringLiteral("Записах насоката — методът ще я вземе %1.");
inline const QString whenLive = QStringLiteral("при следващото ОТ_УЧЕНИЯ() в метода");
inline const QString whenIdle = QStringLiteral("при следващото пускане");
// To a method whose script never reads what the scientist sends; %1 its name.
inline const QString fileUnread = QStringLiteral(
    "Методът „%1“ не чете файлове, изпратени в чата, така че този файл няма да влезе в работата му.");
inline const QString filesUnread = QStringLiteral(
    "Методът „%1“ не чете файлове, изпратени в чата, така че тези файлове няма да влязат в работата му.");
inline const QString hypothesisUnread = QStringLiteral(
    "Методът „%1“ не чете съобщения от чата, така че хипотезата ви няма да влезе в работата му.");
inline const QString guidanceUnread =
    QStringLiteral("Методът „%1“ не чете съобщения от чата, така че насоката ви няма да промени хода му.");

} // namespace ScriptMessages
