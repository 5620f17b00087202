#pragma once

#include <QString>

// Pipe tables of Markdown as a reader of a paper expects them: a column that
// holds only numbers is right-aligned, its numbers written with one count of
// decimals (the most any of them has) and the typographic minus. Text
// columns, code fences and everything outside tables stay as written.
namespace MarkdownTables {

QString alignNumbers(const QString& markdown);

// A table written right under a line of text (no blank line between, as
// models often write it) gets that blank line: Qt's reader, unlike
// GitHub's, takes such a table for more of the paragraph.
QString separateFromText(const QString& markdown);

// A table too large to build (see maxTableCells) with its row of dashes
// escaped, so that it is read as text.
QString largeTablesAsText(const QString& markdown);

} // namespace MarkdownTables
