#include "app/sessions/SessionJson.h"

#include "app/sessions/ChatPlaces.h"
#include "app/sessions/EarlierRun.h"
#include "app/sessions/SessionFieldKinds.h"

#include <algorithm>
#include <optional>

namespace SessionFieldKinds {

using Sessions::Attachment;
using Sessions::ChatEntry;
using Sessions::LiveEntry;
using Sessions::Session;

namespace {

// A reply still awaited is not saved.
struct SavedReplies : Records<ChatEntry> {
    static bool kept(const ChatEntry& e) { return e.pending == 0; }
};

// A step saved while its node was working was never finished.
struct FinishedSteps : Records<LiveEntry> {
    static bool fixUp(LiveEntry& e) { return !e.working; }
};

// Where the last run ended, counted in the chat entries the file keeps: a
// reply still awaited before it is not saved.
QVariantMap savedEnd(const Session& s)
{
    QVariantMap end = s.ended;
    const qsizetype before = ChatPlaces::entriesBeforeEnd(s);
    if (before < 0)
        return end;
    const auto kept = std::count_if(s.extra.cbegin(), s.extra.cbegin() + std::min(before, s.extra.size()),
                                    [](const ChatEntry& e) { return SavedReplies::kept(e); });
    end.insert(QStringLiteral("after"), int(kept + std::max<qsizetype>(before - s.extra.size(), 0)));
    return end;
}

Field<Session> endedField()
{
    Field<Session> f = fieldWhenSet<&Session::ended>(QLatin1StringView("ended"));
    f.json = [](const Session& s) { return QJsonValue(QJsonObject::fromVariantMap(savedEnd(s))); };
    f.text = [](IndentedJson& out, const Session& s, int depth) { out.variant(savedEnd(s), depth); };
    return f;
}

// While a resumed run replays, the file holds what the chat shows (`shown`
// of the member and of its `earlier` copy): a crash in the replay loses
// nothing the earlier run showed, and the places of the chat entries
// written meanwhile stand among its steps.
template <auto member, auto earlier, typename K, auto shown>
Field<Session> shownField(QLatin1StringView key)
{
    Field<Session> f = field<member, K>(key);
    f.json = [](const Session& s) { return QJsonValue(K::json(shown(s))); };
    f.same = [](const Session& a, const Session& b) {
        return K::same(a.*member, b.*member) && K::same(a.*earlier, b.*earlier);
    };
    f.text = [](IndentedJson& out, const Session& s, int depth) { K::text(out, shown(s), depth); };
    return f;
}

} // namespace

// clang-format off
template <>
const QList<Field<Attachment>>& fieldsOf<Attachment>()
{
    static const QList<Field<Attachment>> fields = sortedByKey<Attachment>({
        field<&Attachment::name>(QLatin1StringView("name")),
        field<&Attachment::path>(QLatin1StringView("path")),
        field<&Attachment::size>(QLatin1StringView("size")),
    });
    return fields;
}

template <>
const QList<Field<ChatEntry>>& fieldsOf<ChatEntry>()
{
    static const QList<Field<ChatEntry>> fields = sortedByKey<ChatEntry>({
        field<&ChatEntry::user>(QLatin1StringView("user")),
        field<&ChatEntry::node>(QLatin1StringView("node")),
        field<&ChatEntry::text>(QLatin1StringView("text")),
        field<&ChatEntry::time>(QLatin1StringView("time")),
        field<&ChatEntry::files, ListOf<Attachment>>(QLatin1StringView("files")),
        field<&ChatEntry::at>(QLatin1StringView("at")),
        fieldWhenSet<&ChatEntry::unanswered>(QLatin1StringView("unanswered")),
    });
    return fields;
}

template <>
const QList<Field<LiveEntry>>& fieldsOf<LiveEntry>()
{
    static const QList<Field<LiveEntry>> fields = sortedByKey<LiveEntry>({
        field<&LiveEntry::node>(QLatin1StringView("node")),
        field<&LiveEntry::text>(QLatin1StringView("text")),
        field<&LiveEntry::badge>(QLatin1StringView("badge")),
        field<&LiveEntry::time>(QLatin1StringView("time")),
        field<&LiveEntry::user>(QLatin1StringView("user")),
        field<&LiveEntry::working>(QLatin1StringView("working")),
        field<&LiveEntry::metrics>(QLatin1StringView("metrics")),
    });
    return fields;
}

// Every saved field of a session, once. The members not named here live
// only while the program runs (SessionJson's copyUnsaved names them).
template <>
const QList<Field<Session>>& fieldsOf<Session>()
{
    constexpr bool scripted = true;
    static const QList<Field<Session>> fields = sortedByKey<Session>({
        field<&Session::id>(QLatin1StringView("id")),
        field<&Session::title>(QLatin1StringView("title")),
        field<&Session::goal>(QLatin1StringView("goal")),
        field<&Session::provider>(QLatin1StringView("provider")),
        field<&Session::model>(QLatin1StringView("model")),
        field<&Session::constraints>(QLatin1StringView("constraints")),
        field<&Session::goalFiles, ListOf<Attachment>>(QLatin1StringView("goalFiles")),
        field<&Session::created>(QLatin1StringView("created")),
        field<&Session::demo>(QLatin1StringView("demo")),
        field<&Session::loop>(QLatin1StringView("loop")),
        field<&Session::step>(QLatin1StringView("step")),
        field<&Session::playing>(QLatin1StringView("playing")),
        field<&Session::params>(QLatin1StringView("params")),
        field<&Session::confirmed, Flags>(QLatin1StringView("confirmed")),
        field<&Session::nextPick>(QLatin1StringView("nextPick")),
        field<&Session::extra, ListOf<ChatEntry, SavedReplies>>(QLatin1StringView("extra")),
        shownField<&Session::live, &Session::earlierSteps, ListOf<LiveEntry, FinishedSteps>,
                   &EarlierRun::shownSteps>(QLatin1StringView("live")),
        field<&Session::details>(QLatin1StringView("details")),
        shownField<&Session::answers, &Session::earlierAnswers, Kind<QHash<QString, QVariantList>>,
                   &EarlierRun::shownAnswers>(QLatin1StringView("answers")),
        field<&Session::runStatus>(QLatin1StringView("runStatus")),
        field<&Session::error>(QLatin1StringView("error")),
        endedField(),
        field<&Session::usage>(QLatin1StringView("usage")),
        field<&Session::summary>(QLatin1StringView("summary")),
        field<&Session::pendingGuidance>(QLatin1StringView("pendingGuidance")),
        field<&Session::pendingHypotheses>(QLatin1StringView("pendingHypotheses")),
        field<&Session::pendingFiles>(QLatin1StringView("pendingFiles")),
        field<&Session::scripted>(QLatin1StringView("scripted"), scripted),
        field<&Session::scriptId>(QLatin1StringView("scriptId"), scripted),
        field<&Session::script>(QLatin1StringView("script"), scripted),
        field<&Session::task>(QLatin1StringView("task"), scripted),
        field<&Session::dataName>(QLatin1StringView("dataName"), scripted),
        field<&Session::dataText>(QLatin1StringView("dataText"), scripted),
        field<&Session::goalEmpty>(QLatin1StringView("goalEmpty"), scripted),
        field<&Session::nodeBadges>(QLatin1StringView("nodeBadges"), scripted),
        field<&Session::documents>(QLatin1StringView("documents"), scripted),
        field<&Session::ranking>(QLatin1StringView("ranking"), scripted),
        field<&Session::round>(QLatin1StringView("round"), scripted),
        field<&Session::rounds>(QLatin1StringView("rounds"), scripted),
    });
    return fields;
}
// clang-format on

} // namespace SessionFieldKinds

namespace SessionJson {

using namespace SessionFieldKinds;
using Sessions::Session;

QJsonObject toJson(const Session& s)
{
    QJsonObject o;
    for (const Field<Session>& f : fieldsOf<Session>()) {
        if ((!f.scriptedOnly || s.scripted) && written(f, s))
            o.insert(f.key, f.json(s));
    }
    return o;
}

namespace {

// What the session list shows of a session (with the members never saved).
bool isListed(QLatin1StringView key)
{
    static const QList<QLatin1StringView> keys = {
        QLatin1StringView("confirmed"), QLatin1StringView("created"), QLatin1StringView("demo"),
        QLatin1StringView("id"),        QLatin1StringView("playing"), QLatin1StringView("runStatus"),
        QLatin1StringView("scripted"),  QLatin1StringView("step"),    QLatin1StringView("title"),
    };
    return keys.contains(key);
}

// The fields of `o` that `wanted` names, read over the start values.
Session readFields(const QJsonObject& o, const ReadContext& context, Reading& reading,
                   bool (*wanted)(QLatin1StringView))
{
    Session s;
    s.scripted = o.value(QLatin1StringView("scripted")).toBool(false);
    if (!s.scripted) {
        // A built-in session's saved parameters and confirmations are read
        // over the defaults, so keys the save lacks keep them.
        if (!wanted || wanted(QLatin1StringView("params")))
            s.params = context.scenarioDefaults;
        s.confirmed = {{"tot", false}, {"alg", false}, {"crit", false}};
    }
    for (const Field<Session>& f : fieldsOf<Session>()) {
        if ((f.scriptedOnly && !s.scripted) || (wanted && !wanted(f.key)))
            continue;
        const auto found = o.constFind(f.key);
        if (found != o.constEnd())
            f.read(*found, s, reading);
    }
    return s;
}

// Only the demo plays steps: its step stays within the scenario.
void settleStep(Session& s, const ReadContext& context, Reading& reading)
{
    if (s.demo) {
        const int saved = s.step;
        s.step = std::clamp(saved, 0, std::max(0, context.scenarioSteps - 1));
        reading.amended = reading.amended || s.step != saved;
    } else {
        s.step = 0;
    }
}

// The places in the chat stay with their rows when the steps saved
// unfinished are left out; a run saved going ended where the file stops.
void keepPlaces(Session& s, const QJsonObject& o, const Reading& reading)
{
    QList<qsizetype> dropped;
    const QJsonArray live = o.value(QLatin1StringView("live")).toArray();
    for (qsizetype i = 0; i < live.size(); ++i) {
        if (live.at(i).toObject().value(QLatin1StringView("working")).toBool(false))
            dropped.append(i);
    }
    ChatPlaces::shiftForDroppedSteps(s, dropped);
    if (reading.runCut)
        ChatPlaces::endHere(s, QString());
}

} // namespace

Session fromJson(const QJsonObject& o, const ReadContext& context, bool* amended)
{
    Reading reading;
    Session s = readFields(o, context, reading, nullptr);
    settleStep(s, context, reading);
    keepPlaces(s, o, reading);
    if (reading.unknownStatus)
        qWarning("Сесия %s: непознато състояние на изпълнението „%s“ се чете като спряно", qPrintable(s.id),
                 qPrintable(*reading.unknownStatus));
    if (amended)
        *amended = reading.amended;
    return s;
}

std::optional<Session> listedFromJson(const QJsonObject& o, const ReadContext& context)
{
    // A step saved unfinished is amended by the whole read (see FinishedSteps).
    for (const QJsonValue& step : o.value(QLatin1StringView("live")).toArray()) {
        if (step.toObject().value(QLatin1StringView("working")).toBool(false))
            return std::nullopt;
    }
    Reading reading;
    Session s = readFields(o, context, reading, isListed);
    if (s.demo)
        return std::nullopt;
    settleStep(s, context, reading);
    if (reading.amended)
        return std::nullopt;
    s.shelved = true;
    return s;
}

namespace {

// What a session holds only while the app runs: never in the file, so a
// shelved session keeps it.
void copyUnsaved(Session& to, const Session& from)
{
    to.selectedNode = from.selectedNode;
    to.liveHyps = from.liveHyps;
    to.liveCycle = from.liveCycle;
    to.liveAt = from.liveAt;
    to.ask = from.ask;
    to.limit = from.limit;
    to.progressTexts = from.progressTexts;
    to.logs = from.logs;
    to.earlierSteps = from.earlierSteps;
    to.earlierAnswers = from.earlierAnswers;
}

} // namespace

Session shelved(const Session& whole)
{
    Session s;
    for (const Field<Session>& f : fieldsOf<Session>()) {
        if (isListed(f.key))
            f.copy(whole, s);
    }
    copyUnsaved(s, whole);
    s.shelved = true;
    return s;
}

void unshelve(Session& whole, const Session& shelved)
{
    copyUnsaved(whole, shelved);
    whole.shelved = false;
}

bool sameSaved(const Session& a, const Session& b)
{
    if (a.scripted != b.scripted || a.shelved != b.shelved)
        return false;
    for (const Field<Session>& f : fieldsOf<Session>()) {
        if ((!f.scriptedOnly || a.scripted) && !f.same(a, b))
            return false;
    }
    return true;
}

void writeText(IndentedJson& out, const Session& s, int depth)
{
    IndentedJson::Container object(out, '{', depth);
    for (const Field<Session>& f : fieldsOf<Session>()) {
        if ((f.scriptedOnly && !s.scripted) || !written(f, s))
            continue;
        object.key(f.key);
        f.text(out, s, object.inner());
    }
    object.close();
}

} // namespace SessionJson
