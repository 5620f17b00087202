#pragma once

#include "app/sessions/Session.h"
#include "app/sessions/SessionJson.h"
#include "app/sessions/SessionsFile.h"
#include "services/files/FileHandle.h"

#include <QHash>
#include <QList>
#include <QString>

#include <sys/stat.h>

// Writes sessions.json again and again as the list changes, serializing only
// the sessions that changed: the text of every other session is copied by
// the system from the file written last (kept open, so it is the file as
// written whatever happens at its name), and this program holds no texts
// between saves. A session counts as changed once it no longer shares its
// saved data with the copy kept from that write. Nothing is written while
// the list, its order and the current id are as the file holds them. Used
// from one thread at a time (the store's writing thread).
class SessionsFileWriter
{
public:
    // The file at `path` holds `sessions` with `currentId` as they were
    // read; `asRead` is false when reading amended or dropped anything, or
    // found no file, so that the next save writes it. `spans` (beside
    // `sessions`) say where each session's text lies in `file`, open.
    void readFrom(const QString& path, const QList<Sessions::Session>& sessions, const QString& currentId,
                  bool asRead, const QList<SessionsFile::Span>& spans = {}, FileHandle file = {});

    // Writes the file when the list differs from what it holds. Empty on
    // success or when nothing was written, else the reason; `wrote`, when
    // given, tells which.
    QString write(const QString& path, const QList<Sessions::Session>& sessions, const QString& currentId,
                  bool* wrote = nullptr);

    // Leaves `session` shelved (SessionJson::shelved) when the file holds it
    // as it is, so that saves copy its text from there; false, and nothing
    // changed, when the file does not.
    bool shelve(Sessions::Session& session);
    // Reads a shelved `session` back whole from the file; false when its
    // text is not there as written (the file was changed by another program).
    bool unshelve(Sessions::Session& session, const SessionJson::ReadContext& context);

private:
    struct Kept {
        Sessions::Session session; // shares its data with the list's until that changes
        SessionsFile::Span span;   // its text in m_file
    };

    // Whether m_file is still as written: a file changed in place cannot be copied from.
    bool fileUnchanged() const;
    // The kept entry of `id` when its text lies in the file as written, else null.
    Kept* inFile(const QString& id);
    void holdFile(FileHandle file);

    QString m_path;
    QString m_currentId;
    QList<QString> m_order; // of the ids, as in the file
    QHash<QString, Kept> m_kept;
    FileHandle m_file;
    struct stat m_fileStamp {
    };
    bool m_fileCurrent = false; // the file holds m_kept in m_order
};
