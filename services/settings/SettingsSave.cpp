#include "services/settings/SettingsSave.h"

#include "services/files/AtomicFile.h"
#include "services/files/DataFolder.h"
#include "services/files/FileHandle.h"
#include "services/files/FileMessages.h"
#include "services/files/FolderAccess.h"
#include "services/files/KeptAside.h"
#include "services/files/SaveFiles.h"
#include "services/files/WholeRead.h"
#include "services/settings/KeyFiles.h"
#include "services/settings/SecretStore.h"
#include "services/settings/SettingsMark.h"
#include "services/settings/SettingsMessages.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsSave {

namespace {

// Far more than a note ever holds.
constexpr off_t maxNoteBytes = 1024 * 1024;

const QString noPreviousKeys = QStringLiteral("none");
const QString previousKeys = QStringLiteral("previous");

struct Place {
    FileHandle folder; // the data folder, open for the *at() calls
    QString path;      // of the data folder
    QString keys;      // keys.dat's path

    QString pathOf(const QByteArray& name) const { return path + u'/' + QString::fromUtf8(name); }
};

QString open(Place* place)
{
    place->keys = SecretStore::filePath();
    place->path = QFileInfo(place->keys).absolutePath();
    FolderAccess::Opened opened = FolderAccess::open(place->path);
    place->folder = std::move(opened.folder);
    return place->folder.isOpen() ? QString() : opened.error;
}

QString notWritten(const QString& folder, const QString& reason)
{
    return SettingsMessages::folderNotWritten.arg(QDir::toNativeSeparators(folder), reason);
}

// 0 once nothing is at the name (a link there goes itself), else the error.
int gone(const Place& place, const QByteArray& name)
{
    return ::unlinkat(place.folder.fd(), name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

// What is at `path` moved to "<path><mark><time>" (see KeptAside).
KeptAside::Kept moveAside(const QString& path, const QByteArray& mark)
{
    return KeptAside::move(path,
                           KeptAside::stem(path, QString::fromLatin1(mark), QDateTime::currentDateTime()));
}

// As gone, for a name where a folder may stand too, which would stop every
// later save: an empty one goes, one with anything in it is moved aside.
int clear(const Place& place, const QByteArray& name)
{
    const int at = place.folder.fd();
    const int error = gone(place, name);
    struct stat info;
    if (error == 0 || ::fstatat(at, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISDIR(info.st_mode))
        return error;
    if (::unlinkat(at, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return 0;
    if (errno != ENOTEMPTY && errno != EEXIST)
        return errno;
    return moveAside(place.pathOf(name), KeyFiles::damagedMark).path.isEmpty() ? ENOTEMPTY : 0;
}

void syncFolder(const Place& place)
{
    while (::fsync(place.folder.fd()) != 0 && errno == EINTR) {
    }
}

// The note goes first: an earlier keys.dat without a note is only left over.
int finish(const Place& place)
{
    if (const int error = clear(place, KeyFiles::pendingName))
        return error;
    return clear(place, KeyFiles::previousName);
}

// keys.dat as it is now, under its second name: a link, which takes no
// room, or a copy where the file system has no links. Where there is no
// keys.dat (`existed` false), an empty store: the save can then always be
// undone by putting the second name back, and a start never has to remove
// the one keys.dat there is. Empty, or why not.
QString keepPrevious(const Place& place, bool* existed)
{
    *existed = true;
    const int at = place.folder.fd();
    struct stat info;
    if (::fstatat(at, KeyFiles::keysName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(info.st_mode))
        return FileMessages::systemError(EISDIR); // no save can take its place
    if (const int error = clear(place, KeyFiles::previousName))
        return FileMessages::systemError(error);
    if (::linkat(at, KeyFiles::keysName.constData(), at, KeyFiles::previousName.constData(), 0) == 0)
        return {};
    const int error = errno;
    if (error == ENOENT) {
        *existed = false;
        return AtomicFile::replace(place.pathOf(KeyFiles::previousName), QByteArrayLiteral("{}"));
    }
    QByteArray bytes;
    if (KeyFiles::read(at, KeyFiles::keysName, &bytes).kind != KeyFiles::Kind::Own)
        return FileMessages::systemError(error);
    return AtomicFile::replace(place.pathOf(KeyFiles::previousName), bytes);
}

// keys.dat back as it was before a save whose settings failed, and the note
// gone once it is.
int putBack(const Place& place, bool existed)
{
    const int at = place.folder.fd();
    if (existed) {
        if (::renameat(at, KeyFiles::previousName.constData(), at, KeyFiles::keysName.constData()) != 0)
            return errno;
    } else if (const int error = gone(place, KeyFiles::keysName)) {
        return error;
    }
    syncFolder(place);
    // A rename between two names of one file leaves both (the save was cut
    // short before keys.dat was replaced).
    return finish(place);
}

QByteArray noteOf(const SettingsFile::Values& changed, bool existed)
{
    QJsonObject settings;
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        settings.insert(it.key(), it.value());
    const QJsonObject note{{QStringLiteral("keys"), existed ? previousKeys : noPreviousKeys},
                           {QStringLiteral("settings"), settings}};
    return QJsonDocument(note).toJson(QJsonDocument::Compact);
}

// The note of a save cut short, as a start finds it.
struct Note {
    enum State {
        Missing,    // no save under way
        Written,    // as a save writes it
        Damaged,    // no note a save writes: it cannot tell what the save did
        Unreadable, // there, but it cannot be read now: it cannot tell either
    };
    State state = Missing;
    bool keptPrevious = false;     // Written: keys.dat was there, kept as keys.dat.previous
    SettingsFile::Values settings; // Written: what the save wrote, never empty
};

Note readNote(const Place& place)
{
    const KeyFiles::Opened opened = KeyFiles::open(place.folder.fd(), KeyFiles::pendingName);
    switch (opened.kind) {
    case KeyFiles::Kind::Missing:
        return {};
    case KeyFiles::Kind::Foreign:
        return {Note::Damaged}; // a link, a folder or another kind of file is no save's note
    case KeyFiles::Kind::Unreadable:
        return {Note::Unreadable};
    case KeyFiles::Kind::Own:
        break;
    }
    if (opened.info.st_size > maxNoteBytes)
        return {Note::Damaged};
    QByteArray bytes;
    if (WholeRead::read(opened.file.fd(), qsizetype(opened.info.st_size), &bytes) != 0)
        return {Note::Unreadable};
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue kept = document.object().value(QStringLiteral("keys"));
    const QJsonValue settings = document.object().value(QStringLiteral("settings"));
    if (!document.isObject() || (kept != previousKeys && kept != noPreviousKeys) || !settings.isObject()
        || settings.toObject().isEmpty())
        return {Note::Damaged};
    Note note{Note::Written, kept == previousKeys, {}};
    const QJsonObject values = settings.toObject();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!it.value().isString())
            return {Note::Damaged};
        note.settings.insert(it.key(), it.value().toString());
    }
    return note;
}

// keys.dat or its earlier self, as a start weighs them.
struct KeyCopy {
    KeyFiles::Kind kind = KeyFiles::Kind::Missing;
    struct stat info {
    };
    QByteArray bytes;
    QString mark;  // of the settings it was saved with; empty for none
    int error = 0; // Unreadable
};

KeyCopy look(const Place& place, const QByteArray& name)
{
    KeyCopy copy;
    const KeyFiles::Opened opened = KeyFiles::read(place.folder.fd(), name, &copy.bytes);
    copy.kind = opened.kind;
    copy.error = opened.error;
    if (opened.kind != KeyFiles::Kind::Own)
        return copy;
    copy.info = opened.info;
    copy.mark = SettingsMark::in(copy.bytes);
    return copy;
}

bool same(const KeyCopy& a, const KeyCopy& b)
{
    return (a.info.st_dev == b.info.st_dev && a.info.st_ino == b.info.st_ino) || a.bytes == b.bytes;
}

// Whether keys.dat's mark tells if its save got as far as the settings file:
// only when it is the save's own. An earlier version rewrote keys.dat with
// the mark it found, so two files of one mark tell nothing.
bool markTells(const KeyCopy& keys, const KeyCopy& previous)
{
    return keys.kind == KeyFiles::Kind::Own && !keys.mark.isEmpty()
        && !(previous.kind == KeyFiles::Kind::Own && previous.mark == keys.mark);
}

// Which key file goes with the settings file: keys.dat kept, its earlier
// self put back, or none (an earlier version's save made keys.dat, where
// there was none: it is moved aside, never removed).
struct Choice {
    enum Outcome { Keep, Restore, Drop };
    enum Doubt {
        Sure,
        Undone, // nothing told: the earlier keys go back, the later are kept aside
        Kept,   // nothing told, and keys.dat is the only copy
        Mixed,  // keys.dat's settings never reached the file, and the earlier keys are gone
    };
    Outcome outcome = Keep;
    Doubt doubt = Sure;
};

Choice choose(const Note& note, const KeyCopy& keys, const KeyCopy& previous)
{
    const bool hasPrevious = previous.kind == KeyFiles::Kind::Own;
    // Nothing to weigh: one copy, or two of the same keys.
    if (keys.kind != KeyFiles::Kind::Own)
        return {hasPrevious ? Choice::Restore : Choice::Keep};
    if (hasPrevious && same(keys, previous))
        return {Choice::Keep};
    if (markTells(keys, previous)) {
        if (keys.mark == SettingsMark::ofFile())
            return {Choice::Keep};
        return hasPrevious ? Choice{Choice::Restore} : Choice{Choice::Keep, Choice::Mixed};
    }
    // A save of an earlier version: only its note can tell.
    if (note.state == Note::Written) {
        if (SettingsFile::holds(note.settings))
            return {Choice::Keep};
        if (hasPrevious)
            return {Choice::Restore};
        // It kept no earlier self where there was no keys.dat; one it kept
        // and that is gone was put back already.
        if (previous.kind == KeyFiles::Kind::Missing)
            return {note.keptPrevious ? Choice::Keep : Choice::Drop};
        return {Choice::Keep, Choice::Mixed};
    }
    return hasPrevious ? Choice{Choice::Restore, Choice::Undone} : Choice{Choice::Keep, Choice::Kept};
}

} // namespace

QString write(const SettingsFile::Values& changed, const QByteArray& keys)
{
    // What an earlier save could not put back goes back first, lest it go
    // back over this one at the next start.
    if (const Settled settled = finishInterrupted(); !settled.error.isEmpty())
        return settled.error;
    Place place;
    if (const QString error = open(&place); !error.isEmpty())
        return notWritten(place.path, error);
    if (changed.isEmpty()) {
        const QString error = AtomicFile::replace(place.keys, keys);
        return error.isEmpty() ? QString() : notWritten(place.path, error);
    }
    bool existed = true;
    if (const QString error = keepPrevious(place, &existed); !error.isEmpty())
        return notWritten(place.path, error);
    if (const QString error =
            AtomicFile::replace(place.pathOf(KeyFiles::pendingName), noteOf(changed, existed));
        !error.isEmpty()) {
        gone(place, KeyFiles::previousName);
        return notWritten(place.path, error);
    }
    if (const QString error = AtomicFile::replace(place.keys, keys); !error.isEmpty()) {
        finish(place);
        return notWritten(place.path, error);
    }
    if (const QString error = SettingsFile::write(changed); !error.isEmpty()) {
        putBack(place, existed);
        return notWritten(QFileInfo(QSettings().fileName()).absolutePath(), error);
    }
    finish(place);
    return {};
}

Settled finishInterrupted()
{
    Settled settled;
    if (!DataFolder::refusal().isEmpty()) {
        settled.keys = SecretStore::filePath();
        return settled;
    }
    // keys.dat's path is the place's: each filePath() walks the data folder's path again.
    Place place;
    const QString error = open(&place);
    settled.keys = place.keys;
    if (!error.isEmpty()) {
        settled.error = notWritten(place.path, error);
        return settled;
    }
    // One listing of the data folder for the leftovers of both.
    SaveFiles::removeLeftovers(place.path, [](QStringView name) {
        return name == QLatin1StringView(KeyFiles::pendingName)
            || name == QLatin1StringView(KeyFiles::previousName);
    });
    const Note note = readNote(place);
    const KeyCopy previous = look(place, KeyFiles::previousName);
    if (note.state == Note::Missing && previous.kind == KeyFiles::Kind::Missing)
        return settled;
    const KeyCopy keys = look(place, KeyFiles::keysName);
    // No save under way: an earlier keys.dat without a note is only left
    // over (see finish), unless it is all there is, or keys.dat's own mark
    // says its save never reached the settings file (the note lost after
    // keys.dat was replaced): then the earlier keys are the settings' own.
    if (note.state == Note::Missing && keys.kind != KeyFiles::Kind::Missing
        && !(markTells(keys, previous) && previous.kind == KeyFiles::Kind::Own
             && keys.mark != SettingsMark::ofFile())) {
        if (const int error = clear(place, KeyFiles::previousName))
            settled.error = notWritten(place.path, FileMessages::systemError(error));
        return settled;
    }
    if (keys.kind == KeyFiles::Kind::Unreadable || previous.kind == KeyFiles::Kind::Unreadable) {
        // Neither can be weighed now: all stays for a start that can.
        const int error = keys.kind == KeyFiles::Kind::Unreadable ? keys.error : previous.error;
        settled.keys.clear();
        settled.unreadable = SettingsMessages::readError(error);
        settled.error = SettingsMessages::keysNotSavedFileUnreadable.arg(settled.unreadable);
        return settled;
    }
    // With the key file that now goes with the settings file.
    const auto settle = [&](int error, const QString& keyFile) {
        settled.keys = keyFile;
        if (error)
            settled.error = notWritten(place.path, FileMessages::systemError(error));
        return settled;
    };
    const Choice choice = choose(note, keys, previous);
    switch (choice.doubt) {
    case Choice::Sure:
        break;
    case Choice::Undone: {
        const KeptAside::Kept kept = moveAside(place.keys, KeyFiles::cutMark);
        if (kept.path.isEmpty()) {
            // Nothing moves: the earlier keys for now, the later still in keys.dat.
            settled.keys = SecretStore::previousPath();
            settled.error = notWritten(place.path, kept.error);
            settled.notice = SettingsMessages::cutSaveUndone.arg(QString::fromLatin1(KeyFiles::keysName));
            return settled;
        }
        settled.notice = SettingsMessages::cutSaveUndone.arg(QFileInfo(kept.path).fileName());
        break;
    }
    case Choice::Kept:
        settled.notice = SettingsMessages::cutSaveKept;
        break;
    case Choice::Mixed:
        settled.notice = SettingsMessages::cutSaveMixed;
        break;
    }
    const int at = place.folder.fd();
    switch (choice.outcome) {
    case Choice::Keep:
        return settle(finish(place), place.keys);
    case Choice::Restore:
        if (::renameat(at, KeyFiles::previousName.constData(), at, KeyFiles::keysName.constData()) != 0)
            return settle(errno, SecretStore::previousPath());
        syncFolder(place);
        return settle(finish(place), place.keys);
    case Choice::Drop:
        if (const KeptAside::Kept kept = moveAside(place.keys, KeyFiles::cutMark); kept.path.isEmpty()) {
            settled.keys.clear();
            settled.error = notWritten(place.path, kept.error);
            return settled;
        }
        syncFolder(place);
        return settle(finish(place), {});
    }
    return settled;
}

} // namespace SettingsSave
