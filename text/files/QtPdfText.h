#pragma once

#include "text/files/PdfPass.h"

#include <QDeadlineTimer>

#include <atomic>

// Qt PDF as the reader of PDF files. Its load has no time bound and cannot be
// stopped (a page tree that points back to itself spins it for ever), so it
// runs only in a process of its own, the small program velmora-pdfpages,
// which is killed at the deadline or when the stop flag is set.
class QtPdfText
{
public:
    QtPdfText() = delete;

    // Runs velmora-pdfpages over the file. Without that program the outcome
    // is Failed, as for a file Qt PDF cannot load.
    static PdfPass readInChild(const QString& path, qint64 maxChars, const QDeadlineTimer& deadline,
                               const std::atomic<bool>* stop);

    // Inside velmora-pdfpages: the title and the pages of the file, joined by
    // a blank line, up to the page where the text passes maxChars (above 0).
    static PdfPass readHere(const QString& path, qint64 maxChars);

    // What velmora-pdfpages writes, and how its reader takes it back: a line
    // with the outcome, a line with the title, then the text.
    static QByteArray encode(const PdfPass& pass);
    static PdfPass decode(const QByteArray& report);

    // velmora-pdfpages beside the running program, where an install puts it
    // (bin/../libexec/velmora), or one folder up (the build tree keeps tests
    // and benchmarks in folders of their own); empty when it is not there.
    static QString helperPath();
};
