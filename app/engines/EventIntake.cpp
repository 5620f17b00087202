/*
 * Finds the handler for an engine event by its "type" string and runs the one that fits the
 * session's kind. The handler changes the session in place and returns an Outcome, which tells the
 * caller which parts changed and whether to save. The built-in and scripted handlers share one
 * signature, so a table row can mix both families, as "usage" does by naming the same function
 * twice.
 */
#include "app/engines/EventIntake.h"

#include "app/engines/RunEvents.h"
#include "app/engines/ScriptEvents.h"

#include <QHash>

namespace EventIntake {

namespace {

using Handler = Outcome (*)(Sessions::Session&, const QVariantMap&, const QDateTime&);

// A type's handler for built-in sessions and for scripted ones; none: the
// sessions of that kind ignore it.
struct Handlers {
    // Null from "ask" down to "progress", the types that only change scripted sessions.
    Handler builtIn;
    // Set in every row. "live" leads to ScriptEvents::ranking, so a scripted session gets its
    // ranking from the event that fills liveHyps in a built-in one.
    Handler scripted;
};

// The one table of the engines' events.
const QHash<QString, Handlers>& table()
{
    // clang-format off
    static const QHash<QString, Handlers> handlers = {
        {QStringLiteral("step"),     {RunEvents::step,     ScriptEvents::step}},
        {QStringLiteral("live"),     {RunEvents::live,     ScriptEvents::ranking}},
        {QStringLiteral("usage"),    {RunEvents::usage,    RunEvents::usage}},
        {QStringLiteral("error"),    {RunEvents::error,    ScriptEvents::error}},
        {QStringLiteral("detail"),   {RunEvents::detail,   RunEvents::detail}},
        {QStringLiteral("answer"),   {RunEvents::answer,   ScriptEvents::answer}},
        {QStringLiteral("status"),   {RunEvents::status,   ScriptEvents::status}},
        {QStringLiteral("fresh"),    {RunEvents::fresh,    RunEvents::fresh}},
        {QStringLiteral("finished"), {RunEvents::finished, ScriptEvents::finished}},
        {QStringLiteral("notice"),   {RunEvents::notice,   RunEvents::notice}},
        {QStringLiteral("ask"),      {nullptr,             ScriptEvents::ask}},
        {QStringLiteral("asked"),    {nullptr,             ScriptEvents::asked}},
        {QStringLiteral("log"),      {nullptr,             ScriptEvents::log}},
        {QStringLiteral("view"),     {nullptr,             ScriptEvents::view}},
        {QStringLiteral("limit"),    {nullptr,             ScriptEvents::limit}},
        {QStringLiteral("badge"),    {nullptr,             ScriptEvents::badge}},
        {QStringLiteral("round"),    {nullptr,             ScriptEvents::round}},
        {QStringLiteral("resume"),   {nullptr,             ScriptEvents::resume}},
        {QStringLiteral("document"), {nullptr,             ScriptEvents::document}},
        {QStringLiteral("progress"), {nullptr,             ScriptEvents::progress}},
    };
    // clang-format on
    return handlers;
}

} // namespace

Outcome apply(Sessions::Session& session, const QVariantMap& event, const QDateTime& now)
{
    // table() returns the same static hash on each call, so this iterator can be compared with the
    // cend() of the next call.
    const auto it = table().constFind(event.value(QStringLiteral("type")).toString());
    // A missing "type" reads as an empty string, which has no row, and ends here as an unknown
    // type does.
    if (it == table().cend())
        return {};
    const Handler handler = session.scripted ? it->scripted : it->builtIn;
    return handler ? handler(session, event, now) : Outcome{};
}

} // namespace EventIntake
