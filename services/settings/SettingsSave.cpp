#include "services/settings/SettingsSave.h"

#include "services/files/AtomicFile.h"
#include "services/files/DataFolder.h"
#include "services/files/FileHandle.h"
#include "services/files/FileMessages.h"
#include "services/files/FolderAccess.h"
#include "services/files/SaveFiles.h"
#include "services/files/WholeRead.h"
#include "services/settings/KeyFiles.h"
#include "services/settings/SecretStore.h"
#include "services/settings/SettingsMessages.h"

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

void syncFolder(const Place& place)
{
    while (::fsync(place.folder.fd()) != 0 && errno == EINTR) {
    }
}

// The note goes first: an earlier keys.dat without a note is only left over.
int finish(const Place& place)
{
    if (const int error = gone(place, KeyFiles::pendingName))
        return error;
    return gone(place, KeyFiles::previousName);
}

// keys.dat as it is now, under its second name: a link, which takes no
// room, or a copy where the file system has no links. `existed` is false
// when there is no keys.dat. Empty, or why not.
QString keepPrevious(const Place& place, bool* existed)
{
    *existed = true;
    const int at = place.folder.fd();
    struct stat info;
    if (::fstatat(at, KeyFiles::keysName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(info.st_mode))
        return FileMessages::systemError(EISDIR); // no save can take its place
    if (const int error = gone(place, KeyFiles::previousName))
        return FileMessages::systemError(error);
    if (::linkat(at, KeyFiles::keysName.constData(), at, KeyFiles::previousName.constData(), 0) == 0)
        return {};
    const int error = errno;
    if (error == ENOENT) {
        *existed = false;
        return {};
    }
    const KeyFiles::Opened current = KeyFiles::open(at, KeyFiles::keysName);
    QByteArray bytes;
    if (current.kind != KeyFiles::Kind::Own
        || WholeRead::read(current.file.fd(), qsizetype(current.info.st_size), &bytes) != 0)
        return FileMessages::systemError(error);
    return AtomicFile::replace(place.pathOf(KeyFiles::previousName), bytes);
}

struct PutBack {
    bool back = false; // keys.dat is as it was before the save
    int error = 0;     // of the step that failed
};

// keys.dat back as it was, and the note gone once it is.
PutBack putBack(const Place& place, bool existed)
{
    const int at = place.folder.fd();
    if (existed) {
        if (::renameat(at, KeyFiles::previousName.constData(), at, KeyFiles::keysName.constData()) != 0)
            return {false, errno};
    } else if (const int error = gone(place, KeyFiles::keysName)) {
        return {false, error};
    }
    syncFolder(place);
    // A rename between two names of one file leaves both (the save was cut
    // short before keys.dat was replaced).
    return {true, finish(place)};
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
        Unreadable, // there, but it cannot be read now
    };
    State state = Missing;
    bool keptPrevious = false;     // Written: keys.dat was there, kept as keys.dat.previous
    SettingsFile::Values settings; // Written: what the save wrote, never empty
    int error = 0;                 // Unreadable
};

Note damaged()
{
    return {Note::Damaged};
}

Note readNote(const Place& place)
{
    const KeyFiles::Opened opened = KeyFiles::open(place.folder.fd(), KeyFiles::pendingName);
    switch (opened.kind) {
    case KeyFiles::Kind::Missing:
        return {};
    case KeyFiles::Kind::Foreign:
        return damaged(); // a link or another kind of file is no save's note
    case KeyFiles::Kind::Unreadable:
        return {Note::Unreadable, false, {}, opened.error};
    case KeyFiles::Kind::Own:
        break;
    }
    if (opened.info.st_size > maxNoteBytes)
        return damaged();
    QByteArray bytes;
    if (const int error = WholeRead::read(opened.file.fd(), qsizetype(opened.info.st_size), &bytes))
        return {Note::Unreadable, false, {}, error};
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue kept = document.object().value(QStringLiteral("keys"));
    const QJsonValue settings = document.object().value(QStringLiteral("settings"));
    if (!document.isObject() || (kept != previousKeys && kept != noPreviousKeys) || !settings.isObject()
        || settings.toObject().isEmpty())
        return damaged();
    Note note{Note::Written, kept == previousKeys};
    const QJsonObject values = settings.toObject();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!it.value().isString())
            return damaged();
        note.settings.insert(it.key(), it.value().toString());
    }
    return note;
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
    Settled settled{SecretStore::filePath(), {}};
    if (!DataFolder::refusal().isEmpty())
        return settled;
    Place place;
    if (const QString error = open(&place); !error.isEmpty()) {
        settled.error = notWritten(place.path, error);
        return settled;
    }
    // With the key file that now goes with the settings file.
    const auto settle = [&](int error, const QString& keys) {
        settled.keys = keys;
        if (error)
            settled.error = notWritten(place.path, FileMessages::systemError(error));
        return settled;
    };
    // One listing of the data folder for the leftovers of both.
    SaveFiles::removeLeftovers(place.path, [](QStringView name) {
        return name == QLatin1StringView(KeyFiles::pendingName)
            || name == QLatin1StringView(KeyFiles::previousName);
    });
    const Note note = readNote(place);
    if (note.state == Note::Missing) {
        // No save under way; an earlier keys.dat without a note is only
        // left over (see finish), and stays where it cannot go.
        gone(place, KeyFiles::previousName);
        return settled;
    }
    int looked = 0;
    const KeyFiles::Kind previous = KeyFiles::kindOf(place.folder.fd(), KeyFiles::previousName, &looked);
    if (note.state == Note::Unreadable || previous == KeyFiles::Kind::Unreadable) {
        // Whether the save got as far as the settings cannot be told now:
        // all of it stays for a later start, and until then the keys are
        // those of before the save, which it most likely did not finish.
        settled.keys = previous == KeyFiles::Kind::Own ? SecretStore::previousPath() : place.keys;
        settled.error = notWritten(
            place.path, SettingsMessages::readError(note.state == Note::Unreadable ? note.error : looked));
        return settled;
    }
    // A save is done once its settings are in the settings file; one whose
    // note cannot tell is undone, as one that did not get that far.
    const bool done = note.state == Note::Written && SettingsFile::holds(note.settings);
    if (done)
        return settle(finish(place), place.keys);
    // There was no keys.dat before the save: no keys go with the settings.
    if (note.state == Note::Written && !note.keptPrevious)
        return settle(putBack(place, false).error, {});
    // Only the save's own earlier keys.dat goes back over keys.dat: a link
    // or a file of another is never renamed there, and its name goes with
    // the note. None left: put back already, but for the tidying.
    if (previous == KeyFiles::Kind::Own) {
        const PutBack undone = putBack(place, true);
        return settle(undone.error, undone.back ? place.keys : SecretStore::previousPath());
    }
    return settle(finish(place), place.keys);
}

} // namespace SettingsSave
