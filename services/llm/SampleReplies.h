#pragma once

#include <QStringList>

// The texts the sample mode builds its replies from.
namespace SampleReplies {

inline constexpr char codeDescription[] = "Код на DE Diruve";
inline constexpr char programDescription[] = "Програма на DE Diruve";
inline constexpr char sampleText[] = "Примерен текст %1";

// Returned when the prompt holds no function to take.
inline const QStringList defaultFunction = {QStringLiteral("ФУНКЦИЯ f(x)"),
                                            QStringLiteral("  ВЪРНИ x"),
                                            QStringLiteral("КРАЙ")};

// A small simulation; %1 is the number of trials.
inline const QStringList simulationProgram = {
    QStringLiteral("опити = %1"),
    QStringLiteral("сума = 0"),
    QStringLiteral("ЗА опит ОТ 1 ДО опити"),
    QStringLiteral("  сума = сума + 10 + 4 * СЛУЧАЙНО()"),
    QStringLiteral("КРАЙ"),
    QStringLiteral("ЛОГ „средно {ЗАКРЪГЛИ(сума / опити; 2)} от {опити} опита“"),
    QStringLiteral("резултат = {опити: опити; средно: ЗАКРЪГЛИ(сума / опити; 3); "
                   "показател: ЗАКРЪГЛИ(сума / опити; 3)}"),
};

// The faults some samples carry, so that the checks downstream get exercised.
inline constexpr char nativeLoopHeader[] = "ЗА опит ОТ 1 ДО опити";
inline constexpr char foreignLoopHeader[] = "for опит in range(опити):";
inline constexpr char nativeReturn[] = "ВЪРНИ";
inline constexpr char foreignReturn[] = "return";
inline constexpr char missingFieldSuffix[] = "_няма";

} // namespace SampleReplies
