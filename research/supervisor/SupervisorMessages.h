#pragma once

#include <QString>

// Every text a built-in run shows, grouped by the phase that sends it.
// %-placeholders are explained where they are not obvious.
namespace SupervisorMessages {

inline const QString dot = QStringLiteral(" · ");
// Only part of the tasks succeeded: %1 of the count text of all, "2 от 3 посоки".
inline const QString partOf = QStringLiteral("%1 от %2");

// Run, memory file and task errors.
inline const QString resumed = QStringLiteral("Продължавам от записаното състояние след цикъл %1.");
// A cycle stopped on its way; %1 = its number.
inline const QString resumedInCycle =
    QStringLiteral("Продължавам от последната завършена стъпка на цикъл %1.");
// %1 = the name the unreadable file was kept under.
inline const QString memoryDamaged =
    QStringLiteral("Записаната памет на изследването не може да се прочете. Запазих я настрана като „%1“ "
                   "и започвам изследването отначало.");
inline const QString memoryWithoutDirections =
    QStringLiteral("Записаната памет съдържа изследване без посоки на търсене. Запазих я настрана като „%1“ "
                   "и започвам изследването отначало.");
// %1 = the memory file, %2 = why it could not be moved.
inline const QString memoryNotKeptAside =
    QStringLiteral("Записаната памет „%1“ не може да се прочете, нито да се премести настрана (%2). "
                   "Спирам, за да не я презапиша.");
inline const QString renameFailed = QStringLiteral("преименуването не успя");
inline const QString unexpectedError = QStringLiteral("Неочаквана грешка в изследването.");
inline const QString fatalWithoutText = QStringLiteral("Езиковият модел отказа заявката без обяснение.");
inline const QString taskError = QStringLiteral("Грешка в задача: ");

// Scientist in the loop.
inline const QString finishAnnounced =
    QStringLiteral("Учений поиска да приключа: пропускам останалите фази и пиша обзора.");
inline const QString finishBadge = QStringLiteral("край");
inline const QString guidanceStep = QStringLiteral("Насока от учения: ");
inline const QString guidanceBadge = QStringLiteral("насока");
inline const QString guidanceAnswer =
    QStringLiteral("Записах насоката ви за Supervisor — ще се отчете в следващото генериране и рецензиране.");
inline const QString hypothesisStep = QStringLiteral("Хипотеза от учения: ");
inline const QString hypothesisAnswer =
    QStringLiteral("Приех хипотезата ви като %1 и я пускам в Рефлексия и турнира.");
inline const QString attachmentsAnswer =
    QStringLiteral("Добавих %1 от прикачените статии като опора (%2 намерени в OpenAlex).");

// Literature rows.
inline const QString viaCitations = QStringLiteral("чрез цитиранията");
inline const QString citations = QStringLiteral("%1 цитата");
inline const QString andOthers = QStringLiteral(" и др.");
inline const QString pdfTag = QStringLiteral("PDF");
inline const QString freeTag = QStringLiteral("свободна");

// Goal phase.
inline const QString goalBadge = QStringLiteral("1 цел");
inline const QString goalReading = QStringLiteral("Разчитам целта и прикачените статии…");
inline const QString goalSection = QStringLiteral("Цел");
inline const QString constraintsSection = QStringLiteral("Ограничения");
inline const QString attachmentsSection = QStringLiteral("Прикачени статии");
inline const QString attachmentsNote = QStringLiteral("%1 бр.");
inline const QString seedWorksSection = QStringLiteral("Намерени в OpenAlex");
inline const QString fileTag = QStringLiteral("файл");
inline const QString constraintsMetric = QStringLiteral("Ограничения");
inline const QString articlesMetric = QStringLiteral("Статии");
inline const QString criteriaMetric = QStringLiteral("Критерии");
inline const QString goalRead = QStringLiteral("Разчетох целта, %1 и %2.");
inline const QString constraintOne = QStringLiteral("ограничение");
inline const QString constraintMany = QStringLiteral("ограничения");
inline const QString attachmentOne = QStringLiteral("прикачена статия");
inline const QString attachmentMany = QStringLiteral("прикачени статии");

// Configuration phase.
inline const QString configTot = QStringLiteral("Разклонявам целта на подзадачи (ToT 4)…");
inline const QString configPlain = QStringLiteral("Превръщам целта в конфигурация…");
inline const QString directionsTotSection = QStringLiteral("ToT 4 · разлагане на целта");
inline const QString directionsPlainSection = QStringLiteral("Посока");
inline const QString directionsNote = QStringLiteral("domain → topic");
inline const QString goalRow = QStringLiteral("Цел: ");
inline const QString topicPrefix = QStringLiteral("Topic: ");
inline const QString directionTag = QStringLiteral("посока");
inline const QString plansSection = QStringLiteral("Кандидат-планове (гласуване)");
inline const QString plansNote = QStringLiteral("k = %1");
inline const QString planRow = QStringLiteral("План %1: %2");
inline const QString topicsSection = QStringLiteral("Теми в OpenAlex");
inline const QString topicArrow = QStringLiteral(" → ");
inline const QString criteriaSection = QStringLiteral("Критерии");
inline const QString novelty = QStringLiteral("Новост");
inline const QString testability = QStringLiteral("Проверимост");
inline const QString applicability = QStringLiteral("Приложимост");
inline const QString cost = QStringLiteral("Цена");
inline const QString percent = QStringLiteral("%1%");
inline const QString directionsMetric = QStringLiteral("Посоки");
inline const QString topicsMetric = QStringLiteral("Topics");
inline const QString plansMetric = QStringLiteral("Планове");
// %1 = plans, %2 = the directions' count text, %3 = the topics part.
inline const QString configTotDone =
    QStringLiteral("ToT 4: сравних %1 разлагания на целта и избрах план с %2 %3.");
inline const QString noTopics = QStringLiteral("(в OpenAlex Topics не намерих подходящи теми)");
inline const QString topicsPart = QStringLiteral("по %1 от йерархията Topics в OpenAlex");
inline const QString topicOne = QStringLiteral("тема");
inline const QString topicMany = QStringLiteral("теми");
inline const QString configPlainDone =
    QStringLiteral("Целта е една посока: „%1“. Нови посоки ще дойдат от Мета-прегледа.");
inline const QString directionAnswer = QStringLiteral("Посока „%1“: %2");
inline const QString directionOne = QStringLiteral("посока");
inline const QString directionMany = QStringLiteral("посоки");

// Cycle plan phase.
inline const QString queueSection = QStringLiteral("Опашка от задачи");
inline const QString queueNote = QStringLiteral("%1 общо");
inline const QString queueLiterature = QStringLiteral("Литература · %1");
inline const QString queueGeneration = QStringLiteral("Генериране · %1 на посока");
inline const QString queueReflection = QStringLiteral("Рефлексия · нови хипотези");
inline const QString queueRanking = QStringLiteral("Близост и Класиране · ≈%1 мача");
inline const QString queueEvolution = QStringLiteral("Еволюция · топ %1");
inline const QString queueMeta = QStringLiteral("Мета-преглед");
inline const QString nextTag = QStringLiteral("следва");
inline const QString waitingTag = QStringLiteral("чака");
inline const QString weightsSection = QStringLiteral("Тегла на агентите");
inline const QString weightGeneration = QStringLiteral("Генериране");
inline const QString weightReflection = QStringLiteral("Рефлексия");
inline const QString weightRanking = QStringLiteral("Класиране");
inline const QString weightEvolution = QStringLiteral("Еволюция");
inline const QString weightMeta = QStringLiteral("Мета-преглед");
inline const QString limitsSection = QStringLiteral("Лимити");
inline const QString modelRequests = QStringLiteral("Заявки към модела");
inline const QString budgetCriterion = QStringLiteral("лимит при критерий „Бюджет“");
inline const QString ofLimit = QStringLiteral("%1 / %2");
inline const QString openAlexRow = QStringLiteral("OpenAlex");
inline const QString withoutKey = QStringLiteral("без ключ");
inline const QString withKey = QStringLiteral("с ключ");
inline const QString searchOne = QStringLiteral("търсене");
inline const QString searchMany = QStringLiteral("търсения");
inline const QString stopRow = QStringLiteral("Спиране");
inline const QString maxCycles = QStringLiteral("макс. %1 цикъла");
inline const QString branchesMetric = QStringLiteral("k клона");
inline const QString widthMetric = QStringLiteral("b ширина");
inline const QString depthMetric = QStringLiteral("d дълбочина");
// %1 = cycle, %2 = tasks, %3..%5 = k, b, d.
inline const QString cyclePlan =
    QStringLiteral("Цикъл %1: опашка от %2 задачи. Бюджет на ToT: k=%3 клона, ширина b=%4, дълбочина d=%5.");
inline const QString tasksBadge = QStringLiteral("%1 задачи");

// Literature phase.
inline const QString searching = QStringLiteral("Търся литература в OpenAlex…");
inline const QString queriesRow = QStringLiteral("%1. %2");
inline const QString quoted = QStringLiteral("„%1“");
inline const QString similarWorks = QStringLiteral(" · %1 сходни труда");
inline const QString viaCitationsCount = QStringLiteral(" · %1 чрез цитиранията");
inline const QString queriesSection = QStringLiteral("Заявки по посоки");
inline const QString articlesSection = QStringLiteral("Статии · посока %1");
inline const QString freeNote = QStringLiteral("%1 от %2 свободни");
inline const QString siftedSection = QStringLiteral("Отсяти");
inline const QString retractedRow = QStringLiteral("Оттеглени статии");
inline const QString retractedSub = QStringLiteral("is_retracted = true");
inline const QString retractedTag = QStringLiteral("оттеглени");
inline const QString offTopicSection = QStringLiteral("Извън темата");
inline const QString offTopicRow = QStringLiteral("Съвпадат с заявката само по отделни думи");
inline const QString offTopicSub = QStringLiteral("не засягат областта на изследването");
inline const QString offTopicTag = QStringLiteral("отсяти");
inline const QString limitSection = QStringLiteral("Лимит");
inline const QString openAlexLimited = QStringLiteral("OpenAlex отказва още заявки (дневен лимит)");
inline const QString limitedSub = QStringLiteral("агентите продължават без нова литература");
inline const QString limitTag = QStringLiteral("лимит");
inline const QString queriesMetric = QStringLiteral("Заявки");
inline const QString worksMetric = QStringLiteral("Труда");
inline const QString siftedMetric = QStringLiteral("Отсяти");
inline const QString literatureDone = QStringLiteral("OpenAlex: %1 за %2, %3");
inline const QString viaCitationsSentence = QStringLiteral(", от тях %1 чрез цитиранията на находките.");
inline const QString fullStop = QStringLiteral(".");
inline const QString retractedSentence = QStringLiteral(" %1 отсях (is_retracted).");
inline const QString offTopicSentence = QStringLiteral(" %1 отсях като извън темата.");
inline const QString queryOne = QStringLiteral("заявка");
inline const QString queryMany = QStringLiteral("заявки");
inline const QString workOne = QStringLiteral("труд");
inline const QString workMany = QStringLiteral("труда");
inline const QString retractedOne = QStringLiteral("оттеглена статия");
inline const QString retractedMany = QStringLiteral("оттеглени статии");

// Generation phase.
inline const QString buildingTree = QStringLiteral("Строя дърво от допускания за %1…");
inline const QString generating = QStringLiteral("Генерирам хипотези…");
// %1 = the budget in whole minutes.
inline const QString ultraLongOpening =
    QStringLiteral("Свръхдълго търсене: строя дървета от допускания поне %1 мин…");
// %1 minutes so far, %2 budget minutes, %3 trees, %4 states, %5 model calls.
inline const QString ultraLongProgress =
    QStringLiteral("Свръхдълго търсене: %1 от поне %2 мин · %3 · %4 · %5 заявки.");
inline const QString hypothesisTag = QStringLiteral("хипотеза");
inline const QString prunedMetric = QStringLiteral("Отрязани");
inline const QString levelsMetric = QStringLiteral("Нива");
inline const QString treesMetric = QStringLiteral("Дървета");
inline const QString treeSection = QStringLiteral("ToT 1 · дърво от допускания");
inline const QString chainsSection = QStringLiteral("Вериги от допускания");
// %1 = search, %2 = b, %3 = the mode part.
inline const QString treeNote = QStringLiteral("%1, b=%2%3");
inline const QString modePart = QStringLiteral(", %1");
// %1 minutes, %2 trees, %3 levels, %4 states, %5 calls, %6 hypotheses, %7 pruned, %8 search.
inline const QString ultraLongDone = QStringLiteral(
    "Свръхдълго търсене: %1 мин, %2 с по %3 нива и %4 (%5 заявки). От тях избрах с гласуване %6; "
    "%7 отрязах по пътя (%8).");
inline const QString treeDone = QStringLiteral("Генерирах %1 от дърво с %2 нива. %3 отрязах по пътя (%4).");
inline const QString chainsDone = QStringLiteral("Генерирах %1 по веригите от допускания.");
inline const QString treeOne = QStringLiteral("дърво");
inline const QString treeMany = QStringLiteral("дървета");
inline const QString stateOne = QStringLiteral("оценено състояние");
inline const QString stateMany = QStringLiteral("оценени състояния");
inline const QString branchOne = QStringLiteral("слаб клон");
inline const QString branchMany = QStringLiteral("слаби клона");

// Reflection phase.
inline const QString reviewing = QStringLiteral("Рецензирам %1…");
inline const QString reviewOne = QStringLiteral("рецензия");
inline const QString reviewMany = QStringLiteral("рецензии");
inline const QString similarInOpenAlex = QStringLiteral(" · %1 сходни труда в OpenAlex");
inline const QString stoppedTag = QStringLiteral("спряна");
inline const QString screenedTag = QStringLiteral("отсята");
inline const QString acceptedWord = QStringLiteral("приета");
inline const QString revisedWord = QStringLiteral("с бележки");
inline const QString rejectedWord = QStringLiteral("отхвърлена");
// %1 = id, %2 = the verdict word, %3 = the summary.
inline const QString reviewAnswer = QStringLiteral("%1 (%2): %3");
inline const QString weaknessNote = QStringLiteral("%1: %2");
inline const QString stoppedMetric = QStringLiteral("Спрени");
inline const QString savedMetric = QStringLiteral("Спестени");
inline const QString verificationTotSection = QStringLiteral("ToT 3 · проверка на допусканията");
inline const QString verificationSection = QStringLiteral("Дълбока верификация");
inline const QString reviewsDone = QStringLiteral("%1.");
// %1 = the branches' count text, %2 = the calls saved.
inline const QString stoppedSentence =
    QStringLiteral(" %1 спрях при първа основна грешка — спестени %2 заявки.");
inline const QString branchStopOne = QStringLiteral("клон");
inline const QString branchStopMany = QStringLiteral("клона");
inline const QString rejectedSentence = QStringLiteral(" Отпадат: %1.");

// Proximity phase.
inline const QString buildingGraph = QStringLiteral("Строя граф на сходство…");
inline const QString joined = QStringLiteral(", ");
// %1 = keep, %2 = drop.
inline const QString mergeRow = QStringLiteral("%1 ≈ %2");
// %1 = drop, %2 = keep.
inline const QString mergeSub = QStringLiteral("%1 слята в %2");
inline const QString mergedTag = QStringLiteral("слята");
inline const QString clustersSection = QStringLiteral("Клъстери");
inline const QString dedupSection = QStringLiteral("Дедупликация");
inline const QString clustersMetric = QStringLiteral("Клъстери");
inline const QString duplicatesMetric = QStringLiteral("Дубликати");
inline const QString pairsMetric = QStringLiteral("Двойки");
inline const QString graphDone = QStringLiteral("Граф на сходство: %1, %2 слети. %3 за турнира.");
inline const QString clusterOne = QStringLiteral("клъстер");
inline const QString clusterMany = QStringLiteral("клъстера");
inline const QString duplicateOne = QStringLiteral("дубликат");
inline const QString duplicateMany = QStringLiteral("дубликата");
inline const QString pairOne = QStringLiteral("двойка");
inline const QString pairMany = QStringLiteral("двойки");

// Ranking phase.
inline const QString tournament = QStringLiteral("Elo турнир: %1…");
inline const QString matchOne = QStringLiteral("мач");
inline const QString matchMany = QStringLiteral("мача");
inline const QString debateNote = QStringLiteral("Дебат %1–%2: %3");
inline const QString fromScientist = QStringLiteral("от учения · ");
inline const QString winOne = QStringLiteral("победа");
inline const QString winMany = QStringLiteral("победи");
inline const QString debateRow = QStringLiteral("%1 срещу %2");
inline const QString winsTag = QStringLiteral("печели ");
inline const QString rankingSection = QStringLiteral("Elo класиране");
// %1 = round, %2 = cycle.
inline const QString rankingNote = QStringLiteral("след кръг %1 · цикъл %2");
inline const QString debatesSection = QStringLiteral("Многоходови дебати");
inline const QString debatesMetric = QStringLiteral("Дебати");
inline const QString startEloMetric = QStringLiteral("Старт Elo");
inline const QString roundOne = QStringLiteral("Elo турнир");
inline const QString roundTwo = QStringLiteral("Втори кръг");
// %1 round, %2 matches, %3 debates, %4 leader, %5 scientist part, %6 leader's Elo.
inline const QString rankingDone = QStringLiteral("%1: %2 (%3 дебата). Води %4%5 с %6.");
inline const QString leaderFromScientist = QStringLiteral(" (от учения)");
inline const QString leadingHypothesis = QStringLiteral(" Водеща хипотеза: ");

// Evolution phase.
inline const QString evolvingTot = QStringLiteral("Развивам топ %1 със стратегии като клонове (DFS)…");
inline const QString evolving = QStringLiteral("Развивам топ %1…");
inline const QString inTournamentTag = QStringLiteral("в турнира");
inline const QString newMetric = QStringLiteral("Нови");
inline const QString abandonedMetric = QStringLiteral("Изоставени");
inline const QString strategiesMetric = QStringLiteral("Стратегии");
inline const QString strategiesTotSection = QStringLiteral("ToT 2 · стратегии като клонове");
inline const QString strategiesSection = QStringLiteral("Стратегии");
inline const QString dfsNote = QStringLiteral("DFS");
// %1 = the variants' count text, %2 = abandoned.
inline const QString evolutionTotDone =
    QStringLiteral("ToT 2: %1 влизат в турнира; %2 изоставени с връщане назад (DFS).");
inline const QString evolutionDone = QStringLiteral("%1 влизат в турнира.");
inline const QString variantOne = QStringLiteral("нов вариант");
inline const QString variantMany = QStringLiteral("нови варианта");
inline const QString newOne = QStringLiteral("нов");
inline const QString newMany = QStringLiteral("нови");

// Meta-review phase.
inline const QString metaSearching = QStringLiteral("Търся повтарящи се слабости в рецензиите и дебатите…");
inline const QString noNotes = QStringLiteral("(няма бележки в този цикъл)");
inline const QString inReviews = QStringLiteral("в %1");
inline const QString newDirectionTag = QStringLiteral("нова посока");
inline const QString weaknessesSection = QStringLiteral("Повтарящи се слабости");
inline const QString adviceSection = QStringLiteral("Съвети");
inline const QString newDirectionsSection = QStringLiteral("Нови посоки");
inline const QString weaknessesMetric = QStringLiteral("Слабости");
inline const QString adviceMetric = QStringLiteral("Съвети");
inline const QString agentsMetric = QStringLiteral("Агенти");
inline const QString allAgents = QStringLiteral("агентите");
inline const QString andWord = QStringLiteral(" и ");
// %1 = the weaknesses' count text, %2 = the addressees.
inline const QString metaDone = QStringLiteral("Мета-преглед: %1. Изпратих съвети към %2.");
inline const QString weaknessOne = QStringLiteral("повтаряща се слабост");
inline const QString weaknessMany = QStringLiteral("повтарящи се слабости");
inline const QString adviceOne = QStringLiteral("съвет");
inline const QString adviceMany = QStringLiteral("съвета");
inline const QString adviceAnswer = QStringLiteral("%1: %2");

// Memory phase and stop rules.
inline const QString hypothesesMetric = QStringLiteral("Хипотези");
inline const QString reviewsMetric = QStringLiteral("Рецензии");
inline const QString matchesMetric = QStringLiteral("Мачове");
inline const QString recordsSection = QStringLiteral("Записи");
inline const QString recordsSub = QStringLiteral("хипотези, рецензии, турнир, посоки");
inline const QString savedTag = QStringLiteral("записан");
inline const QString notSavedTag = QStringLiteral("не е записан");
inline const QString stopFinishEarly = QStringLiteral("приключвам по ваша молба");
inline const QString stopExtraCycle = QStringLiteral("допълнителният цикъл приключи");
inline const QString stopMaxCycles = QStringLiteral("достигнат е максимумът от %1");
inline const QString cycleOne = QStringLiteral("цикъл");
inline const QString cycleMany = QStringLiteral("цикъла");
inline const QString stopBudget = QStringLiteral("изразходван е бюджетът от %1 заявки");
inline const QString stopConverged = QStringLiteral("топ %1 не се промени — класирането е сходимо");
inline const QString memorySaved = QStringLiteral("Състоянието е записано. Цикъл %1 приключи%2.");
inline const QString reasonPrefix = QStringLiteral(": ");
inline const QString goingOn = QStringLiteral(", продължавам със следващия");
inline const QString cycleBadge = QStringLiteral("цикъл %1");
// A resumed run whose limits were reached before it stopped; %1 = the reason.
inline const QString noFurtherCycle = QStringLiteral("Нов цикъл не започвам: %1. Пиша обзора.");

// Overview phase.
inline const QString writingOverview = QStringLiteral("Пиша изследователския обзор…");
inline const QString overviewFile = QStringLiteral("obzor_cikal_%1.md");
inline const QString aimRow = QStringLiteral("Aim %1 · %2 (%3)");
inline const QString aimsSection = QStringLiteral("Specific Aims");
inline const QString filesSection = QStringLiteral("Файлове");
inline const QString contactsSection = QStringLiteral("Контакти");
inline const QString readyTag = QStringLiteral("готов");
inline const QString topMetric = QStringLiteral("Топ");
inline const QString aimsMetric = QStringLiteral("Цели");
inline const QString contactsMetric = QStringLiteral("Контакти");
inline const QString overviewReady =
    QStringLiteral("Изследователският обзор е готов: топ %1 във формат NIH Specific Aims.");
inline const QString topBadge = QStringLiteral("топ %1");
inline const QString hypothesisOne = QStringLiteral("хипотеза");
inline const QString hypothesisMany = QStringLiteral("хипотези");
inline const QString overviewSaved = QStringLiteral("Обзорът е записан във ");
// %1 = the task's error; the earlier overview, if any, stays.
inline const QString overviewFailed = QStringLiteral("Обзорът не можа да се напише: %1");
inline const QString overviewFailedBadge = QStringLiteral("грешка");
inline const QString overviewFailedUnknown = QStringLiteral("моделът не върна обзор");
// %1 = the file, %2 = why.
inline const QString overviewNotWritten = QStringLiteral("Обзорът не можа да се запише във „%1“: %2");
inline const QString forReviewSection = QStringLiteral("За преглед");
inline const QString idTitle = QStringLiteral("%1 · %2");
inline const QString reviewWaiting =
    QStringLiteral("Обзорът чака вашия преглед. Изберете хипотези за проверка на обекта.");
inline const QString reviewWaitingBadge = QStringLiteral("чака");
inline const QString reviewReady =
    QStringLiteral("Обзорът е готов. Водещите хипотези за проверка на обекта са в „За преглед“.");
inline const QString reviewReadyBadge = QStringLiteral("готово");
// The review step when no new overview was written.
inline const QString reviewWithoutOverview =
    QStringLiteral("Водещите хипотези за проверка на обекта са в „За преглед“.");
inline const QString folderNotCreated = QStringLiteral("папката не може да се създаде");

} // namespace SupervisorMessages
