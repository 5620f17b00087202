#pragma once

// What the scientist reads when a data table cannot be used.

#include <QString>

namespace Script::DataTableMessages {

inline const QString empty = QStringLiteral("таблицата е празна");
inline const QString tooLong = QStringLiteral("таблицата е твърде голяма (над %1 знака)");
inline const QString needsRows =
    QStringLiteral("таблицата иска ред с имената на колоните и поне един ред с данни");
inline const QString tooManyRows = QStringLiteral("таблицата е с %1 реда - най-много са %2");
inline const QString tooManyColumns = QStringLiteral("таблицата е с %1 колони - най-много са %2");
inline const QString rowTooWide = QStringLiteral("ред %1 е с %2 клетки, а колоните са %3");
inline const QString columnPrefix = QStringLiteral("колона_%1");
inline const QString digitPrefix = QStringLiteral("к_");

// The description of a table for a method's prompts.
inline const QString tableSummary = QStringLiteral("Таблица „%1“: %2 реда, %3 колони.\n");
inline const QString columnLine = QStringLiteral("- %1: ");
inline const QString numberColumn = QStringLiteral("число от %1 до %2, средно %3");
inline const QString textColumn = QStringLiteral("текст, %1 различни стойности: %2");
inline const QString manyTextsColumn = QStringLiteral("текст, много различни стойности, например „%1“");
inline const QString emptyColumn = QStringLiteral("празна");
inline const QString mixedColumn = QStringLiteral("смесена: %1 числа и %2 текста");
inline const QString emptyCells = QStringLiteral("; %1 празни клетки (НИЩО)");

// Reading the file.
inline const QString cannotOpen = QStringLiteral("файлът не се отваря");
inline const QString notRegular = QStringLiteral("това не е обикновен файл, а канал или устройство");
inline const QString fileTooLarge = QStringLiteral("файлът е твърде голям");

} // namespace Script::DataTableMessages
