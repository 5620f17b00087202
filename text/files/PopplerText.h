#pragma once

#include "text/files/PdfPass.h"

#include <QDeadlineTimer>

#include <atomic>

// The poppler command-line tools as the reader of PDF files: pdfinfo for the
// page count, the title and a password, pdftotext for the text. Each runs as a
// child that is killed at the deadline or when the stop flag is set.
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
    static Probe probe(const QString& pdfinfo, const QString& path, const QDeadlineTimer& deadline,
                       const std::atomic<bool>* stop);
    // pdfinfo's report of a file it read.
    static Probe parseInfo(const QByteArray& report);
    // Whether a tool's standard error says the file itself is broken (not a
    // warning, nor a feature poppler lacks).
    static bool reportsDamage(const QByteArray& errors);

    // The pages in content-stream order (as Qt PDF reads them), joined by a
    // blank line, read by several pdftotext side by side; reading stops once
    // the text has passed maxChars (above 0).
    static PdfPass pages(const QString& pdftotext, const QString& path, int pageCount, qint64 maxChars,
                         const QDeadlineTimer& deadline, const std::atomic<bool>* stop);

    // The whole document in layout order: "-layout -enc UTF-8 <file> -".
    static PdfPass layout(const QString& pdftotext, const QString& path, const QDeadlineTimer& deadline,
                          const std::atomic<bool>* stop);

    // Runs at most this many pdftotext at once for one file.
    static constexpr int maxWorkers = 4;
    // With a cut, pages are read in runs of at least this many, in order;
    // one more such run for every so many bytes of file, since every run
    // opens the whole file again.
    static constexpr int cutRangePages = 32;
    static constexpr qint64 bytesPerCutRange = 4ll * 1024 * 1024;
};
