#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The machine's unique id, which keys the key store. Read from the files the
// system keeps it in, in turn: D-Bus's copy, read as QSysInfo::machineUniqueId
// reads it (the first 32 bytes), then the standard /etc/machine-id, read the
// same way. An empty file, or one that says "uninitialized" (the system has
// not made its id yet), holds no id. A system that keeps none has no id: the
// store is then keyed with the empty id, as QSysInfo gives it. An id that is
// there but cannot be read at the moment (too many open files, no right to
// read it) is no id at all, never an empty one to key the store with.
namespace MachineId {

struct Read {
    // What the store is keyed with now.
    QByteArray id;
    // Set when an id is there but cannot be read now: the file, the
    // system's error number and its reason in words; `id` is then empty.
    QString file;
    int errorNumber = 0;
    QString error;

    bool readable() const { return errorNumber == 0; }
};

Read read();

// Every other id the machine offers now, which keys may have been sealed
// with before its id source changed (the system made its id, D-Bus came or
// went) or by an earlier version: each file of the id as it is, its first
// 32 bytes, "uninitialized" too, and then no id; `current` left out. A file
// that cannot be read now offers none.
QList<QByteArray> others(const QByteArray& current);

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

// Stands in for the machine's id, the only one it offers (empty: the
// machine's own again).
void replace(const QByteArray& id);

} // namespace MachineId
