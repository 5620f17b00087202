#pragma once

#include "app/sessions/Session.h"
#include "app/sessions/SessionJson.h"
#include "services/files/FileHandle.h"

#include <QList>
#include <QSet>
#include <QString>

// The file sessions.json: {"current": id, "sessions": [session, ...]},
// indented UTF-8, replaced whole on every save.
namespace SessionsFile {

// Where one session's text lies in a file.
struct Span {
    qint64 offset = -1;
    qint64 length = 0;
    bool isValid() const { return offset >= 0; }
};

struct Read {
    QList<Sessions::Session> sessions; // with valid, distinct ids, in file order
    QString currentId;
    bool found = false;        // the file exists
    bool damaged = false;      // exists, but is not a whole session list of the shape written
    int unread = 0;            // of a damaged file: the parts of it that held no whole session
    int refused = 0;           // sessions dropped for an id that cannot name their files
    int renamed = 0;           // later duplicates given a fresh id
    int amended = 0;           // read otherwise than saved: a run that was going, an unfinished step
    QSet<QString> interrupted; // ids of the sessions whose run was going (or paused) when saved
    // Of a file read as it was written: where each session's text lies in it
    // (beside `sessions`; invalid for one read otherwise than saved), and
    // the file, open, so that a save can copy the texts that did not change.
    QList<Span> spans;
    FileHandle file;
};

// How much of the sessions other than the current one is read: whole, or
// (of a file read as written) only what the session list shows, each left
// `shelved` in the file where it can be (see SessionJson::listedFromJson).
// Every session is parsed, and so checked, either way.
enum class Depth { Whole, Listed };

// Reads the file. Never fails: a missing file or an empty object reads as
// empty. A file of any other shape is `damaged`, and what is left whole of
// it, when it is laid out as this program writes it, is read all the same.
Read read(const QString& path, const SessionJson::ReadContext& context, Depth others = Depth::Whole);

// One session's text as the file holds it; `whole` is false when it is not
// a whole JSON object (broken, or with a zero byte where the disk lost a block).
QJsonObject parsePart(QByteArrayView text, bool* whole);

// Writes the file at once; empty on success, else the reason.
QString write(const QString& path, const QList<Sessions::Session>& sessions, const QString& currentId);

// The text of one session as it stands inside the list (indented, without
// the line end after it).
QByteArray sessionText(const Sessions::Session& session);
QByteArray compose(const QList<QByteArray>& texts, const QString& currentId);

// One session in a file being written: its text, or where it lies in the
// source file to be copied from there.
struct Part {
    QByteArray text;
    Span copy;
};
struct Replaced {
    QString error;     // empty on success
    FileHandle file;   // the new file, open for reading
    QList<Span> spans; // where each part lies in it
};
// Replaces the file (see AtomicFile) with the one made of `parts`, copying
// from the file open as `source` where a part says so.
Replaced replace(const QString& path, const QList<Part>& parts, int source, const QString& currentId);
QString replace(const QString& path, const QList<QByteArray>& texts, const QString& currentId);

} // namespace SessionsFile
