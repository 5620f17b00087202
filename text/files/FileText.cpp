#include "text/files/FileText.h"

#include "text/files/FileTextMessages.h"
#include "text/files/FileTextTables.h"
#include "text/files/PdfText.h"
#include "text/files/RegularFile.h"
#include "text/files/Windows1251.h"
#include "text/files/ZipArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

FileText::Result archiveText(const QString& path, const QString& suffix, qint64 maxChars,
                             const std::atomic<bool>* stop)
{
    FileText::Result result;
    ZipArchive archive(path);
    if (!archive.isUsable()) {
        result.error = FileTextMessages::badArchive.arg(suffix.toUpper());
        return result;
    }
    FileText::Walk walk{maxChars, stop};
    FileText::Walk titleWalk{0, stop};
    if (suffix == QLatin1String("docx"))
        result.text = FileText::docxText(archive.open(QStringLiteral("word/document.xml")).get(), walk);
    else if (suffix == QLatin1String("odt"))
        result.text = FileText::odtText(archive.open(QStringLiteral("content.xml")).get(), walk);
    else
        result.text = FileText::xlsxText(archive, walk);
    // A title kept in a way the reader does not read is only missing.
    const bool unreadable = archive.foundUnreadable();
    if (suffix == QLatin1String("docx"))
        result.title = FileText::elementText(archive.open(QStringLiteral("docProps/core.xml")).get(),
                                             QStringLiteral("dc:title"), titleWalk);
    else if (suffix == QLatin1String("odt"))
        result.title = FileText::elementText(archive.open(QStringLiteral("meta.xml")).get(),
                                             QStringLiteral("dc:title"), titleWalk);
    if (walk.stopped()) {
        result.error = FileTextMessages::stopped;
        return result;
    }
    // A part refused for its encoding leaves the text without it: none of it is given.
    if (walk.badEncoding) {
        result.text.clear();
        result.error = FileTextMessages::badEncoding.arg(suffix.toUpper());
        return result;
    }
    // Past the bounds, or short of a part that cannot be read, the text read
    // is kept as a cut one; only an archive that gave no text at all is
    // refused.
    if (archive.exceededLimit() || walk.tooDeep || walk.overBounds || unreadable || walk.cut) {
        if (FileText::cleanUp(result.text).isEmpty())
            result.error = (walk.tooDeep          ? FileTextMessages::tooDeep
                                : walk.overBounds ? FileTextMessages::tooManyAttributes
                                : unreadable      ? FileTextMessages::archiveUnreadable
                                                  : FileTextMessages::archiveTooLarge)
                               .arg(suffix.toUpper());
        else
            result.truncated = true;
    }
    return result;
}

// A PDF file starts with "%PDF-", after at most a little leading junk (which
// readers put up with in the first kilobyte). Anything else is refused before
// a reader spends minutes on it. Empty when the file may be a PDF.
QString pdfHeaderProblem(const QString& path)
{
    QFile file;
    if (!RegularFile::open(file, path))
        return FileTextMessages::cannotOpen;
    return file.read(1024).contains("%PDF-") ? QString() : FileTextMessages::notPdf;
}

bool isOldOfficeFormat(const QString& suffix)
{
    return suffix == QLatin1String("doc") || suffix == QLatin1String("xls") || suffix == QLatin1String("ppt");
}

} // namespace

const QSet<QString>& FileText::plainSuffixes()
{
    return FileTextTables::plainSuffixes();
}

bool FileText::supported(const QString& suffix)
{
    const QString lower = suffix.toLower();
    return FileTextTables::plainSuffixes().contains(lower)
        || FileTextTables::documentSuffixes().contains(lower);
}

FileText::Result FileText::extract(const QString& path, qint64 maxChars, const std::atomic<bool>* stop)
{
    Result result;
    switch (RegularFile::kindOf(path)) {
    case RegularFile::Kind::Regular:
        break;
    case RegularFile::Kind::NameUnreadable:
        result.error = FileTextMessages::nameUnreadable.arg(path);
        return result;
    case RegularFile::Kind::Special:
        result.error = FileTextMessages::notRegular.arg(path);
        return result;
    case RegularFile::Kind::Missing:
    case RegularFile::Kind::Folder:
        result.error = FileTextMessages::missing.arg(path);
        return result;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();

    if (suffix == QLatin1String("pdf")) {
        result.error = pdfHeaderProblem(path);
        if (!result.error.isEmpty())
            return result;
        result = PdfText::read(path, maxChars, stop);
    } else if (suffix == QLatin1String("docx") || suffix == QLatin1String("odt")
               || suffix == QLatin1String("xlsx")) {
        result = archiveText(path, suffix, maxChars, stop);
    } else if (isOldOfficeFormat(suffix)) {
        result.error = FileTextMessages::oldFormat.arg(suffix);
    } else {
        QFile file;
        if (!RegularFile::open(file, path)) {
            result.error = FileTextMessages::cannotOpen;
            return result;
        }
        if (file.size() > maxFileBytes) {
            result.error = FileTextMessages::tooLarge.arg(maxFileBytes / (1024 * 1024));
            return result;
        }
        QByteArray bytes = file.read(maxFileBytes);
        file.close();
        if (suffix == QLatin1String("rtf") || bytes.startsWith("{\\rtf"))
            result.text = rtfText(bytes, stop);
        else if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
            result.text = htmlText(std::move(bytes), stop);
        else if (!plainSuffixes().contains(suffix) && looksBinary(bytes))
            result.error = FileTextMessages::unsupported.arg(suffix);
        else
            result.text = decodeText(bytes);
    }

    // A reading stopped half way gives nothing, whatever it had read.
    if (stop && stop->load())
        result.error = FileTextMessages::stopped;
    result.text = result.error.isEmpty() ? cleanUp(std::move(result.text)) : QString();
    if (result.text.isEmpty() && result.error.isEmpty())
        result.error = FileTextMessages::noText;
    if (maxChars > 0 && result.text.size() > maxChars) {
        qsizetype cut = qsizetype(maxChars);
        // Never leave half of a surrogate pair at the end.
        if (result.text.at(cut - 1).isHighSurrogate())
            --cut;
        result.text.truncate(cut);
        result.truncated = true;
    }
    return result;
}

QString FileText::cleanUp(QString text)
{
    // One pass in place: every step only drops characters, so the output
    // never overtakes the input. "\r\n" and a lone "\r" end a line as "\n"
    // does; blanks at a line end go; at most two line breaks in a row.
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == QChar(0x00A0); };
    const qsizetype n = text.size();
    QChar* d = text.data();
    qsizetype w = 0;
    qsizetype lineStart = 0;
    for (qsizetype r = 0; r < n; ++r) {
        const QChar c = d[r];
        if (c != u'\n' && c != u'\r') {
            d[w++] = c;
            continue;
        }
        if (c == u'\r' && r + 1 < n && d[r + 1] == u'\n')
            ++r;
        while (w > lineStart && isBlank(d[w - 1]))
            --w;
        if (!(w >= 2 && d[w - 1] == u'\n' && d[w - 2] == u'\n'))
            d[w++] = u'\n';
        lineStart = w;
    }
    while (w > lineStart && isBlank(d[w - 1]))
        --w;
    text.truncate(w);
    return std::move(text).trimmed();
}

QString FileText::decodeText(const QByteArray& bytes)
{
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return Windows1251::decode(bytes);
}

bool FileText::looksBinary(const QByteArray& bytes)
{
    return bytes.left(4096).contains('\0');
}

QString FileText::titleOf(QStringView raw)
{
    qsizetype end = qMin(raw.size(), maxTitleChars);
    // Never half of a character outside the basic plane.
    if (end < raw.size() && end > 0 && raw.at(end - 1).isHighSurrogate())
        --end;
    return raw.first(end).toString().simplified();
}

void FileText::closeCell(QString& text)
{
    while (text.endsWith(u' '))
        text.chop(1);
    text.append(QLatin1String(" | "));
}

void FileText::closeRow(QString& text)
{
    if (text.endsWith(QLatin1String(" | ")))
        text.chop(3);
    text.append(u'\n');
}
