#pragma once

#include <QString>

// Texts of the review role ("Рефлексия").
namespace Agents::ReviewPrompts {

inline const QString role = QStringLiteral("агентът Рефлексия (рецензент)");

inline const QString hypothesisLabel = QStringLiteral("\nХипотеза:\n");
inline const QString rationaleLabel = QStringLiteral("\nОбосновка: ");
// %1 = total similar works the index reports.
inline const QString literatureHeading =
    QStringLiteral("\nЛитература от OpenAlex (%1 сходни труда общо):\n");

inline const QString screeningInstruction = QStringLiteral(
    "\nНачална рецензия без литература: коректност, качество, новост, безопасност и съответствие с "
    "ограниченията. pass=false само при явна основна грешка или нарушено ограничение.");
inline const QString decomposeInstruction =
    QStringLiteral("\nРазложи хипотезата на 3–5 основни допускания и под-допускания.");

inline const QString assumptionsLabel = QStringLiteral("\nДопускания:\n");
// %1 = 1-based number, %2 = the assumption.
inline const QString assumptionLine = QStringLiteral("%1. %2\n");
inline const QString orderInstruction = QStringLiteral(
    "\nПодреди ги за проверка: първо тези, от които зависят останалите (ако паднат, падa цялата "
    "хипотеза).");
inline const QString orderItemDescription = QStringLiteral("номер на допускане");

inline const QString verifyLabel =
    QStringLiteral("\nПровери това допускане спрямо литературата и общите знания:\n„");
inline const QString verifyInstruction =
    QStringLiteral("“\nfundamental=true, ако грешката в него обезсмисля цялата хипотеза.");

inline const QString validTag = QStringLiteral("вярно");
inline const QString doubtfulTag = QStringLiteral("съмнително");
inline const QString fundamentalTag = QStringLiteral("основна грешка");
inline const QString uncheckedTag = QStringLiteral("не е проверено");
inline const QString validWord = QStringLiteral("вярно");
inline const QString invalidWord = QStringLiteral("невярно");
// %1 = assumption, %2 = `validWord` or `invalidWord`, %3 = the note.
inline const QString finding = QStringLiteral("%1 — %2: %3");
// %1 = 1-based place in the verification order, %2 = the note.
inline const QString stopLine = QStringLiteral("Спряна на допускане %1: %2");

inline const QString findingsLabel = QStringLiteral("\nРезултат от дълбоката верификация:\n- ");
inline const QString findingSeparator = QStringLiteral("\n- ");
inline const QString fundamentalNote = QStringLiteral("\nИма основна грешка в допусканията.");
inline const QString fullReviewInstruction = QStringLiteral(
    "\n\nПълна рецензия. Оценки 0–10: новост (по-малко сходни трудове = по-ново), проверимост (може "
    "ли да се провери на обект), приложимост (при ограниченията), цена (10 = евтино, в рамките на "
    "бюджета). Присъда: accept, revise или reject.");

} // namespace Agents::ReviewPrompts
