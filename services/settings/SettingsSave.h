#pragma once

#include "services/settings/SettingsFile.h"

#include <QByteArray>
#include <QString>

// One save of the settings: keys.dat in one replace and the settings file,
// all or nothing on disk. Two files cannot change in one rename, so keys.dat
// goes first, its earlier self kept under a second name ("keys.dat.previous")
// and a note of the settings the save writes ("keys.dat.pending") beside it;
// the settings follow. When they fail, keys.dat is put back; once they are
// written, note and earlier file go. A save cut short by a kill leaves the
// note: at the next start the settings file tells whether the save got that
// far, and keys.dat is put back unless it did, or unless the note cannot
// tell. Only the save's own files are read or renamed (KeyFiles). Used on
// the GUI thread.
namespace SettingsSave {

// How a start found what a save cut short left.
struct Settled {
    // The key file that goes with the settings file as it is: keys.dat, or
    // its earlier self while a save that did not reach the settings could
    // not be undone on disk (a read-only folder); empty for none.
    QString keys;
    // Empty once nothing of a cut save is left; else why not, as a message
    // for a save, which must wait until it is settled.
    QString error;
};

// Writes `keys` as the whole of keys.dat and the settings values that
// changed; empty when all of it is on disk, else why not (naming the folder
// that could not be written), and nothing of it stays.
QString write(const SettingsFile::Values& changed, const QByteArray& keys);

// Finishes what a save cut short by a kill left: the old keys.dat back in
// place, unless the save's settings are in the settings file. Before the
// keys are read.
Settled finishInterrupted();

} // namespace SettingsSave
