#pragma once

#include <QString>

// Texts of the overview role: its prompt and the Markdown document it writes.
namespace Agents::OverviewPrompts {

inline const QString role = QStringLiteral("агентът Мета-преглед, който пише изследователския обзор");
inline const QString topLabel = QStringLiteral("\nНай-добрите хипотези след турнира:\n");
// %1 = rating rounded to a whole number, %2 = review summary.
inline const QString eloLine = QStringLiteral("\nElo: %1 · Рецензия: %2\n\n");
inline const QString worksLabel = QStringLiteral("Използвани трудове:\n");
// After an empty works list: the model must not claim support it was not shown.
inline const QString noWorksFound = QStringLiteral(
    "Търсенето в литературата не намери нито един труд по целта: не пиши, че хипотезите имат опора в "
    "публикувани резултати, и не цитирай трудове; където обосновката стъпва на общо знание, кажи го.\n");
inline const QString noWorksCited = QStringLiteral(
    "Водещите хипотези не се позовават на нито един от намерените трудове: не им приписвай опора в "
    "публикувани резултати и не цитирай трудове.\n");
inline const QString instruction = QStringLiteral(
    "\nНапиши изследователски обзор във формат NIH Specific Aims: кратко въведение и по една цел "
    "(Aim) за всяка хипотеза — обосновка, подход, очакван резултат и как да се провери на реален обект.");

inline const QString titleDescription = QStringLiteral("само заглавието, без номер на целта и без ID");
inline const QString hypothesisDescription = QStringLiteral("ID, напр. H3");

// A leading "Aim 2:" or "Цел 2 —" that models put before the title.
inline const QString aimPrefixPattern = QStringLiteral("^\\s*(Aim|Цел)\\s*\\d+\\s*[.:·—–-]\\s*");

inline const QString documentStart = QStringLiteral("# Изследователски обзор\n\n**Цел:** ");
inline const QString paragraphEnd = QStringLiteral("\n\n");
// Under the goal when the overview rests on no work, as the scripted methods say it.
inline const QString noLiteratureNote = QStringLiteral(
    "> **Без литература.** Търсенето в OpenAlex не намери нито един труд. Хипотезите и целите стъпват само "
    "на знанието на модела: опората им в публикувани резултати не е проверена.");
inline const QString noCitedLiteratureNote = QStringLiteral(
    "> **Без опора в литературата.** Водещите хипотези не се позовават на нито един от намерените в OpenAlex "
    "трудове: опората им в публикувани резултати не е проверена.");
// %1 = position of the aim, %2 = title, %3 = hypothesis id.
inline const QString aimHeading = QStringLiteral("## Aim %1 · %2 (%3)\n\n");
inline const QString rationaleLead = QStringLiteral("**Обосновка.** ");
inline const QString approachLead = QStringLiteral("**Подход.** ");
inline const QString expectedLead = QStringLiteral("**Очакван резултат.** ");
inline const QString verificationLead = QStringLiteral("**Проверка на обект.** ");

// %1 = first author, %2 = work title, %3 = year.
inline const QString contactLine = QStringLiteral("%1 — „%2“ (%3)");
inline const QString contactsHeading = QStringLiteral("## Контакти\n\n- ");
inline const QString contactSeparator = QStringLiteral("\n- ");
inline const QString literatureHeading = QStringLiteral("## Литература (OpenAlex)\n\n");
// %1 = title, %2 = year, %3 = link.
inline const QString literatureLine = QStringLiteral("- %1 (%2). %3\n");

} // namespace Agents::OverviewPrompts
