#include "text/files/PdfText.h"

#include "text/files/FileTextCut.h"
#include "text/files/FileTextMessages.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

namespace {

std::atomic<int> timeoutMs{120000};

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
    const QString name = QStringLiteral("pdftotext");
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            name, {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")});
    return found;
}

FileText::Result PdfText::read(const QString& path, qint64 maxChars)
{
    FileText::Result result;
    QPdfDocument document;
    const QPdfDocument::Error error = document.load(path);
    if (error == QPdfDocument::Error::IncorrectPassword) {
        result.error = FileTextMessages::pdfPassword;
        return result;
    }
    if (error != QPdfDocument::Error::None)
        return readWithPdftotext(path);

    result.title = document.metaData(QPdfDocument::MetaDataField::Title).toString().simplified();
    if (document.pageCount() >= pdftotextPages) {
        if (std::optional<QString> text = readPagesWithPdftotext(path, document, maxChars)) {
            document.close();
            result.text = std::move(*text);
            if (result.text.trimmed().isEmpty())
                result.error = FileTextMessages::pdfScanned;
            return result;
        }
    }
    FileTextCut cut(maxChars);
    QString text;
    for (int page = 0; page < document.pageCount() && !cut.reached(text); ++page) {
        if (page > 0)
            text += QLatin1String("\n\n");
        text += document.getAllText(page).text();
    }
    document.close();
    result.text = std::move(text);
    if (result.text.trimmed().isEmpty())
        result.error = FileTextMessages::pdfScanned;
    return result;
}

FileText::Result PdfText::readWithPdftotext(const QString& path)
{
    FileText::Result result;
    const QString program = findPdftotext();
    if (program.isEmpty()) {
        result.error = FileTextMessages::pdfNoReader;
        return result;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // A path that begins with "-" would be read as an option.
    const QString file = path.startsWith(u'-') ? QStringLiteral("./") + path : path;
    process.start(program,
                  {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), file,
                   QStringLiteral("-")});

    // Read as it comes, so that a runaway output cannot fill the memory.
    QByteArray output;
    const QDeadlineTimer deadline(pdftotextTimeoutMs());
    bool finished = false;
    while (!finished && !deadline.hasExpired() && output.size() <= FileText::maxFileBytes) {
        finished = process.waitForFinished(int(qMin<qint64>(deadline.remainingTime(), 100)));
        output += process.readAllStandardOutput();
        if (!finished && process.state() == QProcess::NotRunning)
            break;
    }
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
        || output.size() > FileText::maxFileBytes) {
        process.kill();
        process.waitForFinished(1000);
        result.error = FileTextMessages::pdftotextFailed;
        return result;
    }
    result.text = QString::fromUtf8(output);
    if (result.text.trimmed().isEmpty())
        result.error = FileTextMessages::pdfScanned;
    return result;
}

// pdftotext in its raw mode (content stream order, as Qt PDF reads) gives the
// same text as Qt PDF's pages several times faster, and runs over page ranges
// side by side, each writing a file of its own. The first page is checked
// against Qt PDF's, and every range must give all its pages, before the text
// is taken; on any difference or failure the caller reads with Qt PDF as
// before. No range past the cut is waited for.
std::optional<QString> PdfText::readPagesWithPdftotext(const QString& path, QPdfDocument& document,
                                                       qint64 maxChars)
{
    const QString program = findPdftotext();
    QTemporaryDir dir;
    if (program.isEmpty() || !dir.isValid())
        return std::nullopt;
    const QString file = path.startsWith(u'-') ? QStringLiteral("./") + path : path;
    const int pageCount = document.pageCount();
    const int workers = qBound(1, QThread::idealThreadCount(), 4);
    // Without a cut the pages are shared out evenly; with one, in short runs,
    // so that little is read past it.
    const int rangePages = maxChars > 0 ? 32 : (pageCount + workers - 1) / workers;

    struct Range {
        int first = 0;
        int last = 0;
        QString output;
        std::unique_ptr<QProcess> process;
    };
    std::vector<Range> ranges;
    for (int first = 1; first <= pageCount; first += rangePages)
        ranges.push_back({first, qMin(first + rangePages - 1, pageCount), {}, nullptr});
    size_t started = 0;
    const auto startNext = [&] {
        Range& range = ranges[started];
        range.output = dir.filePath(QStringLiteral("%1.txt").arg(started++));
        range.process = std::make_unique<QProcess>();
        range.process->setStandardInputFile(QProcess::nullDevice());
        range.process->setStandardOutputFile(QProcess::nullDevice());
        range.process->setStandardErrorFile(QProcess::nullDevice());
        range.process->start(program,
                             {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                              QStringLiteral("-f"), QString::number(range.first), QStringLiteral("-l"),
                              QString::number(range.last), file, range.output});
    };
    const auto stopAll = [&] {
        for (Range& range : ranges) {
            if (range.process && range.process->state() != QProcess::NotRunning) {
                range.process->kill();
                range.process->waitForFinished(1000);
            }
        }
    };

    const QDeadlineTimer deadline(pdftotextTimeoutMs());
    FileTextCut cut(maxChars);
    QString text;
    int taken = 0;
    qint64 read = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        while (started < ranges.size() && started < i + size_t(workers))
            startNext();
        QProcess& process = *ranges[i].process;
        const bool finished = process.waitForFinished(int(qMax<qint64>(deadline.remainingTime(), 1)));
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            stopAll();
            return std::nullopt;
        }
        QFile output(ranges[i].output);
        if (!output.open(QIODevice::ReadOnly) || (read += output.size()) > FileText::maxFileBytes) {
            stopAll();
            return std::nullopt;
        }
        const QString pages = QString::fromUtf8(output.readAll());
        output.remove();
        // Every page ends with a form feed.
        qsizetype from = 0;
        int count = 0;
        for (qsizetype end = pages.indexOf(u'\f'); end >= 0; end = pages.indexOf(u'\f', from)) {
            const QStringView page = QStringView(pages).mid(from, end - from);
            from = end + 1;
            if (i == 0 && count == 0
                && FileText::cleanUp(page.toString()) != FileText::cleanUp(document.getAllText(0).text())) {
                stopAll();
                return std::nullopt;
            }
            if (taken++ > 0)
                text += QLatin1String("\n\n");
            text += page;
            ++count;
        }
        if (count != ranges[i].last - ranges[i].first + 1
            || !QStringView(pages).mid(from).trimmed().isEmpty()) {
            stopAll();
            return std::nullopt;
        }
        if (cut.reached(text)) {
            stopAll();
            return text;
        }
    }
    return text;
}
