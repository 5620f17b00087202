#include "services/settings/SettingsSave.h"

#include "services/files/AtomicFile.h"
#include "services/files/DataFolder.h"
#include "services/files/FileHandle.h"
#include "services/files/FolderAccess.h"
#include "services/files/SaveFiles.h"
#include "services/files/WholeRead.h"
#include "services/settings/SecretStore.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsSave {

namespace {

// Neither is a name of the six letters or digits that saves cut short leave
// behind (SaveFiles), so neither goes with those.
const QString previousSuffix = QStringLiteral(".previous");
const QString pendingSuffix = QStringLiteral(".pending");
// Far more than a note or keys.dat ever holds.
constexpr off_t maxReadBytes = 1024 * 1024;

const QString noPreviousKeys = QStringLiteral("none");
const QString previousKeys = QStringLiteral("previous");

struct Place {
    FileHandle folder; // the data folder, open for the *at() calls
    QString keys;      // keys.dat's path
    QByteArray keysName;
    QByteArray previousName;
    QByteArray pendingName;

    QString pathOf(const QByteArray& name) const
    {
        return QFileInfo(keys).absolutePath() + u'/' + QString::fromUtf8(name);
    }
};

bool open(Place* place)
{
    place->keys = SecretStore::filePath();
    place->keysName = QFileInfo(place->keys).fileName().toUtf8();
    place->previousName = place->keysName + previousSuffix.toUtf8();
    place->pendingName = place->keysName + pendingSuffix.toUtf8();
    place->folder = std::move(FolderAccess::open(QFileInfo(place->keys).absolutePath()).folder);
    return place->folder.isOpen();
}

bool gone(const Place& place, const QByteArray& name)
{
    return ::unlinkat(place.folder.fd(), name.constData(), 0) == 0 || errno == ENOENT;
}

void syncFolder(const Place& place)
{
    while (::fsync(place.folder.fd()) != 0 && errno == EINTR) {
    }
}

// The note goes first: an earlier keys.dat without a note is only left over.
void finish(const Place& place)
{
    gone(place, place.pendingName);
    gone(place, place.previousName);
}

enum class Found { Missing, Unreadable, Read };

// A file of the data folder, never through a link.
Found readSmall(const Place& place, const QByteArray& name, QByteArray* bytes)
{
    bytes->clear();
    const FileHandle file(
        ::openat(place.folder.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen())
        return errno == ENOENT ? Found::Missing : Found::Unreadable;
    struct stat info;
    if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxReadBytes)
        return Found::Unreadable;
    return WholeRead::read(file.fd(), qsizetype(info.st_size), bytes) ? Found::Unreadable : Found::Read;
}

// keys.dat as it is now, under its second name: a link, which takes no
// room, or a copy where the file system has no links. `existed` is false
// when there is no keys.dat.
bool keepPrevious(const Place& place, bool* existed)
{
    *existed = true;
    if (!gone(place, place.previousName))
        return false;
    const int at = place.folder.fd();
    if (::linkat(at, place.keysName.constData(), at, place.previousName.constData(), 0) == 0)
        return true;
    if (errno == ENOENT) {
        *existed = false;
        return true;
    }
    QByteArray bytes;
    return readSmall(place, place.keysName, &bytes) == Found::Read
        && AtomicFile::replace(place.pathOf(place.previousName), bytes).isEmpty();
}

// keys.dat back as it was; the note stays until it is.
bool putBack(const Place& place, bool existed)
{
    const int at = place.folder.fd();
    const bool back = existed
        ? ::renameat(at, place.previousName.constData(), at, place.keysName.constData()) == 0
        : gone(place, place.keysName);
    if (!back)
        return false;
    syncFolder(place);
    // A rename between two names of one file leaves both (the save was cut
    // short before keys.dat was replaced).
    finish(place);
    return true;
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

} // namespace

bool write(const SettingsFile::Values& changed, const QByteArray& keys)
{
    // What an earlier save could not put back goes back first, lest it go
    // back over this one at the next start.
    finishInterrupted();
    if (changed.isEmpty())
        return AtomicFile::replace(SecretStore::filePath(), keys).isEmpty();
    Place place;
    if (!open(&place))
        return false;
    bool existed = true;
    if (!keepPrevious(place, &existed))
        return false;
    if (!AtomicFile::replace(place.pathOf(place.pendingName), noteOf(changed, existed)).isEmpty()) {
        gone(place, place.previousName);
        return false;
    }
    if (!AtomicFile::replace(place.keys, keys).isEmpty()) {
        finish(place);
        return false;
    }
    if (!SettingsFile::write(changed).isEmpty()) {
        putBack(place, existed);
        return false;
    }
    finish(place);
    return true;
}

void finishInterrupted()
{
    if (!DataFolder::refusal().isEmpty())
        return;
    Place place;
    if (!open(&place))
        return;
    SaveFiles::removeLeftovers(place.pathOf(place.pendingName));
    SaveFiles::removeLeftovers(place.pathOf(place.previousName));
    QByteArray bytes;
    const Found noted = readSmall(place, place.pendingName, &bytes);
    const QJsonObject note = QJsonDocument::fromJson(bytes).object();
    const QString kept = note.value(QStringLiteral("keys")).toString();
    if (noted == Found::Missing || (kept != previousKeys && kept != noPreviousKeys)) {
        // No save under way; or a note no save of this program wrote,
        // which cannot tell what to put back.
        finish(place);
        return;
    }
    SettingsFile::Values settings;
    const QJsonObject values = note.value(QStringLiteral("settings")).toObject();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        settings.insert(it.key(), it.value().toString());
    struct stat info;
    const bool previous =
        ::fstatat(place.folder.fd(), place.previousName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    // Written as far as the settings: the save is done but for the tidying.
    // Else keys.dat goes back, if an earlier one is still there to go back.
    if (SettingsFile::holds(settings) || (kept == previousKeys && !previous))
        finish(place);
    else
        putBack(place, kept == previousKeys);
}

} // namespace SettingsSave
