#pragma once

#include <QByteArray>

// The bytes of an open file whose length the caller took from fstat: read to
// the end or to that length, whichever comes first, across interrupted
// reads. Returns 0, or the errno of a read that failed; `bytes` then holds
// what came before it.
namespace WholeRead {

int read(int fd, qsizetype length, QByteArray* bytes);

} // namespace WholeRead
