#include "text/files/PdfText.h"

#include "text/files/FileTextMessages.h"
#include "text/files/PopplerText.h"
#include "text/files/QtPdfText.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <optional>

namespace {

using Outcome = PdfPass::Outcome;

std::atomic<int> timeoutMs{120000};

// What the reading tells of a bound met: the file by its name, and the bound.
struct Bounds {
    QString fileName;
    qint64 popplerMs = 0;       // the time the poppler tools last had
    bool popplerOwnTime = true; // that was their own, not the end of the whole reading's
};

QString limitError(PdfPass::Limit limit, const Bounds& bounds)
{
    if (limit == PdfPass::Limit::Memory) {
        const qint64 mb = ChildProcess::maxMemoryBytes >> 20;
        return FileTextMessages::pdfTooMuchMemory.arg(bounds.fileName).arg(mb);
    }
    return FileTextMessages::pdfTooLong.arg(bounds.fileName).arg((bounds.popplerMs + 500) / 1000);
}

FileText::Result resultOf(PdfPass pass, const Bounds& bounds)
{
    FileText::Result result;
    switch (pass.outcome) {
    case Outcome::Read:
        result.text = std::move(pass.text);
        result.title = FileText::titleOf(pass.title);
        result.truncated = pass.truncated;
        if (result.text.trimmed().isEmpty())
            result.error = pass.damaged ? FileTextMessages::pdfDamaged : FileTextMessages::pdfScanned;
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

} // namespace

int PdfText::pdftotextTimeoutMs()
{
    return timeoutMs.load();
}

void PdfText::setPdftotextTimeoutMs(int ms)
{
    timeoutMs.store(ms);
}

qint64 PdfText::popplerMs(qint64 fileBytes, int pages)
{
    const qint64 sizeMs = qMax(popplerBaseMs, fileBytes / (1024 * 1024) * popplerMsPerMb);
    return sizeMs + qMax(pages, 0) * popplerMsPerPage;
}

QString PdfText::findPdftotext()
{
    return PopplerText::find(QStringLiteral("pdftotext"));
}

FileText::Result PdfText::read(const QString& path, qint64 maxChars, const std::atomic<bool>* stop)
{
    QElapsedTimer clock;
    clock.start();
    const QDeadlineTimer deadline(pdftotextTimeoutMs());
    const QString pdftotext = findPdftotext();
    const QString pdfinfo = pdftotext.isEmpty() ? QString() : PopplerText::find(QStringLiteral("pdfinfo"));
    const QFileInfo file(path);
    const qint64 fileBytes = file.size();
    Bounds bounds{file.fileName()};
    // The poppler tools have their time from the reading's start, grown by
    // the pages once pdfinfo has counted them; the layout pass, a time of
    // its own from its start (`from`, on the reading's clock).
    const auto popplerDeadline = [&](int pages, qint64 from) {
        bounds.popplerMs = popplerMs(fileBytes, pages);
        const qint64 own = qMax<qint64>(0, from + bounds.popplerMs - clock.elapsed());
        const qint64 left = qMax<qint64>(0, deadline.remainingTime());
        bounds.popplerOwnTime = own < left;
        return QDeadlineTimer(qMin(own, left));
    };
    // A pass cut by the end of the whole reading is told as before.
    const auto popplerLimitOf = [&](PdfPass::Limit limit) {
        return limit == PdfPass::Limit::Time && !bounds.popplerOwnTime ? PdfPass::Limit::None : limit;
    };

    // How long poppler took to give up on the file, when it was asked.
    std::optional<qint64> popplerTook;
    // Poppler read the file and called it broken.
    bool rejected = false;
    // The bound poppler met: its layout pass would meet it again.
    PdfPass::Limit popplerLimit = PdfPass::Limit::None;
    int pages = 0;
    if (!pdfinfo.isEmpty()) {
        const PopplerText::Probe probe = PopplerText::probe(pdfinfo, path, popplerDeadline(0, 0), stop);
        rejected = probe.rejected;
        popplerLimit = popplerLimitOf(probe.limit);
        if (probe.outcome == Outcome::Password || probe.outcome == Outcome::Stopped)
            return resultOf(PdfPass::with(probe.outcome), bounds);
        if (probe.outcome == Outcome::Read) {
            pages = probe.pages;
            PdfPass pass = PopplerText::pages(pdftotext, path, probe.pages, maxChars,
                                              popplerDeadline(probe.pages, 0), stop);
            if (pass.outcome != Outcome::Failed) {
                pass.title = probe.title;
                return resultOf(std::move(pass), bounds);
            }
            popplerLimit = popplerLimitOf(pass.limit);
        }
        popplerTook = clock.elapsed();
    }

    const qint64 qtMs = popplerTook ? *popplerTook + qtGraceMs : qint64(qtAloneMs);
    const QDeadlineTimer qtDeadline = qtMs < deadline.remainingTime() ? QDeadlineTimer(qtMs) : deadline;
    PdfPass qt = QtPdfText::readInChild(path, maxChars, qtDeadline, stop);
    qt.damaged = qt.damaged || rejected;
    if (qt.outcome != Outcome::Failed)
        return resultOf(std::move(qt), bounds);
    // Qt PDF running out of time is told as before; out of memory, as for poppler.
    const PdfPass::Limit qtLimit = qt.limit == PdfPass::Limit::Memory ? qt.limit : PdfPass::Limit::None;

    if (pdftotext.isEmpty()) {
        // Qt PDF was asked and gave up: the file is at fault, not the program.
        FileText::Result result;
        result.error = QtPdfText::helperPath().isEmpty() ? FileTextMessages::pdfNoReader
            : qt.damaged                                 ? FileTextMessages::pdfDamaged
            : qtLimit != PdfPass::Limit::None            ? limitError(qtLimit, bounds)
                                                         : FileTextMessages::pdfUnreadable;
        return result;
    }
    PdfPass layout = popplerLimit != PdfPass::Limit::None
        ? PdfPass::with(Outcome::Failed, popplerLimit)
        : PopplerText::layout(pdftotext, path, popplerDeadline(pages, clock.elapsed()), stop);
    layout.damaged = layout.damaged || rejected || qt.damaged;
    layout.limit = popplerLimitOf(layout.limit);
    if (layout.limit == PdfPass::Limit::None)
        layout.limit = qtLimit;
    FileText::Result result = resultOf(std::move(layout), bounds);
    result.title.clear(); // this road has no title
    return result;
}
