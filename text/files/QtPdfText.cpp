#include "text/files/QtPdfText.h"

#include "text/files/ChildProcess.h"
#include "text/files/FileText.h"
#include "text/files/FileTextCut.h"
#include "text/files/PdfDamage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfSelection>

namespace {

using Outcome = PdfPass::Outcome;

const QByteArray readWord = "read";
const QByteArray damagedWord = "damaged"; // read, from a file Qt PDF found broken
const QByteArray passwordWord = "password";
const QByteArray failedWord = "failed";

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

PdfPass QtPdfText::readInChild(const QString& path, qint64 maxChars, const QDeadlineTimer& deadline,
                               const std::atomic<bool>* stop)
{
    const QString helper = helperPath();
    if (helper.isEmpty())
        return PdfPass::with(Outcome::Failed);
    ChildProcess child;
    child.start(helper, {QString::number(qMax<qint64>(maxChars, 0)), path},
                {QString(), FileText::maxFileBytes, false});
    const Outcome ended = PdfPass::of(child, child.wait(deadline, stop));
    return ended == Outcome::Read ? decode(child.output()) : PdfPass::with(ended);
}

PdfPass QtPdfText::readHere(const QString& path, qint64 maxChars)
{
    QPdfDocument document;
    const QPdfDocument::Error error = document.load(path);
    if (error == QPdfDocument::Error::IncorrectPassword)
        return PdfPass::with(Outcome::Password);
    if (error != QPdfDocument::Error::None)
        return PdfPass::with(Outcome::Failed);

    PdfPass pass = PdfPass::with(Outcome::Read);
    // A page tree it cannot walk loads "without error" as no pages at all.
    pass.damaged = document.status() == QPdfDocument::Status::Error || document.pageCount() == 0;
    pass.title = document.metaData(QPdfDocument::MetaDataField::Title).toString().simplified();
    FileTextCut cut(maxChars);
    for (int page = 0; page < document.pageCount() && !cut.reached(pass.text); ++page) {
        if (page > 0)
            pass.text += QLatin1String("\n\n");
        pass.text += document.getAllText(page).text();
    }
    // Qt PDF reads some broken files as pages without text, as it would a scan.
    if (!pass.damaged && pass.text.trimmed().isEmpty())
        pass.damaged = PdfDamage::foundInFile(path);
    return pass;
}

QByteArray QtPdfText::encode(const PdfPass& pass)
{
    const QByteArray& word = pass.outcome == Outcome::Read ? (pass.damaged ? damagedWord : readWord)
        : pass.outcome == Outcome::Password                ? passwordWord
                                                           : failedWord;
    // The title is simplified: it holds no line break.
    return word + '\n' + pass.title.toUtf8() + '\n' + pass.text.toUtf8();
}

PdfPass QtPdfText::decode(const QByteArray& report)
{
    const qsizetype wordEnd = report.indexOf('\n');
    const qsizetype titleEnd = wordEnd < 0 ? -1 : report.indexOf('\n', wordEnd + 1);
    if (titleEnd < 0)
        return PdfPass::with(Outcome::Failed);
    const QByteArrayView word = QByteArrayView(report).first(wordEnd);
    if (word == passwordWord)
        return PdfPass::with(Outcome::Password);
    if (word != readWord && word != damagedWord) {
        // Qt PDF loaded the file and refused it.
        PdfPass refused = PdfPass::with(Outcome::Failed);
        refused.damaged = word == failedWord;
        return refused;
    }
    PdfPass pass = PdfPass::with(Outcome::Read);
    pass.damaged = word == damagedWord;
    pass.title = QString::fromUtf8(report.mid(wordEnd + 1, titleEnd - wordEnd - 1));
    pass.text = QString::fromUtf8(QByteArrayView(report).sliced(titleEnd + 1));
    return pass;
}
