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
// keys.dat was saved. A keys.dat that is no JSON object is moved aside first
// (see keepDamaged), never written over; false when it cannot be moved.
bool write(const QString& name, const QString& value);

// One-time move of the named keys from the platform keychain into keys.dat.
// Skipped in the test mode of the standard paths.
void migrateFromKeychain(const QList<QString>& names);
void migrateFromKeychain(const QList<QString>& names, Keychain& keychain);

// What a look at keys.dat found, and where a damaged file was kept.
struct Damage {
    enum Kind {
        None,      // absent, empty or every record of the names reads
        WholeFile, // not a JSON object: no key can be read
        SomeKeys   // a record of one of the names fails to read
    };
    Kind kind = None;
    QString keptAs; // the untouched copy; empty when none could be made
};

// Keeps a keys.dat that does not decode out of harm's way, under a new name
// that nothing writes again: a file that is no JSON object is moved aside, a
// file with unreadable records of `names` is copied aside (the next save
// drops those records), once: an identical copy kept earlier is reused.
// What a save cut short by a kill left beside keys.dat goes first.
Damage keepDamaged(const QList<QString>& names);

QString filePath();
QJsonObject loadFile();
bool saveFile(const QJsonObject& object);

// The keystream cipher: the same call encrypts and decrypts.
QByteArray crypt(const QByteArray& storeKey, const QByteArray& nonce, const QByteArray& data);
QByteArray storeKey();

// Replaces the machine id that keys the store (empty: the machine's own).
void setMachineId(const QByteArray& id);

} // namespace SecretStore
