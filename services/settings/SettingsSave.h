#pragma once

#include "services/settings/SettingsFile.h"

#include <QByteArray>

// One save of the settings: keys.dat in one replace and the settings file,
// all or nothing on disk. Two files cannot change in one rename, so keys.dat
// goes first, its earlier self kept under a second name ("keys.dat.previous")
// and a note of the settings the save writes ("keys.dat.pending") beside it;
// the settings follow. When they fail, keys.dat is put back; once they are
// written, note and earlier file go. A save cut short by a kill leaves the
// note: at the next start the settings file tells whether the save got that
// far, and keys.dat is put back unless it did. Used on the GUI thread.
namespace SettingsSave {

// Writes `keys` as the whole of keys.dat and the settings values that
// changed; false when nothing of it stays on disk.
bool write(const SettingsFile::Values& changed, const QByteArray& keys);

// Finishes what a save cut short by a kill left: the old keys.dat back in
// place, unless the save's settings are in the settings file. Before the
// keys are read.
void finishInterrupted();

} // namespace SettingsSave
