#include "script/evaluation/TaskCheck.h"

#include "script/evaluation/EvaluationMessages.h"
#include "script/evaluation/Evaluator.h"
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"

#include <QElapsedTimer>
#include <QVariantList>

#include <cmath>

namespace Script::TaskCheck {

using namespace EvaluationMessages;

namespace {

QVariantMap failed(const QString& text)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("text"), text}};
}

QString withComma(double x, int decimals)
{
    return QString::number(x, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

QVariantMap check(const QString& text, const std::function<void()>& cancel)
{
    const Evaluator evaluator(text, cancel);
    if (!evaluator.problems().isEmpty())
        return failed(taskCheckHasErrors + evaluator.problems().first());
    QVariantList rows;
    QStringList lines;
    for (const QString& set : {QStringLiteral("обучение"), QStringLiteral("тест")}) {
        // Short runs never reach a checkpoint; each set asks once itself.
        cancel();
        QElapsedTimer timer;
        timer.start();
        QString error;
        const Value inputs = evaluator.inputs(set, &error);
        if (!error.isEmpty())
            return failed(error);
        const Value result = evaluator.evaluate(evaluator.code(), inputs, cancel);
        const RecordData& record = *result.record();
        if (!record.find(QStringLiteral("годен"))->boolean()) {
            return failed(taskCheckStartFails.arg(set, ValueOps::toText(*record.find(QStringLiteral("вход"))),
                                                  record.find(QStringLiteral("грешка"))->text()));
        }
        const double seconds = std::round(double(timer.elapsed()) / 100.0) / 10.0;
        const double score = record.find(QStringLiteral("оценка"))->number();
        const int count = int(inputs.list()->items.size());
        rows.append(QVariantMap{{QStringLiteral("set"), set},
                                {QStringLiteral("inputs"), count},
                                {QStringLiteral("score"), score},
                                {QStringLiteral("seconds"), seconds}});
        lines.append(taskCheckLine.arg(set, withComma(score, 2)).arg(count).arg(withComma(seconds, 1)));
    }
    const int comparisons = int(evaluator.comparisons().list()->items.size());
    QString summary = taskCheckPasses + lines.join(QStringLiteral(" · "));
    if (comparisons > 0)
        summary += taskCheckComparisons.arg(comparisons);
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("text"), summary},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("comparisons"), comparisons}};
}

} // namespace

QVariantMap run(const QString& text, const std::function<bool()>& cancelled)
{
    const auto cancel = [cancelled] {
        if (cancelled && cancelled())
            throw Cancelled{};
    };
    try {
        return check(text, cancel);
    } catch (const Cancelled&) {
        return failed(taskCheckCancelled);
    }
}

} // namespace Script::TaskCheck
