#pragma once

#include <QJsonValue>
#include <QStringList>

// Lenient readers shared by the stored records: a value of another type
// gives the default, never an error.
namespace JsonRead {

// Every element of an array as a string (a non-string element gives an empty
// string, nothing is skipped); a non-array gives an empty list.
QStringList strings(const QJsonValue& value);

} // namespace JsonRead
