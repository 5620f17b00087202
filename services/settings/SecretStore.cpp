#include "services/settings/SecretStore.h"

#include "services/files/AtomicFile.h"
#include "services/files/DataFolder.h"
#include "services/files/FolderAccess.h"
#include "services/files/KeptAside.h"
#include "services/providers/ProviderTable.h"
#include "services/settings/KeyFileSalvage.h"
#include "services/settings/KeyFiles.h"
#include "services/settings/Keychain.h"
#include "services/settings/MachineId.h"
#include "services/settings/SettingsFile.h"
#include "services/settings/SettingsMark.h"
#include "services/settings/SettingsMessages.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator64>
#include <QSettings>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <optional>
#include <sys/stat.h>

#ifndef VELMORA_STORE_LABEL
#error "VELMORA_STORE_LABEL must be set by the build"
#endif

namespace SecretStore {

namespace {

constexpr int nonceSize = 16;
constexpr int tagSize = 16;

constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;

const QString keychainService = QStringLiteral("Velmora");
const QString migratedKey = QStringLiteral("secrets/keychainMigrated");

static_assert(sizeof(VELMORA_STORE_LABEL) - 1 == 24, "the store label is 24 characters");

QByteArray hmac(const QByteArray& key, const QByteArray& message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QByteArray tagOf(const QByteArray& key, const QByteArray& nonce, const QByteArray& ciphertext)
{
    return hmac(key, nonce + ciphertext).left(tagSize);
}

QByteArray freshNonce()
{
    quint32 words[nonceSize / 4];
    QRandomGenerator64::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), nonceSize);
}

// Compares without an early exit, so the time taken says nothing about the tag.
bool sameTag(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A file's bytes as the store's object; false when they are no JSON object.
// An empty file holds no keys yet: a save was cut off before its first commit.
bool decodeFile(const QByteArray& bytes, QJsonObject* object)
{
    if (bytes.trimmed().isEmpty()) {
        *object = {};
        return true;
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return false;
    *object = document.object();
    return true;
}

QByteArray storeKeyOf(const QByteArray& machineId)
{
    return hmac(QByteArrayLiteral(VELMORA_STORE_LABEL), machineId);
}

// The store key made from the machine's id now, and those of every other id
// the machine offers (see MachineId): records sealed with one of them still
// read, and are sealed again with the current one. Those are made only once
// a record does not open with the current key.
struct StoreKeys {
    StoreKeys() = default;
    explicit StoreKeys(const QByteArray& machineId) : current(storeKeyOf(machineId)), id(machineId) {}

    QByteArray current; // empty while the id cannot be read now
    QByteArray id;

    const QList<QByteArray>& earlier() const
    {
        if (!others) {
            others.emplace();
            for (const QByteArray& other : MachineId::others(id))
                others->append(storeKeyOf(other));
        }
        return *others;
    }

private:
    mutable std::optional<QList<QByteArray>> others;
};

StoreKeys storeKeys(MachineId::Read* machine = nullptr)
{
    const MachineId::Read read = MachineId::read();
    if (machine)
        *machine = read;
    if (!read.readable())
        return {};
    return StoreKeys(read.id);
}

bool opens(const QByteArray& record, const QByteArray& key, QString* value)
{
    const QByteArray nonce = record.left(nonceSize);
    const QByteArray ciphertext = record.mid(nonceSize, record.size() - nonceSize - tagSize);
    if (!sameTag(tagOf(key, nonce, ciphertext), record.right(tagSize)))
        return false;
    if (value)
        *value = QString::fromUtf8(crypt(key, nonce, ciphertext));
    return true;
}

// Whether a member of keys.dat is a record that authenticates under one of
// the store keys; its key text goes to `value` when asked for, and
// `earlier` tells whether it was sealed with another id than the current.
bool decodeRecord(const QJsonValue& member, const StoreKeys& keys, QString* value, bool* earlier = nullptr)
{
    const QByteArray record = QByteArray::fromBase64(member.toString().toLatin1());
    if (!member.isString() || record.size() < nonceSize + tagSize)
        return false;
    if (earlier)
        *earlier = false;
    if (opens(record, keys.current, value))
        return true;
    for (const QByteArray& key : keys.earlier()) {
        if (opens(record, key, value)) {
            if (earlier)
                *earlier = true;
            return true;
        }
    }
    return false;
}

// keys.dat as the store reads it.
struct Contents {
    QJsonObject members;  // what a save keeps of it
    QStringList lost;     // names whose records are there but do not read
    bool unnamed = false; // a record whose name was damaged away
    bool whole = true;    // a JSON object (or empty)
};

Contents contentsOf(const QByteArray& bytes, const StoreKeys& key)
{
    Contents contents;
    const QStringList& names = ProviderTable::keyNames();
    if (decodeFile(bytes, &contents.members)) {
        // A letter of a name changed leaves the file JSON: the record is
        // still that name's.
        for (const QString& member : contents.members.keys()) {
            const qsizetype n = names.contains(member) ? -1 : KeyFileSalvage::nameOf(member.toUtf8(), names);
            if (n >= 0 && !contents.members.contains(names[n]))
                contents.members.insert(names[n], contents.members.take(member));
        }
        for (const QString& name : names) {
            const QJsonValue member = contents.members.value(name);
            if (!member.isUndefined() && !decodeRecord(member, key, nullptr))
                contents.lost.append(name);
        }
        return contents;
    }
    // The mark of the settings is looked for as a name too: it ends the
    // record before it, and its text is no record of a name lost.
    KeyFileSalvage::Salvaged salvaged = KeyFileSalvage::salvage(
        bytes, names + QStringList{SettingsMark::member}, [&key](const QByteArray& text) {
            return decodeRecord(QJsonValue(QString::fromLatin1(text)), key, nullptr);
        });
    salvaged.records.remove(SettingsMark::member);
    salvaged.lost.removeAll(SettingsMark::member);
    contents.members = salvaged.records;
    contents.lost = salvaged.lost;
    contents.unnamed = salvaged.unnamed;
    contents.whole = false;
    return contents;
}

// A file that is no JSON object and of which nothing could be read or named:
// what it was is only in its copy.
bool readsNothing(const Contents& contents, const QByteArray& bytes)
{
    return !contents.whole && contents.members.isEmpty() && contents.lost.isEmpty() && !contents.unnamed
        && !bytes.trimmed().isEmpty();
}

Damage damageOf(const QByteArray& bytes, const QList<QString>& names, const StoreKeys& key)
{
    const Contents contents = contentsOf(bytes, key);
    Damage damage;
    for (const QString& name : names) {
        if (contents.lost.contains(name))
            damage.lost.append(name);
    }
    damage.unnamed = contents.unnamed;
    if (!damage.lost.isEmpty() || damage.unnamed)
        damage.kind = Damage::SomeKeys;
    else if (readsNothing(contents, bytes))
        damage.kind = Damage::WholeFile;
    return damage;
}

// A file of the key store as the store may read it: only its own (see
// KeyFiles). Any other is neither read nor changed and holds no keys.
struct KeyFile {
    KeyFiles::Kind kind = KeyFiles::Kind::Missing;
    QByteArray bytes;
    QString error;   // Unreadable: why, in words
    FileHandle file; // own: still open, for tightening
    mode_t mode = 0;
    nlink_t links = 0; // its names: more than one, and it is never changed in place
};

KeyFile readKeyFile(const QString& path)
{
    KeyFile read;
    if (!DataFolder::refusal().isEmpty())
        return read; // another user's keys are not this user's
    const QFileInfo info(path);
    FolderAccess::Opened folder = FolderAccess::open(info.absolutePath());
    if (!folder.folder.isOpen()) {
        read.kind = KeyFiles::Kind::Unreadable;
        read.error = folder.error;
        return read;
    }
    KeyFiles::Opened opened =
        KeyFiles::read(folder.folder.fd(), QFile::encodeName(info.fileName()), &read.bytes);
    read.kind = opened.kind;
    if (opened.kind == KeyFiles::Kind::Unreadable)
        read.error = SettingsMessages::readError(opened.error);
    if (opened.kind != KeyFiles::Kind::Own)
        return read;
    read.mode = opened.info.st_mode & 07777;
    read.links = opened.info.st_nlink;
    read.file = std::move(opened.file);
    return read;
}

// Keeps a copy of a damaged keys.dat as "keys.dat.damaged-<time>" beside it
// (see KeptAside); the same damage seen again is kept once. Returns the kept
// file's path, empty on failure.
QString keepCopy(const QString& path, const QByteArray& bytes)
{
    const QFileInfo original(path);
    const QString prefix = original.fileName() + QString::fromLatin1(KeyFiles::damagedMark);
    const FolderAccess::Opened folder = FolderAccess::open(original.absolutePath());
    const QStringList kept = folder.folder.isOpen()
        ? original.dir().entryList({prefix + u'*'}, QDir::Files | QDir::NoSymLinks, QDir::Name)
        : QStringList();
    for (const QString& name : kept) {
        QByteArray copy;
        if (KeyFiles::read(folder.folder.fd(), QFile::encodeName(name), &copy).kind == KeyFiles::Kind::Own
            && copy == bytes)
            return original.dir().filePath(name);
    }
    const QString stem =
        KeptAside::stem(path, QString::fromLatin1(KeyFiles::damagedMark), QDateTime::currentDateTime());
    return KeptAside::copy(bytes, stem).path;
}

} // namespace

void setMachineId(const QByteArray& id)
{
    MachineId::replace(id);
}

QByteArray storeKey(QString* error)
{
    MachineId::Read machine;
    const StoreKeys keys = storeKeys(&machine);
    if (keys.current.isEmpty() && error)
        *error = machine.error;
    return keys.current;
}

QByteArray crypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& data)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    QByteArray block;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i % 32 == 0) {
            char counter[4];
            qToBigEndian(static_cast<quint32>(i / 32), counter);
            block = hmac(key, nonce + QByteArray(counter, 4));
        }
        out[i] = static_cast<char>(data[i] ^ block[i % 32]);
    }
    return out;
}

QString filePath()
{
    return DataFolder::make() + u'/' + QString::fromLatin1(KeyFiles::keysName);
}

Unreadable readAll(const QString& path, const QList<QString>& names, QMap<QString, QString>* keys,
                   QStringList* sealedEarlier)
{
    for (const QString& name : names)
        keys->insert(name, QString());
    Unreadable unreadable;
    MachineId::Read machine;
    const StoreKeys sealing = storeKeys(&machine);
    if (sealing.current.isEmpty()) {
        unreadable.cause = Unreadable::MachineId;
        unreadable.reason = machine.error;
        unreadable.file = machine.file;
        unreadable.errorNumber = machine.errorNumber;
        return unreadable;
    }
    if (path.isEmpty())
        return unreadable;
    const KeyFile file = readKeyFile(path);
    if (file.kind == KeyFiles::Kind::Unreadable) {
        unreadable.cause = Unreadable::KeyFile;
        unreadable.reason = file.error;
        return unreadable;
    }
    const QJsonObject members = contentsOf(file.bytes, sealing).members;
    for (const QString& name : names) {
        QString value;
        bool earlier = false;
        if (!decodeRecord(members.value(name), sealing, &value, &earlier))
            continue;
        keys->insert(name, value);
        if (earlier && sealedEarlier)
            sealedEarlier->append(name);
    }
    return unreadable;
}

Damage keepDamaged(const QList<QString>& names)
{
    if (!DataFolder::refusal().isEmpty())
        return {};
    const QString path = filePath();
    const StoreKeys keys = storeKeys();
    if (keys.current.isEmpty())
        return {};
    const KeyFile file = readKeyFile(path);
    if (file.kind == KeyFiles::Kind::Foreign)
        return {Damage::Foreign};
    if (file.kind != KeyFiles::Kind::Own)
        return {};
    Damage damage = damageOf(file.bytes, names, keys);
    if (damage.kind != Damage::None)
        damage.keptAs = keepCopy(path, file.bytes);
    // Saves write it 0600; one an older version left open is closed now,
    // not only once the keys are next saved. One with another name (a
    // backup) is not changed under that name: a copy of its own takes
    // keys.dat's place.
    if (file.mode != ownerOnly) {
        if (file.links == 1)
            ::fchmod(file.file.fd(), ownerOnly);
        else
            AtomicFile::replace(path, file.bytes);
    }
    return damage;
}

QString read(const QString& name)
{
    const StoreKeys keys = storeKeys();
    QString value;
    if (!keys.current.isEmpty())
        decodeRecord(contentsOf(readKeyFile(filePath()).bytes, keys).members.value(name), keys, &value);
    return value;
}

Unreadable holdingsOf(const QList<QByteArray>& files, QList<Holding>* holdings)
{
    holdings->clear();
    MachineId::Read machine;
    const StoreKeys keys = storeKeys(&machine);
    if (keys.current.isEmpty())
        return {Unreadable::MachineId, machine.error, machine.file, machine.errorNumber};
    for (const QByteArray& bytes : files) {
        const Contents contents = contentsOf(bytes, keys);
        Holding holding;
        for (const QString& name : ProviderTable::keyNames()) {
            const QJsonValue member = contents.members.value(name);
            QString value;
            if (decodeRecord(member, keys, &value))
                holding.keys.insert(name, value);
            else if (!member.isUndefined())
                holding.unopened.insert(name, member.toString());
        }
        // A record salvage found but could not read has no text to compare.
        holding.unknown = !contents.whole && (!contents.lost.isEmpty() || contents.unnamed);
        holdings->append(holding);
    }
    return {};
}

bool holdsAll(const Holding& keeper, const Holding& other)
{
    if (other.unknown)
        return false;
    for (auto it = other.keys.cbegin(); it != other.keys.cend(); ++it) {
        if (!keeper.keys.contains(it.key()) || keeper.keys.value(it.key()) != it.value())
            return false;
    }
    for (auto it = other.unopened.cbegin(); it != other.unopened.cend(); ++it) {
        if (!keeper.unopened.contains(it.key()) || keeper.unopened.value(it.key()) != it.value())
            return false;
    }
    return true;
}

bool compose(const QMap<QString, QString>& values, const QString& mark, QByteArray* bytes, QString* error)
{
    MachineId::Read machine;
    const StoreKeys keys = storeKeys(&machine);
    if (keys.current.isEmpty()) {
        *error = SettingsMessages::keysNotSavedNoMachineId(machine.file, machine.errorNumber);
        return false;
    }
    // A file that is not the store's own holds no keys of it: the save
    // puts a file of its own in its place, and what it points to stays.
    const KeyFile file = readKeyFile(filePath());
    if (file.kind == KeyFiles::Kind::Unreadable) {
        *error = SettingsMessages::keysNotSavedFileUnreadable.arg(file.error);
        return false;
    }
    const Contents contents = contentsOf(file.bytes, keys);
    QJsonObject object = contents.members;
    // A whole file keeps its unreadable records until the settings drop them
    // by name, once keepDamaged has kept the copy; one that is no longer
    // JSON is kept aside before a save drops what does not read of it.
    const bool drops = !contents.lost.isEmpty() || contents.unnamed || readsNothing(contents, file.bytes);
    if (!contents.whole && drops && keepCopy(filePath(), file.bytes).isEmpty()) {
        *error = SettingsMessages::keyFileNotKept;
        return false;
    }
    // Records sealed with the earlier key are sealed again with the current
    // one, so that they read whatever id the system keeps from now on.
    QMap<QString, QString> sealed = values;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        QString value;
        bool earlier = false;
        if (!sealed.contains(it.key()) && decodeRecord(it.value(), keys, &value, &earlier) && earlier)
            sealed.insert(it.key(), value);
    }
    for (auto it = sealed.cbegin(); it != sealed.cend(); ++it) {
        if (it.value().isEmpty()) {
            object.remove(it.key());
            continue;
        }
        const QByteArray nonce = freshNonce();
        const QByteArray ciphertext = crypt(keys.current, nonce, it.value().toUtf8());
        const QByteArray record = nonce + ciphertext + tagOf(keys.current, nonce, ciphertext);
        object.insert(it.key(), QString::fromLatin1(record.toBase64()));
    }
    if (!mark.isEmpty())
        object.insert(SettingsMark::member, mark);
    *bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return true;
}

bool write(const QMap<QString, QString>& values)
{
    QByteArray bytes;
    QString error;
    return compose(values, {}, &bytes, &error) && AtomicFile::replace(filePath(), bytes).isEmpty();
}

bool write(const QString& name, const QString& value)
{
    return write({{name, value}});
}

bool migrateFromKeychain(const QList<QString>& names)
{
    if (QStandardPaths::isTestModeEnabled())
        return false;
    return migrateFromKeychain(names, Keychain::system());
}

bool migrateFromKeychain(const QList<QString>& names, Keychain& keychain)
{
    if (QSettings().value(migratedKey).toBool())
        return false;
    // Keys that cannot be sealed now wait in the keychain for a start that can.
    if (storeKeys().current.isEmpty())
        return false;
    bool wrote = false;
    for (const QString& name : names) {
        if (!keychain.contains(keychainService, name))
            continue;
        QByteArray data;
        if (!keychain.readData(keychainService, name, &data) || data.isEmpty())
            continue;
        const QString value = QString::fromUtf8(data);
        if (value.isEmpty())
            continue;
        // A key already in keys.dat wins over the keychain's.
        if (read(name).isEmpty()) {
            if (!write(name, value))
                continue;
            wrote = true;
        }
        keychain.remove(keychainService, name);
    }
    // Written as the settings save writes the file: QSettings' own save can
    // leave it empty on a full disk.
    SettingsFile::write({{migratedKey, QStringLiteral("true")}});
    return wrote;
}

} // namespace SecretStore
