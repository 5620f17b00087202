/*
 * Applies engine events to a scripted session, either storing the event's data directly or calling
 * the matching RunEvents handler and adding what scripted sessions need. Some state spans several
 * events: ask() keeps the question that asked() later moves into the live steps, and progress()
 * keeps a text per node until step() finishes that node. A run that stops, fails or finishes
 * clears the question, the cap and all progress texts through endWaiting().
 */
#include "app/engines/ScriptEvents.h"

#include "app/engines/RunEvents.h"
#include "app/sessions/EarlierRun.h"
#include "engine/Engine.h"

#include <cmath>

namespace ScriptEvents {

namespace {

using EventIntake::saved;
using EventIntake::shown;
using P = SessionPart;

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
Outcome endWaiting(Session& s, Outcome outcome)
{
    // Clears only what waits on a live run. The outcome keeps the save flag its RunEvents handler
    // chose and just gains three changed parts.
    s.ask.clear();
    s.limit.clear();
    s.progressTexts.clear();
    outcome.changed |= P::Question | P::Cap | P::Progress;
    return outcome;
}

} // namespace

Outcome ask(Session& s, const QVariantMap& e, const QDateTime&)
{
    // Kept whole because asked() takes the question's text from here; its own event is read only
    // for the node and the answer.
    s.ask = e;
    return shown(P::Question);
}

Outcome asked(Session& s, const QVariantMap& e, const QDateTime& now)
{
    const QString node = text(e, "node");
    const QString time = RunEvents::clock(now);
    SessionParts parts = P::Steps | P::Question;
    // Question and answer become two entries with the same node and time, told apart by the user
    // flag.
    s.live.append(liveEntry(node, s.ask.value(QStringLiteral("text")).toString(), time, false));
    // Called after each append with the last index, so a replay is matched against the question
    // before the answer joins the list.
    if (EarlierRun::meetStep(s, s.live.size() - 1))
        parts |= P::ChatEntries;
    s.live.append(liveEntry(node, text(e, "answer"), time, true));
    if (EarlierRun::meetStep(s, s.live.size() - 1))
        parts |= P::ChatEntries;
    // Must come after the question's text has been copied into the live entry above.
    s.ask.clear();
    return saved(parts);
}

Outcome log(Session& s, const QVariantMap& e, const QDateTime& now)
{
    s.logs.append(QVariantMap{{QStringLiteral("line"), e.value(QStringLiteral("line"))},
                              {QStringLiteral("text"), e.value(QStringLiteral("text"))},
                              {QStringLiteral("time"), RunEvents::clock(now)}});
    // Drops the oldest lines first, so the newest maxLogs remain.
    while (s.logs.size() > maxLogs)
        s.logs.removeFirst();
    return shown(P::Log);
}

Outcome view(Session&, const QVariantMap& e, const QDateTime&)
{
    Outcome outcome;
    // Anything but "schema", a missing key included, asks for the chat.
    outcome.view = text(e, "view") == u"schema" ? QStringLiteral("diagram") : QStringLiteral("chat");
    return outcome;
}

Outcome limit(Session& s, const QVariantMap& e, const QDateTime&)
{
    s.limit = e;
    Outcome outcome = shown(P::Cap);
    // Brings the chat forward, besides storing the cap.
    outcome.view = QStringLiteral("chat");
    return outcome;
}

Outcome badge(Session& s, const QVariantMap& e, const QDateTime&)
{
    s.nodeBadges.insert(text(e, "node"), text(e, "badge"));
    return saved(P::Badges);
}

Outcome round(Session& s, const QVariantMap& e, const QDateTime&)
{
    s.round = e.value(QStringLiteral("number")).toInt();
    s.rounds = e.value(QStringLiteral("total")).toInt();
    return saved(P::Rounds);
}

Outcome resume(Session&, const QVariantMap&, const QDateTime&)
{
    // The type is known but changes nothing, so nothing is redrawn or saved.
    return {};
}

Outcome document(Session& s, const QVariantMap& e, const QDateTime&)
{
    const QVariant name = e.value(QStringLiteral("name"));
    const QVariantMap document{{QStringLiteral("name"), name},
                               {QStringLiteral("text"), e.value(QStringLiteral("text"))}};
    // A document with a known name is replaced in place and keeps its position; a new name goes to
    // the end.
    bool replaced = false;
    for (QVariant& element : s.documents) {
        if (element.toMap().value(QStringLiteral("name")) == name) {
            element = document;
            replaced = true;
        }
    }
    if (!replaced)
        s.documents.append(document);
    return saved(P::Documents);
}

Outcome progress(Session& s, const QVariantMap& e, const QDateTime&)
{
    s.progressTexts.insert(text(e, "node"), progressText(e));
    return shown(P::Progress);
}

Outcome ranking(Session& s, const QVariantMap& e, const QDateTime&)
{
    // Replaces the whole ranking. Unlike RunEvents::live, this is saved to the file.
    s.ranking = {{QStringLiteral("rows"), e.value(QStringLiteral("hyps"))},
                 {QStringLiteral("field"), e.value(QStringLiteral("field"))},
                 {QStringLiteral("unit"), e.value(QStringLiteral("unit"))}};
    return saved(P::Ranking);
}

Outcome step(Session& s, const QVariantMap& e, const QDateTime& now)
{
    Outcome outcome = RunEvents::step(s, e, now);
    // A step still working keeps its progress text. P::Progress is reported only if a text was
    // really removed.
    if (!e.value(QStringLiteral("working")).toBool() && s.progressTexts.remove(text(e, "node")))
        outcome.changed |= P::Progress;
    return outcome;
}

Outcome answer(Session& s, const QVariantMap& e, const QDateTime& now)
{
    // An answer with a node needs no place. One without is stored under the empty node with the
    // current list sizes: after 5 live entries and 2 extra ones, "at" is 5 and "after" is 2.
    if (!text(e, "node").isEmpty())
        return RunEvents::answer(s, e, now);
    // Said by the method outside its work blocks: its place in the chat.
    const QVariantMap place{{QStringLiteral("at"), int(s.live.size())},
                            {QStringLiteral("after"), int(s.extra.size())}};
    return RunEvents::answer(s, e, now, place);
}

Outcome status(Session& s, const QVariantMap& e, const QDateTime& now)
{
    const Outcome outcome = RunEvents::status(s, e, now);
    // The outcome doesn't carry the status, so it is read from the event again. Any status but
    // Stopped leaves an open question waiting.
    return Engine::statusOf(e) == RunStatus::Stopped ? endWaiting(s, outcome) : outcome;
}

Outcome error(Session& s, const QVariantMap& e, const QDateTime& now)
{
    return endWaiting(s, RunEvents::error(s, e, now));
}

Outcome finished(Session& s, const QVariantMap& e, const QDateTime& now)
{
    return endWaiting(s, RunEvents::finished(s, e, now));
}

QString progressText(const QVariantMap& event)
{
    // The presence of "total" decides, not its value: done 3 and total 10 give "3 / 10", even if a
    // percent came too.
    if (event.contains(QStringLiteral("total")))
        return QStringLiteral("%1 / %2")
            .arg(event.value(QStringLiteral("done")).toInt())
            .arg(event.value(QStringLiteral("total")).toInt());
    // std::round takes halves away from zero.
    const double percent = std::round(event.value(QStringLiteral("percent")).toDouble());
    // A percent of 12.5 with the text "x" gives "13% x"; without a text, trimmed() removes the
    // space left after the sign.
    return (QString::number(qint64(percent)) + QStringLiteral("% ") + text(event, "text")).trimmed();
}

} // namespace ScriptEvents
