#include "services/settings/SecretStore.h"

#include "services/files/AtomicFile.h"
#include "services/files/DataFolder.h"
#include "services/files/KeptAside.h"
#include "services/files/SaveFiles.h"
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

enum class Keep { Move, Copy };

// Keeps a damaged keys.dat under "keys.dat.damaged-<time>" beside it (see
// KeptAside). Returns the kept file's path, empty on failure.
QString keepAside(const QString& path, const QByteArray& bytes, Keep how)
{
    const QFileInfo original(path);
    const QString prefix = original.fileName() + damagedSuffix;
    if (how == Keep::Copy) {
        // The same damage seen again at the next start is kept once.
        const QFileInfoList kept =
            original.dir().entryInfoList({prefix + u'*'}, QDir::Files | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo& earlier : kept) {
            QFile copy(earlier.filePath());
            if (copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes)
                return earlier.filePath();
        }
    }
    const QString stem = KeptAside::stem(path, damagedSuffix, QDateTime::currentDateTime());
    return how == Keep::Move ? KeptAside::move(path, stem).path : KeptAside::copy(bytes, stem).path;
}

// The object a write changes. A file that is no JSON object is moved aside
// first and the write starts afresh; false when it cannot be moved.
bool objectToChange(QJsonObject* object)
{
    const QString path = filePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *object = {};
        return true;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (decodeFile(bytes, object))
        return true;
    *object = {};
    return !keepAside(path, bytes, Keep::Move).isEmpty();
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
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

Damage keepDamaged(const QList<QString>& names)
{
    const QString path = filePath();
    if (!DataFolder::refusal().isEmpty())
        return {};
    SaveFiles::removeLeftovers(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonObject object;
    if (!decodeFile(bytes, &object))
        return {Damage::WholeFile, keepAside(path, bytes, Keep::Move)};
    const QByteArray key = storeKey();
    for (const QString& name : names) {
        const QJsonValue member = object.value(name);
        if (!member.isUndefined() && !decodeRecord(member, key, nullptr))
            return {Damage::SomeKeys, keepAside(path, bytes, Keep::Copy)};
    }
    return {};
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

bool write(const QString& name, const QString& value)
{
    QJsonObject object;
    if (!objectToChange(&object))
        return false;
    if (value.isEmpty()) {
        object.remove(name);
        return saveFile(object);
    }
    const QByteArray key = storeKey();
    const QByteArray nonce = freshNonce();
    const QByteArray ciphertext = crypt(key, nonce, value.toUtf8());
    const QByteArray record = nonce + ciphertext + tagOf(key, nonce, ciphertext);
    object.insert(name, QString::fromLatin1(record.toBase64()));
    return saveFile(object);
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
