#include "services/llm/LlmClient.h"

#include "services/llm/SampleReplies.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// Shared by every client and thread: the rotation follows the order of draws.
std::atomic<unsigned> codeCounter{0};
std::atomic<unsigned> programCounter{0};

// The same mark for the same question in every run and every process (no
// hash seed plays a part): FNV-1a over the prompt, as five digits.
QString questionMark(const QString& prompt)
{
    quint32 hash = 2166136261u;
    for (const QChar c : prompt) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return QString::number(hash % 90000u + 10000u);
}

} // namespace

QJsonObject LlmClient::fakeReply(const QJsonObject& schema, const QString& prompt)
{
    return fakeValue(schema, 0, prompt, questionMark(prompt)).toObject();
}

QJsonValue LlmClient::fakeValue(const QJsonObject& schema, int index, const QString& prompt,
                                const QString& question)
{
    if (schema.contains(QLatin1String("enum"))) {
        const QJsonArray options = schema.value(QLatin1String("enum")).toArray();
        if (options.isEmpty())
            return QJsonValue(QJsonValue::Undefined);
        return options.at(index % options.size());
    }

    const QString type = schema.value(QLatin1String("type")).toString();
    if (type == u"object") {
        QJsonObject object;
        const QJsonObject properties = schema.value(QLatin1String("properties")).toObject();
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            const QJsonValue value = fakeValue(it.value().toObject(), index, prompt, question);
            if (!value.isUndefined())
                object.insert(it.key(), value);
        }
        return object;
    }
    if (type == u"array") {
        const QJsonObject items = schema.value(QLatin1String("items")).toObject();
        return QJsonArray{fakeValue(items, 0, prompt, question), fakeValue(items, 1, prompt, question),
                          fakeValue(items, 2, prompt, question)};
    }
    if (type == u"number")
        return 0.9 - 0.2 * index;
    if (type == u"integer")
        return index + 1;
    if (type == u"boolean")
        return true;

    const QString description = schema.value(QLatin1String("description")).toString();
    if (description.startsWith(SampleReplies::codeDescription))
        return fakeCode(prompt);
    if (description.startsWith(SampleReplies::programDescription))
        return fakeProgram();
    if (question.isEmpty())
        return SampleReplies::sampleText.arg(index + 1);
    return SampleReplies::questionSampleText.arg(index + 1).arg(question);
}

QString LlmClient::fakeCode(const QString& prompt)
{
    const unsigned k = codeCounter.fetch_add(1);

    // The last function of the prompt, up to its first unindented КРАЙ.
    QStringList collected;
    bool collecting = false;
    for (const QString& line : prompt.split(u'\n')) {
        if (line.startsWith(u"ФУНКЦИЯ")) {
            collected = {line};
            collecting = true;
        } else if (collecting) {
            collected.append(line);
        } else {
            continue;
        }
        if (line == u"КРАЙ")
            collecting = false;
    }
    if (collected.isEmpty())
        return SampleReplies::defaultFunction.join(u'\n');

    QString code = collected.join(u'\n');
    switch (k % 4) {
    case 2:
        code.replace(SampleReplies::nativeReturn, SampleReplies::foreignReturn);
        break;
    case 3: {
        static const QRegularExpression field(QStringLiteral("\\.([а-яё_]+)"));
        const QRegularExpressionMatch match = field.match(code);
        if (match.hasMatch())
            code.insert(match.capturedEnd(1), SampleReplies::missingFieldSuffix);
        break;
    }
    default:
        break;
    }
    return code;
}

QString LlmClient::fakeProgram()
{
    const unsigned k = programCounter.fetch_add(1);
    QStringList lines = SampleReplies::simulationProgram;
    lines[0] = lines[0].arg(int(k % 4) * 200 + 200);
    if (k % 3 == 2)
        lines.replace(lines.indexOf(SampleReplies::nativeLoopHeader), SampleReplies::foreignLoopHeader);
    return lines.join(u'\n');
}

void LlmClient::resetFakeCounters()
{
    codeCounter.store(0);
    programCounter.store(0);
}
