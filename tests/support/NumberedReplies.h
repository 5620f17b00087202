#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace NumberedReplies {

// Marks every sample text of a reply with the reply's number, so that no two
// replies say the same and a question asked again shows in its prompt.
inline QJsonValue numbered(const QJsonValue& value, int n)
{
    if (value.isString() && value.toString().startsWith(QStringLiteral("Примерен текст")))
        return QStringLiteral("%1 · отговор %2").arg(value.toString()).arg(n);
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray())
            out.append(numbered(item, n));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out = value.toObject();
        for (auto it = out.begin(); it != out.end(); ++it)
            it.value() = numbered(it.value(), n);
        return out;
    }
    return value;
}

} // namespace NumberedReplies
