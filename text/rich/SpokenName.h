#pragma once

#include <QString>

// What a screen reader says for a Markdown text too wide for its column: the
// table with its caption (the line that leads into it) or its first header
// cells, else the first display formula, else nothing. Short, plain text.
namespace SpokenName {

QString of(const QString& markdown);

} // namespace SpokenName
