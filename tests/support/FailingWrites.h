#pragma once

#include <QString>

#include <cerrno>

// A disk that refuses to take more, for one folder: while it is on, the
// writes (or the syncs) of regular files below the folder fail with an
// error number, as a full disk fails them. A test executable that uses this
// gets this support's write, copy_file_range, fsync and fdatasync in place
// of the C library's (see SystemCalls.cpp).
namespace FailingWrites {

enum class Step {
    Write, // every write and copy into a file there
    Sync,  // syncing a file there to the disk
};

void start(const QString& folder, Step step, int error = ENOSPC);
void stop();

// For SystemCalls.cpp: whether a call of `step` on `fd` is to fail, and with which error.
int errorFor(int fd, Step step);

} // namespace FailingWrites
