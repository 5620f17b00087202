#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class Keychain;

// API keys in keys.dat, each encrypted and authenticated with a key bound to
// this machine, so a copied file yields nothing. Stateless: every call reads
// the file afresh and every change rewrites it whole.
namespace SecretStore {

// The stored key, or an empty string when there is none or it cannot be read.
QString read(const QString& name);
// Stores value under name, or removes name when value is empty; true when
// keys.dat was saved.
bool write(const QString& name, const QString& value);

// One-time move of the named keys from the platform keychain into keys.dat.
// Skipped in the test mode of the standard paths.
void migrateFromKeychain(const QList<QString>& names);
void migrateFromKeychain(const QList<QString>& names, Keychain& keychain);

QString filePath();
QJsonObject loadFile();
bool saveFile(const QJsonObject& object);

// The keystream cipher: the same call encrypts and decrypts.
QByteArray crypt(const QByteArray& storeKey, const QByteArray& nonce, const QByteArray& data);
QByteArray storeKey();

// Replaces the machine id that keys the store (empty: the machine's own).
void setMachineId(const QByteArray& id);

} // namespace SecretStore
