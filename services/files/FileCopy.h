#pragma once

#include <QtGlobal>

// Bytes copied from one open file into another by the system, without
// passing through this program's memory where the file system allows it.
namespace FileCopy {

// Writes all `length` bytes of `data` at the current position of `to`. 0, or
// the error number (ENOSPC when `to` takes no more).
int writeAll(int to, const char* data, qint64 length);

// Appends `length` bytes from `offset` of `from` at the current position of
// `to`. 0, or the error number (EIO when `from` is shorter than that, ENOSPC
// when `to` takes no more).
int range(int from, qint64 offset, int to, qint64 length);

// Appends all of `from` at the current position of `to`; an empty `to`
// shares the blocks of `from` where the file system can, so the copy takes
// no room until one of them changes. 0, or the error number.
int whole(int from, int to);

} // namespace FileCopy
