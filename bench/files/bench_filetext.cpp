// Extraction time and memory of FileText beside the usual command-line tools
// on the same files, made here: PDF files (Qt's PDF writer) beside pdftotext,
// long CRLF text beside python3, a highly compressed DOCX beside python3's
// zipfile, a large HTML page beside python3, and (where pandoc is found) a
// large DOCX beside pandoc -t plain.
#include "bench/BenchTiming.h"
#include "text/files/FileText.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

using BenchTiming::medianMs;

namespace {

bool run(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

QString python(const QString& code, const QStringList& args = {})
{
    QByteArray out;
    if (!run(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), code} + args, &out))
        return QStringLiteral("(python3 failed)");
    return QString::fromUtf8(out).trimmed();
}

void writePdf(const QString& path, int pages, int lines)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(10);
    painter.setFont(font);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < lines; ++line)
            painter.drawText(
                150, 200 + line * 70,
                QStringLiteral("Абзац %1.%2: измерванията на температурата и налягането в пробата "
                               "показват устойчива зависимост")
                    .arg(page + 1)
                    .arg(line + 1));
    }
}

double pdftotextMs(int runs, const QString& pdf)
{
    return medianMs(runs, [&] {
        QByteArray out;
        run(QStringLiteral("pdftotext"), {"-layout", "-enc", "UTF-8", pdf, "-"}, &out);
    });
}

// Peak resident memory of this process so far, in bytes (VmHWM where the
// system keeps it, else the rusage figure).
qint64 peakBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

QString markdownBook(int paragraphs)
{
    QString text = QStringLiteral("# Доклад\n\n");
    for (int i = 0; i < paragraphs; ++i) {
        if (i % 40 == 0)
            text += QStringLiteral("## Глава %1\n\n").arg(i / 40 + 1);
        text += QStringLiteral("Абзац %1: измерванията на температурата и налягането в пробата "
                               "показват устойчива зависимост.\n\n")
                    .arg(i + 1);
    }
    return text;
}

} // namespace

int main(int argc, char* argv[])
{
    // The HTML memory figure is taken in a process of its own, so that its
    // peak is that of one extraction alone.
    if (argc == 3 && std::strcmp(argv[1], "--html-peak") == 0) {
        QCoreApplication app(argc, argv);
        const qint64 before = peakBytes();
        const FileText::Result result = FileText::extract(QString::fromLocal8Bit(argv[2]), 0);
        std::printf("%lld %lld\n", (long long)(peakBytes() - before), (long long)result.text.size());
        return 0;
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const int runs = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const QByteArray path = qgetenv("PATH");
    const bool havePdftotext = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();

    // PDF, whole document: 300 pages.
    const QString book = dir.filePath(QStringLiteral("book.pdf"));
    writePdf(book, 300, 45);
    qsizetype ours = 0;
    const double pdfOurs = medianMs(runs, [&] { ours = FileText::extract(book, 0).text.size(); });
    qputenv("PATH", dir.filePath(QStringLiteral("none")).toLocal8Bit());
    qsizetype qtOnly = 0;
    QString qtText;
    const double pdfQt = medianMs(qMin(runs, 3), [&] { qtText = FileText::extract(book, 0).text; });
    qtOnly = qtText.size();
    qputenv("PATH", path);
    std::printf("PDF, 300 pages (%lld KiB), whole document:\n", QFile(book).size() / 1024);
    std::printf("  FileText::extract             %8.1f ms  %lld characters\n", pdfOurs, (long long)ours);
    std::printf("  the same with Qt PDF alone    %8.1f ms  %lld characters (%s text)\n", pdfQt,
                (long long)qtOnly, FileText::extract(book, 0).text == qtText ? "the same" : "DIFFERENT");
    if (havePdftotext) {
        const double tool = pdftotextMs(runs, book);
        std::printf("  pdftotext -layout             %8.1f ms\n", tool);
        std::printf("  ratio                         %8.2f (Qt PDF alone %.2f)\n", pdfOurs / tool,
                    pdfQt / tool);
    }

    // PDF with a cut: 20,000 pages, of which the caller wants 400,000 characters.
    const QString thick = dir.filePath(QStringLiteral("thick.pdf"));
    writePdf(thick, 20000, 8);
    FileText::Result cut;
    const double cutOurs = medianMs(qMin(runs, 3), [&] { cut = FileText::extract(thick, 400000); });
    qputenv("PATH", dir.filePath(QStringLiteral("none")).toLocal8Bit());
    const double cutQt = medianMs(qMin(runs, 3), [&] { cut = FileText::extract(thick, 400000); });
    qputenv("PATH", path);
    std::printf("PDF, 20000 pages (%lld KiB), cut at 400000 characters:\n", QFile(thick).size() / 1024);
    std::printf("  FileText::extract             %8.1f ms  %lld characters%s\n", cutOurs,
                (long long)cut.text.size(), cut.truncated ? ", cut" : "");
    std::printf("  the same with Qt PDF alone    %8.1f ms\n", cutQt);
    if (havePdftotext)
        std::printf("  pdftotext -layout, all pages  %8.1f ms\n", pdftotextMs(1, thick));

    // CRLF text: 100 MB of "x\r\n".
    const QString crlf = dir.filePath(QStringLiteral("crlf.txt"));
    {
        QFile file(crlf);
        file.open(QIODevice::WriteOnly);
        const QByteArray block = QByteArray("x\r\n").repeated(1 << 20);
        while (file.size() < 100ll * 1000 * 1000)
            file.write(block);
    }
    qsizetype crlfChars = 0;
    const double crlfOurs = medianMs(qMin(runs, 3), [&] { crlfChars = FileText::extract(crlf, 0).text.size(); });
    const QString crlfPython = python(
        QStringLiteral("import sys, time\nt = time.perf_counter()\n"
                       "s = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
                       "s = s.replace('\\r\\n', '\\n')\nprint('%.1f' % ((time.perf_counter() - t) * 1000))"),
        {crlf});
    std::printf("Text, %lld MB of CRLF lines:\n", QFile(crlf).size() / 1000000);
    std::printf("  FileText::extract             %8.1f ms  %lld characters\n", crlfOurs,
                (long long)crlfChars);
    std::printf("  python3 read and replace      %8s ms\n", qPrintable(crlfPython));
    QFile::remove(crlf);

    // A DOCX whose 80 MiB document part is a small file.
    const QString bomb = dir.filePath(QStringLiteral("bomb.docx"));
    python(QStringLiteral("import sys, zipfile\n"
                          "p = b'<w:p><w:r><w:t>' + 'Слово по слово.'.encode() + b'</w:t></w:r></w:p>'\n"
                          "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                          "with z.open('word/document.xml', 'w', force_zip64=False) as f:\n"
                          "    f.write(b'<w:document xmlns:w=\"w\"><w:body>')\n"
                          "    for _ in range(80):\n"
                          "        f.write(p * ((1 << 20) // len(p)))\n"
                          "    f.write(b'</w:body></w:document>')\n"
                          "z.close()\n"),
           {bomb});
    FileText::Result docx;
    const double bombCut = medianMs(runs, [&] { docx = FileText::extract(bomb, 400000); });
    std::printf("DOCX, 80 MiB of text in %lld KiB:\n", QFile(bomb).size() / 1024);
    std::printf("  FileText::extract, cut 400000 %8.1f ms  %lld characters%s%s\n", bombCut,
                (long long)docx.text.size(), docx.truncated ? ", cut" : "",
                docx.error.isEmpty() ? "" : qPrintable(QStringLiteral(", error: ") + docx.error));
    const double bombWhole = medianMs(1, [&] { docx = FileText::extract(bomb, 0); });
    std::printf("  FileText::extract, no cut     %8.1f ms  %lld characters up to the inflate bound%s\n",
                bombWhole, (long long)docx.text.size(), docx.truncated ? ", cut" : "");
    std::printf("  python3 zipfile, first MiB    %8s ms\n",
                qPrintable(python(
                    QStringLiteral("import sys, time, zipfile\nt = time.perf_counter()\n"
                                   "zipfile.ZipFile(sys.argv[1]).open('word/document.xml').read(1 << 20)\n"
                                   "print('%.1f' % ((time.perf_counter() - t) * 1000))"),
                    {bomb})));

    // HTML: peak memory of one extraction of a 50 MB page, beside python3
    // reading and stripping the same page.
    const QString page = dir.filePath(QStringLiteral("page.html"));
    {
        QFile file(page);
        file.open(QIODevice::WriteOnly);
        file.write("<html><head><style>p{}</style></head><body>");
        const QByteArray unit = "<p class=\"a\">Абзац с <b>думи</b> &amp; <a href=\"x\">връзка</a></p>\n"
                                "<table><tr><td>1</td><td>2</td></tr></table><br>\n";
        while (file.size() < 50ll * 1000 * 1000)
            file.write(unit.repeated(1000));
        file.write("</body></html>");
    }
    QByteArray peak;
    run(QCoreApplication::applicationFilePath(), {QStringLiteral("--html-peak"), page}, &peak);
    const QList<QByteArray> fields = peak.trimmed().split(' ');
    const double size = double(QFile(page).size());
    const QString pythonPeak = python(QStringLiteral("import re, sys\n"
                                                     "def peak():\n"
                                                     "    for line in open('/proc/self/status'):\n"
                                                     "        if line.startswith('VmHWM:'):\n"
                                                     "            return int(line.split()[1]) * 1024\n"
                                                     "before = peak()\n"
                                                     "s = open(sys.argv[1], encoding='utf-8').read()\n"
                                                     "s = re.sub(r'<[^>]*>', '', s)\n"
                                                     "print(peak() - before)"),
                                      {page});
    std::printf("HTML, %.0f MB page:\n", size / 1e6);
    if (fields.size() == 2)
        std::printf("  FileText::extract peak        %8.2f x the file  (%lld characters)\n",
                    fields.at(0).toDouble() / size, fields.at(1).toLongLong());
    std::printf("  python3 read and strip tags   %8.2f x the file\n", pythonPeak.toDouble() / size);

    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    if (pandoc.isEmpty()) {
        std::printf("DOCX beside pandoc: pandoc not found\n");
        return 0;
    }
    const QString md = dir.filePath(QStringLiteral("large.md"));
    {
        QFile file(md);
        file.open(QIODevice::WriteOnly);
        file.write(markdownBook(5000).toUtf8());
    }
    const QString largeDocx = dir.filePath(QStringLiteral("large.docx"));
    run(pandoc, {md, QStringLiteral("-o"), largeDocx});
    qsizetype theirs = 0;
    const double docxOurs = medianMs(runs, [&] { ours = FileText::extract(largeDocx, 0).text.size(); });
    const double docxTool = medianMs(runs, [&] {
        QByteArray out;
        run(pandoc, {QStringLiteral("-t"), QStringLiteral("plain"), largeDocx}, &out);
        theirs = QString::fromUtf8(out).size();
    });
    std::printf("DOCX (%lld KiB):\n", QFile(largeDocx).size() / 1024);
    std::printf("  FileText::extract             %8.1f ms  %lld characters\n", docxOurs, (long long)ours);
    std::printf("  pandoc -t plain               %8.1f ms  %lld characters\n", docxTool, (long long)theirs);
    std::printf("  ratio                         %8.2f\n", docxOurs / docxTool);
    return 0;
}
