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
