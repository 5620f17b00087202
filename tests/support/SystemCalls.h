#pragma once

// The C library calls that test support stands in for (FolderSyncs,
// FailingOpens, FailingWrites, FileOperations, NameChanges): an executable
// that links any of them gets them all, each doing the real call unless a
// recording or a failure is on.
namespace SystemCalls {

// Makes sure the stand-ins are linked in; does nothing else.
void install();

} // namespace SystemCalls
