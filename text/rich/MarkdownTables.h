#pragma once

#include <QString>

// Pipe tables of Markdown as a reader of a paper expects them: a column that
// holds only numbers is right-aligned, its numbers written with one count of
// decimals (the most any of them has) and the typographic minus. Text
// columns, code fences and everything outside tables stay as written.
namespace MarkdownTables {

QString alignNumbers(const QString& markdown);

} // namespace MarkdownTables
