#pragma once

#include "script/frontend/Diagnostic.h"

#include <QList>
#include <QString>

namespace Script {

// What a script's text may hold. Its line ends are line feeds: a CRLF or a
// lone CR, which the language reads as a line end, is kept as one. Every
// other character is kept as it is; but NUL and a half of a surrogate pair
// are not text, and a replacement character stands where bytes that were
// not text were read: the check names each place, so that nothing of the
// kind goes unnoticed, and the text is never changed for it.
namespace ScriptText {

// `text` with every line end a line feed; the same string when it has no CR.
QString withLineFeeds(const QString& text);

// Whether `text` holds a character that is not text (NUL, a lone surrogate)
// or a replacement character.
bool holdsNonText(const QString& text);

// A diagnostic for every such character of `text`: an error for what is not
// text, a warning for a replacement character.
QList<Diagnostic> nonText(const QString& text);

} // namespace ScriptText

} // namespace Script
