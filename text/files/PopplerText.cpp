#include "text/files/PopplerText.h"

#include "text/files/ChildProcess.h"
#include "text/files/FileText.h"
#include "text/files/FileTextCut.h"
#include "text/files/ReadingBudget.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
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

// One run of pages for one pdftotext, with the file it writes; without a
// child while it waits to be run (again).
struct Range {
    int first = 0;
    int last = 0;
    QString file;
    std::unique_ptr<ChildProcess> child;
};

// Appends the pages a killed run wrote out whole (each ended by a form
// feed); how many.
int appendWritten(const QByteArray& output, bool first, QString& text)
{
    const qsizetype end = output.lastIndexOf('\f');
    if (end < 0)
        return 0;
    QByteArray pages = output.left(end);
    const int count = int(pages.count('\f')) + 1;
    pages.replace('\f', "\n\n");
    if (!first)
        text += QLatin1String("\n\n");
    text += QString::fromUtf8(pages);
    return count;
}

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

PopplerText::Probe PopplerText::probe(const QString& pdfinfo, const QString& path, ReadingBudget& budget)
{
    ChildProcess child(budget);
    child.start(pdfinfo, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), fileArgument(path)},
                {QString(), 1 << 20, true});
    const ChildProcess::End end = child.wait();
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

int PopplerText::workers(int pageCount, qint64 memoryBytes)
{
    const qint64 runBytes = runBaseBytes + runBytesPerPage * qMax(pageCount, 0);
    const int fit = int(qBound<qint64>(1, memoryBytes / runBytes, qint64(maxWorkers)));
    return std::min({qBound(1, QThread::idealThreadCount(), maxWorkers), fit, qMax(pageCount, 1)});
}

PdfPass PopplerText::pages(const QString& pdftotext, const QString& path, int pageCount, qint64 maxChars,
                           ReadingBudget& budget)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return PdfPass::with(Outcome::Failed);
    const QString file = fileArgument(path);
    int workers = PopplerText::workers(pageCount, budget.memoryBytes());
    // The runs at once share the memory: together they never pass it.
    qint64 share = budget.memoryBytes() / workers;
    RunPlan plan(pageCount, maxChars, workers, QFileInfo(path).size());
    PdfPass pass = PdfPass::with(Outcome::Read);
    pass.pageCount = pageCount;
    int pagesRead = 0;
    qint64 read = 0; // bytes of text
    int runs = 0;
    std::deque<Range> running;
    const auto run = [&](Range& range) {
        range.child = std::make_unique<ChildProcess>(budget, share);
        range.child->start(pdftotext,
                           {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                            QStringLiteral("-f"), QString::number(range.first), QStringLiteral("-l"),
                            QString::number(range.last), file, range.file},
                           {range.file, 0, true});
    };
    const auto startNext = [&] {
        const std::optional<std::pair<int, int>> pages =
            plan.next(pass.text.size(), pagesRead, !running.empty());
        if (!pages)
            return false;
        running.push_back(
            Range{pages->first, pages->second, dir.filePath(QStringLiteral("%1.txt").arg(runs++)), {}});
        run(running.back());
        return true;
    };
    // The pages read are kept, with those the run that met the bound wrote
    // out whole; without any, the reading failed.
    const auto cutShort = [&](const Range* range, PdfPass::Limit limit) {
        if (range) {
            QFile output(range->file);
            if (output.open(QIODevice::ReadOnly))
                pagesRead += appendWritten(output.read(qMax<qint64>(0, FileText::maxFileBytes - read)),
                                           pagesRead == 0, pass.text);
        }
        if (pagesRead == 0)
            return PdfPass::with(Outcome::Failed, limit);
        pass.cutShort = true;
        pass.limit = limit;
        pass.pages = pagesRead;
        return pass;
    };

    FileTextCut cut(maxChars);
    for (;;) {
        while (running.size() < size_t(workers) && !budget.spent() && startNext()) {
        }
        if (running.empty())
            break;
        Range& range = running.front();
        if (!range.child)
            run(range);
        const ChildProcess::End end = range.child->wait();
        if (end == ChildProcess::End::Memory && range.child->memoryBytes() < budget.memoryBytes()) {
            // A run past its share of the memory may be a real page that
            // needs more: from here on the runs go one at a time, with all of it.
            workers = 1;
            share = budget.memoryBytes();
            for (Range& waiting : running)
                waiting.child.reset();
            continue;
        }
        const Outcome ended = PdfPass::of(*range.child, end);
        if (ended == Outcome::Stopped)
            return PdfPass::with(ended);
        if (end == ChildProcess::End::Memory || end == ChildProcess::End::Spent)
            return cutShort(&range, PdfPass::limitOf(end));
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
    // Pages left that no run was started for: the time was spent.
    if (!pass.truncated && !cut.bounded() && pagesRead < pageCount)
        return cutShort(nullptr, PdfPass::Limit::Time);
    pass.pages = pagesRead;
    return pass;
}

PdfPass PopplerText::layout(const QString& pdftotext, const QString& path, ReadingBudget& budget)
{
    ChildProcess child(budget);
    child.start(pdftotext,
                {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                 fileArgument(path), QStringLiteral("-")},
                {QString(), FileText::maxFileBytes, true});
    const ChildProcess::End end = child.wait();
    PdfPass pass = PdfPass::with(PdfPass::of(child, end), PdfPass::limitOf(end));
    if (pass.outcome == Outcome::Read)
        pass.text = QString::fromUtf8(child.output());
    pass.damaged = reportsDamage(child.errors());
    return pass;
}
