#include "services/settings/SettingsSave.h"

#include "services/files/AtomicFile.h"
#include "services/files/DataFolder.h"
#include "services/files/FileHandle.h"
#include "services/files/FileMessages.h"
#include "services/files/FolderAccess.h"
#include "services/files/KeptAside.h"
#include "services/files/SaveFiles.h"
#include "services/files/WholeRead.h"
#include "services/settings/CutKeys.h"
#include "services/settings/KeyFileChoice.h"
#include "services/settings/KeyFiles.h"
#include "services/settings/SecretStore.h"
#include "services/settings/SettingsMark.h"
#include "services/settings/SettingsMessages.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QDir>
#include <QFile>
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

// keys.dat as it is now, copied whole under its second name: a second name
// of the same file would be damaged with it, when keys.dat is damaged in
// place. Where there is no keys.dat (`existed` false), an empty store: the
// save can then always be undone by putting the second name back, and a
// start never has to remove the one keys.dat there is. A name at keys.dat
// that is not the program's own file is never read: that name itself is
// kept, so that putting it back leaves it as it was. Empty, or why not.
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
    QByteArray bytes;
    const KeyFiles::Opened keys = KeyFiles::read(at, KeyFiles::keysName, &bytes);
    switch (keys.kind) {
    case KeyFiles::Kind::Missing:
        *existed = false;
        return AtomicFile::replace(place.pathOf(KeyFiles::previousName), QByteArrayLiteral("{}"));
    case KeyFiles::Kind::Own:
        return AtomicFile::replace(place.pathOf(KeyFiles::previousName), bytes);
    case KeyFiles::Kind::Foreign:
        if (::linkat(at, KeyFiles::keysName.constData(), at, KeyFiles::previousName.constData(), 0) == 0)
            return {};
        return FileMessages::systemError(errno);
    case KeyFiles::Kind::Unreadable:
        break;
    }
    return SettingsMessages::readError(keys.error);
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
    // A rename between two names of one file (a name kept, not a copy)
    // leaves both.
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

// keys.dat, its earlier self or a save's temporary file of either, as a
// start weighs them.
struct KeyCopy {
    QByteArray name;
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
    copy.name = name;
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

// What one listing of the data folder found of saves cut short: the
// temporary files of keys.dat and of its earlier self (which may hold keys
// that nothing else does), those of the note, and whether keys were kept
// aside before.
struct Leftovers {
    QByteArrayList keyFiles;
    QByteArrayList notes;
    QByteArrayList cutFiles;
};

Leftovers leftoversIn(const Place& place)
{
    Leftovers found;
    const auto isTemporaryOf = [](const QString& name, const QByteArray& of) {
        const QString stem = QString::fromLatin1(of) + u'.';
        return name.startsWith(stem) && SaveFiles::isTemplateTail(QStringView(name).sliced(stem.size()));
    };
    FolderAccess::eachName(place.folder.fd(), [&](const char* name) {
        const QString decoded = QFile::decodeName(name);
        if (isTemporaryOf(decoded, KeyFiles::keysName) || isTemporaryOf(decoded, KeyFiles::previousName))
            found.keyFiles.append(name);
        else if (isTemporaryOf(decoded, KeyFiles::pendingName))
            found.notes.append(name);
        else if (CutKeys::isCutName(decoded))
            found.cutFiles.append(name);
    });
    return found;
}

// Removes the file `name` when it is the program's own: a link, a folder or
// another's file at a temporary name is left as it is.
void removeOwn(const Place& place, const QByteArray& name)
{
    struct stat info;
    if (::fstatat(place.folder.fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        ::unlinkat(place.folder.fd(), name.constData(), 0);
}

KeyFileChoice::Facts factsOf(const Note& note, const KeyCopy& keys, const KeyCopy& previous)
{
    KeyFileChoice::Facts facts;
    facts.keysOwn = keys.kind == KeyFiles::Kind::Own;
    facts.previousOwn = previous.kind == KeyFiles::Kind::Own;
    facts.previousMissing = previous.kind == KeyFiles::Kind::Missing;
    facts.keysMark = keys.mark;
    facts.previousMark = previous.mark;
    facts.settingsMark = SettingsMark::ofFile();
    if (note.state == Note::Written) {
        facts.note = KeyFileChoice::Facts::Written;
        facts.keptPrevious = note.keptPrevious;
        facts.noteHeld = int(note.settings.size() - SettingsFile::changed(note.settings).size());
    } else if (note.state != Note::Missing) {
        // A note that cannot be read now tells no more than a damaged one.
        facts.note = KeyFileChoice::Facts::Damaged;
    }
    return facts;
}

// What a start says it chose, before where the other keys are.
QString choiceNotice(const KeyFileChoice::Choice& choice, bool saveUnderWay)
{
    using Choice = KeyFileChoice::Choice;
    switch (choice.doubt) {
    case Choice::Sure:
        if (!saveUnderWay)
            return SettingsMessages::cutKeySaveNotReached;
        return choice.outcome == Choice::Keep ? SettingsMessages::cutSaveReached
                                              : SettingsMessages::cutSaveNotReached;
    case Choice::Unsure:
        return choice.outcome == Choice::Keep ? SettingsMessages::cutSaveGuessed
                                              : SettingsMessages::cutSaveUndone;
    case Choice::Kept:
        return SettingsMessages::cutSaveKept;
    case Choice::Mixed:
        return SettingsMessages::cutSaveMixed;
    }
    return {};
}

QString keptNotice(const QStringList& kept, const QString& folder)
{
    if (kept.isEmpty())
        return {};
    const QString where = QDir::toNativeSeparators(folder);
    if (kept.size() == 1)
        return SettingsMessages::cutKeysKept.arg(kept[0], where);
    QStringList quoted;
    for (const QString& name : kept)
        quoted << u'„' + name + u'“';
    return SettingsMessages::cutKeysKeptSeveral.arg(quoted.join(QStringLiteral(", ")), where);
}

// Keys kept aside by a start go once keys.dat holds them too.
void pruneCutKeys(const Place& place, const QByteArray& keys)
{
    QList<SecretStore::Holding> holdings;
    if (SecretStore::holdingsOf({keys}, &holdings).cause == SecretStore::Unreadable::None)
        CutKeys::prune(place.folder.fd(), holdings[0]);
}

Settled settle(bool* cutFilesSeen);

} // namespace

QString write(const SettingsFile::Values& changed, const QByteArray& keys)
{
    // What an earlier save could not put back goes back first, lest it go
    // back over this one at the next start.
    bool cutFiles = false;
    if (const Settled settled = settle(&cutFiles); !settled.error.isEmpty())
        return settled.error;
    Place place;
    if (const QString error = open(&place); !error.isEmpty())
        return notWritten(place.path, error);
    if (changed.isEmpty()) {
        if (const QString error = AtomicFile::replace(place.keys, keys); !error.isEmpty())
            return notWritten(place.path, error);
        if (cutFiles)
            pruneCutKeys(place, keys);
        return {};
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
    if (cutFiles)
        pruneCutKeys(place, keys);
    return {};
}

Settled finishInterrupted()
{
    return settle(nullptr);
}

namespace {

Settled settle(bool* cutFilesSeen)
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
    const Leftovers leftovers = leftoversIn(place);
    if (cutFilesSeen)
        *cutFilesSeen = !leftovers.cutFiles.isEmpty();
    for (const QByteArray& name : leftovers.notes)
        removeOwn(place, name);
    const Note note = readNote(place);
    const KeyCopy previous = look(place, KeyFiles::previousName);
    const bool underWay = note.state != Note::Missing || previous.kind != KeyFiles::Kind::Missing;
    if (!underWay && leftovers.keyFiles.isEmpty()) {
        // Keys kept aside go once keys.dat holds them too.
        if (!leftovers.cutFiles.isEmpty() && !CutKeys::weighedSince(place.folder.fd(), leftovers.cutFiles)) {
            if (const KeyCopy keys = look(place, KeyFiles::keysName); keys.kind == KeyFiles::Kind::Own)
                pruneCutKeys(place, keys.bytes);
        }
        return settled;
    }
    const KeyCopy keys = look(place, KeyFiles::keysName);
    if (keys.kind == KeyFiles::Kind::Unreadable || previous.kind == KeyFiles::Kind::Unreadable) {
        // Neither can be weighed now: all stays for a start that can.
        const int error = keys.kind == KeyFiles::Kind::Unreadable ? keys.error : previous.error;
        settled.keys.clear();
        settled.unreadable = {SecretStore::Unreadable::KeyFile, SettingsMessages::readError(error)};
        settled.error = SettingsMessages::keysNotSavedFileUnreadable.arg(settled.unreadable.reason);
        return settled;
    }

    // Which file goes with the settings, and which others stand beside it.
    using Choice = KeyFileChoice::Choice;
    const Choice choice = underWay ? KeyFileChoice::choose(factsOf(note, keys, previous)) : Choice{};
    QList<KeyCopy> candidates{keys};
    if (previous.kind == KeyFiles::Kind::Own)
        candidates << previous;
    for (const QByteArray& name : leftovers.keyFiles) {
        if (const KeyCopy temporary = look(place, name); temporary.kind == KeyFiles::Kind::Own)
            candidates << temporary;
    }
    qsizetype stays = choice.outcome == Choice::Restore ? 1 : choice.outcome == Choice::Keep ? 0 : -1;
    // A whole copy a save was making of the keys that go with the settings,
    // where the chosen file is not one (keys.dat damaged in place since).
    const QString settingsMark = SettingsMark::ofFile();
    if (stays >= 0 && candidates[stays].mark != settingsMark) {
        for (qsizetype i = 1; i < candidates.size(); ++i) {
            if (!candidates[i].mark.isEmpty() && candidates[i].mark == settingsMark) {
                stays = i;
                break;
            }
        }
    }
    const bool restore = stays > 0;
    KeyCopy winner = stays >= 0 ? candidates[stays] : KeyCopy{};
    QList<KeyCopy> losers;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (i != stays && candidates[i].kind == KeyFiles::Kind::Own)
            losers << candidates[i];
    }

    // A file goes only when the one that stays holds every key it holds:
    // each other one is kept aside whole. Weighed before anything changes.
    QList<bool> held;
    QList<QByteArray> weighed{winner.bytes};
    for (const KeyCopy& loser : std::as_const(losers)) {
        held << (winner.kind == KeyFiles::Kind::Own && same(loser, winner));
        weighed << loser.bytes;
    }
    QList<SecretStore::Holding> holdings;
    if (held.contains(false)) {
        const SecretStore::Unreadable why = SecretStore::holdingsOf(weighed, &holdings);
        if (why.cause != SecretStore::Unreadable::None) {
            settled.keys.clear();
            settled.unreadable = why;
            settled.error = SettingsMessages::keysNotSavedNoMachineId(why.file, why.errorNumber);
            return settled;
        }
        for (qsizetype i = 0; i < held.size(); ++i)
            held[i] = held[i] || SecretStore::holdsAll(holdings[0], holdings[i + 1]);
    }

    const int at = place.folder.fd();
    QStringList kept;
    QString failed;
    const auto keepOrRemove = [&](const KeyCopy& loser, bool isHeld) {
        if (isHeld)
            return ::unlinkat(at, loser.name.constData(), 0) == 0 || errno == ENOENT;
        const KeptAside::Kept aside = CutKeys::keep(place.path, loser.name);
        if (aside.path.isEmpty()) {
            failed = aside.error;
            return false;
        }
        kept << QFileInfo(aside.path).fileName();
        return true;
    };
    bool settledKeys = true;
    for (qsizetype i = 0; i < losers.size(); ++i) {
        const bool done = keepOrRemove(losers[i], held[i]);
        // keys.dat goes first when its earlier self is put back: never over it.
        if (!done && losers[i].name == KeyFiles::keysName)
            settledKeys = false;
    }
    if (restore) {
        if (!settledKeys
            || ::renameat(at, winner.name.constData(), at, KeyFiles::keysName.constData()) != 0) {
            if (settledKeys)
                failed = FileMessages::systemError(errno);
            settled.keys = place.pathOf(winner.name);
        }
    } else if (stays < 0) {
        settled.keys = settledKeys ? QString() : place.keys;
    }
    syncFolder(place);
    if (failed.isEmpty()) {
        // The note last: until it goes, a start weighs the same files again.
        if (const int error = clear(place, KeyFiles::pendingName))
            failed = FileMessages::systemError(error);
        else if (const int error = clear(place, KeyFiles::previousName))
            failed = FileMessages::systemError(error);
    }
    if (!failed.isEmpty())
        settled.error = notWritten(place.path, failed);
    if ((!kept.isEmpty() || !leftovers.cutFiles.isEmpty()) && failed.isEmpty()) {
        if (!holdings.isEmpty())
            CutKeys::prune(at, holdings[0], kept);
        else
            pruneCutKeys(place, winner.bytes);
    }
    // A guess that kept nothing aside loaded the only keys there were.
    if (!kept.isEmpty() || choice.doubt == Choice::Kept || choice.doubt == Choice::Mixed) {
        settled.notice = choiceNotice(choice, underWay);
        if (const QString where = keptNotice(kept, place.path); !where.isEmpty())
            settled.notice += u' ' + where;
    }
    return settled;
}

} // namespace

} // namespace SettingsSave
