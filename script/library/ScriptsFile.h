#pragma once

#include "script/library/MappedFile.h"
#include "script/library/ScriptLibrary.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>

#include <memory>

namespace Script {

// scripts.json: {"format": 1, "scripts": [...]}, one object per user script
// with its earlier versions. Read in one pass; the versions stay undecoded.
namespace ScriptsFile {

enum class Verdict { Read, Damaged, Newer };

// What reading passed over: elements of "scripts" that are not objects
// (they hold no script), scripts without a "text" string (their text cannot
// be read, and must not be written back empty), and scripts read without
// a part the program writes ("versions", "modified", "lastVersion"), which
// the next save would drop.
struct Skipped {
    int notObjects = 0;
    int textsUnread = 0;
    int partsUnread = 0;
    // Scripts whose text held bytes that are not UTF-8: read with replacement
    // characters in their place, so the file as it was must be kept.
    int textsNotUtf8 = 0;
};

// User entries in file order, headers not yet read, ids as the file has them.
// An empty object holds none; a file without a "scripts" list is Damaged.
// Entries of an unusable file are not handed out; the elements counted in
// `skipped` (may be null) are passed over or read without the part.
Verdict read(const std::shared_ptr<const MappedFile>& file, QList<ScriptLibrary::Entry>* entries,
             Skipped* skipped = nullptr);
// The versions array of one script.
QList<ScriptVersion> readVersions(QByteArrayView json);
// Writes the file with the user entries, in the indented form, piece by
// piece; false when the device refuses a write.
bool write(QIODevice& device, const QList<ScriptLibrary::Entry>& entries);

} // namespace ScriptsFile

} // namespace Script
