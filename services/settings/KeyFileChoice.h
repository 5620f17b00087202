#pragma once

#include <QString>

// Which key file goes with the settings file in place, when a settings save
// cut short left two (keys.dat and its earlier self) or left its note. The
// marks the files bear of the settings they were saved with tell first:
// the one the settings file matches, else the one it does not rule out.
// Then the save's note: it names the settings the save wrote, and the file
// holds some of them only once the save wrote it. Without a note the save
// got as far as its end, which removes the note first; only where both
// files bear one mark, or the note is damaged, does nothing tell. Nothing
// here touches a file: it weighs what a start found.
namespace KeyFileChoice {

struct Facts {
    bool keysOwn = false;         // keys.dat is the program's own file
    bool previousOwn = false;     // so is its earlier self
    bool previousMissing = false; // nothing stands at the earlier self's name
    QString keysMark;             // of the settings each was saved with; empty for none
    QString previousMark;
    QString settingsMark; // of the settings file as it is
    enum Note { NoNote, Written, Damaged };
    Note note = NoNote;
    bool keptPrevious = false; // Written: keys.dat was there, and kept as its earlier self
    int noteHeld = 0;          // Written: how many of the settings it names the file holds now
};

struct Choice {
    enum Outcome {
        Keep,    // keys.dat goes with the settings
        Restore, // its earlier self does, and is put back
        Drop,    // none: a first save made keys.dat, and never reached the settings
    };
    enum Doubt {
        Sure,
        Unsure, // nothing told: a guess, the other file kept
        Kept,   // nothing told, and keys.dat is the only copy
        Mixed,  // keys.dat's settings never reached the file, and the earlier keys are gone
    };
    Outcome outcome = Keep;
    Doubt doubt = Sure;
};

Choice choose(const Facts& facts);

} // namespace KeyFileChoice
