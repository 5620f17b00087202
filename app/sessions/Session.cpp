/*
 * Answers small questions about a session and its ids from the values passed in, keeping no state
 * of its own.
 */
#include "app/sessions/Session.h"

#include <QUuid>

#include <algorithm>

namespace Sessions {

bool isValidId(const QString& id)
{
    // Room for "<id>.jsonl" and the marks a save or a kept-aside copy adds.
    constexpr qsizetype longestBytes = 200;
    // The limit counts UTF-8 bytes, not characters: 101 Cyrillic letters take 202 bytes and are
    // refused.
    if (id.isEmpty() || id == u"." || id == u".." || !id.isValidUtf16() || id.toUtf8().size() > longestBytes)
        return false;
    return std::none_of(id.cbegin(), id.cend(), [](QChar c) {
        return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f
            || (c.unicode() >= 0x80 && c.unicode() < 0xa0);
    });
}

bool awaitsReply(const Session& session)
{
    return std::any_of(session.extra.cbegin(), session.extra.cend(),
                       [](const ChatEntry& entry) { return entry.pending != 0; });
}

bool leftUnanswered(const ChatEntry& entry)
{
    // `asking` is never saved, so after a restart it is 0 while `unanswered` is read back as true.
    return entry.user && entry.unanswered && entry.asking == 0;
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool allConfirmed(const Session& session)
{
    return std::all_of(session.confirmed.cbegin(), session.confirmed.cend(),
                       [](const QVariant& value) { return value.toBool(); });
}

} // namespace Sessions
