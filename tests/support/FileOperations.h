#pragma once

#include <QString>

// Kills this process (SIGKILL: no destructor, no final write) right before
// the nth file operation below a folder: a file opened to be made or
// written, a write, a sync, a change of its mode or times, a rename, link or
// unlink, a folder made or removed. A child process killed so before each
// operation in turn leaves on disk every state a crash can leave, the
// moment before each step as well as after the last. A test executable that
// uses this gets this support's calls in place of the C library's (see
// SystemCalls.cpp).
namespace FileOperations {

// From now on, below `folder`; n < 1 only counts.
void killBefore(const QString& folder, int n);
void stop();
// The operations counted since killBefore.
int count();

// For SystemCalls.cpp: an operation on `path` (relative to the folder open
// as `at`, or to the working folder for AT_FDCWD), or on the open file or
// folder `fd`, is about to be made.
void before(int at, const char* path);
void beforeOn(int fd);

} // namespace FileOperations
