#pragma once

#include "app/sessions/FileSpan.h"
#include "app/sessions/HeldTexts.h"
#include "app/sessions/Session.h"
#include "app/sessions/SessionJson.h"
#include "services/files/FileHandle.h"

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
    bool damaged = false;      // exists, but is not a whole session list of the shape written
    int unread = 0;            // of a damaged file: the parts of it that held no whole session
    int refused = 0;           // sessions dropped for an id that cannot name their files
    int renamed = 0;           // later duplicates given a fresh id
    int amended = 0;           // read otherwise than saved: a run that was going, an unfinished step
    QSet<QString> interrupted; // ids of the sessions whose run was going (or paused) when saved
    // The file read, open: a save tells by it whether another program has
    // changed the file since.
    FileHandle file;
    // Of a file read as it was written with Depth::Listed: a copy of it made
    // before it was read, and where each session's text lies in that copy
    // (beside `sessions`; invalid for one read otherwise than saved), so
    // that the sessions left shelved stay whole whatever becomes of the file.
    HeldTexts held;
    QList<Span> spans;
};

// How much of the sessions other than the current one is read: whole, or
// (of a file read as written) only what the session list shows, each left
// `shelved` in the held copy where it can be (see SessionJson::listedFromJson).
// Every session is parsed, and so checked, either way.
enum class Depth { Whole, Listed };

// Reads the file. Never fails: a missing file or an empty object reads as
// empty. A file of any other shape is `damaged`, and what is left whole of
// it, when it is laid out as this program writes it, is read all the same.
Read read(const QString& path, const SessionJson::ReadContext& context, Depth others = Depth::Whole);

// One session's text as the file holds it; `whole` is false when it is not
// a whole JSON object (broken, with an escape JSON has not, or with a zero
// byte where the disk lost a block).
QJsonObject parsePart(QByteArrayView text, bool* whole);

// Writes the file at once; empty on success, else the reason.
QString write(const QString& path, const QList<Sessions::Session>& sessions, const QString& currentId);

// The text of one session as it stands inside the list (indented, without
// the line end after it).
QByteArray sessionText(const Sessions::Session& session);
QByteArray compose(const QList<QByteArray>& texts, const QString& currentId);

// One session in a file being written: its text, or where it lies in the
// open file `from` to be copied from there.
struct Part {
    QByteArray text;
    Span copy;
    int from = -1;
};
struct Replaced {
    QString error;     // empty on success
    FileHandle file;   // the new file, open for reading
    QList<Span> spans; // where each part lies in it
};
// Replaces the file (see AtomicFile) with the one made of `parts`.
Replaced replace(const QString& path, const QList<Part>& parts, const QString& currentId);
QString replace(const QString& path, const QList<QByteArray>& texts, const QString& currentId);

} // namespace SessionsFile
