#include "services/settings/SecretStore.h"

#include "services/files/AtomicFile.h"
#include "services/files/DataFolder.h"
#include "services/files/KeptAside.h"
#include "services/files/PrivateFiles.h"
#include "services/files/SaveFiles.h"
#include "services/providers/ProviderTable.h"
#include "services/settings/KeyFileSalvage.h"
#include "services/settings/Keychain.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator64>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtEndian>

#ifndef VELMORA_STORE_LABEL
#error "VELMORA_STORE_LABEL must be set by the build"
#endif

namespace SecretStore {

namespace {

constexpr int nonceSize = 16;
constexpr int tagSize = 16;

const QString damagedSuffix = QStringLiteral(".damaged-");
const QString keychainService = QStringLiteral("Velmora");
const QString migratedKey = QStringLiteral("secrets/keychainMigrated");

static_assert(sizeof(VELMORA_STORE_LABEL) - 1 == 24, "the store label is 24 characters");

QByteArray& machineIdOverride()
{
    static QByteArray id;
    return id;
}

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

// Whether a member of keys.dat is a record that authenticates under the store
// key; its key text goes to `value` when asked for.
bool decodeRecord(const QJsonValue& member, const QByteArray& key, QString* value)
{
    const QByteArray record = QByteArray::fromBase64(member.toString().toLatin1());
    if (!member.isString() || record.size() < nonceSize + tagSize)
        return false;
    const QByteArray nonce = record.left(nonceSize);
    const QByteArray ciphertext = record.mid(nonceSize, record.size() - nonceSize - tagSize);
    if (!sameTag(tagOf(key, nonce, ciphertext), record.right(tagSize)))
        return false;
    if (value)
        *value = QString::fromUtf8(crypt(key, nonce, ciphertext));
    return true;
}

// keys.dat as the store reads it.
struct Contents {
    QJsonObject members;  // what a save keeps of it
    QStringList lost;     // names whose records are there but do not read
    bool unnamed = false; // a record whose name was damaged away
    bool whole = true;    // a JSON object (or empty)
};

Contents contentsOf(const QByteArray& bytes, const QByteArray& key)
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
    const KeyFileSalvage::Salvaged salvaged =
        KeyFileSalvage::salvage(bytes, names, [&key](const QByteArray& text) {
            return decodeRecord(QJsonValue(QString::fromLatin1(text)), key, nullptr);
        });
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

Damage damageOf(const QByteArray& bytes, const QList<QString>& names)
{
    const Contents contents = contentsOf(bytes, storeKey());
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

QByteArray fileBytes(bool* exists)
{
    QFile file(filePath());
    *exists = file.open(QIODevice::ReadOnly);
    return *exists ? file.readAll() : QByteArray();
}

// Keeps a copy of a damaged keys.dat as "keys.dat.damaged-<time>" beside it
// (see KeptAside); the same damage seen again is kept once. Returns the kept
// file's path, empty on failure.
QString keepCopy(const QString& path, const QByteArray& bytes)
{
    const QFileInfo original(path);
    const QString prefix = original.fileName() + damagedSuffix;
    const QFileInfoList kept =
        original.dir().entryInfoList({prefix + u'*'}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& earlier : kept) {
        QFile copy(earlier.filePath());
        if (copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes)
            return earlier.filePath();
    }
    const QString stem = KeptAside::stem(path, damagedSuffix, QDateTime::currentDateTime());
    return KeptAside::copy(bytes, stem).path;
}

// The members a write changes: what still reads of the file, once anything
// the write would drop is kept aside; false when it cannot be kept.
bool membersToChange(QJsonObject* members)
{
    bool exists = false;
    const QByteArray bytes = fileBytes(&exists);
    const Contents contents = contentsOf(bytes, storeKey());
    *members = contents.members;
    // A whole file keeps its unreadable records until the settings drop them
    // by name, once keepDamaged has kept the copy.
    const bool drops = !contents.lost.isEmpty() || contents.unnamed || readsNothing(contents, bytes);
    if (contents.whole || !drops)
        return true;
    return !keepCopy(filePath(), bytes).isEmpty();
}

} // namespace

void setMachineId(const QByteArray& id)
{
    machineIdOverride() = id;
}

QByteArray storeKey()
{
    const QByteArray id = machineIdOverride().isEmpty() ? QSysInfo::machineUniqueId() : machineIdOverride();
    return hmac(QByteArrayLiteral(VELMORA_STORE_LABEL), id);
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
    return DataFolder::make() + QStringLiteral("/keys.dat");
}

QJsonObject loadFile()
{
    if (!DataFolder::refusal().isEmpty())
        return {}; // another user's keys are not this user's
    bool exists = false;
    const QByteArray bytes = fileBytes(&exists);
    return exists ? contentsOf(bytes, storeKey()).members : QJsonObject();
}

Damage inspect(const QList<QString>& names)
{
    if (!DataFolder::refusal().isEmpty())
        return {};
    bool exists = false;
    const QByteArray bytes = fileBytes(&exists);
    return exists ? damageOf(bytes, names) : Damage();
}

Damage keepDamaged(const QList<QString>& names)
{
    if (!DataFolder::refusal().isEmpty())
        return {};
    const QString path = filePath();
    SaveFiles::removeLeftovers(path);
    // Saves write it 0600; one an older version left open is closed now,
    // not only once the keys are next saved.
    PrivateFiles::tighten(path);
    bool exists = false;
    const QByteArray bytes = fileBytes(&exists);
    Damage damage = exists ? damageOf(bytes, names) : Damage();
    if (damage.kind != Damage::None)
        damage.keptAs = keepCopy(path, bytes);
    return damage;
}

bool saveFile(const QJsonObject& object)
{
    return AtomicFile::replace(filePath(), QJsonDocument(object).toJson(QJsonDocument::Compact)).isEmpty();
}

QString read(const QString& name)
{
    QString value;
    decodeRecord(loadFile().value(name), storeKey(), &value);
    return value;
}

bool compose(const QMap<QString, QString>& values, QByteArray* bytes)
{
    QJsonObject object;
    if (!membersToChange(&object))
        return false;
    const QByteArray key = storeKey();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().isEmpty()) {
            object.remove(it.key());
            continue;
        }
        const QByteArray nonce = freshNonce();
        const QByteArray ciphertext = crypt(key, nonce, it.value().toUtf8());
        const QByteArray record = nonce + ciphertext + tagOf(key, nonce, ciphertext);
        object.insert(it.key(), QString::fromLatin1(record.toBase64()));
    }
    *bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return true;
}

bool write(const QString& name, const QString& value)
{
    QByteArray bytes;
    return compose({{name, value}}, &bytes) && AtomicFile::replace(filePath(), bytes).isEmpty();
}

void migrateFromKeychain(const QList<QString>& names)
{
    if (QStandardPaths::isTestModeEnabled())
        return;
    migrateFromKeychain(names, Keychain::system());
}

void migrateFromKeychain(const QList<QString>& names, Keychain& keychain)
{
    QSettings settings;
    if (settings.value(migratedKey).toBool())
        return;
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
        if (read(name).isEmpty() && !write(name, value))
            continue;
        keychain.remove(keychainService, name);
    }
    settings.setValue(migratedKey, true);
}

} // namespace SecretStore
