#pragma once

#include <QByteArray>

// (For tests of reply bounds.) A gzip body that inflates to many megabytes of
// zero bytes while it is only about a thousandth of that: a bomb of the size
// a test asks for, made at once, without compressing anything that large.
namespace GzipBomb {

QByteArray ofZeros(qint64 megabytes);
// The bytes as gzip compresses them, for a reply compressed the honest way.
QByteArray gzip(const QByteArray& bytes);

} // namespace GzipBomb
