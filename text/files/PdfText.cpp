#include "text/files/PdfText.h"

#include "text/files/FileTextMessages.h"
#include "text/files/PopplerText.h"
#include "text/files/QtPdfText.h"
#include "text/files/ReadingBudget.h"

#include <QFileInfo>

#include <optional>

namespace {

using Outcome = PdfPass::Outcome;

std::atomic<int> timeoutMs{120000};

// What the reading tells of a bound met: the file by its name, and the bounds.
struct Bounds {
    QString fileName;
    qint64 cpuMs = 0;
    qint64 memoryBytes = 0;
    qint64 maxChars = 0;
};

qint64 seconds(const Bounds& bounds)
{
    return (bounds.cpuMs + 500) / 1000;
}

QString limitError(PdfPass::Limit limit, const Bounds& bounds)
{
    if (limit == PdfPass::Limit::Memory)
        return FileTextMessages::pdfTooMuchMemory.arg(bounds.fileName).arg(bounds.memoryBytes >> 20);
    return FileTextMessages::pdfTooLong.arg(bounds.fileName).arg(seconds(bounds));
}

// The pages a bound left, and why, after the text: within maxChars, so the
// cut of the whole text never takes the note away. A text that fills
// maxChars as it is is all the caller asked for, and only cut.
void noteCutShort(FileText::Result& result, const PdfPass& pass, const Bounds& bounds)
{
    QString text = FileText::cleanUp(std::move(result.text));
    if (bounds.maxChars > 0 && text.size() >= bounds.maxChars) {
        result.text = std::move(text);
        result.truncated = true;
        return;
    }
    namespace M = FileTextMessages;
    QString note = pass.pages == 1 ? M::pdfFirstPageKept.arg(pass.pageCount).arg(bounds.fileName)
                                   : M::pdfPagesKept.arg(pass.pages).arg(pass.pageCount).arg(bounds.fileName);
    if (pass.limit == PdfPass::Limit::Time)
        note = M::pdfKeptTooLong.arg(note).arg(seconds(bounds));
    else if (pass.limit == PdfPass::Limit::Memory)
        note = M::pdfKeptTooMuchMemory.arg(note).arg(bounds.memoryBytes >> 20);
    note = QStringLiteral("\n\n") + M::pdfKept.arg(note);
    if (bounds.maxChars > 0 && text.size() + note.size() > bounds.maxChars) {
        qsizetype cut = qMax<qsizetype>(0, bounds.maxChars - note.size());
        if (cut > 0 && text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    result.text = text + note;
}

FileText::Result resultOf(PdfPass pass, const Bounds& bounds)
{
    FileText::Result result;
    switch (pass.outcome) {
    case Outcome::Read:
        result.text = std::move(pass.text);
        result.title = FileText::titleOf(pass.title);
        result.truncated = pass.truncated;
        // Pages without text ahead of a bound tell nothing of the rest.
        if (result.text.trimmed().isEmpty())
            result.error = pass.damaged              ? FileTextMessages::pdfDamaged
                : pass.limit != PdfPass::Limit::None ? limitError(pass.limit, bounds)
                : pass.cutShort                      ? FileTextMessages::pdfUnreadable
                                                     : FileTextMessages::pdfScanned;
        else if (pass.cutShort)
            noteCutShort(result, pass, bounds);
        break;
    case Outcome::Password:
        result.error = FileTextMessages::pdfPassword;
        break;
    case Outcome::Stopped:
        result.error = FileTextMessages::stopped;
        break;
    case Outcome::Failed:
        result.error = pass.damaged              ? FileTextMessages::pdfDamaged
            : pass.limit != PdfPass::Limit::None ? limitError(pass.limit, bounds)
                                                 : FileTextMessages::pdftotextFailed;
        break;
    }
    return result;
}

// Of two readings cut short, the one that kept more pages.
void keepLonger(std::optional<PdfPass>& kept, PdfPass&& pass)
{
    if (!kept || pass.pages > kept->pages)
        kept = std::move(pass);
}

} // namespace

int PdfText::pdftotextTimeoutMs()
{
    return timeoutMs.load();
}

void PdfText::setPdftotextTimeoutMs(int ms)
{
    timeoutMs.store(ms);
}

qint64 PdfText::cpuCeilingMs(qint64 fileBytes)
{
    return qMax(cpuBaseMs, fileBytes / (1024 * 1024) * cpuMsPerMb);
}

QString PdfText::findPdftotext()
{
    return PopplerText::find(QStringLiteral("pdftotext"));
}

FileText::Result PdfText::read(const QString& path, qint64 maxChars, const std::atomic<bool>* stop)
{
    const QString pdftotext = findPdftotext();
    const QString pdfinfo = pdftotext.isEmpty() ? QString() : PopplerText::find(QStringLiteral("pdfinfo"));
    const QFileInfo file(path);
    ReadingBudget budget(cpuCeilingMs(file.size()), maxMemoryBytes, QDeadlineTimer(pdftotextTimeoutMs()),
                         stop);
    const Bounds bounds{file.fileName(), budget.cpuCeilingMs(), budget.memoryBytes(), maxChars};

    // The bound poppler met: its layout pass would meet it again.
    PdfPass::Limit popplerLimit = PdfPass::Limit::None;
    // The first pages of the file, where a bound stopped a reader after them.
    std::optional<PdfPass> kept;
    if (!pdfinfo.isEmpty()) {
        const PopplerText::Probe probe = PopplerText::probe(pdfinfo, path, budget);
        if (probe.outcome == Outcome::Password || probe.outcome == Outcome::Stopped)
            return resultOf(PdfPass::with(probe.outcome), bounds);
        // Broken by poppler's word: Qt PDF is not asked, as it may spin on
        // such a file (a page tree that loops) for all the time there is.
        if (probe.rejected) {
            PdfPass broken = PdfPass::with(Outcome::Failed);
            broken.damaged = true;
            return resultOf(std::move(broken), bounds);
        }
        popplerLimit = probe.limit;
        if (probe.outcome == Outcome::Read) {
            PdfPass pass = PopplerText::pages(pdftotext, path, probe.pages, maxChars, budget);
            pass.title = probe.title;
            if (pass.outcome != Outcome::Failed && !pass.cutShort)
                return resultOf(std::move(pass), bounds);
            popplerLimit = pass.limit;
            if (pass.cutShort)
                kept = std::move(pass);
        }
    }

    if (stop && stop->load())
        return resultOf(PdfPass::with(Outcome::Stopped), bounds);
    // Qt PDF has what the poppler tools left of the time.
    PdfPass qt = !budget.over() ? QtPdfText::readInChild(path, maxChars, budget)
        : budget.spent()        ? PdfPass::with(Outcome::Failed, PdfPass::Limit::Time)
                                : PdfPass::with(Outcome::Failed);
    if (qt.outcome != Outcome::Failed && !qt.cutShort)
        return resultOf(std::move(qt), bounds);
    if (qt.cutShort)
        keepLonger(kept, std::move(qt));
    // Pages kept: the layout pass would only meet the same bound.
    if (kept)
        return resultOf(std::move(*kept), bounds);
    // Qt PDF silent too long is told as before; out of the reading's time
    // or memory, as poppler is.
    const PdfPass::Limit qtLimit = qt.limit;

    if (pdftotext.isEmpty()) {
        // Qt PDF was asked and gave up: the file is at fault, not the program.
        FileText::Result result;
        result.error = QtPdfText::helperPath().isEmpty() ? FileTextMessages::pdfNoReader
            : qt.damaged                                 ? FileTextMessages::pdfDamaged
            : qtLimit != PdfPass::Limit::None            ? limitError(qtLimit, bounds)
                                                         : FileTextMessages::pdfUnreadable;
        return result;
    }
    PdfPass layout = popplerLimit != PdfPass::Limit::None ? PdfPass::with(Outcome::Failed, popplerLimit)
        : budget.spent() ? PdfPass::with(Outcome::Failed, PdfPass::Limit::Time)
                         : PopplerText::layout(pdftotext, path, budget);
    layout.damaged = layout.damaged || qt.damaged;
    if (layout.limit == PdfPass::Limit::None)
        layout.limit = qtLimit;
    FileText::Result result = resultOf(std::move(layout), bounds);
    result.title.clear(); // this road has no title
    return result;
}
