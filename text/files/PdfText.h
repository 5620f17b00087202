#pragma once

#include "text/files/FileText.h"

#include <atomic>

// The text and title of a PDF file. The poppler tools read it first: they
// are fast, bounded and killable. Where they cannot, Qt PDF tries in a
// process of its own, given little more time than poppler took, or a few
// seconds where there is no poppler; where that fails too, pdftotext's
// layout mode has the last word. A set stop flag ends the reading at once,
// with every child killed.
class PdfText
{
public:
    PdfText() = delete;

    // Pages are read until the text passes maxChars (above 0), no further.
    static FileText::Result read(const QString& path, qint64 maxChars = 0,
                                 const std::atomic<bool>* stop = nullptr);

    // pdftotext on the search path, then in the usual install folders;
    // empty when there is none.
    static QString findPdftotext();

    // How long the whole reading may take (120 s unless a test shortens it).
    static int pdftotextTimeoutMs();
    static void setPdftotextTimeoutMs(int ms);

    // How much longer than poppler Qt PDF may take over a file poppler could
    // not read, and how long it may take without poppler (the pages it read
    // by then are kept, as a cut text).
    static constexpr int qtGraceMs = 2000;
    static constexpr int qtAloneMs = 15000;

    // How long the poppler tools may take over a file (and their layout
    // pass, when it comes to that, once more): a few kilobytes can keep
    // pdftotext busy for minutes on one page, where a real document of
    // 20,000 thin pages (23 MB) takes it 16 s and one of 320 full pages a
    // second. Five seconds for a file under 10 MB, half a second a megabyte
    // above, and 25 ms a page once pdfinfo has counted them. The whole
    // reading's time bounds them still.
    static qint64 popplerMs(qint64 fileBytes, int pages);
    static constexpr qint64 popplerBaseMs = 5000;
    static constexpr qint64 popplerMsPerMb = 500;
    static constexpr qint64 popplerMsPerPage = 25;
};
