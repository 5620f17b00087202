#include "app/engines/ScriptEvents.h"

#include <QHash>

#include <cmath>
#include <functional>

namespace ScriptEvents {

namespace {

using Handler = std::function<Outcome(Sessions::Session&, const QVariantMap&, const QString& now)>;

QString text(const QVariantMap& event, const char* key)
{
    return event.value(QLatin1String(key)).toString();
}

Sessions::LiveEntry liveEntry(const QString& node, const QString& text, const QString& time, bool user)
{
    Sessions::LiveEntry entry;
    entry.node = node;
    entry.text = text;
    entry.time = time;
    entry.user = user;
    return entry;
}

// A run that ends, stops or fails answers nothing any more.
void endWaiting(Sessions::Session& s)
{
    s.ask.clear();
    s.limit.clear();
    s.progressTexts.clear();
}

// Everything but the log and the documents.
constexpr ViewArea::Areas runAreas = ViewArea::all() & ~ViewArea::Areas(ViewArea::Log);

// Fully taken in, and what it may have changed.
Outcome taken(ViewArea::Areas areas = runAreas)
{
    return {true, {}, areas};
}
// Passed on to the common intake, which also says what changed: every type
// passed on from here changes what the common intake redraws anyway.
const Outcome passedOn{false, {}, {}};

const QHash<QString, Handler>& handlers()
{
    static const QHash<QString, Handler> table = {
        {QStringLiteral("ask"),
         [](Sessions::Session& s, const QVariantMap& e, const QString&) {
             s.ask = e;
             return taken();
         }},
        {QStringLiteral("asked"),
         [](Sessions::Session& s, const QVariantMap& e, const QString& now) {
             const QString node = text(e, "node");
             s.live.append(liveEntry(node, s.ask.value(QStringLiteral("text")).toString(), now, false));
             s.live.append(liveEntry(node, text(e, "answer"), now, true));
             s.ask.clear();
             return taken();
         }},
        {QStringLiteral("log"),
         [](Sessions::Session& s, const QVariantMap& e, const QString& now) {
             s.logs.append(QVariantMap{{QStringLiteral("line"), e.value(QStringLiteral("line"))},
                                       {QStringLiteral("text"), e.value(QStringLiteral("text"))},
                                       {QStringLiteral("time"), now}});
             while (s.logs.size() > maxLogs)
                 s.logs.removeFirst();
             return taken(ViewArea::Log);
         }},
        {QStringLiteral("view"),
         [](Sessions::Session&, const QVariantMap& e, const QString&) {
             return Outcome{
                 true, text(e, "view") == u"schema" ? QStringLiteral("diagram") : QStringLiteral("chat"), {}};
         }},
        {QStringLiteral("live"),
         [](Sessions::Session& s, const QVariantMap& e, const QString&) {
             s.ranking = {{QStringLiteral("rows"), e.value(QStringLiteral("hyps"))},
                          {QStringLiteral("field"), e.value(QStringLiteral("field"))},
                          {QStringLiteral("unit"), e.value(QStringLiteral("unit"))}};
             // The results, the reader and the chat's closing row read it.
             return taken(ViewArea::Results | ViewArea::Chat);
         }},
        {QStringLiteral("limit"),
         [](Sessions::Session& s, const QVariantMap& e, const QString&) {
             s.limit = e;
             return Outcome{true, QStringLiteral("chat"), runAreas};
         }},
        {QStringLiteral("badge"),
         [](Sessions::Session& s, const QVariantMap& e, const QString&) {
             s.nodeBadges.insert(text(e, "node"), text(e, "badge"));
             return taken(ViewArea::Diagram);
         }},
        {QStringLiteral("round"),
         [](Sessions::Session& s, const QVariantMap& e, const QString&) {
             s.round = e.value(QStringLiteral("number")).toInt();
             s.rounds = e.value(QStringLiteral("total")).toInt();
             return taken();
         }},
        {QStringLiteral("resume"),
         [](Sessions::Session&, const QVariantMap&, const QString&) { return taken({}); }},
        {QStringLiteral("document"),
         [](Sessions::Session& s, const QVariantMap& e, const QString&) {
             const QVariant name = e.value(QStringLiteral("name"));
             const QVariantMap document{{QStringLiteral("name"), name},
                                        {QStringLiteral("text"), e.value(QStringLiteral("text"))}};
             bool replaced = false;
             for (QVariant& element : s.documents) {
                 if (element.toMap().value(QStringLiteral("name")) == name) {
                     element = document;
                     replaced = true;
                 }
             }
             if (!replaced)
                 s.documents.append(document);
             // Listed beside the log, counted on the status line, read in the results.
             return taken(ViewArea::all());
         }},
        {QStringLiteral("progress"),
         [](Sessions::Session& s, const QVariantMap& e, const QString&) {
             s.progressTexts.insert(text(e, "node"), progressText(e));
             return taken(ViewArea::Chat);
         }},
        {QStringLiteral("step"),
         [](Sessions::Session& s, const QVariantMap& e, const QString&) {
             if (!e.value(QStringLiteral("working")).toBool())
                 s.progressTexts.remove(text(e, "node"));
             return passedOn;
         }},
        {QStringLiteral("status"),
         [](Sessions::Session& s, const QVariantMap& e, const QString&) {
             if (text(e, "state") == u"stopped")
                 endWaiting(s);
             return passedOn;
         }},
        {QStringLiteral("error"),
         [](Sessions::Session& s, const QVariantMap&, const QString&) {
             endWaiting(s);
             return passedOn;
         }},
        {QStringLiteral("finished"),
         [](Sessions::Session& s, const QVariantMap&, const QString&) {
             endWaiting(s);
             return passedOn;
         }},
    };
    return table;
}

} // namespace

QString progressText(const QVariantMap& event)
{
    if (event.contains(QStringLiteral("total")))
        return QStringLiteral("%1 / %2")
            .arg(event.value(QStringLiteral("done")).toInt())
            .arg(event.value(QStringLiteral("total")).toInt());
    // std::round takes halves away from zero.
    const double percent = std::round(event.value(QStringLiteral("percent")).toDouble());
    return (QString::number(qint64(percent)) + QStringLiteral("% ") + text(event, "text")).trimmed();
}

Outcome apply(Sessions::Session& session, const QString& type, const QVariantMap& event, const QDateTime& now)
{
    const auto it = handlers().constFind(type);
    if (it == handlers().cend())
        return passedOn;
    return it.value()(session, event, now.toString(QStringLiteral("HH:mm")));
}

} // namespace ScriptEvents
