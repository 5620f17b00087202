/*
 * Holds the Bulgarian texts that the evaluation code reports as errors or notices, as constants
 * with numbered placeholders. The code that finds a problem fills the placeholders with
 * QString::arg, in the order of their numbers, so a reworded text must keep the same numbers with
 * the same meaning. Texts that end in a colon and a space are prefixes, to which the caller
 * appends the detail. Being inline, each constant is one object shared by every source file that
 * includes the header.
 */
#pragma once

// Message texts of the evaluation sandbox, the task evaluator and the
// experiment runner, side by side.

#include <QString>

namespace Script::EvaluationMessages {

// Sandbox.
inline const QString notAllowed = QStringLiteral("%1 не е позволено в оценяван код");
// %1 is the number of lines kept; the notice itself comes as one extra line after them.
inline const QString outputCut = QStringLiteral("… (изходът е отрязан на %1 реда)");

// The task.
inline const QString notTask = QStringLiteral("скриптът не е задача - не започва със ЗАДАЧА „име“");
inline const QString taskHasErrors = QStringLiteral("задачата има грешки: ");
inline const QString comparisonsNotList =
    QStringLiteral("сравнения() трябва да върне списък от записи {име; код}");
// %1 counts from 1, so the first element of the list is reported as 1.
inline const QString comparisonNotRecord =
    QStringLiteral("сравнения(): елемент %1 не е запис с текстове „име“ и „код“");
inline const QString comparisonNotCandidate = QStringLiteral("сравнения(): „%1“ не е годен кандидат - %2");
// %1 is the expression that was run and %2 the step budget it used up.
inline const QString expressionStepLimit = QStringLiteral("%1 не свърши за %2 стъпки");
inline const QString expressionFailed = QStringLiteral("%1: %2");
inline const QString setNameQuoted =
    QStringLiteral("името на набора е обикновен текст - „обучение“ или „тест“");
inline const QString inputsNotList = QStringLiteral("входове(„%1“) трябва да върне списък с поне един вход");

// Candidates.
inline const QString candidateEmpty = QStringLiteral("кандидатът е празен - няма нито една функция");
inline const QString candidateHeader =
    QStringLiteral("кандидатът е само функции - без МЕТОД, ФУНКЦИИ или ЗАДАЧА в началото");
inline const QString candidateMissing = QStringLiteral("няма функция %1");
// Filled in this order: the line in the candidate, the function name, the candidate's parameter
// count, and the task's signature such as name(a; b).
inline const QString candidateParameters =
    QStringLiteral("Ред %1: %2 тук е с друг брой параметри (%3) - в задачата е %4");
inline const QString candidateTaskFunction =
    QStringLiteral("Ред %1: функцията „%2“ вече я има в задачата - изберете друго име");

// Evaluation.
inline const QString noInputs = QStringLiteral("няма входове за оценяване");
inline const QString inputStepLimit = QStringLiteral("входът не свърши за %1 стъпки");
inline const QString inSkeleton = QStringLiteral("в скелета на задачата: ");
// %1 is either the type name of the returned value or, for a number that is not finite, the text
// of notFiniteNumber.
inline const QString scoreNotNumber = QStringLiteral("оцени върна %1, а трябва число");
inline const QString notFiniteNumber = QStringLiteral("безкрайност или не-число");

// Experiments.
inline const QString programEmpty = QStringLiteral("програмата е празна");
inline const QString programHeader =
    QStringLiteral("програмата е само команди и функции - без МЕТОД, ФУНКЦИИ или ЗАДАЧА в началото");
// %1 is the budget after clamping, which can differ from the one the caller asked for.
inline const QString programStepLimit =
    QStringLiteral("програмата не свърши за %1 стъпки - намалете броя на повторенията");
inline const QString programNoResult = QStringLiteral("програмата не задава променливата „резултат“ - накрая "
                                                      "напишете резултат = {…} с числата от експеримента");
inline const QString programResultTooLarge = QStringLiteral(
    "резултатът е твърде голям (над %1 знака) - върнете обобщените числа, не всички стойности");

// The editor's task check.
inline const QString taskCheckHasErrors = QStringLiteral("Задачата има грешки: ");
inline const QString taskCheckStartFails =
    QStringLiteral("Началната версия не минава върху „%1“, вход %2: %3");
inline const QString taskCheckLine = QStringLiteral("%1 %2 (%3 входа; %4 s)");
inline const QString taskCheckPasses = QStringLiteral("Началната версия минава: ");
inline const QString taskCheckComparisons = QStringLiteral(" · %1 правила за сравнение");
inline const QString taskCheckCancelled = QStringLiteral("Проверката на задачата е прекъсната.");

} // namespace Script::EvaluationMessages
