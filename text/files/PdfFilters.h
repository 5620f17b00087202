#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// The stream filters a look for damage in a PDF file decodes (Flate, LZW and
// ASCIIHex, written out or abbreviated), each telling broken data as poppler
// tells it: data it stops at with an error, not data that merely ends early.
namespace PdfFilters {

struct Decoded {
    QByteArray data; // at most the limit asked for
    bool broken = false;
};

// The filters a stream's dictionary names, in order (none without /Filter);
// nothing when they cannot be told from it (an indirect reference).
std::optional<QList<QByteArray>> namesIn(QByteArrayView dictionary);

bool known(QByteArrayView name);
Decoded decode(QByteArrayView name, QByteArrayView data, qint64 limit);

} // namespace PdfFilters
