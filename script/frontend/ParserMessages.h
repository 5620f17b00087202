#pragma once

// Every message of the front end, side by side: lexer, parser and static
// checks. %1, %2 … are filled in with QString::arg.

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
    QStringLiteral("твърде дълбоко влагане – най-много %1 нива едно в друго (скоби, блокове, {…} в текст)");
inline const QString tooLong = QStringLiteral(
    "изразът е твърде дълъг – най-много %1 действия едно след друго; разделете го с междинни променливи");
inline const QString blockNotClosed = QStringLiteral("очаква се КРАЙ (блокът %1 от ред %2 не е затворен)");

// Diagnostics as the editor and the log show them.
inline const QString lineMessage = QStringLiteral("Ред %1: %2");
inline const QString lineColumnMessage = QStringLiteral("Ред %1, колона %2: %3");

// The lexer.
inline const QString unclosedText =
    QStringLiteral("текстът не е затворен - липсва затварящата кавичка на същия ред");
inline const QString unclosedBrace =
    QStringLiteral("„{“ в текста няма затваряща „}“ (за самата скоба пишете „{{“)");
inline const QString unclosedBlock =
    QStringLiteral("блокът ТЕКСТ от ред %1 не е затворен - липсва ред само с КРАЙ");

// How a token is named in a message.
inline const QString textBlockToken = QStringLiteral("блок ТЕКСТ");
inline const QString textToken = QStringLiteral("текст ");
inline const QString endOfLine = QStringLiteral("краят на реда");
inline const QString endOfScript = QStringLiteral("краят на скрипта");
inline const QString foundInstead = QStringLiteral(", а е %1");

// What was expected: the part after "очаква се ".
inline const QString whatFunctionName = QStringLiteral("името на функцията");
inline const QString whatParenAfterFunctionName = QStringLiteral("„(“ след името на функцията");
inline const QString whatParameterName = QStringLiteral("името на параметъра");
inline const QString whatMethodName = QStringLiteral("името на метода");
inline const QString whatLibraryName = QStringLiteral("името на скрипта с общи функции");
inline const QString whatTaskName = QStringLiteral("името на задачата");
inline const QString whatVersion = QStringLiteral("версията");
inline const QString whatAuthor = QStringLiteral("авторът");
inline const QString whatPaper = QStringLiteral("цитатът на статията");
inline const QString whatPaperUrl = QStringLiteral("връзката към статията");
inline const QString whatDescription = QStringLiteral("описанието");
inline const QString whatIncludedLibrary = QStringLiteral("името на библиотеката");
inline const QString whatRequestCap = QStringLiteral("броят заявки (ТАВАН ЗАЯВКИ 300)");
inline const QString whatStepLimit = QStringLiteral("броят стъпки (ЛИМИТ СТЪПКИ 5000000)");
inline const QString whatEvolvedFunction =
    QStringLiteral("името на функцията, която се развива (РАЗВИВА приоритет)");
inline const QString whatFieldAfterDot = QStringLiteral("име на поле след „.“");
inline const QString whatCardTitle = QStringLiteral("заглавието на картата");
inline const QString whatParamFieldName =
    QStringLiteral("името на параметъра (име = ЧИСЛОВО ПОЛЕ „Етикет“ …)");
inline const QString whatParamFieldEquals = QStringLiteral("„=“ и полето (име = ЧИСЛОВО ПОЛЕ „Етикет“ …)");
inline const QString whatValue = QStringLiteral("стойност");
inline const QString whatCloseParen = QStringLiteral("„)“ или „;“");
inline const QString whatCloseBracket = QStringLiteral("„]“ или „;“");
inline const QString whatCloseBrace = QStringLiteral("„}“ или „;“");
inline const QString whatFieldName = QStringLiteral("името на полето");
inline const QString whatRecordField = QStringLiteral("име на поле (име: стойност)");
inline const QString whatColonAfterField = QStringLiteral("„:“ след името на полето");
inline const QString whatQueryFrom = QStringLiteral("ОТ (%1 израз ОТ таблица)");
inline const QString whatColumnName = QStringLiteral("името на колоната");
inline const QString whatColumnAfterAs = QStringLiteral("име на колоната след КАТО");
inline const QString whatStageName = QStringLiteral("името на етапа");
inline const QString whatStageTitle = QStringLiteral("заглавието на етапа");
inline const QString whatDirection = QStringLiteral("НАДОЛУ или НАДЯСНО");
inline const QString whatNodeName = QStringLiteral("името на възела");
inline const QString whatNodeTitle = QStringLiteral("заглавието на възела");
inline const QString whatNodeNote = QStringLiteral("пояснението");
inline const QString whatEdgeStart = QStringLiteral("началото на връзката (име на възел или етап)");
inline const QString whatEdgeSeparator = QStringLiteral("„;“ и краят на връзката (ВРЪЗКА от; към)");
inline const QString whatEdgeEnd = QStringLiteral("краят на връзката (име на възел или етап)");
inline const QString whatEdgeLabel = QStringLiteral("етикетът");
inline const QString whatEdgeKind =
    QStringLiteral("ПОТОК, ЦИКЪЛ, КРИТИКА, ДАННИ, ПО ИЗБОР или етикет в кавички");
inline const QString whatQuotedLabel = QStringLiteral("етикет в кавички");
inline const QString whatWorkNode = QStringLiteral("името на възела от СХЕМА (РАБОТИ възел „текст“)");
inline const QString whatUpdateNode = QStringLiteral("името на възела от СХЕМА (ОБНОВИ възел; стойност)");
inline const QString whatUpdateValue =
    QStringLiteral("„;“ и стойността (ОБНОВИ възел; стойност [; „значка“])");
inline const QString whatView = QStringLiteral("ЧАТ или СХЕМА");
inline const QString whatWaitNode =
    QStringLiteral("името на възела от СХЕМА (ИЗЧАКАЙ възел; „въпрос“; [„Да“; „Не“])");
inline const QString whatWaitQuestion =
    QStringLiteral("„;“ и въпросът (ИЗЧАКАЙ възел; „въпрос“; [„Да“; „Не“])");
inline const QString whatVariableName = QStringLiteral("името на променливата");
inline const QString whatParallelVariable =
    QStringLiteral("името на променливата (ПАРАЛЕЛНО ЗА ВСЕКИ x В … или ПАРАЛЕЛНО ЗА i ОТ 1 ДО 4)");
inline const QString whatRankingField =
    QStringLiteral("„;“ и полето на оценката (КЛАСАЦИЯ списък; „поле“ [; „мярка“])");
inline const QString whatDocumentText = QStringLiteral("„;“ и текстът (ДОКУМЕНТ „име“; текст)");
inline const QString whatMetricValue =
    QStringLiteral("„;“ и стойността (ПОКАЗАТЕЛ „етикет“; стойност [; „мярка“])");
inline const QString whatGlobalName = QStringLiteral("името на глобалната променлива");
inline const QString whatLoopVariable =
    QStringLiteral("името на променливата (ЗА i ОТ 1 ДО 10 или ЗА ВСЕКИ x В …)");
inline const QString whatCaseClause = QStringLiteral("СЛУЧАЙ, ИНАЧЕ или КРАЙ");

// The header.
inline const QString orWord = QStringLiteral(" или ");
inline const QString endOfLineNote = QStringLiteral(" (краят на реда)");
inline const QString twiceSuffix = QStringLiteral(" е повече от веднъж");
inline const QString oneScriptKind =
    QStringLiteral("скриптът е или МЕТОД, или ФУНКЦИИ, или ЗАДАЧА - само едно от трите");
inline const QString needsNameMiddle = QStringLiteral(" иска име: ");
inline const QString needsNameExample = QStringLiteral(" „Име“");
inline const QString integerRange = QStringLiteral("%1 е цяло число от %2 до %3");
inline const QString includeNeedsName = QStringLiteral("ВКЛЮЧИ иска име: ВКЛЮЧИ „турнири“");
inline const QString evolvesTwice = QStringLiteral("РАЗВИВА %1 е повече от веднъж");

// Functions.
inline const QString parameterTwice = QStringLiteral("параметърът „%1“ е повече от веднъж");
inline const QString defaultsLast = QStringLiteral("параметрите с подразбиране са накрая");
inline const QString functionTwice = QStringLiteral("функцията „%1“ е дефинирана повече от веднъж");

// Expressions.
inline const QString chainedComparison =
    QStringLiteral("сравненията не се верижат - пишете x МЕЖДУ a И b или a < x И x < b");
inline const QString numberTooLarge = QStringLiteral("числото е твърде голямо");
inline const QString notANumber = QStringLiteral("„%1“ не е число - числото е с един десетичен знак");
inline const QString parallelPlacement = QStringLiteral(
    "ПАРАЛЕЛНО се пише като команда или отдясно на „=“: резултат = ПАРАЛЕЛНО ЗА ВСЕКИ x В списък");
inline const QString waitPlacement = QStringLiteral(
    "ИЗЧАКАЙ се пише като команда или отдясно на „=“: избор = ИЗЧАКАЙ възел; „въпрос“; [„Да“; „Не“]");
inline const QString memoryFromCostivo =
    QStringLiteral("ПАМЕТ е от DE Diruve в Costivo 7 - тук променливите живеят, докато методът работи");
inline const QString costivoFunction =
    QStringLiteral("%1 е от DE Diruve в Costivo 7 и не е част от езика в Velmora");
inline const QString functionNeedsParens = QStringLiteral("%1 е функция - пишете %1(…)");
inline const QString noFunction = QStringLiteral("няма функция %1");
inline const QString noFunctionSuggest = QStringLiteral("няма функция %1; има %2");
inline const QString emptyInterpolation =
    QStringLiteral("празно {} в текста - вътре се пише израз: „Бетон {клас}“");
inline const QString interpolationEnd = QStringLiteral("краят на израза в {…}");
inline const QString unexpectedInInterpolation = QStringLiteral("неочаквано %1 в {…}");
inline const QString fieldTwice = QStringLiteral("полето „%1“ е повече от веднъж");
inline const QString bracketNotClosed = QStringLiteral("„[“ без „]“ на същия ред");
inline const QString emptyColumnName = QStringLiteral("празно име на колона []");

// Parameter cards.
inline const QString onlyFields = QStringLiteral(
    "в ПАРАМЕТРИ се пишат само полета: ИЗБОР, ЧИСЛОВО ПОЛЕ, ТЕКСТОВО ПОЛЕ, ПЛЪЗГАЧ или ОТМЕТКА");
inline const QString widgetOutside =
    QStringLiteral("полетата за въвеждане се пишат само в блок ПАРАМЕТРИ „Заглавие“ … КРАЙ");
inline const QString sliderBounds = QStringLiteral("ПЛЪЗГАЧ иска ОТ a ДО b: ПЛЪЗГАЧ „Брой“ ОТ 1 ДО 50");
inline const QString labelInQuotes = QStringLiteral("етикетът се пише в кавички: %1 „Етикет“ …");
inline const QString fromTwice = QStringLiteral("ОТ е повече от веднъж");

// The diagram section.
inline const QString schemaLineKinds =
    QStringLiteral("в СХЕМА се пишат възли (ЧОВЕК, АГЕНТ, ИНСТРУМЕНТ, ОЦЕНКА, ОПИТ, ДАННИ, РЕЗУЛТАТ), ЕТАП, "
                   "ВРЪЗКА и ПОСОКА, а е %1");
inline const QString labelTwice = QStringLiteral("етикетът на връзката е повече от веднъж");
inline const QString labelLast = QStringLiteral("краят на реда - етикетът е последен");
inline const QString twiceInSchema = QStringLiteral("„%1“ е повече от веднъж в СХЕМА");
inline const QString edgeUnknownEnd = QStringLiteral("ВРЪЗКА: в СХЕМА няма възел или етап „%1“");

// Commands of the method.
inline const QString notInEvaluatedCode = QStringLiteral("%1 не се пише в оценяван код - той само смята");
inline const QString workInMethod =
    QStringLiteral("РАБОТИ се пише в метода - общите функции показват на възела, от който са викани");
inline const QString updateInMethod =
    QStringLiteral("ОБНОВИ се пише в метода - възлите са на неговата СХЕМА");
inline const QString viewToScript =
    QStringLiteral("към „Скрипт“ превключва само ученият - ИЗГЛЕД е ЧАТ или СХЕМА");
inline const QString waitInParallel =
    QStringLiteral("ИЗЧАКАЙ не се пише в ПАРАЛЕЛНО - клоновете само връщат резултат с ВЪРНИ");
inline const QString waitInMethod = QStringLiteral("ИЗЧАКАЙ се пише в метода - възлите са на неговата СХЕМА");
inline const QString parallelInParallel = QStringLiteral("ПАРАЛЕЛНО в ПАРАЛЕЛНО не е позволено");

// Statements.
inline const QString costivoCommand =
    QStringLiteral("%1 е команда от DE Diruve в Costivo 7 - в Velmora я няма (тук са ОТЧЕТ, ПОКАЗАТЕЛ, "
                   "РАЗДЕЛ, ТОЧКА, ТАБЛИЦА и КАЖИ)");
inline const QString notInParallel =
    QStringLiteral("%1 не се пише в ПАРАЛЕЛНО - клоновете само връщат резултат с ВЪРНИ");
inline const QString headerWordSuffix = QStringLiteral(" се пише в главата на скрипта, в началото");
inline const QString topLevelSuffix = QStringLiteral(" се пише само на най-горно ниво, преди командите");
inline const QString functionAtTopLevel =
    QStringLiteral("ФУНКЦИЯ се дефинира само на най-горно ниво, не вътре в блок");
inline const QString expectedCommand = QStringLiteral("очаква се команда, а е ");
inline const QString lowerCaseKeyword = QStringLiteral("„%1“ - с малки е име; ключовата дума е %2");
inline const QString bareExpression =
    QStringLiteral("очаква се команда - самостоятелен израз е позволен само като извикване на функция");
inline const QString columnsReadOnly =
    QStringLiteral("колоните на таблиците не се променят - таблиците са само за четене");
inline const QString assignTarget =
    QStringLiteral("отляво на „%1“ трябва да е име, поле на запис или елемент на списък");

// Header queries of the program.
inline const QString needsMissing = QStringLiteral("иска %1 - това още го няма в програмата");
inline const QString bodyNotWritten = QStringLiteral("тялото му още не е написано");

// The static checks.
inline const QString kindsWorking = QStringLiteral("АГЕНТ, ИНСТРУМЕНТ или ОЦЕНКА");
inline const QString kindsData = QStringLiteral("ДАННИ или РЕЗУЛТАТ");
inline const QString kindsHuman = QStringLiteral("ЧОВЕК или ОПИТ");
inline const QString notInPureCode =
    QStringLiteral("%1 не е позволено в оценяван код - той само смята и дава едно и също при всяко пускане");
inline const QString notInParams =
    QStringLiteral("%1 не се вика в ПАРАМЕТРИ - картите се показват преди пускането");
inline const QString nodeNeverWorked = QStringLiteral("възелът „%1“ не се изпълнява никъде - няма РАБОТИ %1");
inline const QString nodeNoSchema = QStringLiteral("възелът „%1“ не е обявен - скриптът няма блок СХЕМА");
inline const QString commandKindMismatch = QStringLiteral("%1 е за %2, а „%3“ е %4");
inline const QString stageNotNode = QStringLiteral("„%1“ е етап - %2 иска възел");
inline const QString nodeUndeclared = QStringLiteral("възелът „%1“ не е обявен в СХЕМА");
inline const QString needsRequirement = QStringLiteral("%1 иска ИЗИСКВА %2 в главата на скрипта");
inline const QString outsideNode =
    QStringLiteral("%1 е извън възел - няма да се види на схемата (сложете го в РАБОТИ възел … КРАЙ)");
inline const QString evolvesOutsideTask = QStringLiteral("РАЗВИВА се пише само в задача (ЗАДАЧА „име“)");
inline const QString taskNeedsFunction = QStringLiteral("задачата иска функция %1(%2)");
inline const QString oneParameter = QStringLiteral("%1 е с един параметър: %1(%2)");
inline const QString comparisonsNoParameters = QStringLiteral("сравнения е без параметри: сравнения()");
inline const QString taskEvolvesNothing =
    QStringLiteral("задачата не казва какво се развива - добавете РАЗВИВА име_на_функция в главата");
inline const QString evolvesFixedFunction =
    QStringLiteral("РАЗВИВА %1: оценката, входовете и сравненията не се развиват");
inline const QString evolvesMissingFunction =
    QStringLiteral("РАЗВИВА %1: в задачата няма такава функция - началната ѝ версия се пише тук");
inline const QString includeInTask =
    QStringLiteral("ВКЛЮЧИ в задача още не се поддържа - функциите се пишат в самата задача");
inline const QString requiresInTask = QStringLiteral("ИЗИСКВА не се пише в задача - тя само смята");

} // namespace Script::ParserMessages
