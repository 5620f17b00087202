#pragma once

#include <QString>

class QFile;

// Whether a path names a file whose bytes can be read, and opening it so
// that nothing else (a FIFO with no writer, a device) can stall the reader.
namespace RegularFile {

enum class Kind {
    Regular,        // a file, or a link to one
    Missing,        // nothing by that name
    NameUnreadable, // there, but its name is not UTF-8: no path to it survives as text
    Folder,
    Special, // a FIFO, a device, a socket, or a link to one
};

Kind kindOf(const QString& path);

// Opens the path read-only when it is a regular file at the moment of
// opening; never waits for a writer.
bool open(QFile& file, const QString& path);

} // namespace RegularFile
