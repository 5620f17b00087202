#pragma once

#include <QByteArray>
#include <QList>

#include <cerrno>

// Files that cannot be opened now, as when the process has too many files
// open: while it is on, opening a file whose path ends with one of the given
// endings fails with an error number. A test executable that uses this gets
// this support's open64, open and openat in place of the C library's (see
// SystemCalls.cpp): the calls Qt and the program open their files with. A
// path given relative to a folder (openat) ends as its name alone.
namespace FailingOpens {

void start(const QList<QByteArray>& endings, int error = EMFILE);
void stop();

// For SystemCalls.cpp: whether opening `path` is to fail, and with which error.
int errorFor(const char* path);

} // namespace FailingOpens
