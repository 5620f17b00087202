#pragma once
// Rewrites model text into Markdown that the chat and reader render well:
// inline enumerations become numbered lists, bold lead-ins become headings.
// Pure string work; callable from any thread.

#include <QString>

namespace Tidy {

// Inline enumerations of every ordinary line become numbered lists; `force`
// also lets an arrow chain of only two steps without a lead-in become one.
QString lists(const QString& text, bool force);
// As lists(), and paragraphs that open with a bold lead-in become headings.
QString document(const QString& text);
// Each single line break outside code fences and tables stays a break where
// Markdown would join the lines into one paragraph (a record's fields, one
// per line; a program written into a text field).
QString lineBreaks(const QString& text);
// Heading for a field key of a scripted result.
QString label(const QString& key);

} // namespace Tidy
