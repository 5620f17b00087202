#include "services/settings/KeyFileChoice.h"

namespace KeyFileChoice {

namespace {

// A file bears the mark of the settings in place, or rules itself out by
// the mark of other settings; without a mark it says nothing.
bool matches(const QString& mark, const QString& settings)
{
    return !mark.isEmpty() && mark == settings;
}

bool rulesOut(const QString& mark, const QString& settings)
{
    return !mark.isEmpty() && mark != settings;
}

// Only keys.dat is there to keep: it goes, unless a first save made it and
// never wrote the settings.
Choice chooseAlone(const Facts& f)
{
    if (matches(f.keysMark, f.settingsMark))
        return {Choice::Keep};
    if (f.note == Facts::Written) {
        if (f.noteHeld > 0)
            return {Choice::Keep};
        // An earlier self it kept and that is gone was put back already.
        if (f.previousMissing)
            return {f.keptPrevious ? Choice::Keep : Choice::Drop};
        return {Choice::Keep, Choice::Mixed};
    }
    if (rulesOut(f.keysMark, f.settingsMark))
        return {Choice::Keep, Choice::Mixed};
    return {Choice::Keep, Choice::Kept};
}

} // namespace

Choice choose(const Facts& f)
{
    if (!f.keysOwn)
        return {f.previousOwn ? Choice::Restore : Choice::Keep};
    if (!f.previousOwn)
        return chooseAlone(f);
    const bool keysMatch = matches(f.keysMark, f.settingsMark);
    const bool previousMatches = matches(f.previousMark, f.settingsMark);
    if (keysMatch != previousMatches)
        return {keysMatch ? Choice::Keep : Choice::Restore};
    const bool keysOut = rulesOut(f.keysMark, f.settingsMark);
    const bool previousOut = rulesOut(f.previousMark, f.settingsMark);
    if (keysOut != previousOut)
        return {keysOut ? Choice::Restore : Choice::Keep};
    // The marks tell nothing: neither bears one, both rule themselves out
    // (the settings edited by hand), or both bear the same.
    if (f.note == Facts::Written)
        return {f.noteHeld > 0 ? Choice::Keep : Choice::Restore};
    const bool oneMark = !f.keysMark.isEmpty() && f.keysMark == f.previousMark;
    if (f.note == Facts::NoNote && !oneMark)
        return {Choice::Keep};
    return {oneMark && keysMatch ? Choice::Keep : Choice::Restore, Choice::Unsure};
}

} // namespace KeyFileChoice
