#include "script/library/ScriptSnapshot.h"

#include <QJsonArray>

namespace Script {

QJsonObject ScriptSnapshot::toJson() const
{
    QJsonArray list;
    for (const auto& include : includes)
        list.append(
            QJsonObject{{QStringLiteral("name"), include.first}, {QStringLiteral("text"), include.second}});
    return QJsonObject{
        {QStringLiteral("name"), name}, {QStringLiteral("text"), text}, {QStringLiteral("includes"), list}};
}

ScriptSnapshot ScriptSnapshot::fromJson(const QJsonObject& object)
{
    ScriptSnapshot snapshot;
    snapshot.name = object.value(QStringLiteral("name")).toString();
    snapshot.text = object.value(QStringLiteral("text")).toString();
    const QJsonArray list = object.value(QStringLiteral("includes")).toArray();
    for (const QJsonValue& item : list) {
        const QJsonObject include = item.toObject();
        snapshot.includes.append({include.value(QStringLiteral("name")).toString(),
                                  include.value(QStringLiteral("text")).toString()});
    }
    return snapshot;
}

} // namespace Script
