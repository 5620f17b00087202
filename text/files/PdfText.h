#pragma once

#include "text/files/FileText.h"

#include <atomic>

// The text and title of a PDF file. The poppler tools read it first: they
// are fast, bounded and killable. Where they cannot, Qt PDF tries in a
// process of its own, though not on a file poppler called broken; where that
// fails too, pdftotext's layout mode has the last word. All of them share
// one budget: one processor time for the whole reading, and one memory that
// the children running at once divide. A reading a bound cut short keeps the
// pages read and says so at the end of the text. A set stop flag ends the
// reading at once, with every child killed.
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

    // How long the whole reading may take on the clock (120 s unless a test
    // shortens it), however little processor time it gets.
    static int pdftotextTimeoutMs();
    static void setPdftotextTimeoutMs(int ms);

    // The processor time of all the readers of a file together, the poppler
    // tools' and then Qt PDF's: a few kilobytes can keep pdftotext busy for a
    // second on every page of thousands, where real documents of 800 or
    // 2,000 pages take it 3 to 5 s on a busy machine. Ten seconds for a file
    // of up to 10 MB, a second a megabyte above.
    static qint64 cpuCeilingMs(qint64 fileBytes);
    static constexpr qint64 cpuBaseMs = 10000;
    static constexpr qint64 cpuMsPerMb = 1000;

    // The address space all the readers of a file running at once share:
    // far above what poppler's tools or Qt PDF take for the text of a real
    // file, and low enough that the readers and this process together stay
    // under half a gigabyte.
    static constexpr qint64 maxMemoryBytes = 384ll * 1024 * 1024;
};
