#include "text/files/PdfText.h"

#include "text/files/FileTextMessages.h"
#include "text/files/PopplerText.h"
#include "text/files/QtPdfText.h"

#include <QElapsedTimer>

#include <optional>

namespace {

using Outcome = PdfPass::Outcome;

std::atomic<int> timeoutMs{120000};

FileText::Result resultOf(PdfPass pass)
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
        result.error = pass.damaged ? FileTextMessages::pdfDamaged : FileTextMessages::pdftotextFailed;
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

    // How long poppler took to give up on the file, when it was asked.
    std::optional<qint64> popplerMs;
    // Poppler read the file and called it broken.
    bool rejected = false;
    if (!pdfinfo.isEmpty()) {
        const PopplerText::Probe probe = PopplerText::probe(pdfinfo, path, deadline, stop);
        rejected = probe.rejected;
        if (probe.outcome == Outcome::Password || probe.outcome == Outcome::Stopped)
            return resultOf(PdfPass::with(probe.outcome));
        if (probe.outcome == Outcome::Read) {
            PdfPass pass = PopplerText::pages(pdftotext, path, probe.pages, maxChars, deadline, stop);
            if (pass.outcome != Outcome::Failed) {
                pass.title = probe.title;
                return resultOf(std::move(pass));
            }
        }
        popplerMs = clock.elapsed();
    }

    const qint64 qtMs = popplerMs ? *popplerMs + qtGraceMs : qint64(qtAloneMs);
    const QDeadlineTimer qtDeadline = qtMs < deadline.remainingTime() ? QDeadlineTimer(qtMs) : deadline;
    PdfPass qt = QtPdfText::readInChild(path, maxChars, qtDeadline, stop);
    qt.damaged = qt.damaged || rejected;
    if (qt.outcome != Outcome::Failed)
        return resultOf(std::move(qt));

    if (pdftotext.isEmpty()) {
        // Qt PDF was asked and gave up: the file is at fault, not the program.
        FileText::Result result;
        result.error = QtPdfText::helperPath().isEmpty() ? FileTextMessages::pdfNoReader
            : qt.damaged                                 ? FileTextMessages::pdfDamaged
                                                         : FileTextMessages::pdfUnreadable;
        return result;
    }
    PdfPass layout = PopplerText::layout(pdftotext, path, deadline, stop);
    layout.damaged = layout.damaged || rejected || qt.damaged;
    FileText::Result result = resultOf(std::move(layout));
    result.title.clear(); // this road has no title
    return result;
}
