#include "text/files/QtPdfText.h"

#include "text/files/ChildProcess.h"
#include "text/files/FileText.h"
#include "text/files/FileTextCut.h"
#include "text/files/PdfDamage.h"
#include "text/files/ReadingBudget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfSelection>

namespace {

using Outcome = PdfPass::Outcome;

const QByteArray readWord = "read";
const QByteArray passwordWord = "password";
const QByteArray failedWord = "failed";
const QByteArray endWord = "end";
const QByteArray damagedWord = "damaged"; // the end, of a file Qt PDF found broken

} // namespace

QString QtPdfText::helperPath()
{
    // Looked up once: readers on several threads at a time would otherwise
    // race on the application's cached path.
    static const QString path = [] {
        if (!QCoreApplication::instance())
            return QString();
        const QDir here(QCoreApplication::applicationDirPath());
        const QString name = QStringLiteral("velmora-pdfpages");
        for (const QString& candidate :
             {here.filePath(name), here.filePath(QStringLiteral(VELMORA_HELPER_FROM_BIN "/") + name),
              here.filePath(QStringLiteral("../") + name)}) {
            const QFileInfo info(candidate);
            if (info.isFile() && info.isExecutable())
                return info.canonicalFilePath();
        }
        return QString();
    }();
    return path;
}

PdfPass QtPdfText::readInChild(const QString& path, qint64 maxChars, ReadingBudget& budget)
{
    const QString helper = helperPath();
    if (helper.isEmpty())
        return PdfPass::with(Outcome::Failed);
    ChildProcess child(budget);
    child.start(helper, {QString::number(qMax<qint64>(maxChars, 0)), path},
                {QString(), FileText::maxFileBytes, true, quietMs});
    const ChildProcess::End end = child.wait();
    if (end == ChildProcess::End::Stopped)
        return PdfPass::with(Outcome::Stopped);
    // Killed, or ended at a page it could not read: the pages that came stay.
    PdfPass pass = decode(child.output());
    if (pass.outcome == Outcome::Failed || pass.cutShort)
        pass.limit = PdfPass::limitOf(end);
    return pass;
}

bool QtPdfText::readHere(const QString& path, qint64 maxChars,
                         const std::function<bool(const QByteArray&)>& send)
{
    QPdfDocument document;
    const QPdfDocument::Error error = document.load(path);
    if (error == QPdfDocument::Error::IncorrectPassword)
        return send(encodeStart(Outcome::Password, {}));
    if (error != QPdfDocument::Error::None)
        return send(encodeStart(Outcome::Failed, {}));

    // A page tree it cannot walk loads "without error" as no pages at all.
    bool damaged = document.status() == QPdfDocument::Status::Error || document.pageCount() == 0;
    if (!send(encodeStart(Outcome::Read,
                          document.metaData(QPdfDocument::MetaDataField::Title).toString().simplified(),
                          document.pageCount())))
        return false;
    FileTextCut cut(maxChars);
    QString text; // what the cut looks at: the pages so far, as the reader joins them
    for (int page = 0; page < document.pageCount() && !cut.reached(text); ++page) {
        const QString pageText = document.getAllText(page).text();
        if (page > 0)
            text += QLatin1String("\n\n");
        text += pageText;
        if (!send(encodePage(pageText)))
            return false;
    }
    // Qt PDF reads some broken files as pages without text, as it would a scan.
    if (!damaged && text.trimmed().isEmpty())
        damaged = PdfDamage::foundInFile(path);
    return send(encodeEnd(damaged));
}

QByteArray QtPdfText::encodeStart(Outcome outcome, const QString& title, int pageCount)
{
    if (outcome == Outcome::Password)
        return passwordWord + '\n';
    if (outcome != Outcome::Read)
        return failedWord + '\n';
    // The title is simplified: it holds no line break.
    return readWord + ' ' + QByteArray::number(pageCount) + '\n' + title.toUtf8() + '\n';
}

QByteArray QtPdfText::encodePage(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return QByteArray::number(bytes.size()) + '\n' + bytes;
}

QByteArray QtPdfText::encodeEnd(bool damaged)
{
    return damaged ? damagedWord + '\n' : endWord + '\n';
}

PdfPass QtPdfText::decode(const QByteArray& report)
{
    const QByteArrayView all(report);
    const qsizetype wordEnd = all.indexOf('\n');
    if (wordEnd < 0)
        return PdfPass::with(Outcome::Failed);
    const QByteArrayView start = all.first(wordEnd);
    const qsizetype blank = start.indexOf(' ');
    const QByteArrayView word = blank < 0 ? start : start.first(blank);
    if (word == passwordWord)
        return PdfPass::with(Outcome::Password);
    const qsizetype titleEnd = all.indexOf('\n', wordEnd + 1);
    if (word != readWord || titleEnd < 0) {
        // Qt PDF loaded the file and refused it.
        PdfPass refused = PdfPass::with(Outcome::Failed);
        refused.damaged = word == failedWord;
        return refused;
    }
    PdfPass pass = PdfPass::with(Outcome::Read);
    pass.pageCount = blank < 0 ? 0 : start.sliced(blank + 1).toInt();
    pass.title = QString::fromUtf8(all.sliced(wordEnd + 1, titleEnd - wordEnd - 1));
    int pages = 0;
    bool ended = false;
    for (qsizetype at = titleEnd + 1; at < all.size();) {
        const qsizetype lineEnd = all.indexOf('\n', at);
        if (lineEnd < 0)
            break;
        const QByteArrayView line = all.sliced(at, lineEnd - at);
        if (line == endWord || line == damagedWord) {
            pass.damaged = line == damagedWord;
            ended = true;
            break;
        }
        bool ok = false;
        const qsizetype size = line.toLongLong(&ok);
        if (!ok || size < 0 || size > all.size() - lineEnd - 1)
            break; // a page cut short by the end of the program
        if (pages++ > 0)
            pass.text += QLatin1String("\n\n");
        pass.text += QString::fromUtf8(all.sliced(lineEnd + 1, size));
        at = lineEnd + 1 + size;
    }
    pass.pages = pages;
    if (!ended) {
        if (pages == 0)
            return PdfPass::with(Outcome::Failed);
        pass.cutShort = true;
    }
    return pass;
}
