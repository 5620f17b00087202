#pragma once

#include <QString>

// Pipe tables of Markdown as a reader of a paper expects them: a column that
// holds only numbers and sets no alignment of its own is right-aligned, its
// numbers written with one count of decimals (the most any of them has) and
// the typographic minus. Text columns, columns aligned to the left or the
// centre, code fences and everything outside tables stay as written.
namespace MarkdownTables {

QString alignNumbers(const QString& markdown);

// Every table as Qt's reader must take it to keep all its cells in their
// columns and nothing else: a header or row with more cells than the row of
// dashes widens the table, the row of dashes gets as many cells as the
// widest line, and empty cells are held apart (see filledRow). A table right
// under a line of text (as models often write it) and a line of text right
// under a table are set apart from it by a blank line. A table too large to
// build (see maxTableCells and maxTableColumns) has its row of dashes
// escaped instead, so that it is read as text.
QString wholeTables(const QString& markdown);

} // namespace MarkdownTables
