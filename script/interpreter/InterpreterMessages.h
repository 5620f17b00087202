/*
 * Keeps the interpreter's error texts as Bulgarian QString constants whose numbered markers the
 * raising code fills through QString::arg. Being inline, each constant is one object for the whole
 * program, however many sources include the header. The markers are a contract with the call: arg
 * replaces the lowest-numbered marker in all its places, a marker left without a value shows up in
 * the message as it stands, and a surplus value merely logs a warning at run time. Some constants
 * are not sentences but fragments worded to fit into the marker of another text.
 */
#pragma once

// Message texts of the interpreter's run-time errors, side by side.

#include <QString>

namespace Script::InterpreterMessages {

// Changing containers.
inline const QString inputReadOnly =
    QStringLiteral("входът на оценяван код е само за четене - задачата не се променя");
inline const QString rowReadOnly = QStringLiteral("редовете на таблиците са само за четене");
// %1 is a field name inside a record literal, so the user sees how to build a record of their own;
// the plain text above has no field to show.
inline const QString rowFieldReadOnly =
    QStringLiteral("редовете на таблиците са само за четене - направете запис: {%1: …}");
inline const QString branchReadOnly =
    QStringLiteral("в ПАРАЛЕЛНО списъците и записите отвън са само за четене - върнете резултата с ВЪРНИ");

// Core: conversions, limits, branches, libraries.
inline const QString needsNumber = QStringLiteral("%1 иска число, а е %2 „%3“");
inline const QString listTooLong = QStringLiteral("списъкът е по-дълъг от %1 елемента");
inline const QString textTooLong = QStringLiteral("текстът е по-дълъг от %1 знака");
// Ends a ЛОГ line cut at the text limit.
inline const QString logLineCut = QStringLiteral("… (редът е отрязан на %1 знака)");
// The unit is written in the text, so the value passed must be in megabytes: a limit of 256 MB is
// passed as 256, not as 268435456.
inline const QString memoryExceeded = QStringLiteral(
    "списъците, записите и текстовете заеха над %1 MB памет – пазете по-малко и по-къси стойности");
// execMethod calls a member function of the same name. Inside TreeWalker's methods that member
// hides this constant, so the constant has to be written with its namespace there.
inline const QString notInBranch =
    QStringLiteral("%1 не се изпълнява в ПАРАЛЕЛНО - клоновете само връщат резултат с ВЪРНИ");
inline const QString libraryDuplicate =
    QStringLiteral("функцията „%1“ от „%2“ вече я има - името се повтаря");
inline const QString stackExhausted = QStringLiteral(
    "изчислението е вложено твърде дълбоко – стекът на нишката свърши (опростете израза или рекурсията)");
inline const QString notYetSupported = QStringLiteral("%1 още не се поддържа в тази версия");

// Names.
inline const QString unsetName = QStringLiteral("„%1“ няма стойност (не е зададена преди този ред)");
// readName uses this when ValueOps::closest returns a name to suggest, and the shorter text when
// it returns an empty one. Both markers are filled by one arg call, so a "%2" inside the first
// name is not expanded.
inline const QString unsetNameNear =
    QStringLiteral("„%1“ няма стойност (не е зададена преди този ред); има „%2“");
// The marker stands twice and both places get the name: for f the text ends with "вика се със
// скоби: f(…)".
inline const QString nameIsFunction = QStringLiteral("„%1“ е функция - вика се със скоби: %1(…)");
// Raised when a branch writes to a global, and also when it writes to a variable of the body
// around it.
inline const QString globalReadOnlyInBranch =
    QStringLiteral("в ПАРАЛЕЛНО глобалната „%1“ е само за четене - върнете резултата с ВЪРНИ");

// Parameters.
inline const QString choiceNeedsList = QStringLiteral("ИЗБОР иска списък, а стойността е %1");

// Statements.
inline const QString breakOutsideLoop = QStringLiteral("ПРЕКЪСНИ е само в цикъл");
inline const QString continueOutsideLoop = QStringLiteral("ПРОДЪЛЖИ е само в цикъл");
inline const QString returnOutside = QStringLiteral("ВЪРНИ е само във функция или в ПАРАЛЕЛНО");
inline const QString zeroStep = QStringLiteral("СТЪПКА 0 - цикълът няма край");
inline const QString loopOverNothing = QStringLiteral("%1: стойността е НИЩО");
inline const QString loopOverScalar =
    QStringLiteral("%1 обхожда списък, таблица, текст или запис, а стойността е %2");
inline const QString rankingNeedsList = QStringLiteral("КЛАСАЦИЯ иска списък от записи, а стойността е %1");
inline const QString unknownCommand = QStringLiteral("непозната команда");

// Operators.
inline const QString unknownOperator = QStringLiteral("непознат оператор");
inline const QString notANumber =
    QStringLiteral("резултатът не е число (например отрицателно число на дробна степен)");
inline const QString numberTooLarge = QStringLiteral("числото е твърде голямо");
inline const QString cannotCompare = QStringLiteral("„%1“: %2");
// The three null texts take their markers in the same order, what is null and then what cannot be
// done with it, so a caller can pick one by the kind of operand and pass the same values.
inline const QString nullName = QStringLiteral("„%1“ няма стойност (НИЩО) - не може „%2“");
inline const QString nullField = QStringLiteral("полето %1 е празно (НИЩО) - не може „%2“");
inline const QString nullOther = QStringLiteral("„%1“ е НИЩО - не може „%2“");
// A lowercase noun, not a message: it can stand where an operand has no name, as in "„стойността“
// е НИЩО".
inline const QString theValue = QStringLiteral("стойността");
inline const QString minusNeedsNumber = QStringLiteral("„-“ иска число, а е %1 „%2“");
inline const QString cannotAdd = QStringLiteral("не може да се събира %1 с %2");
inline const QString numbersLeft = QStringLiteral("„%1“ иска числа, а отляво е %2 „%3“");
inline const QString numbersRight = QStringLiteral("„%1“ иска числа, а отдясно е %2 „%3“");
inline const QString divisionByZero = QStringLiteral("делене на 0");
inline const QString widgetOutsideParams =
    QStringLiteral("полетата за въвеждане се четат само в блок ПАРАМЕТРИ");
inline const QString unknownExpression = QStringLiteral("непознат израз");

// Members, elements and stores.
inline const QString memberOfNothing = QStringLiteral("„%1“ е НИЩО - няма поле %2");
// The field name goes into both the complaint and the sample, so for a field X the user can copy
// "СУМА X ОТ …".
inline const QString memberOfTable =
    QStringLiteral("%1: това е таблица (списък от редове) - ЗА ВСЕКИ р В … или СУМА %1 ОТ …");
inline const QString memberOfOther = QStringLiteral(".%1 се чете от запис, а стойността е %2");
inline const QString indexOfNothing = QStringLiteral("[…] на НИЩО");
inline const QString indexOfOther =
    QStringLiteral("[…] се ползва за списък, запис или текст, а стойността е %1");
inline const QString indexNotWhole = QStringLiteral("индексът е цяло число (от 1), а е %1");
// Indexes count from 1 and %2 is the length, which is also the last valid index: index 4 in a list
// of three gives "индекс 4 извън списъка (1…3)".
inline const QString indexOutside = QStringLiteral("индекс %1 извън списъка (1…%2)");
inline const QString storeElementOther =
    QStringLiteral("[…] се задава само в списък или запис, а стойността е %1");
inline const QString storeFieldOther = QStringLiteral("„.%1“ се задава само на запис, а стойността е %2");
inline const QString storeTarget = QStringLiteral("на това не може да се присвоява");

// Row fields, columns and named tables.
inline const QString fieldOutsideQuery =
    QStringLiteral("%1 се чете само в заявка (СУМА %1 ОТ …) или с точка: м.%1");
inline const QString emptyGroup = QStringLiteral("групата е празна - %1 няма стойност");
inline const QString columnOutsideQuery =
    QStringLiteral("[%1] се чете само в заявка (КЪДЕТО [%1] = …) или с точка: м.[%1]");
// The Near texts name one similar field and the List texts enumerate the fields, a pair for each
// way of writing a field: bare, after a dot and in brackets. The List texts have no wording for a
// table without fields.
inline const QString bareFieldNear = QStringLiteral("%1 - няма такова поле; има %2");
inline const QString bareFieldList = QStringLiteral("%1 - няма такова поле; полетата са: %2");
inline const QString memberFieldNear = QStringLiteral("няма поле „%1“; има „%2“");
inline const QString memberFieldList = QStringLiteral("няма поле „%1“; полетата са: %2");
inline const QString columnWithoutRow = QStringLiteral("[%1] се чете само в заявка или с точка: м.[%1]");
inline const QString columnIsField = QStringLiteral("[%1] е поле на таблицата - пише се без скоби: %2");
inline const QString columnMissingNear = QStringLiteral("полето [%1] го няма; има [%2]");
inline const QString columnMissingList = QStringLiteral("полето [%1] го няма; полетата са: %2");
inline const QString tableNotAvailable = QStringLiteral("%1 не е достъпна тук");

// Calls.
inline const QString functionNotAvailable = QStringLiteral("функцията %1 не е достъпна тук");
inline const QString noFunctionNear = QStringLiteral("няма функция „%1“; има „%2“");
inline const QString noFunction = QStringLiteral("няма функция „%1“");
// An exact count here, a range in the next text, where the given count moves to %4: a function of
// 1 to 3 arguments called with 5 gives %2 = 1, %3 = 3, %4 = 5.
inline const QString argumentCount = QStringLiteral("„%1“ иска %2 аргумента, а са %3");
inline const QString argumentRange = QStringLiteral("„%1“ иска от %2 до %3 аргумента, а са %4");
inline const QString recursionTooDeep = QStringLiteral("рекурсията е по-дълбока от %1 нива");
inline const QString builtinArguments = QStringLiteral("%1 иска %2 аргумента (%3)");
// atLeast and fromTo are fragments that fit %2 of builtinArguments and have markers of their own,
// to be filled first: fromTo with 1 and 3 yields "1 до 3", and the whole reads "… иска 1 до 3
// аргумента".
inline const QString atLeast = QStringLiteral("поне %1");
inline const QString fromTo = QStringLiteral("%1 до %2");

// Built-in functions.
inline const QString argumentNotWhole = QStringLiteral("%1: %2 е цяло число");
// The bounds are part of the wording, here and in decimalsRange, so a change of the accepted range
// in a check must be repeated in its text.
inline const QString digitsRange = QStringLiteral("%1: знаците са цяло число (от -15 до 15)");
inline const QString needsList = QStringLiteral("%1 иска списък, а стойността е %2");
inline const QString needsRecord = QStringLiteral("%1 иска запис, а е %2");
inline const QString sqrtNegative = QStringLiteral("КОРЕН от отрицателно число");
inline const QString lnNotPositive = QStringLiteral("LN иска число над 0");
inline const QString decimalsRange = QStringLiteral("%1: знаците са от 0 до 10");
inline const QString itemNotNumber = QStringLiteral("%1: елементът „%2“ не е число");
inline const QString sequenceZeroStep = QStringLiteral("РЕДИЦА: стъпката е 0");
inline const QString replaceEmpty = QStringLiteral("ЗАМЕНИ: какво да се замени е празно");
inline const QString splitEmpty = QStringLiteral("РАЗДЕЛИ: разделителят е празен");
inline const QString repeatContainer = QStringLiteral(
    "ПОВТОРИ повтаря число, текст, ИСТИНА/ЛЪЖА или НИЩО - списък от списъци или записи се прави с цикъл");
inline const QString countNegative = QStringLiteral("%1: броят е под нулата");
inline const QString fieldOfMissing = QStringLiteral("ПОЛЕ_НА: няма поле „%1“; полетата са: %2");
inline const QString notADate = QStringLiteral("ДАТА(%1; %2; %3) не е дата");
inline const QString randomBounds = QStringLiteral("СЛУЧАЙНО_ЦЯЛО: горната граница е под долната");
// Five fragments in the definite form start here, each worded to fit %2 of argumentNotWhole, for
// example "ПОВТОРИ: броят е цяло число".
inline const QString theCount = QStringLiteral("броят");
inline const QString theLowerBound = QStringLiteral("долната граница");
inline const QString theUpperBound = QStringLiteral("горната граница");
inline const QString theStart = QStringLiteral("началото");
inline const QString theEnd = QStringLiteral("краят");
inline const QString formatNeedsNumber = QStringLiteral("ФОРМАТ иска число или дата, а стойността е %1");
inline const QString formatPattern = QStringLiteral("ФОРМАТ: непознат шаблон „%1“");
inline const QString minMaxCompare = QStringLiteral("%1: %2");
inline const QString sortNeedsTable = QStringLiteral("ПОДРЕДИ по поле „%1“ иска таблица (списък от записи)");
inline const QString sortFieldMissing = QStringLiteral("ПОДРЕДИ: полето „%1“ го няма");
inline const QString sliceNeedsListOrText = QStringLiteral("ЧАСТ иска списък или текст, а стойността е %1");

// Queries, grouping and aggregates.
inline const QString shortFormSource = QStringLiteral(
    "ОТ „предмет“ е кратката форма от количествата на Costivo 7 - тук ОТ иска таблица: ОТ списък");
inline const QString sourceItemNotRecord =
    QStringLiteral("ОТ иска таблица (списък от записи), а елемент %1 е %2");
inline const QString sourceIsNothing = QStringLiteral("ОТ: таблицата е НИЩО");
inline const QString sourceNotTable = QStringLiteral("ОТ иска таблица, а стойността е %1");
inline const QString columnTwice =
    QStringLiteral("колоната „%1“ е повече от веднъж - дайте друго име с КАТО");
// Not an error but a column name: there is no space before the number, so 3 gives "колона3".
inline const QString columnNumbered = QStringLiteral("колона%1");
inline const QString firstNegative = QStringLiteral("ПЪРВИТЕ иска число от 0 нагоре");
inline const QString aggregateNotNumber = QStringLiteral("%1: стойността е %2 „%3“, а не число");
inline const QString aggregateCompare = QStringLiteral("%1: %2");
// Both places of %1 get the same keyword, so the second half becomes a sample to copy: "СУМА израз
// ОТ таблица".
inline const QString aggregateWithoutSource =
    QStringLiteral("%1 без ОТ е само в ВЗЕМИ … ГРУПИРАЙ ПО; иначе: %1 израз ОТ таблица");
inline const QString notGrouped =
    QStringLiteral("%1 трябва да е в ГРУПИРАЙ ПО или в СУМА/БРОЙ/СРЕДНО/НАЙ-МАЛКО/НАЙ-МНОГО");
inline const QString mixedAggregates =
    QStringLiteral("%1: без ГРУПИРАЙ ПО всички изрази на ВЗЕМИ са агрегати (СУМА, БРОЙ…) или никой не е");

// ПАРАЛЕЛНО.
inline const QString atOnceWhole = QStringLiteral("НАВЕДНЪЖ иска цяло число от 1 нагоре");
inline const QString allBranchesFailed = QStringLiteral("ПАРАЛЕЛНО: всички клонове завършиха с грешка - %1");

// Waiting for the scientist.
inline const QString waitChoices = QStringLiteral("изборите на ИЗЧАКАЙ са списък: [„Да“; „Не“]");

} // namespace Script::InterpreterMessages
