#include "services/literature/JsonRead.h"

#include <QJsonArray>

namespace JsonRead {

QStringList strings(const QJsonValue& value)
{
    QStringList list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (const QJsonValue& element : array)
        list.append(element.toString());
    return list;
}

} // namespace JsonRead
