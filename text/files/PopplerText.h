#pragma once

#include "text/files/PdfPass.h"

class ReadingBudget;

// The poppler command-line tools as the reader of PDF files: pdfinfo for the
// page count, the title and a password, pdftotext for the text. Each runs as
// a child within the reading's budget.
class PopplerText
{
public:
    PopplerText() = delete;

    // The tool on the search path, then in the usual install folders; empty
    // when there is none.
    static QString find(const QString& name);

    struct Probe {
        PdfPass::Outcome outcome = PdfPass::Outcome::Failed;
        int pages = 0;
        QString title;
        bool rejected = false; // pdfinfo refused the file as broken
        PdfPass::Limit limit = PdfPass::Limit::None;
    };
    static Probe probe(const QString& pdfinfo, const QString& path, ReadingBudget& budget);
    // pdfinfo's report of a file it read.
    static Probe parseInfo(const QByteArray& report);
    // Whether a tool's standard error says the file itself is broken (not a
    // warning, nor a feature poppler lacks).
    static bool reportsDamage(const QByteArray& errors);

    // The pages in content-stream order (as Qt PDF reads them), joined by a
    // blank line, read by several pdftotext side by side, each within its
    // share of the budget's memory; reading stops once the text has passed
    // maxChars (above 0). A run that meets its share is read again alone,
    // with all of it. Where the budget's time or memory ends the reading,
    // the pages read until then are kept (cutShort), if there are any.
    static PdfPass pages(const QString& pdftotext, const QString& path, int pageCount, qint64 maxChars,
                         ReadingBudget& budget);

    // The whole document in layout order: "-layout -enc UTF-8 <file> -".
    static PdfPass layout(const QString& pdftotext, const QString& path, ReadingBudget& budget);

    // Runs at most this many pdftotext at once for one file, fewer where
    // their shares of the memory would not hold one run each: pdftotext
    // takes some 10 to 20 MB for a run of real pages, and keeps the page
    // tree up to its last page (about 2 KB a page: 180 MB to reach the end
    // of 100,000 pages).
    static constexpr int maxWorkers = 4;
    static constexpr qint64 runBaseBytes = 32ll * 1024 * 1024;
    static constexpr qint64 runBytesPerPage = 2048;
    static int workers(int pageCount, qint64 memoryBytes);
    // With a cut, pages are read in runs of at least this many, in order;
    // one more such run for every so many bytes of file, since every run
    // opens the whole file again.
    static constexpr int cutRangePages = 32;
    static constexpr qint64 bytesPerCutRange = 4ll * 1024 * 1024;
};
