#pragma once

#include "app/sessions/Session.h"

#include <QJsonObject>
#include <QVariantMap>

#include <optional>

class IndentedJson;

// A session's JSON form in sessions.json, and its reading back with the
// fix-ups that make a saved session safe to show after a restart. The saved
// fields are one table (SessionFieldKinds): every function here walks it.
namespace SessionJson {

// What reading needs of the demo scenario.
struct ReadContext {
    int scenarioSteps = 0;        // bounds a demo session's step
    QVariantMap scenarioDefaults; // under the saved parameters of a built-in session
};

QJsonObject toJson(const Sessions::Session& session);

// Unfinished steps and awaited replies are dropped; a run that was going is
// read as stopped, since no engine survives a restart. `amended`, when
// given, is set when the session read differs from the one saved for such
// a reason.
Sessions::Session fromJson(const QJsonObject& object, const ReadContext& context, bool* amended = nullptr);

// A session that can wait in the file until it is shown: what the session
// list shows of it, `shelved`. Nothing when reading would amend it (a run
// that was going, an unfinished step, the demo session): such a session is
// read whole, so that the file comes to hold it as read.
std::optional<Sessions::Session> listedFromJson(const QJsonObject& object, const ReadContext& context);

// The session as it waits in the file: its listed fields and the members
// that are never saved.
Sessions::Session shelved(const Sessions::Session& whole);
// `whole`, read back from the file, takes what only `shelved` held.
void unshelve(Sessions::Session& whole, const Sessions::Session& shelved);

// True when `a` and `b` would be written alike because every saved field of
// one shares its data with the other's (or both are empty): a copy kept at a
// save stays the same until the session it came from is changed, since a
// change detaches. Cheap, and false rather than wrong when unsure.
bool sameSaved(const Sessions::Session& a, const Sessions::Session& b);

// The session's text as QJsonDocument would write toJson(session) in an
// indented document, its braces at `depth` levels, written straight from
// the session.
void writeText(IndentedJson& out, const Sessions::Session& session, int depth);

} // namespace SessionJson
