#pragma once

#include <QString>

class ContextMemory;

// Opening the research memory at the start of a run. A file that cannot be
// read, or that holds research the run would otherwise drop, is kept aside
// under a new name before anything can overwrite it.
namespace MemoryFile {

enum class Opened {
    Resumed,      // the memory holds directions: continue from it
    Fresh,        // nothing worth keeping: start with a default memory
    Damaged,      // unreadable; kept aside, start afresh
    NoDirections, // research without directions; kept aside, start afresh
    NotKeptAside, // must not be overwritten, and could not be moved
};

struct Outcome {
    Opened opened = Opened::Fresh;
    QString keptAs; // the new name of a file kept aside
    QString error;  // why a file could not be kept aside
};

// Loads `path` into `memory`; on every outcome but Resumed the memory is
// default-constructed.
Outcome open(const QString& path, ContextMemory& memory);

// Moves the file to "<path>.bad-yyyyMMdd-HHmmss" (with "-2", "-3", ...
// when taken), never over anything nor through a link at that name. The new
// path, or empty with *error set.
QString keepAside(const QString& path, QString* error);

} // namespace MemoryFile
