#include "app/sessions/SessionJson.h"

#include "engine/RunStatus.h"

#include <QJsonArray>

#include <algorithm>

namespace SessionJson {

namespace {

using Sessions::Attachment;
using Sessions::ChatEntry;
using Sessions::LiveEntry;
using Sessions::Session;

QJsonArray attachmentsJson(const QList<Attachment>& files)
{
    QJsonArray out;
    for (const Attachment& file : files)
        out.append(QJsonObject{{"name", file.name}, {"path", file.path}, {"size", double(file.size)}});
    return out;
}

QList<Attachment> attachmentsFrom(const QJsonArray& array)
{
    QList<Attachment> out;
    out.reserve(array.size());
    for (const QJsonValue& value : array) {
        const QJsonObject o = value.toObject();
        out.append({o["name"].toString(), o["path"].toString(), qint64(o["size"].toDouble())});
    }
    return out;
}

QStringList textsFrom(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& element : value.toArray())
        out.append(element.toString());
    return out;
}

template <typename Value>
QJsonObject hashJson(const QHash<QString, Value>& hash)
{
    QJsonObject out;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        out.insert(it.key(), QJsonValue::fromVariant(QVariant::fromValue(it.value())));
    return out;
}

QJsonArray extraJson(const QList<ChatEntry>& extra)
{
    QJsonArray out;
    for (const ChatEntry& e : extra) {
        if (e.pending != 0)
            continue;
        out.append(QJsonObject{{"user", e.user},
                               {"node", e.node},
                               {"text", e.text},
                               {"time", e.time},
                               {"files", attachmentsJson(e.files)},
                               {"at", e.at}});
    }
    return out;
}

QJsonArray liveJson(const QList<LiveEntry>& live)
{
    QJsonArray out;
    for (const LiveEntry& e : live) {
        out.append(QJsonObject{{"node", e.node},
                               {"text", e.text},
                               {"badge", e.badge},
                               {"time", e.time},
                               {"user", e.user},
                               {"working", e.working},
                               {"metrics", QJsonArray::fromVariantList(e.metrics)}});
    }
    return out;
}

QList<ChatEntry> extraFrom(const QJsonArray& array)
{
    QList<ChatEntry> out;
    out.reserve(array.size());
    for (const QJsonValue& value : array) {
        const QJsonObject o = value.toObject();
        ChatEntry e;
        e.user = o["user"].toBool();
        e.node = o["node"].toString();
        e.text = o["text"].toString();
        e.time = o["time"].toString();
        e.files = attachmentsFrom(o["files"].toArray());
        e.at = o["at"].toInt(-1);
        out.append(e);
    }
    return out;
}

QList<LiveEntry> liveFrom(const QJsonArray& array, bool* amended)
{
    QList<LiveEntry> out;
    out.reserve(array.size());
    for (const QJsonValue& value : array) {
        const QJsonObject o = value.toObject();
        if (o["working"].toBool()) {
            *amended = true;
            continue; // the step was unfinished when the session was saved
        }
        LiveEntry e;
        e.node = o["node"].toString();
        e.text = o["text"].toString();
        e.badge = o["badge"].toString();
        e.time = o["time"].toString();
        e.user = o["user"].toBool();
        e.metrics = o["metrics"].toArray().toVariantList();
        out.append(e);
    }
    return out;
}

// Same data, or both empty: an implicitly shared container changed through
// any copy detaches first, so shared data is unchanged data.
template <typename Container>
bool sameArray(const Container& a, const Container& b)
{
    return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

template <typename Container>
bool sameShared(const Container& a, const Container& b)
{
    return a.isSharedWith(b) || (a.isEmpty() && b.isEmpty());
}

} // namespace

QJsonObject toJson(const Session& s)
{
    QJsonObject details;
    for (auto it = s.details.cbegin(); it != s.details.cend(); ++it)
        details.insert(it.key(), QJsonObject::fromVariantMap(it.value()));
    QJsonObject answers;
    for (auto it = s.answers.cbegin(); it != s.answers.cend(); ++it)
        answers.insert(it.key(), QJsonArray::fromVariantList(it.value()));

    QJsonObject o{{"id", s.id},
                  {"title", s.title},
                  {"goal", s.goal},
                  {"provider", s.provider},
                  {"model", s.model},
                  {"constraints", QJsonArray::fromStringList(s.constraints)},
                  {"goalFiles", attachmentsJson(s.goalFiles)},
                  {"created", s.created.toString(Qt::ISODate)},
                  {"demo", s.demo},
                  {"loop", s.loop},
                  {"step", s.step},
                  {"playing", s.playing},
                  {"params", QJsonObject::fromVariantMap(s.params)},
                  {"confirmed", QJsonObject::fromVariantMap(s.confirmed)},
                  {"nextPick", s.nextPick},
                  {"extra", extraJson(s.extra)},
                  {"live", liveJson(s.live)},
                  {"details", details},
                  {"answers", answers},
                  {"runStatus", RunStatuses::text(s.runStatus)},
                  {"error", s.error},
                  {"usage", QJsonObject::fromVariantMap(s.usage)},
                  {"summary", QJsonObject::fromVariantMap(s.summary)},
                  {"pendingGuidance", QJsonArray::fromStringList(s.pendingGuidance)},
                  {"pendingHypotheses", QJsonArray::fromStringList(s.pendingHypotheses)},
                  {"pendingFiles", QJsonArray::fromStringList(s.pendingFiles)}};
    if (s.scripted) {
        o.insert("scripted", true);
        o.insert("scriptId", s.scriptId);
        o.insert("script", s.script);
        o.insert("task", s.task);
        o.insert("dataName", s.dataName);
        o.insert("dataText", s.dataText);
        o.insert("goalEmpty", s.goalEmpty);
        o.insert("nodeBadges", hashJson(s.nodeBadges));
        o.insert("documents", QJsonArray::fromVariantList(s.documents));
        o.insert("ranking", QJsonObject::fromVariantMap(s.ranking));
        o.insert("round", s.round);
        o.insert("rounds", s.rounds);
    }
    return o;
}

Session fromJson(const QJsonObject& o, const ReadContext& context, bool* amended)
{
    bool changed = false;
    Session s;
    s.id = o["id"].toString();
    s.title = o["title"].toString();
    s.provider = o["provider"].toString();
    s.model = o["model"].toString();
    s.goal = o["goal"].toString();
    s.constraints = textsFrom(o["constraints"]);
    s.goalFiles = attachmentsFrom(o["goalFiles"].toArray());
    s.created = QDateTime::fromString(o["created"].toString(), Qt::ISODate);
    s.demo = o["demo"].toBool(false);
    s.loop = o["loop"].toBool(true);
    if (s.demo) {
        const int last = std::max(0, context.scenarioSteps - 1);
        s.step = std::clamp(o["step"].toInt(0), 0, last);
        changed = changed || s.step != o["step"].toInt(0);
    }
    s.playing = o["playing"].toBool(false);
    s.scripted = o["scripted"].toBool(false);

    if (s.scripted) {
        s.scriptId = o["scriptId"].toString();
        s.script = o["script"].toObject();
        s.task = o["task"].toString();
        s.dataName = o["dataName"].toString();
        s.dataText = o["dataText"].toString();
        s.goalEmpty = o["goalEmpty"].toBool();
        const QJsonObject badges = o["nodeBadges"].toObject();
        for (auto it = badges.constBegin(); it != badges.constEnd(); ++it)
            s.nodeBadges.insert(it.key(), it.value().toString());
        s.documents = o["documents"].toArray().toVariantList();
        s.ranking = o["ranking"].toObject().toVariantMap();
        s.round = o["round"].toInt();
        s.rounds = o["rounds"].toInt();
    } else {
        s.params = context.scenarioDefaults;
        s.confirmed = {{"tot", false}, {"alg", false}, {"crit", false}};
    }
    const QJsonObject params = o["params"].toObject();
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        s.params.insert(it.key(), it.value().toVariant());
    const QJsonObject confirmed = o["confirmed"].toObject();
    for (auto it = confirmed.constBegin(); it != confirmed.constEnd(); ++it)
        s.confirmed.insert(it.key(), it.value().toVariant().toBool());

    s.nextPick = o["nextPick"].toString();
    s.extra = extraFrom(o["extra"].toArray());
    s.live = liveFrom(o["live"].toArray(), &changed);
    const QJsonObject details = o["details"].toObject();
    for (auto it = details.constBegin(); it != details.constEnd(); ++it)
        s.details.insert(it.key(), it.value().toObject().toVariantMap());
    const QJsonObject answers = o["answers"].toObject();
    for (auto it = answers.constBegin(); it != answers.constEnd(); ++it)
        s.answers.insert(it.key(), it.value().toArray().toVariantList());

    const QString stored = o["runStatus"].toString(QStringLiteral("idle"));
    std::optional<RunStatus> status = RunStatuses::parse(stored);
    if (!status) {
        // A stopped run can be played again; an idle one with its cards
        // confirmed could not start.
        qWarning("Сесия %s: непознато състояние на изпълнението „%s“ се чете като спряно", qPrintable(s.id),
                 qPrintable(stored));
        status = RunStatus::Stopped;
        changed = true;
    }
    // No engine runs after a restart.
    if (*status == RunStatus::Running || *status == RunStatus::Paused) {
        status = RunStatus::Stopped;
        changed = true;
    }
    s.runStatus = *status;
    s.error = o["error"].toString();
    s.usage = o["usage"].toObject().toVariantMap();
    s.summary = o["summary"].toObject().toVariantMap();
    s.pendingGuidance = textsFrom(o["pendingGuidance"]);
    s.pendingHypotheses = textsFrom(o["pendingHypotheses"]);
    s.pendingFiles = textsFrom(o["pendingFiles"]);
    if (amended)
        *amended = changed;
    return s;
}

bool sameSaved(const Session& a, const Session& b)
{
    // Every field toJson writes, and nothing else.
    const bool common = sameArray(a.id, b.id) && sameArray(a.title, b.title) && sameArray(a.goal, b.goal)
        && sameArray(a.provider, b.provider) && sameArray(a.model, b.model)
        && sameArray(a.constraints, b.constraints) && sameArray(a.goalFiles, b.goalFiles)
        && a.created == b.created && a.demo == b.demo && a.loop == b.loop && a.step == b.step
        && a.playing == b.playing && sameShared(a.params, b.params) && sameShared(a.confirmed, b.confirmed)
        && sameArray(a.nextPick, b.nextPick) && sameArray(a.extra, b.extra) && sameArray(a.live, b.live)
        && sameShared(a.details, b.details) && sameShared(a.answers, b.answers) && a.runStatus == b.runStatus
        && sameArray(a.error, b.error) && sameShared(a.usage, b.usage) && sameShared(a.summary, b.summary)
        && sameArray(a.pendingGuidance, b.pendingGuidance)
        && sameArray(a.pendingHypotheses, b.pendingHypotheses) && sameArray(a.pendingFiles, b.pendingFiles)
        && a.scripted == b.scripted;
    if (!common || !a.scripted)
        return common;
    return sameArray(a.scriptId, b.scriptId) && a.script == b.script && sameArray(a.task, b.task)
        && sameArray(a.dataName, b.dataName) && sameArray(a.dataText, b.dataText)
        && a.goalEmpty == b.goalEmpty && sameShared(a.nodeBadges, b.nodeBadges)
        && sameArray(a.documents, b.documents) && sameShared(a.ranking, b.ranking) && a.round == b.round
        && a.rounds == b.rounds;
}

} // namespace SessionJson
