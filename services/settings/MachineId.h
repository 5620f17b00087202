#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The machine's unique id, which keys the key store. Read from the files the
// system keeps it in, in turn: D-Bus's copy, read as QSysInfo::machineUniqueId
// reads it (the first 32 bytes), then the standard /etc/machine-id, read the
// same way. A system that keeps neither has no id, for good: the store is
// then keyed with the empty id, as QSysInfo gives it. An id that is there but
// cannot be read at the moment (too many open files, no right to read it) is
// no id at all, never an empty one to key the store with.
namespace MachineId {

struct Read {
    // What the store is keyed with now.
    QByteArray id;
    // What versions before this one keyed it with: QSysInfo's id, D-Bus's
    // copy alone. Differs from `id` only where D-Bus's copy is missing.
    QByteArray earlier;
    // Set when an id is there but cannot be read now: the file, the
    // system's error number and its reason in words; `id` is then empty.
    QString file;
    int errorNumber = 0;
    QString error;

    bool readable() const { return errorNumber == 0; }
};

Read read();

// Where the system keeps the id: D-Bus's copy (the second path is looked at
// only when the first is missing, as QSysInfo does), then the standard file.
struct Sources {
    QStringList dbus;
    QString standard;
};
const Sources& systemSources();

// Reads the id from `sources` in place of the system's (tests); the
// system's again with systemSources().
void setSources(const Sources& sources);

// Stands in for the machine's id, as both the current and the earlier one
// (empty: the machine's own again).
void replace(const QByteArray& id);

} // namespace MachineId
