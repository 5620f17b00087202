#pragma once

#include <QString>

// Kills this process (SIGKILL: no destructor, no final write) right after
// the nth change of names below a folder: a rename, link or unlink there
// that succeeded. A child process killed so at each change in turn leaves
// every state a save passes through on disk. A test executable that uses
// this gets this support's rename, link and unlink calls in place of the C
// library's (see SystemCalls.cpp).
namespace NameChanges {

// From now on, below `folder`; n < 1 only counts.
void killAfter(const QString& folder, int n);
// From now on, right after the first change that puts a file at `path` or
// removes it (a rename onto it, a link made there, its unlink).
void killAfterChangeOf(const QString& path);
void stop();
// The changes counted since killAfter.
int count();

// For SystemCalls.cpp: a change of `path` (relative to the folder open as
// `at`, or to the working folder for AT_FDCWD) has been made.
void note(int at, const char* path);

} // namespace NameChanges
