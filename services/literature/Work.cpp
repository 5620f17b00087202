#include "services/literature/Work.h"

#include "services/literature/JsonRead.h"
#include "services/strings/TextCut.h"

#include <QJsonArray>

QJsonObject Work::toJson() const
{
    return QJsonObject{
        {"id", id},
        {"doi", doi},
        {"title", title},
        {"year", year},
        {"cited", cited},
        {"abstract", abstract},
        {"topic", topic},
        {"referenced", QJsonArray::fromStringList(referenced)},
        {"related", QJsonArray::fromStringList(related)},
        {"authors", QJsonArray::fromStringList(authors)},
        {"retracted", retracted},
        {"oaUrl", oaUrl},
        {"oaPdf", oaPdf},
    };
}

Work Work::fromJson(const QJsonObject& o)
{
    Work w;
    w.id = o.value("id").toString();
    w.doi = o.value("doi").toString();
    w.title = o.value("title").toString();
    w.year = o.value("year").toInt(0);
    w.cited = o.value("cited").toInt(0);
    w.abstract = o.value("abstract").toString();
    w.topic = o.value("topic").toString();
    w.referenced = JsonRead::strings(o.value("referenced"));
    w.related = JsonRead::strings(o.value("related"));
    w.authors = JsonRead::strings(o.value("authors"));
    w.retracted = o.value("retracted").toBool(false);
    w.oaUrl = o.value("oaUrl").toString();
    w.oaPdf = o.value("oaPdf").toBool(false);
    return w;
}

QString Work::pagePrefix()
{
    return QStringLiteral("https://openalex.org/");
}

QString Work::link() const
{
    if (!oaUrl.isEmpty())
        return oaUrl;
    if (!doi.isEmpty())
        return doi;
    return pagePrefix() + id;
}

QString Work::brief(int n) const
{
    // One pass over all four placeholders: a title that itself holds "%1"
    // must come out as written.
    QString text = QStringLiteral("[%1] %2 (%3, %4 цитата)")
                       .arg(id, title, QString::number(year), QString::number(cited));
    if (abstract.isEmpty())
        return text;
    text += QStringLiteral("\n  Резюме: ");
    if (abstract.size() > n)
        text += TextCut::left(abstract, n) + QChar(0x2026);
    else
        text += abstract;
    return text;
}
