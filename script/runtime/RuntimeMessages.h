/*
 * Holds the Bulgarian texts of a method run as shared constants. Texts with %1, %2 or %3 are
 * templates that the throwing code fills through QString::arg, so the number and meaning of the
 * markers must stay in step with the call site. The service functions put the filled texts into a
 * HostError, while a few texts, such as those for attached files, end up inside result rows.
 */
#pragma once

#include <QString>

// The texts a method run shows the scientist, in one place.
namespace Script::Messages {

// clang-format off
inline const QString journalTornLine = QStringLiteral("Дневникът на заявките завършваше с недописан ред (изпълнението е било прекъснато); редът е пропуснат, а заявката му ще се направи отново.");
inline const QString journalUnknownWriteError = QStringLiteral("неизвестна грешка при запис");
// %1 the system's reason; the run then stops (Engine::unsavedStop).
inline const QString journalNotWritten = QStringLiteral("дневникът на заявките не се записва (%1)");

inline const QString schemaOnly = QStringLiteral("методът е само схема и не се пуска: %1");
inline const QString needsData = QStringLiteral("методът иска данни - прикачете таблица (CSV) в „Ново изследване“");
inline const QString needsTask = QStringLiteral("методът иска задача - изберете я в „Ново изследване“ или добавете ВКЛЮЧИ „име на задачата“ в главата му");
inline const QString cannotStart = QStringLiteral("методът не може да се пусне");
inline const QString outOfMemory = QStringLiteral("паметта на компютъра не стигна за метода и изпълнението спря – пазете по-малко и по-къси стойности; направеното дотук е запазено");
inline const QString internalFailure = QStringLiteral("изпълнението спря поради вътрешна грешка: %1");

inline const QString noTask = QStringLiteral("%1: методът няма задача - изберете я в „Ново изследване“ или добавете ВКЛЮЧИ „име на задачата“ в главата му");
inline const QString noData = QStringLiteral("ДАННИ: методът няма данни - прикачете таблица (CSV) в „Ново изследване“");

// %1 is the function's name and %2 what it expects. The usage texts below that start in lower case
// are phrased to continue this sentence.
inline const QString wants = QStringLiteral("%1 иска %2");
inline const QString referenceWhat = QStringLiteral("СПРАВКА(„функция“) или СПРАВКА(„програма“), а е „%1“");
inline const QString runUsage = QStringLiteral("текста на програмата: ИЗПЪЛНИ(код [; вход [; {стъпки; зърно}]])");
inline const QString runSettingsRecord = QStringLiteral("ИЗПЪЛНИ: настройките са запис, например {стъпки: 50000000; зърно: 7}");
inline const QString runSettingsField = QStringLiteral("ИЗПЪЛНИ: настройките са „стъпки“ и „зърно“ - числа, а е „%1“");
inline const QString checkUsage = QStringLiteral("текста на кандидата: ПРОВЕРИ(код)");
inline const QString inputsUsage = QStringLiteral("името на набора: ВХОДОВЕ(„обучение“)");
inline const QString inputsFailed = QStringLiteral("ВХОДОВЕ: %1");
inline const QString evaluateUsage = QStringLiteral("текста на кандидата и входовете: ОЦЕНИ(код; входове)");
inline const QString evaluateInputs = QStringLiteral("ОЦЕНИ иска списък от входове: ОЦЕНИ(код; ВХОДОВЕ(„обучение“))");
inline const QString noSandbox = QStringLiteral("%1: пясъчникът за програми не е наличен в тази версия");

inline const QString requestCap = QStringLiteral("достигнат е таванът от %1 заявки към модела (ТАВАН ЗАЯВКИ в главата на метода)");

inline const QString itemProperties = QStringLiteral("ТОЧКА: свойствата са запис: {под: …; етикет: …}");
// The property names are written into the text itself, unlike in optionsUnknown, so a change to
// the set of properties has to be repeated here by hand.
inline const QString itemUnknownProperty = QStringLiteral("ТОЧКА: няма свойство „%1“; има: под, стойност, етикет, тон, връзка, ниво, отрязан, дебел");
inline const QString itemTone = QStringLiteral("ТОЧКА: тонът е „добре“, „внимание“, „отрязан“, „инфо“ или „блед“, а е „%1“");
inline const QString tableValueColumn = QStringLiteral("Стойност");
inline const QString tableFieldColumn = QStringLiteral("Поле");
inline const QString updateItems = QStringLiteral("Елементи");

// Raised when ask gets fewer than two or more than three arguments.
inline const QString askUsage = QStringLiteral("ПОПИТАЙ(подкана; схема [; настройки])");
inline const QString askEmptyPrompt = QStringLiteral("ПОПИТАЙ: подканата е празна");
// %2 is the first key of the caller's allowed list, shown as a sample: for ПОПИТАЙ the text ends
// in {усилие: …}.
inline const QString optionsRecord = QStringLiteral("%1: настройките са запис: {%2: …}");
// %2 is the key that was not recognised and %3 the whole allowed list joined with commas, so this
// text follows the code when a setting is added.
inline const QString optionsUnknown = QStringLiteral("%1: няма настройка „%2“; има: %3");

// Covers values that are no number or lie below 1. A count above 200 is not reported;
// ScriptServices::count lowers it to 200.
inline const QString countError = QStringLiteral("%1: броят е число от 1 нагоре");
inline const QString workIdError = QStringLiteral("%1 иска ИД на труд („W2741809807“) или самия труд");
// Used for status 429, the one OpenAlex failure raised with the limit flag set.
inline const QString openAlexLimited = QStringLiteral("%1: OpenAlex отказа заявката — лимитът му за заявки е изчерпан (код 429). Добавете свой ключ за OpenAlex в настройките или продължете изследването по-късно; направеното дотук е запазено.");
// Used for status 0, when no HTTP status came back.
inline const QString openAlexOffline = QStringLiteral("%1: няма връзка с OpenAlex. Проверете интернет връзката и продължете изследването.");
// %2 is the reply bound in whole megabytes, worked out from Http::maxReplyBytes, so the text
// follows that constant.
inline const QString openAlexTooLarge = QStringLiteral("%1: OpenAlex върна отговор над %2 MB и той е отказан. Продължете изследването по-късно.");
// The remaining case: %2 is the status as received, for instance 500.
inline const QString openAlexStatus = QStringLiteral("%1: OpenAlex не отговори (код %2). Продължете изследването по-късно.");
inline const QString searchUsage = QStringLiteral("ТЪРСИ(заявка [; настройки])");
inline const QString searchEmpty = QStringLiteral("ТЪРСИ: заявката е празна");
// Also raised for a number that is not finite.
inline const QString searchYear = QStringLiteral("ТЪРСИ: от_година е число");
inline const QString workUsage = QStringLiteral("ТРУД(ид)");
inline const QString worksUsage = QStringLiteral("ТРУДОВЕ(списък) иска списък от ИД");
inline const QString citingUsage = QStringLiteral("ЦИТИРАЩИ(ид [; брой])");
inline const QString topicsUsage = QStringLiteral("ТЕМИ(заявка [; брой])");
// Stands where the function's name would in the OpenAlex texts when the look-up for a missing
// attached file fails.
inline const QString attachedLabel = QStringLiteral("Прикачена статия");
// The id of a file row without a matching published work: notes.txt becomes файл:notes.txt.
inline const QString attachedFileId = QStringLiteral("файл:%1");
// Takes the place of the abstract, even when the file was matched to a published work. %2 is the
// reader's own error.
inline const QString attachedUnread = QStringLiteral("(съдържанието на „%1“ не се прочете: %2)");
// %1 is the length of the text actually kept, not the configured maximum. The note is appended
// after that length is taken.
inline const QString attachedCut = QStringLiteral("[… файлът е по-дълъг; тук са първите %1 знака]");

inline const QString failedBranches = QStringLiteral("Отпаднали клонове");
inline const QString working = QStringLiteral("Работя…");
inline const QString done = QStringLiteral("Готово.");
inline const QString nodeFailed = QStringLiteral("Възелът не завърши.");
inline const QString interrupted = QStringLiteral("прекъснат");
// clang-format on

} // namespace Script::Messages
