#include "text/files/PopplerText.h"

#include "text/files/ChildProcess.h"
#include "text/files/FileText.h"
#include "text/files/FileTextCut.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <deque>
#include <optional>

namespace {

using Outcome = PdfPass::Outcome;

// A path that begins with "-" would be read as an option.
QString fileArgument(const QString& path)
{
    return path.startsWith(u'-') ? QStringLiteral("./") + path : path;
}

// The keys pdfinfo prints after the title: a title that runs over several
// lines ends where one of them begins.
bool isInfoKey(const QByteArray& line)
{
    static const char* const keys[] = {
        "Subject:", "Keywords:",        "Author:",          "Creator:",  "Producer:",       "CreationDate:",
        "ModDate:", "Custom Metadata:", "Metadata Stream:", "Tagged:",   "UserProperties:", "Suspects:",
        "Form:",    "JavaScript:",      "Pages:",           "Encrypted:"};
    for (const char* key : keys) {
        if (line.startsWith(key))
            return true;
    }
    return false;
}

// One run of pages for one pdftotext, with the file it writes.
struct Range {
    int first = 0;
    int last = 0;
    QString file;
    std::unique_ptr<ChildProcess> child;
};

// Appends a range's pages (each ended by a form feed) to `text`, a blank
// line between pages. False when the output does not hold exactly the
// range's pages.
bool appendPages(const QByteArray& output, int expected, bool first, QString& text)
{
    if (output.count('\f') != expected)
        return false;
    const qsizetype end = output.lastIndexOf('\f');
    if (!QByteArrayView(output).sliced(end + 1).trimmed().isEmpty())
        return false;
    QByteArray pages = output.left(end);
    pages.replace('\f', "\n\n");
    if (!first)
        text += QLatin1String("\n\n");
    text += QString::fromUtf8(pages);
    return true;
}

// Which pages each pdftotext reads. Without a cut the pages are shared out
// evenly, all read at once. With one they are read in order: first a few
// short runs (longer for a larger file, which each run opens again), then,
// once a run has shown how many characters a page holds, runs that share out
// the pages the cut still needs; no run is started that the runs already
// planned should make needless (more follow should they fall short). So
// little is read past the cut, and a long thin document is not read in many
// short runs.
class RunPlan
{
public:
    RunPlan(int pageCount, qint64 maxChars, int workers, qint64 fileBytes)
        : m_pageCount(pageCount), m_maxChars(maxChars), m_workers(workers),
          m_shortRun(int(PopplerText::cutRangePages
                         * qBound(qint64(1), fileBytes / PopplerText::bytesPerCutRange, qint64(32))))
    {}

    std::optional<std::pair<int, int>> next(qint64 charsRead, int pagesRead, bool running)
    {
        if (m_planned.empty())
            plan(charsRead, pagesRead, running);
        if (m_planned.empty())
            return std::nullopt;
        const std::pair<int, int> pages = m_planned.front();
        m_planned.pop_front();
        return pages;
    }

private:
    void plan(qint64 charsRead, int pagesRead, bool running)
    {
        int runPages = 0;
        if (m_maxChars <= 0) {
            runPages = (m_pageCount + m_workers - 1) / m_workers;
        } else if (pagesRead == 0 || charsRead == 0) {
            runPages = m_shortRun;
        } else {
            // A tenth more for pages thinner than those read.
            const double perPage = double(charsRead) / pagesRead;
            const qint64 planned = m_nextPage - 1 - pagesRead;
            qint64 wanted = qint64(1.1 * double(m_maxChars - charsRead) / perPage) + 1 - planned;
            if (wanted <= 0) {
                if (running)
                    return;
                wanted = m_shortRun;
            }
            runPages =
                int(qBound<qint64>(m_shortRun, (wanted + m_workers - 1) / m_workers, qint64(m_pageCount)));
        }
        for (int i = 0; i < m_workers && m_nextPage <= m_pageCount; ++i) {
            const int last = qMin(m_pageCount, m_nextPage + runPages - 1);
            m_planned.push_back({m_nextPage, last});
            m_nextPage = last + 1;
        }
    }

    const int m_pageCount;
    const qint64 m_maxChars;
    const int m_workers;
    const int m_shortRun;
    int m_nextPage = 1;
    std::deque<std::pair<int, int>> m_planned;
};

} // namespace

QString PopplerText::find(const QString& name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            name, {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")});
    return found;
}

PopplerText::Probe PopplerText::parseInfo(const QByteArray& report)
{
    Probe probe;
    const QList<QByteArray> lines = report.split('\n');
    bool pagesSeen = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.startsWith("Title:")) {
            QByteArray title = line.mid(6);
            while (i + 1 < lines.size() && !isInfoKey(lines.at(i + 1)))
                title += ' ' + lines.at(++i);
            probe.title = QString::fromUtf8(title).simplified();
        } else if (line.startsWith("Pages:")) {
            probe.pages = line.mid(6).trimmed().toInt(&pagesSeen);
        }
    }
    probe.outcome = pagesSeen && probe.pages >= 0 ? Outcome::Read : Outcome::Failed;
    return probe;
}

bool PopplerText::reportsDamage(const QByteArray& errors)
{
    return errors.contains("Syntax Error") || errors.contains("Internal Error");
}

PopplerText::Probe PopplerText::probe(const QString& pdfinfo, const QString& path,
                                      const QDeadlineTimer& deadline, const std::atomic<bool>* stop)
{
    ChildProcess child;
    child.start(pdfinfo, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), fileArgument(path)},
                {QString(), 1 << 20, true});
    const ChildProcess::End end = child.wait(deadline, stop);
    if (end == ChildProcess::End::Stopped)
        return {Outcome::Stopped, 0, {}};
    if (end != ChildProcess::End::Exited) {
        Probe failed;
        failed.limit = PdfPass::limitOf(end);
        return failed;
    }
    if (!child.exitedWithZero()) {
        if (child.errors().contains("Incorrect password"))
            return {Outcome::Password, 0, {}, false};
        return {Outcome::Failed, 0, {}, reportsDamage(child.errors())};
    }
    return parseInfo(child.output());
}

PdfPass PopplerText::pages(const QString& pdftotext, const QString& path, int pageCount, qint64 maxChars,
                           const QDeadlineTimer& deadline, const std::atomic<bool>* stop)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return PdfPass::with(Outcome::Failed);
    const QString file = fileArgument(path);
    const int workers = qBound(1, QThread::idealThreadCount(), maxWorkers);
    RunPlan plan(pageCount, maxChars, workers, QFileInfo(path).size());
    PdfPass pass = PdfPass::with(Outcome::Read);
    int pagesRead = 0;
    int runs = 0;
    std::deque<Range> running;
    const auto startNext = [&] {
        const std::optional<std::pair<int, int>> pages =
            plan.next(pass.text.size(), pagesRead, !running.empty());
        if (!pages)
            return false;
        Range range{pages->first, pages->second, dir.filePath(QStringLiteral("%1.txt").arg(runs++)),
                    std::make_unique<ChildProcess>()};
        range.child->start(pdftotext,
                           {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                            QStringLiteral("-f"), QString::number(range.first), QStringLiteral("-l"),
                            QString::number(range.last), file, range.file},
                           {range.file, 0, true});
        running.push_back(std::move(range));
        return true;
    };

    FileTextCut cut(maxChars);
    qint64 read = 0;
    for (;;) {
        while (running.size() < size_t(workers) && startNext()) {
        }
        if (running.empty())
            break;
        Range& range = running.front();
        const ChildProcess::End end = range.child->wait(deadline, stop);
        const Outcome ended = PdfPass::of(*range.child, end);
        if (ended != Outcome::Read)
            return PdfPass::with(ended, PdfPass::limitOf(end));
        pass.damaged = pass.damaged || reportsDamage(range.child->errors());
        QFile output(range.file);
        if (!output.open(QIODevice::ReadOnly))
            return PdfPass::with(Outcome::Failed);
        // A file whose text outgrows the memory bound keeps what came before.
        if ((read += output.size()) > FileText::maxFileBytes) {
            pass.truncated = true;
            break;
        }
        if (!appendPages(output.readAll(), range.last - range.first + 1, pagesRead == 0, pass.text))
            return PdfPass::with(Outcome::Failed);
        output.remove();
        pagesRead += range.last - range.first + 1;
        running.pop_front();
        if (cut.reached(pass.text))
            break;
    }
    return pass;
}

PdfPass PopplerText::layout(const QString& pdftotext, const QString& path, const QDeadlineTimer& deadline,
                            const std::atomic<bool>* stop)
{
    ChildProcess child;
    child.start(pdftotext,
                {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                 fileArgument(path), QStringLiteral("-")},
                {QString(), FileText::maxFileBytes, true});
    const ChildProcess::End end = child.wait(deadline, stop);
    PdfPass pass = PdfPass::with(PdfPass::of(child, end), PdfPass::limitOf(end));
    if (pass.outcome == Outcome::Read)
        pass.text = QString::fromUtf8(child.output());
    pass.damaged = reportsDamage(child.errors());
    return pass;
}
