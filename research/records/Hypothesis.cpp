#include "research/records/Hypothesis.h"

#include "services/literature/JsonRead.h"

#include <QJsonArray>

QJsonObject Hypothesis::toJson() const
{
    return QJsonObject{
        {"id", id},
        {"title", title},
        {"statement", statement},
        {"rationale", rationale},
        {"test", test},
        {"effect", effect},
        {"query", query},
        {"assumptions", QJsonArray::fromStringList(assumptions)},
        {"direction", direction},
        {"origin", origin},
        {"parents", QJsonArray::fromStringList(parents)},
        {"cycle", cycle},
        {"elo", elo},
        {"matches", matches},
        {"wins", wins},
        {"status", status},
        {"score", score},
        {"verdict", verdict},
        {"review", review},
        {"similarWorks", similarWorks},
        {"evidence", QJsonArray::fromStringList(evidence)},
        {"cluster", cluster},
    };
}

Hypothesis Hypothesis::fromJson(const QJsonObject& o)
{
    Hypothesis h;
    h.id = o.value("id").toString();
    h.title = o.value("title").toString();
    h.statement = o.value("statement").toString();
    h.rationale = o.value("rationale").toString();
    h.test = o.value("test").toString();
    h.effect = o.value("effect").toString();
    h.query = o.value("query").toString();
    h.assumptions = JsonRead::strings(o.value("assumptions"));
    h.direction = o.value("direction").toString();
    h.origin = o.value("origin").toString();
    h.parents = JsonRead::strings(o.value("parents"));
    h.cycle = o.value("cycle").toInt(0);
    h.elo = o.value("elo").toDouble(1200.0);
    h.matches = o.value("matches").toInt(0);
    h.wins = o.value("wins").toInt(0);
    h.status = o.value("status").toString(QStringLiteral("new"));
    h.score = o.value("score").toDouble(-1.0);
    h.verdict = o.value("verdict").toString();
    h.review = o.value("review").toString();
    h.similarWorks = o.value("similarWorks").toInt(-1);
    h.evidence = JsonRead::strings(o.value("evidence"));
    h.cluster = o.value("cluster").toInt(-1);
    return h;
}

QString Hypothesis::brief() const
{
    QString text = QStringLiteral("%1 · %2\n%3").arg(id, title, statement);
    if (!test.isEmpty())
        text += QStringLiteral("\nПроверка: ") + test;
    if (!effect.isEmpty())
        text += QStringLiteral("\nОчакван ефект: ") + effect;
    return text;
}
