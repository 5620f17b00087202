#pragma once

#include <QByteArrayView>
#include <QString>

// Signs in a PDF file's own bytes of damage that Qt PDF passes over in
// silence where poppler calls the file broken: arrays or dictionaries nested
// deeper than poppler follows, in an object or in a page's content; an
// object that is nothing but a reference to another (poppler finds no page
// content behind it); page content whose filters meet broken data; and a
// page tree that counts more pages than the file has objects. Asked only of
// a file that gave no text, so that a broken file is told from a scan
// whichever reader read it.
namespace PdfDamage {

// Poppler's own bound on nesting.
constexpr int maxNesting = 500;
// The most content-stream bytes decoded for the look.
constexpr qint64 maxInflated = 64ll * 1024 * 1024;

bool found(QByteArrayView file);
bool foundInFile(const QString& path);

} // namespace PdfDamage
