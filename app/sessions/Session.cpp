#include "app/sessions/Session.h"

#include <QUuid>

#include <algorithm>

namespace Sessions {

bool isValidId(const QString& id)
{
    if (id == demoId)
        return true;
    const QUuid uuid = QUuid::fromString(id);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == id;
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
