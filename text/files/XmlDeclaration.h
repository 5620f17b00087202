#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The XML declaration that may open a document part, read as Qt's XML reader
// reads it: only at the very start, "<?xml" and a blank, then pseudo-attributes
// up to "?>". Qt decodes the rest of the part in the last encoding it names.
namespace XmlDeclaration {

// A declaration longer than this is not looked into (real ones are a line).
constexpr qsizetype maxChars = 1024;

struct Head {
    enum class State {
        Partial, // more of the part is needed to tell
        Absent,  // the part does not begin with a declaration
        Read,    // a declaration, with the encodings it names
        Endless, // a declaration that runs past maxChars
    };
    State state = State::Partial;
    QList<QString> encodings; // every "encoding" value, in order
};

// `head` holds the part's first characters, without a byte-order mark;
// `whole` says the part has no more.
Head read(QStringView head, bool whole);

} // namespace XmlDeclaration
