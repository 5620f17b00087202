#pragma once

#include "text/files/PdfPass.h"

#include <functional>

class ReadingBudget;

// Qt PDF as the reader of PDF files. Its load has no time bound and cannot be
// stopped (a page tree that points back to itself spins it for ever), and a
// small file can ask it for gigabytes, so it runs only in a process of its
// own, the small program velmora-pdfpages, within the reading's budget (all
// its memory: it runs alone). That program reports each page as it is read:
// it is killed at the reading's deadline, when it has given nothing for
// quietMs (a load or a page that never ends), when the time is spent or when
// the stop flag is set, and the pages it gave until then are kept
// (cutShort).
class QtPdfText
{
public:
    QtPdfText() = delete;

    static constexpr int quietMs = 4000;

    // Runs velmora-pdfpages over the file. Without that program the outcome
    // is Failed, as for a file Qt PDF cannot load.
    static PdfPass readInChild(const QString& path, qint64 maxChars, ReadingBudget& budget);

    // Inside velmora-pdfpages: reads the title and the pages of the file, up
    // to the page where the text passes maxChars (above 0), and hands each
    // piece of the report to `send` as soon as it is known. False when a
    // piece could not be sent.
    static bool readHere(const QString& path, qint64 maxChars,
                         const std::function<bool(const QByteArray&)>& send);

    // The report velmora-pdfpages writes: a line with the outcome (with the
    // page count, when the file was read) and, when it was, a line with the
    // title, then each page as a line with its length in bytes and its text,
    // then a line that ends the report. Its reader takes the pages back
    // joined by a blank line; a report without its end (the program was
    // killed) gives the pages that came, cut short, and with none of them
    // fails.
    static QByteArray encodeStart(PdfPass::Outcome outcome, const QString& title, int pageCount = 0);
    static QByteArray encodePage(const QString& text);
    static QByteArray encodeEnd(bool damaged);
    static PdfPass decode(const QByteArray& report);

    // velmora-pdfpages beside the running program, where an install puts it
    // (bin/../libexec/velmora), or one folder up (the build tree keeps tests
    // and benchmarks in folders of their own); empty when it is not there.
    static QString helperPath();
};
