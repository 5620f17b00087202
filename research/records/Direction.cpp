#include "research/records/Direction.h"

#include "services/literature/JsonRead.h"

#include <QJsonArray>

QJsonObject Direction::toJson() const
{
    return QJsonObject{
        {"title", title},
        {"rationale", rationale},
        {"topic", topic},
        {"query", query},
        {"value", value},
        {"source", source},
        {"moreQueries", QJsonArray::fromStringList(moreQueries)},
    };
}

Direction Direction::fromJson(const QJsonObject& o)
{
    Direction d;
    d.title = o.value("title").toString();
    d.rationale = o.value("rationale").toString();
    d.topic = o.value("topic").toString();
    d.query = o.value("query").toString();
    d.value = o.value("value").toDouble(0.0);
    d.source = o.value("source").toString();
    d.moreQueries = JsonRead::strings(o.value("moreQueries"));
    return d;
}

QStringList Direction::queries() const
{
    QStringList result;
    auto add = [&result](const QString& candidate) {
        const QString simple = candidate.simplified();
        if (simple.isEmpty() || result.contains(simple, Qt::CaseInsensitive))
            return;
        result.append(simple);
    };
    add(query);
    for (const QString& q : moreQueries)
        add(q);
    if (result.isEmpty() && !title.isEmpty())
        result.append(title);
    return result;
}
