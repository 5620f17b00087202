#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// Fixed tables of the file readers.
namespace FileTextTables {

// Extensions read as plain text.
const QSet<QString>& plainSuffixes();
// Every other extension the readers understand.
const QSet<QString>& documentSuffixes();
// RTF destinations whose groups hold no readable text.
const QSet<QByteArray>& rtfDroppedDestinations();
// Named HTML character references that are decoded.
const QHash<QString, QString>& htmlEntities();

} // namespace FileTextTables
