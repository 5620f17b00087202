#pragma once

// A loopback model that writes as a real one does (header only): where the
// sample mode answers „Примерен текст N“, it writes whole sentences about the
// kit's goal (wheat that keeps its yield under drought at flowering), and
// titles as long as a paper's. Names, titles and units then take the room
// they take in real use, which is what the pictures of the results are for.
// Everything else is the sample mode's reply.

#include "BuiltinRunKit.h"

#include "services/llm/SampleReplies.h"

#include <QJsonArray>

namespace WordedReplies {

inline const QStringList& titles()
{
    static const QStringList list{
        QStringLiteral("Дълбоките корени и късното затваряне на устицата пазят броя на зърната при засушаване "
                       "по време на цъфтежа"),
        QStringLiteral("Запасите от въглехидрати в стъблото като буфер за наливането на зърното при воден дефицит"),
        QStringLiteral("Жизнеността на прашеца при топлинен и воден стрес обяснява стабилния добив на някои сортове"),
    };
    return list;
}

inline const QStringList& sentences()
{
    static const QStringList list{
        QStringLiteral("Сортовете с по-дълбока коренова система извличат вода от долните почвени слоеве и поддържат "
                       "водния статус на листата по време на цъфтежа, затова абортират по-малко цветчета и "
                       "запазват броя на зърната в класа."),
        QStringLiteral("При засушаване след изкласяването растенията пренасят натрупаните в стъблото фруктани към "
                       "зърното; сортовете с по-големи запаси и по-пълен пренос запазват масата на хиляда зърна."),
        QStringLiteral("Полският опит за два сезона сравнява шест сорта под подвижни покриви, които спират водата "
                       "от изкласяването до края на цъфтежа, с контроли при нормално водоснабдяване."),
        QStringLiteral("Очаква се разликата в добива между стабилните и чувствителните сортове да се обясни поне "
                       "наполовина с броя на зърната на квадратен метър, а не с масата на зърното."),
    };
    return list;
}

// The sample text's number N, 0 when `text` is no sample text.
inline int sampleNumber(const QString& text)
{
    static const QString prefix = SampleReplies::sampleText.section(u'%', 0, 0);
    if (!text.startsWith(prefix))
        return 0;
    return text.mid(prefix.size()).toInt();
}

// `value` with every sample text under the field `key` written out; a title
// field gets a title, any other a sentence, both chosen by the sample's
// number and the field, so items of one list differ.
inline QJsonValue worded(const QJsonValue& value, const QString& key)
{
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = worded(array.at(i), key);
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = worded(it.value(), it.key());
        return object;
    }
    const int n = value.isString() ? sampleNumber(value.toString()) : 0;
    if (n <= 0)
        return value;
    static const QString title = Script::Bridge::latinName(QStringLiteral("заглавие"));
    const QStringList& pool = key == title ? titles() : sentences();
    // A hash of its own: qHash is seeded anew in every process.
    qsizetype spread = 0;
    for (const QChar c : key)
        spread += c.unicode();
    const qsizetype at = (n - 1 + spread % 7) % pool.size();
    return pool.at(at);
}

inline QJsonObject reply(const BuiltinRunKit::ModelQuestion& question)
{
    return worded(LlmClient::fakeValue(question.schema, 0, question.prompt), QString()).toObject();
}

} // namespace WordedReplies
