#pragma once

#include <QCollator>
#include <QString>
#include <QStringView>

#include <optional>

// Texts compared as the language compares them, trimmed and without regard
// to case, read where they lie instead of first made trimmed and upper-case.
// Each gives no answer for a text with a character outside its fast set;
// the caller then compares the way it always did, so the answers agree.
namespace Script::FoldedText {

// Whether a character at the end of a text is surely not one that trimmed()
// takes away: printable ASCII, and everything from U+0100 up to the first
// space beyond Latin-1 (U+1680), Cyrillic among it.
inline bool keptAtEnd(char16_t c)
{
    return (c > 0x20 && c < 0x7f) || (c >= 0x0100 && c < 0x1680);
}

// text.trimmed(), without a call for a text whose ends keptAtEnd keeps.
inline QStringView trimmed(QStringView text)
{
    if (text.isEmpty() || (keptAtEnd(text.front().unicode()) && keptAtEnd(text.back().unicode())))
        return text;
    return text.trimmed();
}

// Whether trimmed() would leave the text as it is.
inline bool isTrimmed(QStringView text)
{
    return trimmed(text).size() == text.size();
}

// Whether trimmed().toUpper() of the two texts are the same, for texts of
// ASCII and basic Cyrillic (U+0400…U+045F), whose upper case is one
// character found without Unicode's tables.
std::optional<bool> equal(QStringView a, QStringView b);

// toLower() and toUpper() of a text, made without Unicode's tables for
// texts of ASCII and basic Cyrillic; a text that does not change is
// shared, as Qt shares it.
QString lower(const QString& text);
QString upper(const QString& text);

// The sign of `collator`'s order of the two trimmed texts, for texts of
// digits and Latin and Cyrillic letters that the collation orders one
// letter at a time: their order is read from a table the collator itself
// made once per thread.
std::optional<int> order(QStringView a, QStringView b, const QCollator& collator);

} // namespace Script::FoldedText
