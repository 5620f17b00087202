// Cutting a model's answer down to the code: fence lines go, and for
// function answers the prose before the first function and after the last
// КРАЙ goes too.
#include "script/evaluation/Evaluator.h"
#include "script/evaluation/Experiment.h"

namespace Script {

namespace {

QStringList unfencedLines(const QString& answer)
{
    QStringList lines;
    for (QString line : answer.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.trimmed().startsWith(QStringLiteral("```")))
            lines.append(line);
    }
    return lines;
}

} // namespace

QString Evaluator::cleanCode(const QString& answer)
{
    const QStringList lines = unfencedLines(answer);
    qsizetype function = -1;
    for (qsizetype i = 0; i < lines.size() && function < 0; ++i) {
        if (lines.at(i).startsWith(QStringLiteral("ФУНКЦИЯ")))
            function = i;
    }
    if (function < 0)
        return lines.join(QLatin1Char('\n')).trimmed();
    qsizetype start = function;
    while (start > 0 && lines.at(start - 1).trimmed().startsWith(QLatin1Char('#')))
        --start;
    // Without a КРАЙ below it the function line itself still stays, whatever
    // comment block stands above it.
    qsizetype end = function;
    for (qsizetype i = lines.size() - 1; i > function; --i) {
        if (lines.at(i).trimmed() == QStringLiteral("КРАЙ")) {
            end = i;
            break;
        }
    }
    return lines.mid(start, end - start + 1).join(QLatin1Char('\n'));
}

QString Experiment::cleanProgram(const QString& answer)
{
    QStringList lines = unfencedLines(answer);
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

} // namespace Script
