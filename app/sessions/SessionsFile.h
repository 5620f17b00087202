#pragma once

#include "app/sessions/Session.h"
#include "app/sessions/SessionJson.h"

#include <QList>
#include <QSet>
#include <QString>

// The file sessions.json: {"current": id, "sessions": [session, ...]},
// indented UTF-8, replaced whole on every save.
namespace SessionsFile {

struct Read {
    QList<Sessions::Session> sessions; // with valid, distinct ids, in file order
    QString currentId;
    bool found = false;        // the file exists
    bool damaged = false;      // exists but is not a session list
    int refused = 0;           // sessions dropped for an id that cannot name their files
    int renamed = 0;           // later duplicates given a fresh id
    int amended = 0;           // read otherwise than saved: a run that was going, an unfinished step
    QSet<QString> interrupted; // ids of the sessions whose run was going (or paused) when saved
};

// Reads the file. Never fails: a missing file, or an object without a
// "sessions" list, reads as empty; a damaged one as empty with `damaged` set.
Read read(const QString& path, const SessionJson::ReadContext& context);

// Writes the file through a save file; empty on success, else the reason.
QString write(const QString& path, const QList<Sessions::Session>& sessions, const QString& currentId);

// The file in parts, so that a session's text can be kept between saves:
// the text of one session as it stands inside the list (indented, without
// the line end after it), and the whole file from such texts in order.
QByteArray sessionText(const Sessions::Session& session);
QByteArray compose(const QList<QByteArray>& texts, const QString& currentId);
// Replaces the file with the one composed of `texts` through a save file: a
// temporary file (0600), flushed to the disk, then renamed, and the rename
// synced. Empty on success, else the reason (a failed write of any piece
// fails the commit).
QString replace(const QString& path, const QList<QByteArray>& texts, const QString& currentId);

} // namespace SessionsFile
