#pragma once

#include "text/files/FileText.h"

#include <optional>

class QPdfDocument;

// The text and title of a PDF file: Qt PDF first, the external pdftotext when
// Qt PDF cannot load the file for a reason other than a password.
class PdfText
{
public:
    PdfText() = delete;

    // Pages are read until the text passes maxChars (above 0), no further.
    static FileText::Result read(const QString& path, qint64 maxChars = 0);

    // pdftotext on the search path, then in the usual install folders;
    // empty when there is none.
    static QString findPdftotext();

    // How long pdftotext may run (120 s unless a test shortens it).
    static int pdftotextTimeoutMs();
    static void setPdftotextTimeoutMs(int ms);

    // Documents with at least this many pages are read by pdftotext where it
    // is found (it is several times faster than Qt PDF for the same text).
    static constexpr int pdftotextPages = 16;

private:
    static FileText::Result readWithPdftotext(const QString& path);
    static std::optional<QString> readPagesWithPdftotext(const QString& path, QPdfDocument& document,
                                                         qint64 maxChars);
};
