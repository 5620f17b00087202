#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// Fixed tables of the rich-text renderer.
namespace RichTextTables {

// Characters that may appear in a formula written without delimiters.
const QString& bareMathCharacters();
// ₀ … ₉, indexed by digit.
const QString& subscriptDigits();
// Short words that are never prose, though they look like it.
const QSet<QString>& nonProseWords();
// Words that TeX writes as operators.
const QHash<QString, QString>& operatorWords();

} // namespace RichTextTables
