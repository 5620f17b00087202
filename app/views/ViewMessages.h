/*
 * Holds the views' Bulgarian interface texts as shared constants, beside three plain keys that
 * views compare or pass on and do not display. Texts with %1, %2 or %3 are templates, which the
 * caller fills with QString::arg() before showing them. Others are fragments that carry their own
 * separator or space at one end, so a caller joins them to the variable part without adding any.
 * Changing a placeholder, an outer space or a key therefore affects the code that uses it, while
 * rewording the rest changes only what is read on screen.
 */
#pragma once

#include <QString>

// The session views' own texts, side by side.
namespace ViewMessages {

// Run state labels.
inline const QString labelWaiting = QStringLiteral("Чака параметри");
inline const QString labelReview = QStringLiteral("Чака преглед");
inline const QString labelRunning = QStringLiteral("Работи");
inline const QString labelPaused = QStringLiteral("Пауза");
inline const QString labelDecision = QStringLiteral("Чака решение");
inline const QString labelAnswer = QStringLiteral("Чака отговор");
inline const QString labelError = QStringLiteral("Грешка");
inline const QString labelStopped = QStringLiteral("Спряно");
inline const QString labelQueued = QStringLiteral("В опашка");

// A finished text with the count written in; unlike countNote it takes no argument.
inline const QString scientistBadge = QStringLiteral("1 цел");
inline const QString working = QStringLiteral("работи…");

// Chat rows.
inline const QString scientist = QStringLiteral("Учен");
inline const QString scientistInLoop = QStringLiteral("Учен в контура");
inline const QString cardTot = QStringLiteral("Преди да започна, потвърдете как да разклонявам търсенето.");
inline const QString cardAlg = QStringLiteral("И параметрите на турнира и спирането:");
inline const QString cardCrit = QStringLiteral("Последно — теглата на критериите за оценка:");
inline const QString cardScripted = QStringLiteral("Преди да започна, потвърдете параметрите на метода.");
// Ends with a colon and a space, so the reason is appended directly.
inline const QString runStoppedWith = QStringLiteral("Изпълнението спря: ");
// The `widget` of that bot row: which actions the chat offers under it
// (play again; and the way to the settings when the key is missing or the
// provider refused it).
inline const QString actionsStopped = QStringLiteral("stopped");
// Both widget values are compared as keys, so they stay untranslated and must match the chat's
// spelling exactly.
inline const QString actionsKey = QStringLiteral("key");
// The `widget` of the scientist's question that an earlier run of the
// program left without its reply: marked so, with the offer to ask again.
inline const QString actionsAskAgain = QStringLiteral("unanswered");
// Names the ▶ button by its symbol; a new symbol in the diagram needs a new text here and in the
// two stopped status lines.
inline const QString runStopped =
    QStringLiteral("Изпълнението е спряно. Натиснете ▶ в диаграмата, за да продължа от записаната памет.");
inline const QString nextStop = QStringLiteral("Спрях. Обзорът е готов за преглед.");
inline const QString nextEdit = QStringLiteral("Отворих параметрите по-горе за редакция.");
// %1 is the number of the cycle that starts, while in nextAsk and runEnded it is the one that has
// ended.
inline const QString nextNext = QStringLiteral("Приех — цикъл %1 стартира с текущите параметри.");
inline const QString nextAsk = QStringLiteral("Цикъл %1 приключи. Как да продължа?");
inline const QString runEnded =
    QStringLiteral("Изследването приключи след цикъл %1. Обзорът и класацията са в панела „Резултати“.");

// Detail panel and custom sections.
inline const QString sectionGoal = QStringLiteral("Цел");
inline const QString sectionConstraints = QStringLiteral("Ограничения");
inline const QString sectionFiles = QStringLiteral("Прикачени статии");
inline const QString sectionAddedFiles = QStringLiteral("Добавени от учения");
inline const QString sectionFromScientist = QStringLiteral("Подадено от учения");
inline const QString sectionFromChat = QStringLiteral("От този чат");
// With 5 for %1 this reads "5 бр."; the abbreviation stays the same for one and for many.
inline const QString countNote = QStringLiteral("%1 бр.");
inline const QString fileMissing = QStringLiteral("файлът липсва");
inline const QString tagFile = QStringLiteral("файл");
inline const QString tagHypothesis = QStringLiteral("хипотеза");
inline const QString tagGuidance = QStringLiteral("насока");
inline const QString tagPaper = QStringLiteral("статия");
// Same word as sectionConstraints, kept apart so that the metric and the section heading can be
// reworded separately.
inline const QString metricConstraints = QStringLiteral("Ограничения");
inline const QString metricPapers = QStringLiteral("Статии");
inline const QString metricCriteria = QStringLiteral("Критерии");
inline const QString statusWorking = QStringLiteral("Агентът работи тук");
// Open at the end for a detail; followed by statusDoneDefault it reads "Изпълнен · готово".
inline const QString statusDone = QStringLiteral("Изпълнен · ");
inline const QString statusDoneDefault = QStringLiteral("готово");
inline const QString statusNotRun = QStringLiteral("Не е изпълнен");
inline const QString answerLabel = QStringLiteral("Отговор %1");

// Results and the reader.
inline const QString verdictAccept = QStringLiteral("приета");
inline const QString verdictRevise = QStringLiteral("за доработка");
inline const QString verdictReject = QStringLiteral("отхвърлена");
inline const QString statusMerged = QStringLiteral("слята");
inline const QString statusReviewed = QStringLiteral("рецензирана");
// Spelled like verdictReject, but this names a hypothesis's status and the other a review's
// verdict, so code must not tell the two apart by their text.
inline const QString statusRejected = QStringLiteral("отхвърлена");
inline const QString statusNew = QStringLiteral("чака рецензия");
inline const QString originScientist = QStringLiteral("от учения");
// A prefix, unlike the other two origins, which are complete: what follows the dot must be
// appended.
inline const QString originEvolution = QStringLiteral("еволюция · ");
inline const QString originGeneration = QStringLiteral("генериране");
inline const QString demoStatement = QStringLiteral(
    "Примерното изследване е симулация: пълните текстове на хипотезите се появяват при истинско изследване.");
// The leading space lets it follow the last printed author's name directly.
inline const QString moreAuthors = QStringLiteral(" и др.");

// Session list and status line.
inline const QString groupToday = QStringLiteral("Днес");
inline const QString groupYesterday = QStringLiteral("Вчера");
inline const QString groupThisWeek = QStringLiteral("Тази седмица");
inline const QString groupEarlier = QStringLiteral("По-рано");
// Step number, number of steps, then a free text: 3, 9 and "Рецензия" give "Стъпка 3 / 9 ·
// Рецензия". Passing all three to one arg() call keeps a percent sign in the last from being taken
// for a placeholder.
inline const QString stepOf = QStringLiteral("Стъпка %1 / %2 · %3");
inline const QString cycleDone = QStringLiteral("Цикъл %1 · завършен");
inline const QString methodDone = QStringLiteral("Методът завърши");
inline const QString confirmParams =
    QStringLiteral("Потвърдете параметрите в чата, за да започне изпълнението");
inline const QString overviewReady = QStringLiteral("Изследователският обзор е готов");
// A scripted run resumes from its journal of calls and a built-in one from its saved memory, hence
// two texts for the same state.
inline const QString stoppedScripted =
    QStringLiteral("Спряно — натиснете ▶, за да продължи от журнала на извикванията");
inline const QString stoppedBuiltIn =
    QStringLiteral("Спряно — натиснете ▶, за да продължи от записаната памет");

} // namespace ViewMessages
