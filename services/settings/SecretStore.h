#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class Keychain;

// API keys in keys.dat, each encrypted and authenticated with a key bound to
// this machine, so a copied file yields nothing. Stateless: every call reads
// the file afresh and every change rewrites it whole.
namespace SecretStore {

// The stored key, or an empty string when there is none or it cannot be read.
QString read(const QString& name);
// Stores value under name, or removes name when value is empty; true when
// keys.dat was saved. A damaged keys.dat keeps the records that still read;
// when some do not, an untouched copy is kept aside first (see
// keepDamaged), and false when it cannot be.
bool write(const QString& name, const QString& value);
// What keys.dat is to hold with each of `values` (name to key, an empty
// key removes the name) in place of what it holds now, for one replace;
// false when the file's damaged records could not be kept aside first, as
// for write.
bool compose(const QMap<QString, QString>& values, QByteArray* bytes);

// One-time move of the named keys from the platform keychain into keys.dat.
// Skipped in the test mode of the standard paths.
void migrateFromKeychain(const QList<QString>& names);
void migrateFromKeychain(const QList<QString>& names, Keychain& keychain);

// What a look at keys.dat found, and where a damaged file was kept.
struct Damage {
    enum Kind {
        None,      // absent, empty, or every record of the names reads
        WholeFile, // no JSON object, and nothing in it can be read or named
        SomeKeys   // records of some names do not read, or one has lost its name
    };
    Kind kind = None;
    QStringList lost;     // SomeKeys: the names whose records do not read, in the order of names
    bool unnamed = false; // SomeKeys: a record whose name was damaged away
    QString keptAs;       // the untouched copy; empty when none could be made
};

// What keys.dat holds that does not read, of the names; nothing is kept.
Damage inspect(const QList<QString>& names);

// Copies a keys.dat with records that do not read out of harm's way, under a
// new name that nothing writes again, once: an identical copy kept earlier
// is reused. The file stays: it is read record by record (a file that is no
// longer a JSON object too), and the next save drops what does not read.
// What a save cut short by a kill left beside keys.dat goes first, and a
// keys.dat an older version left open to others is closed to them.
Damage keepDamaged(const QList<QString>& names);

QString filePath();
// The members of keys.dat; of a file that is no JSON object, the records that
// still read, found one by one.
QJsonObject loadFile();
bool saveFile(const QJsonObject& object);

// The keystream cipher: the same call encrypts and decrypts.
QByteArray crypt(const QByteArray& storeKey, const QByteArray& nonce, const QByteArray& data);
QByteArray storeKey();

// Replaces the machine id that keys the store (empty: the machine's own).
void setMachineId(const QByteArray& id);

} // namespace SecretStore
