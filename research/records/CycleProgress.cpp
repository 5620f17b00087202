#include "research/records/CycleProgress.h"

#include "services/literature/JsonRead.h"

#include <QJsonArray>

#include <algorithm>

QJsonObject CycleProgress::Found::toJson() const
{
    return QJsonObject{
        {"direction", direction}, {"total", total}, {"works", QJsonArray::fromStringList(works)}};
}

CycleProgress::Found CycleProgress::Found::fromJson(const QJsonObject& o)
{
    Found found;
    found.direction = o.value("direction").toString();
    found.total = o.value("total").toInt(0);
    found.works = JsonRead::strings(o.value("works"));
    return found;
}

QJsonObject CycleProgress::toJson() const
{
    QJsonArray pairs;
    for (const QPair<QString, QString>& pair : similarPairs)
        pairs.append(QJsonArray{pair.first, pair.second});
    QJsonArray found;
    for (const Found& f : literature)
        found.append(f.toJson());
    return QJsonObject{
        {"open", open},          {"phasesDone", phasesDone}, {"notes", QJsonArray::fromStringList(notes)},
        {"similarPairs", pairs}, {"literature", found},
    };
}

CycleProgress CycleProgress::fromJson(const QJsonObject& o)
{
    CycleProgress progress;
    progress.open = o.value("open").toBool(false);
    progress.phasesDone = std::max(0, o.value("phasesDone").toInt(0));
    progress.notes = JsonRead::strings(o.value("notes"));
    for (const QJsonValue& v : o.value("similarPairs").toArray()) {
        const QStringList ids = JsonRead::strings(v);
        if (ids.size() == 2)
            progress.similarPairs.append({ids.at(0), ids.at(1)});
    }
    for (const QJsonValue& v : o.value("literature").toArray())
        progress.literature.append(Found::fromJson(v.toObject()));
    return progress;
}
