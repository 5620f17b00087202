#pragma once

#include "text/files/ChildProcess.h"

#include <QString>

// What one reader of a PDF file made of it: the poppler tools or Qt PDF.
struct PdfPass {
    enum class Outcome {
        Read,     // text and title below (the text may be empty: a scanned file)
        Password, // the file opens only with a password
        Failed,   // the reader could not read it, or not within its time
        Stopped,  // the caller's stop flag was set
    };

    // The bound a reader met, and so failed or kept only some pages: the
    // memory or the processor time of the reading.
    enum class Limit { None, Memory, Time };

    Outcome outcome = Outcome::Failed;
    QString text;
    QString title;
    bool truncated = false; // the text ended at the output bound
    // The reader found the file itself broken, though it may have read some
    // text: no text from such a file is not a scan without a text layer.
    bool damaged = false;
    Limit limit = Limit::None;
    // Read, but the reading ended before the last page (a bound, or a
    // reader that died there): the text is that of the first `pages` of
    // the file's `pageCount`.
    bool cutShort = false;
    int pages = 0;
    int pageCount = 0;

    static PdfPass with(Outcome outcome, Limit limit = Limit::None)
    {
        PdfPass pass;
        pass.outcome = outcome;
        pass.limit = limit;
        return pass;
    }

    // How a reader's child ended, for the reading: Read when it exited with 0.
    static Outcome of(const ChildProcess& child, ChildProcess::End end)
    {
        if (end == ChildProcess::End::Stopped)
            return Outcome::Stopped;
        return end == ChildProcess::End::Exited && child.exitedWithZero() ? Outcome::Read : Outcome::Failed;
    }
    // A child killed at the reading's deadline, or silent too long, met no
    // bound of the budget: it failed as any reader may.
    static Limit limitOf(ChildProcess::End end)
    {
        return end == ChildProcess::End::Memory ? Limit::Memory
            : end == ChildProcess::End::Spent   ? Limit::Time
                                                : Limit::None;
    }
};
