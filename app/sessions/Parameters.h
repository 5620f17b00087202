#pragma once

#include "app/sessions/Session.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

// The run parameters of a session and the confirmation of their cards: the
// built-in groups "tot", "alg" and "crit", or a script's groups "g0", "g1", ...
namespace Parameters {

// The built-in group keys, in card order, and each group's parameter keys.
const QStringList& builtinGroups();
const QHash<QString, QStringList>& paramKeys();

// The groups of a session: a scripted one's confirmed keys in key order,
// else the built-in groups.
QStringList groupKeys(const Sessions::Session& session);

// Stores the value; false when it was already stored.
bool set(Sessions::Session& session, const QString& key, const QVariant& value);

// The stored integer plus delta, limited to max and then to min.
int stepped(const Sessions::Session& session, const QString& key, int delta, int min, int max);

// Every group of the session confirmed (true) or reopened (false).
void confirmAll(Sessions::Session& session, bool confirmed);

// A built-in group's parameters back to their defaults; a group the table
// does not hold resets nothing.
void resetBuiltin(Sessions::Session& session, const QString& group, const QVariantMap& defaults);

} // namespace Parameters
