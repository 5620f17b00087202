#pragma once

#include "app/sessions/FileStamp.h"
#include "app/sessions/HeldTexts.h"
#include "app/sessions/Session.h"
#include "app/sessions/SessionJson.h"
#include "app/sessions/SessionsFile.h"
#include "services/files/FileHandle.h"

#include <QHash>
#include <QList>
#include <QString>

// Writes sessions.json again and again as the list changes, serializing only
// the sessions that changed: the text of every other session is copied by
// the system, from the held texts of the shelved sessions (HeldTexts) or
// from the file written last while that is as written, and this program
// holds no texts in memory between saves. A session counts as changed once
// it no longer shares its saved data with the copy kept from that write.
// Nothing is written while the list, its order and the current id are as
// the file holds them. A file another program has changed, emptied or
// removed is written again whole, that program's text kept aside first; a
// data folder that is no longer at its path is not written into. Used from
// one thread at a time (the store's writing thread).
class SessionsFileWriter
{
public:
    // The file at `path` holds `sessions` with `currentId` as they were
    // read; `asRead` is false when reading amended or dropped anything, or
    // found no file, so that the next save writes it. `file` is the file
    // read, open; `spans` (beside `sessions`) say where each session's text
    // lies in `held`.
    void readFrom(const QString& path, const QList<Sessions::Session>& sessions, const QString& currentId,
                  bool asRead, FileHandle file = {}, HeldTexts held = {},
                  const QList<SessionsFile::Span>& spans = {});

    // Writes the file when the list differs from what it holds, or when
    // another program has changed the file. Empty on success or when nothing
    // was written, else the reason; `wrote`, when given, tells which, and
    // `note` what the scientist is to be told of a write that went well.
    QString write(const QString& path, const QList<Sessions::Session>& sessions, const QString& currentId,
                  bool* wrote = nullptr, QString* note = nullptr);

    // Leaves `session` shelved (SessionJson::shelved) once its text, as the
    // file holds it, is among the held texts, so that saves copy it from
    // there; false, and nothing changed, when that cannot be.
    bool shelve(Sessions::Session& session);
    // Reads a shelved `session` back whole from the held texts; false when
    // its text cannot be read there.
    bool unshelve(Sessions::Session& session, const SessionJson::ReadContext& context);

private:
    struct Kept {
        Sessions::Session session;  // shares its data with the list's until that changes
        SessionsFile::Span held;    // its text in m_held
        SessionsFile::Span written; // its text in m_file
    };

    // Whether m_file is still as written: a file changed in place cannot be copied from.
    bool fileUnchanged() const;
    // Whether the file at m_path, stamped `there`, is the one written or read last, unchanged.
    bool holdsPath(const FileStamp& there) const;
    void closeToOthers();
    // Drops the texts no session holds any more, once they are most of the held file.
    void compactHeld();

    QString m_path;
    QString m_currentId;
    QList<QString> m_order; // of the ids, as in the file
    QHash<QString, Kept> m_kept;
    HeldTexts m_held;
    FileHandle m_file;          // the file written or read last at m_path
    FileStamp m_fileStamp;      // how it stood then (what was at the path, when no file was read)
    FileStamp m_folder;         // m_path's folder then
    FileStamp m_keptAside;      // another program's file at m_path, once kept aside
    bool m_fileCurrent = false; // the file holds m_kept in m_order
};
