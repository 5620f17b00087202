#pragma once

#include <QByteArray>
#include <QString>

// The machine's unique id, which keys the key store: the bytes
// QSysInfo::machineUniqueId gives, so that keys.dat written before still
// reads. The system gives none when its file cannot be read at the moment
// (too many open files, for one): that is no id at all, never an empty one
// to key the store with.
namespace MachineId {

struct Read {
    QByteArray id;
    QString error; // why there is none, when id is empty
};

Read read();

// Stands in for the machine's id (empty: the machine's own again).
void replace(const QByteArray& id);

} // namespace MachineId
