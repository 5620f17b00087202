#pragma once

#include <QString>

// What the sessions tell the scientist: about sessions.json, and why a new
// session was not created.
namespace SessionMessages {

// %1 the name the damaged file was kept under.
inline const QString damagedKept = QStringLiteral(
    "Файлът със сесиите е повреден и е запазен непроменен като „%1“; нищо не е изтрито. Списъкът започва "
    "отначало.");
// %1 the name the damaged file was kept under, %2 the number of whole
// sessions read from it, %3 the number of its damaged parts.
inline const QString damagedRead = QStringLiteral(
    "Файлът със сесиите е повреден и е запазен непроменен като „%1“. Прочетени са целите сесии от него: %2. "
    "Повредени части, които не могат да се прочетат: %3 (те остават само в запазения файл).");
// %1 the name the file was kept under, %2 the number of sessions read from it.
inline const QString unexpectedRead = QStringLiteral(
    "Файлът със сесиите е с неочакван вид и е запазен непроменен като „%1“. Всичките му сесии са прочетени: "
    "%2.");
// %1 why the data folder is not used.
inline const QString folderRefused = QStringLiteral("Сесиите не се зареждат и не се записват: %1.");
// %1 the number of sessions left out, %2 the name the file was kept under.
inline const QString refusedKept =
    QStringLiteral("Пропуснати сесии от файла: %1 (идентификаторът им не е от програмата). Файлът е запазен "
                   "непроменен като „%2“.");
// %1 why the file could not be moved.
inline const QString notKeptAside = QStringLiteral(
    "Файлът със сесиите не се чете и не може да се премести настрана (%1). Промените няма да се записват, "
    "докато файлът не бъде преместен.");
// %1 the system's reason.
inline const QString saveFailed =
    QStringLiteral("Сесиите не могат да се запишат: %1. Ще опитам отново при следващата промяна.");
// %1 the name the other program's file was kept under.
inline const QString changedKept = QStringLiteral(
    "Файлът със сесиите е променен от друга програма. Промененият файл е запазен непроменен като "
    "„%1“, а сесиите на програмата са записани отново.");
inline const QString emptiedRewritten = QStringLiteral(
    "Файлът със сесиите е изтрит или изпразнен от друга програма. Сесиите на програмата са записани отново.");
// Why a save was refused; %1 why the file could not be kept.
inline const QString changedNotKept = QStringLiteral(
    "файлът със сесиите е променен от друга програма и не може да се запази настрана (%1), затова не се "
    "записва върху него");
// Why a save was refused; %1 the data folder.
inline const QString folderMoved = QStringLiteral(
    "папката с данни „%1“ е преместена или заменена, докато програмата работи, а програмата не записва "
    "върху данните, които сега са на нейно място");
// Why a save was refused; %1 the session's title.
inline const QString shelvedUncopied =
    QStringLiteral("текстът на сесия „%1“ не може да се прочете от копието, което програмата пази");
// %1 the session's title.
inline const QString shelvedUnread = QStringLiteral(
    "Сесия „%1“ не може да се прочете от копието, което програмата пази (грешка при четене от диска). "
    "Показва се само заглавието ѝ.");

// Why createSession made nothing; shown by the new-research dialog.
inline const QString noGoal = QStringLiteral("Опишете изследователската цел.");
// %1 the method's name.
inline const QString needsTask = QStringLiteral("Методът „%1“ работи върху задача: изберете задача.");
// %1 the file's name, %2 the reason.
inline const QString dataUnreadable = QStringLiteral("Файлът с данни „%1“ не се чете: %2.");
// %1 the data's name, %2 the parser's reason.
inline const QString dataNotTable = QStringLiteral("Таблицата с данни „%1“ не се чете: %2.");
inline const QString noScriptLibrary =
    QStringLiteral("Методите от библиотеката със скриптове още не са достъпни в тази версия.");
inline const QString snapshotFailed = QStringLiteral("Скриптът не може да се копира в сесията.");
inline const QString unnamedMethod = QStringLiteral("(без име)");
// %1 the task's name.
inline const QString taskGoal = QStringLiteral("Задача: %1");

} // namespace SessionMessages
