#pragma once

// Message texts of the parser, side by side.

#include <QString>

namespace Script::ParserMessages {

inline const QString unexpectedInExpression = QStringLiteral("неочаквано %1 - изразът свърши");
inline const QString capitalName =
    QStringLiteral("„%1“ е с главни букви - %2 се пише с малки (главните са за ключовите думи и полетата)");
inline const QString inQuotes = QStringLiteral(" в кавички");
inline const QString noInterpolation = QStringLiteral(" е текст без заместване {…}");
inline const QString statementEnded =
    QStringLiteral("неочаквано %1 - командата свърши (новата команда е на нов ред)");
inline const QString blockHeaderEnded =
    QStringLiteral("неочаквано %1 - тялото на %2 е на следващите редове и завършва с КРАЙ");
inline const QString expectedPrefix = QStringLiteral("очаква се ");
inline const QString bareComma = QStringLiteral(
    "запетая без интервал - разделителят е „; “ или „, “ (с интервал), а десетичната запетая е между цифри");
inline const QString unknownCharacter = QStringLiteral("непознат знак „%1“");
inline const QString endWithoutBlock = QStringLiteral("КРАЙ без отворен блок");
inline const QString elseWithoutIf = QStringLiteral("ИНАЧЕ без АКО или ИЗБЕРИ");
inline const QString caseOutsideSwitch = QStringLiteral("СЛУЧАЙ се пише само в ИЗБЕРИ");
inline const QString catchOutsideTry = QStringLiteral("ПРИ ГРЕШКА се пише само в ОПИТАЙ");
inline const QString unexpectedPrefix = QStringLiteral("неочаквано ");

inline const QString taskPrefix = QStringLiteral("задачата съдържа само ФУНКЦИЯ");
inline const QString candidatePrefix = QStringLiteral("кандидатът съдържа само ФУНКЦИЯ");
inline const QString libraryPrefix = QStringLiteral("скрипт с общи функции съдържа само ФУНКЦИЯ");
inline const QString schemaInMethod = QStringLiteral(" - СХЕМА се пише в метода");
inline const QString schemaTwice = QStringLiteral("СХЕМА е повече от веднъж");
inline const QString schemaFirst =
    QStringLiteral("СХЕМА се пише веднага след главата, преди параметрите и командите");
inline const QString paramsInMethod = QStringLiteral(" - ПАРАМЕТРИ се пишат в метода");
inline const QString paramsFirst =
    QStringLiteral("ПАРАМЕТРИ се пишат преди командите - картите се показват преди пускането");
inline const QString noCommandsOutsideFunction = QStringLiteral(" - команди извън функция няма");
inline const QString commandsInMethod = QStringLiteral(" - командите се пишат в метода");

inline const QString tooDeep =
    QStringLiteral("твърде дълбоко влагане - най-много %1 нива едно в друго (скоби, блокове, {…} в текст)");
inline const QString tooLong = QStringLiteral(
    "командата е твърде дълга - най-много %1 действия в една команда; разделете я с междинни променливи");
inline const QString blockNotClosed = QStringLiteral("очаква се КРАЙ (блокът %1 от ред %2 не е затворен)");

} // namespace Script::ParserMessages
