#pragma once

#include <QString>

// Texts of the generation role: the literature block that opens each of its
// prompts, the plain request and the hypothesis reply fields.
namespace Agents::GenerationPrompts {

inline const QString role = QStringLiteral("агентът Генериране");

inline const QString directionRow = QStringLiteral("Посока: ");
inline const QString directionLabel = QStringLiteral("\nПосока: ");
inline const QString directionSeparator = QStringLiteral(" — ");
// %1 = total matches reported for the direction's first query.
inline const QString literatureHeading =
    QStringLiteral("\nЛитература от OpenAlex (%1 сходни труда общо):\n");

// %1 = number of hypotheses wanted.
inline const QString plainInstruction =
    QStringLiteral("\nГенерирай %1 хипотези: за всяка изведи верига от допускания и под-допускания от "
                   "литературата и я сглоби в хипотеза.");
inline const QString plainTag = QStringLiteral("без ToT");

inline const QString titleDescription = QStringLiteral("кратко заглавие");
inline const QString statementDescription = QStringLiteral("хипотезата в 1–3 изречения");
inline const QString rationaleDescription = QStringLiteral("обосновка с позоваване на дадените трудове");
inline const QString testDescription = QStringLiteral("как да се провери на реален обект");
inline const QString effectDescription = QStringLiteral("очакван ефект, количествено (дни, %)");
inline const QString queryDescription = QStringLiteral("заявка за OpenAlex на английски");
inline const QString chainDescription = QStringLiteral("номер на веригата");
inline const QString assumptionsDescription = QStringLiteral("веригата от допускания");

} // namespace Agents::GenerationPrompts
