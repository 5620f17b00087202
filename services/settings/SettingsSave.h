#pragma once

#include "services/settings/SecretStore.h"
#include "services/settings/SettingsFile.h"

#include <QByteArray>
#include <QString>

// One save of the settings: keys.dat in one replace and the settings file,
// all or nothing on disk. Two files cannot change in one rename, so keys.dat
// goes first, a copy of its earlier self kept beside it ("keys.dat.previous")
// with a note of the settings the save writes ("keys.dat.pending"); the
// settings follow. When they fail, keys.dat is put back; once they are
// written, note and earlier file go. Each keys.dat holds the mark of the
// settings it was saved with (SettingsMark), so a start that finds what a
// kill left knows from the settings file which key file goes with it,
// whatever became of the note (KeyFileChoice). Only the save's own files
// are read or renamed (KeyFiles). Used on the GUI thread.
namespace SettingsSave {

// How a start found what a save cut short left.
struct Settled {
    // The key file that goes with the settings file as it is: keys.dat, or
    // the copy a save kept (its earlier self) while it cannot be put in
    // keys.dat's place (a read-only folder); empty for none.
    QString keys;
    // Empty once nothing of a cut save is left; else why not, as a message
    // for a save, which must wait until it is settled.
    QString error;
    // The key files, or the machine id that opens them, cannot be read now:
    // nothing was settled or changed, and no keys are to be read until they can.
    SecretStore::Unreadable unreadable;
    // For the user, when the start kept key files aside (and where), or
    // nothing told which keys go with the settings and it had to choose;
    // empty otherwise.
    QString notice;
};

// Writes `keys` as the whole of keys.dat and the settings values that
// changed; empty when all of it is on disk, else why not (naming the folder
// that could not be written), and nothing of it stays.
QString write(const SettingsFile::Values& changed, const QByteArray& keys);

// Finishes what a save cut short by a kill left: keys.dat and the settings
// file of one save, the earlier or the later (KeyFileChoice). No key file
// goes unless the keys.dat that stays holds every key of it; any other is
// kept aside (CutKeys), and the notice says where. Before the keys are read.
Settled finishInterrupted();

} // namespace SettingsSave
