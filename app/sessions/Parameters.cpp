/*
 * Holds the tables of built-in groups and their keys, and changes a session's parameters and card
 * confirmations in place. groupKeys() decides which groups a session has and confirmAll() follows
 * it, while resetBuiltin() goes by the built-in table alone.
 */
#include "app/sessions/Parameters.h"

#include <algorithm>

namespace Parameters {

const QStringList& builtinGroups()
{
    static const QStringList groups = {QStringLiteral("tot"), QStringLiteral("alg"), QStringLiteral("crit")};
    return groups;
}

const QHash<QString, QStringList>& paramKeys()
{
    // clang-format off
    static const QHash<QString, QStringList> keys = {
        {QStringLiteral("tot"), {"k", "b", "d", "search", "mode", "minutes", "t1", "t2", "t3", "t4"}},
        {QStringLiteral("alg"), {"hyps", "elo", "kf", "topN", "stop", "cycles", "year", "noRetr", "perDir", "cite"}},
        {QStringLiteral("crit"), {"wNov", "wTest", "wApp", "wCost"}},
    };
    // clang-format on
    return keys;
}

QStringList groupKeys(const Sessions::Session& session)
{
    return session.scripted ? session.confirmed.keys() : builtinGroups();
}

bool set(Sessions::Session& session, const QString& key, const QVariant& value)
{
    // A key not stored before counts as a change, whatever its value.
    const auto it = session.params.constFind(key);
    if (it != session.params.cend() && it.value() == value)
        return false;
    session.params.insert(key, value);
    return true;
}

int stepped(const Sessions::Session& session, const QString& key, int delta, int min, int max)
{
    // A missing key counts as 0. With limits 1 to 10, a stored 9 and delta 3 give 12, then 10;
    // should min exceed max, min wins.
    const int sum = session.params.value(key).toInt() + delta;
    return std::max(std::min(sum, max), min);
}

void confirmAll(Sessions::Session& session, bool confirmed)
{
    // groupKeys() returns a list of its own, so inserting into session.confirmed does not disturb
    // the loop.
    for (const QString& group : groupKeys(session))
        session.confirmed.insert(group, confirmed);
}

void resetBuiltin(Sessions::Session& session, const QString& group, const QVariantMap& defaults)
{
    // A key that `defaults` lacks is stored as an invalid QVariant, not left at its old value.
    for (const QString& key : paramKeys().value(group))
        session.params.insert(key, defaults.value(key));
}

} // namespace Parameters
