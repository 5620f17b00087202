#pragma once

// Texts of the script library, its snapshots and bundles, side by side.

#include <QString>
#include <QStringList>

namespace Script::LibraryMessages {

// Library names the library assigns itself.
inline const QString myLibrary = QStringLiteral("Моите скриптове");
inline const QString tasksLibrary = QStringLiteral("Задачи");
inline const QString functionsLibrary = QStringLiteral("Общи функции");

// The libraries of the built-in scripts, in the order the interface shows them.
inline const QStringList fixedLibraryOrder = {
    QStringLiteral("AI co-scientist"),
    QStringLiteral("Идеи от литературата"),
    QStringLiteral("Хипотези от данни и графи"),
    QStringLiteral("Автономен AI учен"),
    QStringLiteral("Еволюционно търсене"),
    QStringLiteral("Разсъждение"),
    tasksLibrary,
    functionsLibrary,
};

// Requirement words that make a method want a task or a data table.
inline const QString wantsTaskWord = QStringLiteral("ОЦЕНИТЕЛ");
inline const QString wantsDataWord = QStringLiteral("ДАННИ");

// New scripts.
inline const QString newMethodFallback = QStringLiteral("МЕТОД „Нов метод“\n");
inline const QString copySuffix = QStringLiteral(" – копие");
inline const QString newFunctionsName = QStringLiteral("Нови функции");
inline const QString functionsHeader = QStringLiteral("ФУНКЦИИ „%1“\n");
inline const QString descriptionHeader = QStringLiteral("ОПИСАНИЕ „%1“\n");

// scripts.json.
inline const QString cannotRead = QStringLiteral("Скриптовете не могат да се прочетат: %1");
inline const QString cannotWrite = QStringLiteral("Скриптовете не могат да се запишат: %1");
inline const QString damagedKept = QStringLiteral("Файлът със скриптовете е повреден и е запазен като „%1“.");
inline const QString newerKept =
    QStringLiteral("Скриптовете са записани от по-нова версия на програмата. Файлът е запазен като „%1“.");
inline const QString notMovedAside =
    QStringLiteral("файлът „%1“ не може да се премести настрана, затова не се презаписва");
inline const QString unreadableKept =
    QStringLiteral("файлът „%1“ не се прочете, затова не се презаписва до следващото пускане");
// A file that loaded but had to be mended: its parts, joined by spaces.
inline const QString idsRenewed = QStringLiteral(
    "Някои скриптове нямаха собствен идентификатор (липсваше, повтаряше се или беше на вграден "
    "скрипт) и получиха нов; текстовете им са непокътнати.");
inline const QString notScriptsLeftOut =
    QStringLiteral("Записи от файла със скриптовете, които не са скриптове, бяха пропуснати.");
inline const QString unreadTextsLeftOut =
    QStringLiteral("Скриптове, чийто текст във файла е повреден или липсва, бяха пропуснати.");
inline const QString unreadPartsLeftOut = QStringLiteral(
    "На някои скриптове липсваха по-старите версии или времето на промяна; текстовете им са непокътнати.");
// %1 the name of the copy, without its folder.
inline const QString originalKept = QStringLiteral("Първоначалният файл е запазен като „%1“.");
// %1 the system's reason.
inline const QString originalNotKept =
    QStringLiteral("Първоначалният файл не може да се запази настрана (%1), затова не се презаписва.");

// Characters a script's text may hold only by mistake; the check names them.
inline const QString nulInText =
    QStringLiteral("знакът NUL (U+0000) не е текст и не може да стои в скрипт – изтрийте го");
// %1 the code of the character, in hexadecimal.
inline const QString halfPairInText = QStringLiteral(
    "знакът U+%1 е половин знак без другата си половина и не е текст – изтрийте го или го въведете отново");
inline const QString replacementInText =
    QStringLiteral("знакът „\uFFFD“ стои на мястото на байтове, които не са били текст – проверете какво е "
                   "трябвало да пише тук");
// A scripts file whose texts hold bytes that are not UTF-8.
inline const QString notUtf8Kept = QStringLiteral(
    "В текста на някои скриптове има байтове, които не са UTF-8; на тяхно място стои знакът „\uFFFD“, "
    "който проверката посочва в редактора.");

// Snapshots.
inline const QString scriptGone = QStringLiteral("Скриптът вече го няма в библиотеката.");
inline const QString includeIsMethod =
    QStringLiteral("ВКЛЮЧИ „%1“: „%1“ е метод, а не скрипт с общи функции или задача");
inline const QString includeMissing =
    QStringLiteral("ВКЛЮЧИ „%1“: няма скрипт с общи функции или задача с това име");
inline const QString chosenTaskGone = QStringLiteral("Избраната задача вече я няма в библиотеката.");

// Bundles.
inline const QString secondTask = QStringLiteral("ВКЛЮЧИ „%1“: методът вече има задача „%2“ - една е");
inline const QString includedProblem = QStringLiteral("„%1“, %2");
inline const QString includedRequires =
    QStringLiteral("включеният „%1“ иска %2 - добавете ИЗИСКВА %2 в главата на метода");
inline const QString functionInMethodAndInclude =
    QStringLiteral("функцията „%1“ я има и в метода, и във включения „%2“");
inline const QString functionInTwoIncludes = QStringLiteral("функцията „%1“ я има и в „%2“, и в „%3“");
inline const QString includeNotFunctions = QStringLiteral("ВКЛЮЧИ „%1“: скриптът не започва с ФУНКЦИИ „%1“");

} // namespace Script::LibraryMessages
