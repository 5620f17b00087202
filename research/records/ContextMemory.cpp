#include "research/records/ContextMemory.h"

#include "research/records/RecordArrays.h"
#include "services/files/AtomicFile.h"
#include "services/files/PrivateFiles.h"
#include "services/literature/JsonRead.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

QJsonObject ContextMemory::toJson() const
{
    // By id, so that the same memory always gives the same file.
    QStringList ids = works.keys();
    ids.sort();
    QJsonArray allWorks;
    for (const QString& id : ids)
        allWorks.append(works.value(id).toJson());

    return QJsonObject{
        {"goal", goal},
        {"constraints", QJsonArray::fromStringList(constraints)},
        {"preferences", QJsonArray::fromStringList(preferences)},
        {"anchors", QJsonArray::fromStringList(anchors)},
        {"attachments", QJsonArray::fromStringList(attachments)},
        {"seedWorks", RecordArrays::toJson(seedWorks)},
        {"topics", RecordArrays::toJson(topics)},
        {"directions", RecordArrays::toJson(directions)},
        {"hyps", RecordArrays::toJson(hyps)},
        {"matches", RecordArrays::toJson(matches)},
        {"works", allWorks},
        {"reviewNotes", QJsonArray::fromStringList(reviewNotes)},
        {"metaFeedback", metaFeedback},
        {"guidance", QJsonArray::fromStringList(guidance)},
        {"lastTop", QJsonArray::fromStringList(lastTop)},
        {"cycle", cycle},
        {"nextId", nextId},
        {"overview", overview},
        {"contacts", QJsonArray::fromStringList(contacts)},
        {"usage", QJsonObject::fromVariantMap(usage)},
        {"cycleProgress", progress.toJson()},
    };
}

void ContextMemory::fromJson(const QJsonObject& o)
{
    goal = o.value("goal").toString();
    constraints = JsonRead::strings(o.value("constraints"));
    preferences = JsonRead::strings(o.value("preferences"));
    anchors = JsonRead::strings(o.value("anchors"));
    attachments = JsonRead::strings(o.value("attachments"));
    seedWorks = RecordArrays::fromJson<Work>(o.value("seedWorks"));
    topics = RecordArrays::fromJson<Topic>(o.value("topics"));
    directions = RecordArrays::fromJson<Direction>(o.value("directions"));
    hyps = RecordArrays::fromJson<Hypothesis>(o.value("hyps"));
    matches = RecordArrays::fromJson<Match>(o.value("matches"));
    works.clear();
    for (const QJsonValue& v : o.value("works").toArray()) {
        const Work w = Work::fromJson(v.toObject());
        works.insert(w.id, w);
    }
    reviewNotes = JsonRead::strings(o.value("reviewNotes"));
    metaFeedback = o.value("metaFeedback").toString();
    guidance = JsonRead::strings(o.value("guidance"));
    lastTop = JsonRead::strings(o.value("lastTop"));
    cycle = o.value("cycle").toInt(0);
    nextId = o.value("nextId").toInt(1);
    overview = o.value("overview").toString();
    contacts = JsonRead::strings(o.value("contacts"));
    usage = o.value("usage").toObject().toVariantMap();
    progress = CycleProgress::fromJson(o.value("cycleProgress").toObject());
}

bool ContextMemory::save(const QString& path, QString* error) const
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("Паметта не може да се запише в „%1“: %2").arg(path, reason);
        return false;
    };

    const QString folder = QFileInfo(path).absolutePath();
    QString why;
    if (!PrivateFiles::makeFolder(folder, &why))
        return fail(QStringLiteral("папката „%1“ не може да се създаде: %2").arg(folder, why));

    const QString reason = AtomicFile::replace(path, QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
    return reason.isEmpty() || fail(reason);
}

bool ContextMemory::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    fromJson(document.object());
    return true;
}

Hypothesis* ContextMemory::find(const QString& id)
{
    for (Hypothesis& h : hyps) {
        if (h.id == id)
            return &h;
    }
    return nullptr;
}

QList<Hypothesis> ContextMemory::active() const
{
    QList<Hypothesis> result;
    for (const Hypothesis& h : hyps) {
        if (h.status == u"new" || h.status == u"reviewed")
            result.append(h);
    }
    return result;
}

QList<Hypothesis> ContextMemory::ranked() const
{
    QList<Hypothesis> result = active();
    std::stable_sort(result.begin(), result.end(),
                     [](const Hypothesis& x, const Hypothesis& y) { return x.elo > y.elo; });
    return result;
}

QStringList ContextMemory::topIds(int n) const
{
    const QList<Hypothesis> list = ranked();
    const qsizetype count = n < 0 ? list.size() : qMin<qsizetype>(n, list.size());
    QStringList ids;
    for (qsizetype i = 0; i < count; ++i)
        ids.append(list.at(i).id);
    return ids;
}
