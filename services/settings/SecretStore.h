#pragma once

#include <QByteArray>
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

// Why the stored keys cannot be read now, when they cannot: the machine id
// that keys them, or the file that holds them, cannot be read at the moment.
// That is no damage and tells nothing of the keys: nothing is judged, kept
// aside or written over then.
struct Unreadable {
    enum Cause { None, MachineId, KeyFile };
    Cause cause = None;
    QString reason; // the system's, in words
    // MachineId: the file of the id, and the system's error number.
    QString file;
    int errorNumber = 0;
};

// The stored keys of `names` (an empty text for a name without a record
// that reads) in the key file at `path` (keys.dat, or what a save kept of
// it); an empty path holds none. A file there that is not the store's own
// (KeyFiles) is not read and holds none. The names whose records were sealed
// with another id the machine offers (see MachineId::others) go to
// `sealedEarlier`: the next write seals them again with the current one.
Unreadable readAll(const QString& path, const QList<QString>& names, QMap<QString, QString>* keys,
                   QStringList* sealedEarlier = nullptr);
// Stores value under name, or removes name when value is empty; true when
// keys.dat was saved. A damaged keys.dat keeps the records that still read;
// when some do not, an untouched copy is kept aside first (see
// keepDamaged), and false when it cannot be.
bool write(const QString& name, const QString& value);
// The same for each of `values` (name to key), in one replace; with none,
// only seals again what was sealed with another id.
bool write(const QMap<QString, QString>& values);
// What keys.dat is to hold with each of `values` (name to key, an empty
// key removes the name) in place of what it holds now, for one replace;
// false, with the message in `error`, when the keys cannot be sealed now
// (see Unreadable) or the file's damaged records could not be kept aside
// first, as for write. Records sealed with another id are sealed again.
// The file's mark of the settings it goes with (SettingsMark) becomes
// `mark`; an empty one keeps the file's own.
bool compose(const QMap<QString, QString>& values, const QString& mark, QByteArray* bytes, QString* error);

// What a key file holds, as this machine can tell: the keys whose records
// open under one of the ids it offers, and the text of those that do not
// (damaged, or sealed on another computer), by name. Of a file that is no
// JSON object any more, a record found but not read shows no text to
// compare (`unknown`): nothing else can be said to hold all of it.
struct Holding {
    QMap<QString, QString> keys;
    QMap<QString, QString> unopened;
    bool unknown = false;
};

// What each of `files` (the bytes of key files) holds, in order; nothing,
// and why, while the machine id cannot be read now.
Unreadable holdingsOf(const QList<QByteArray>& files, QList<Holding>* holdings);

// Whether every key `other` holds, and every record of it that does not
// open, is also in `keeper`, under the same name: then `other` can go
// without any key going with it.
bool holdsAll(const Holding& keeper, const Holding& other);

// One-time move of the named keys from the platform keychain into keys.dat;
// true when it wrote keys.dat. Skipped in the test mode of the standard paths.
bool migrateFromKeychain(const QList<QString>& names);
bool migrateFromKeychain(const QList<QString>& names, Keychain& keychain);

// What a look at keys.dat found, and where a damaged file was kept.
struct Damage {
    enum Kind {
        None,      // absent, empty, or every record of the names reads
        WholeFile, // no JSON object, and nothing in it can be read or named
        SomeKeys,  // records of some names do not read, or one has lost its name
        Foreign    // not the store's own file (KeyFiles): neither read nor kept
    };
    Kind kind = None;
    QStringList lost;     // SomeKeys: the names whose records do not read, in the order of names
    bool unnamed = false; // SomeKeys: a record whose name was damaged away
    QString keptAs;       // the untouched copy; empty when none could be made
};

// Copies a keys.dat with records that do not read out of harm's way, under a
// new name that nothing writes again, once: an identical copy kept earlier
// is reused. The file stays: it is read record by record (a file that is no
// longer a JSON object too), and the next save drops what does not read.
// A keys.dat an older version left open to others is closed to them. What
// a save cut short left beside it is the settings save's to weigh
// (SettingsSave::finishInterrupted), never removed by its name here.
Damage keepDamaged(const QList<QString>& names);

QString filePath();

// The keystream cipher: the same call encrypts and decrypts.
QByteArray crypt(const QByteArray& storeKey, const QByteArray& nonce, const QByteArray& data);
// Made afresh from the machine id; empty, with why in `error`, when the id
// cannot be read now.
QByteArray storeKey(QString* error = nullptr);

// Replaces the machine id that keys the store (empty: the machine's own).
void setMachineId(const QByteArray& id);

} // namespace SecretStore
