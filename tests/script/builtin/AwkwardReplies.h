#pragma once

// A loopback model whose replies are awkward in the ways real models' are,
// for the tests that run built-in methods against it (header only):
// - every list it returns repeats its first item in the second place, its
//   texts ending with a period;
// - asked to pick the answer column of a table, it first names a column that
//   was not offered (the one with the most distinct values), and asked again
//   it takes the last one offered;
// - reviewers score as the prompt's reviewer number says (3, 7, 4, …), and
//   any decision it is asked for is „Приемане“, whatever the score;
// - programs always run and give a metric, so a run's course does not depend
//   on the sample mode's rotation of faulty programs;
// - a section of a paper cites the first work its prompt shows;
// - a title ends with a full stop, as in a sentence.
// Everything else is the sample mode's reply.

#include "BuiltinRunKit.h"

#include "script/runtime/ReplySchema.h"
#include "services/llm/SampleReplies.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace AwkwardReplies {

// The column a poor choice names: it was never offered, having far more
// distinct values than an answer column may.
inline const QString poorColumn = QStringLiteral("bill_depth_mm");

// The overall score of reviewer n (1-based): mostly low, one high.
inline int reviewerScore(int n)
{
    static const int scores[] = {3, 7, 4, 2, 5};
    return scores[(n - 1) % 5];
}

inline const QString workingProgram = QStringLiteral(
    "с = 0\nЗА к ОТ 1 ДО 50\n  с = с + к\nКРАЙ\nрезултат = {показател: с / 50; средно: с / 50; опити: 50}");

inline QString field(const char* name)
{
    return Script::Bridge::latinName(QString::fromUtf8(name));
}

// The texts of a repeated item end with a period, as a model that repeats
// itself writes them: equal but for the punctuation.
inline QJsonValue withPeriods(const QJsonValue& value)
{
    if (value.isString())
        return value.toString() + u'.';
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        it.value() = withPeriods(it.value());
    return object;
}

// Lists repeat their first item, deep inside records too.
inline QJsonValue withRepeats(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = withRepeats(array.at(i));
        if (array.size() >= 2)
            array[1] = withPeriods(array.at(0));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = withRepeats(it.value());
        return object;
    }
    return value;
}

inline QJsonObject reply(const BuiltinRunKit::ModelQuestion& question)
{
    const QJsonObject properties = question.schema.value(QStringLiteral("properties")).toObject();
    QJsonObject object =
        withRepeats(LlmClient::fakeValue(question.schema, 0, question.prompt)).toObject();

    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QJsonObject shape = it.value().toObject();
        const QString description = shape.value(QStringLiteral("description")).toString();
        if (description.startsWith(SampleReplies::programDescription))
            object.insert(it.key(), workingProgram);
        // A choice among the columns of a table.
        const QJsonArray options = shape.value(QStringLiteral("enum")).toArray();
        if (question.prompt.contains(QStringLiteral("Коя колона")) && !options.isEmpty()) {
            const bool toldOff = question.prompt.contains(QStringLiteral("„%1“").arg(poorColumn));
            object.insert(it.key(), toldOff ? options.last() : QJsonValue(poorColumn));
        }
    }

    if (properties.contains(field("обща_оценка"))) {
        static const QRegularExpression reviewer(QStringLiteral("[Рр]ецензент (?:номер )?(\\d+)"));
        const QRegularExpressionMatch m = reviewer.match(question.prompt);
        object.insert(field("обща_оценка"), reviewerScore(m.hasMatch() ? m.captured(1).toInt() : 1));
    }
    if (properties.contains(field("решение"))) {
        const QJsonArray options = properties.value(field("решение")).toObject().value(QStringLiteral("enum")).toArray();
        if (options.contains(QStringLiteral("Приемане")))
            object.insert(field("решение"), QStringLiteral("Приемане"));
    }

    const QString title = field("заглавие");
    if (object.value(title).isString() && !object.value(title).toString().endsWith(u'.'))
        object.insert(title, object.value(title).toString() + u'.');

    const QString text = field("текст");
    if (object.value(text).isString()) {
        static const QRegularExpression workId(QStringLiteral("\\bW41\\d{8}\\b"));
        const QRegularExpressionMatch shown = workId.match(question.prompt);
        if (shown.hasMatch())
            object.insert(text, object.value(text).toString() + QStringLiteral(" [%1].").arg(shown.captured()));
    }
    return object;
}

} // namespace AwkwardReplies
