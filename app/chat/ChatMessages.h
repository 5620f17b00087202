#pragma once

#include <QString>
#include <QStringList>

// Every text the chat writes to the scientist, and the lines of the research
// state that the conversation reads, side by side in one place.
namespace ChatMessages {

// The ways a message proposes a hypothesis of its own, in matching order.
inline const QStringList hypothesisPrefixes = {
    QStringLiteral("хипотеза:"), QStringLiteral("добави хипотеза:"), QStringLiteral("добави хипотеза")};

inline const QString oneArticle = QStringLiteral("1 статия");
inline const QString manyArticles = QStringLiteral("%1 статии");

// The demo's fixed replies.
inline const QString demoFiles =
    QStringLiteral("Добавих %1 към изследването. Ще %2 ползвам като опора при следващото генериране.");
inline const QString demoFilesOne = QStringLiteral("я");
inline const QString demoFilesMany = QStringLiteral("ги");
inline const QString demoText =
    QStringLiteral("Записах като насока за Supervisor. Ще бъде отчетена в следващото генериране.");

// Replies to files, hypotheses and guidance of a built-in run.
inline const QString whenRunning = QStringLiteral("при следващата фаза");
inline const QString whenStopped = QStringLiteral("при следващото пускане");
inline const QString filesTaken = QStringLiteral("Ще добавя %1 към литературата %2.");
inline const QString hypothesisTaken = QStringLiteral("Хипотезата ви ще влезе в Рефлексия и турнира %1.");
inline const QString guidanceTaken = QStringLiteral("Предадох насоката на Supervisor — ще се отчете %1.");

// In place of the reply to a question that was not sent to the model since
// the session list cannot be saved; %1 the system's reason.
inline const QString questionNotSent =
    QStringLiteral("Не изпратих въпроса към модела: сесиите не могат да се запишат (%1), а платеният отговор "
                   "би могъл да се изгуби. Задайте въпроса отново, когато записът проработи.");

// Rule replies of the conversation, when no model answers.
inline const QString ruleGuidanceRunning =
    QStringLiteral("Предадох насоката на Supervisor — ще се отчете при следващата фаза.");
inline const QString ruleGuidanceStopped =
    QStringLiteral("Записах насоката — ще се отчете при следващото пускане.");
inline const QString ruleFinishRunning = QStringLiteral("Добре — довършвам текущата фаза и пиша обзора.");
inline const QString ruleFinishStopped =
    QStringLiteral("Изследването в момента не върви, така че няма какво да приключвам.");
inline const QString ruleQuestionReview = QStringLiteral("Изследването приключи и обзорът е готов.");
inline const QString ruleQuestionRunning = QStringLiteral("Изследването още работи.");
// What a running run is doing, after the reply above; %1 a step line.
inline const QString nowWorking = QStringLiteral("Текуща стъпка: %1");
inline const QString nowLast = QStringLiteral("Последна стъпка: %1");
// A run started over replaying its earlier steps, in every session; %1 met
// again, %2 of how many.
inline const QString nowReplaying = QStringLiteral(
    "Възстановявам от записа стъпките на предишното пускане (%1 от %2), без да повтарям заявките им.");
inline const QString ruleQuestionStopped = QStringLiteral("Изследването в момента не върви.");
inline const QString ruleLeaders = QStringLiteral(" Водят: ");

// The research state the conversation is given.
inline const QString stateGoal = QStringLiteral("Цел: %1\n");
inline const QString stateConstraints = QStringLiteral("Ограничения: %1\n");
inline const QString stateStatus = QStringLiteral("Статус: %1");
inline const QString stateStatusError = QStringLiteral(" (%1)");
inline const QString stateStatusReview = QStringLiteral(" (изследването приключи, обзорът е готов)");
inline const QString stateStatusIdle =
    QStringLiteral(" (агентите не работят; насоките ще се отчетат при следващото пускане)");
inline const QString stateSetup =
    QStringLiteral("Учен в контура: %1. Параметри: до %2 цикъла, критерий за спиране „%3“, ToT k=%4 b=%5 "
                   "d=%6 (режим „%11“), "
                   "тегла: новост %7%, проверимост %8%, приложимост %9%, цена %10%.\n");
inline const QString loopOn = QStringLiteral("включен");
inline const QString loopOff = QStringLiteral("изключен (агентите не питат)");
inline const QString stateMethod =
    QStringLiteral("Как работи системата: Supervisor пуска фазите в цикъл — Инструменти (литература от "
                   "OpenAlex: 2–3 заявки на "
                   "посока и, ако е включено, разширяване по цитираните и сходните трудове на най-добрите "
                   "находки; до %4 статии на "
                   "посока), Генериране (хипотези чрез дърво от допускания, Tree of Thoughts), Рефлексия "
                   "(рецензия с оценка 0–10 и "
                   "присъда: приета, за доработка, отхвърлена), Близост (сливане на дубликати), Класиране "
                   "(турнир), Еволюция (нови "
                   "варианти на водещите), второ Класиране, Мета-преглед (повтарящи се слабости към "
                   "агентите) и запис в паметта; "
                   "накрая Обзор. В турнира мачовете съди агентът Класиране: сравнява две хипотези по "
                   "критериите и теглата; топ %1 "
                   "водят многоходов дебат, останалите — едноходово сравнение. Всяка хипотеза започва с Elo "
                   "%2; след мач очакваният "
                   "резултат е E = 1/(1+10^((Elo_B−Elo_A)/400)), а Elo_A се променя с K·(S−E), K = %3, S = 1 "
                   "при победа и 0 при "
                   "загуба. Затова победа над по-силен носи повече точки.\n");
inline const QString stateSteps = QStringLiteral("Последни стъпки на агентите:\n");
inline const QString stateReplaying = QStringLiteral(
    "Пускането започна отначало и възстановява от записа стъпките на предишното (%1 от %2), без да "
    "повтаря заявките им.\n");
inline const QString stepLine = QStringLiteral("%1 · %2: %3");
inline const QString stepWorking = QStringLiteral(" (тече в момента)");
inline const QString statePending = QStringLiteral("Насоки, чакащи следващото пускане: %1\n");
inline const QString stateUsage = QStringLiteral("Заявки към модела: %1, търсения в OpenAlex: %2\n");
inline const QString historyScientist = QStringLiteral("Учен: ");
inline const QString historyAssistant = QStringLiteral("Асистент: ");

// What the saved research memory adds to the state.
inline const QString memoryCounts = QStringLiteral(
    "Цикъл: %1. Хипотези: %2 общо, %3 рецензирани и активни, %4 отхвърлени, %5 слети. Мачове: %6.\n");
inline const QString memoryDirections = QStringLiteral("Посоки: %1\n");
inline const QString memoryGuidance = QStringLiteral("Отчетени насоки от учения: %1\n");
inline const QString memoryRanking = QStringLiteral("Класация (по Elo):\n");
inline const QString memoryRanked =
    QStringLiteral("%1. %2 „%3“ · Elo %4 · %5/%6 победи · оценка %7 · %8\n   %9\n");
inline const QString memoryNoScore = QStringLiteral("—");
inline const QString memoryLeader = QStringLiteral("%1 „%2“ (Elo %3)");
inline const QString memoryNamed =
    QStringLiteral("\nПодробно за %1 (%2):\n%3\nОбосновка: %4\nРецензия: %5\n");

} // namespace ChatMessages
