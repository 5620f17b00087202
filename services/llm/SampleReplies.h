#pragma once

#include <QStringList>

// The texts the sample mode builds its replies from.
namespace SampleReplies {

inline const QString codeDescription = QStringLiteral("Код на DE Diruve");
inline const QString programDescription = QStringLiteral("Програма на DE Diruve");
inline const QString sampleText = QStringLiteral("Примерен текст %1");
// The same, marked by its question (%2), as the sample mode gives it.
inline const QString questionSampleText = QStringLiteral("Примерен текст %1 · отговор %2");

// Returned when the prompt holds no function to take.
inline const QStringList defaultFunction = {QStringLiteral("ФУНКЦИЯ f(x)"), QStringLiteral("  ВЪРНИ x"),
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
inline const QString nativeLoopHeader = QStringLiteral("ЗА опит ОТ 1 ДО опити");
inline const QString foreignLoopHeader = QStringLiteral("for опит in range(опити):");
inline const QString nativeReturn = QStringLiteral("ВЪРНИ");
inline const QString foreignReturn = QStringLiteral("return");
inline const QString missingFieldSuffix = QStringLiteral("_няма");

} // namespace SampleReplies
