#pragma once

#include <cstring>

// The character classes of PDF syntax.
namespace PdfSyntax {

inline bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

inline bool isDelimiter(char c)
{
    return isWhite(c) || std::strchr("()<>[]{}/%", c) != nullptr;
}

} // namespace PdfSyntax
