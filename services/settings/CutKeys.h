#pragma once

#include "services/files/KeptAside.h"
#include "services/settings/SecretStore.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Key files a start keeps rather than removes, since they hold keys the
// keys.dat it keeps does not (what a settings save cut short left): moved
// aside whole as "keys.dat.cut-<time>" beside it, never written again. One
// whose every key keys.dat or a newer one also holds goes, so that they do
// not pile up one per cut save while each key is kept once. Only the
// program's own files (KeyFiles) are read or removed.
namespace CutKeys {

// "keys.dat.cut-" followed by the time it was kept (KeptAside).
bool isCutName(QStringView name);

// Moves the key file `name` of the data folder at `folder` aside.
KeptAside::Kept keep(const QString& folder, const QByteArray& name);

// Removes the cut files of the data folder open as `at` whose keys `keys`
// (keys.dat's holding) or a newer cut file also holds; those of `keptNow`
// are the newest. Those that stay are marked as weighed now.
void prune(int at, const SecretStore::Holding& keys, const QStringList& keptNow = {});

// Whether each of the cut files `names` was weighed since keys.dat last
// changed: then none of them needs weighing again (a save sees to them, and
// only one cut short after it replaced keys.dat leaves that undone).
bool weighedSince(int at, const QByteArrayList& names);

} // namespace CutKeys
