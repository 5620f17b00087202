// Extraction time and memory of FileText beside the usual command-line tools
// on the same files, made here: PDF files (Qt's PDF writer), a PDF whose
// page tree loops and hostile PDFs of a few kilobytes (time and the peak of
// the reading's whole process tree) beside pdftotext, long CRLF text beside python3, a highly
// compressed DOCX beside python3's zipfile, a large HTML page and DOCX and
// ODT files nested two million elements deep beside python3, and (where
// pandoc is found) a large DOCX beside pandoc -t plain.
// The machine may be shared: timed pairs are run in turn and their medians
// printed. Run it pinned to one CPU: taskset -c 3 bench_filetext [runs] [pdf]
// (with "pdf", the PDF files only).
#include "bench/BenchTiming.h"
#include "support/PeakMemory.h"
#include "text/files/FileText.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

#include <sys/resource.h>
#include <unistd.h>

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

// With `images`, a picture of its own on every page.
void writePdf(const QString& path, int pages, int lines, bool images = false)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(10);
    painter.setFont(font);
    QImage picture(400, 300, QImage::Format_RGB32);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        if (images) {
            for (int y = 0; y < picture.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    row[x] = qRgb((x * 7 + page * 13) % 256, (y * 5 + x) % 256, (x ^ y ^ page) % 256);
            }
            painter.drawImage(QRect(150, 300 + lines * 70, 2000, 1500), picture);
        }
        for (int line = 0; line < lines; ++line)
            painter.drawText(
                150, 200 + line * 70,
                QStringLiteral("Абзац %1.%2: измерванията на температурата и налягането в пробата "
                               "показват устойчива зависимост")
                    .arg(page + 1)
                    .arg(line + 1));
    }
}

// pdftotext as the program reads a file when all else fails, the anchor.
void pdftotext(const QString& pdf, const QStringList& pages = {})
{
    QByteArray out;
    run(QStringLiteral("pdftotext"), QStringList{"-layout", "-enc", "UTF-8"} + pages + QStringList{pdf, "-"},
        &out);
}

// CPU time of this process and of the children it has waited for, in
// milliseconds: a reading's own threads and the programs it ran.
double cpuMsWithChildren()
{
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID) + ms(children.ru_utime) + ms(children.ru_stime);
}

// The medians of two pieces of work run in turn, so that the load of a
// shared machine falls on both alike; their CPU medians into `cpuMs`.
std::pair<double, double> alternatedMs(int runs, const std::function<void()>& ours,
                                       const std::function<void()>& anchor,
                                       std::pair<double, double>* cpuMs = nullptr)
{
    QList<double> a;
    QList<double> b;
    QList<double> aCpu;
    QList<double> bCpu;
    const auto turn = [](const std::function<void()>& work, QList<double>& wall, QList<double>& cpu) {
        const double before = cpuMsWithChildren();
        wall.append(medianMs(1, work));
        cpu.append(cpuMsWithChildren() - before);
    };
    for (int i = 0; i < runs; ++i) {
        turn(ours, a, aCpu);
        turn(anchor, b, bCpu);
    }
    const auto median = [runs](QList<double>& list) {
        std::sort(list.begin(), list.end());
        return list.at(runs / 2);
    };
    if (cpuMs)
        *cpuMs = {median(aCpu), median(bCpu)};
    return {median(a), median(b)};
}

// The page the last line of a cut text of writePdf's comes from.
int lastPage(const QString& text)
{
    const qsizetype at = text.lastIndexOf(QStringLiteral("Абзац "));
    return at < 0 ? 1 : QStringView(text).mid(at + 6).split(u'.').first().toInt();
}

// A DOCX or ODT whose text lies under two million elements nested one in
// another: a few tens of kilobytes.
void writeNested(const QString& path, bool docx)
{
    python(
        QStringLiteral(
            "import sys, zipfile\n"
            "docx = sys.argv[2] == 'docx'\n"
            "name = 'word/document.xml' if docx else 'content.xml'\n"
            "head = ('<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>начало</w:t></w:r></w:p>' if docx "
            "else '<office:document-content xmlns:office=\"o\" xmlns:text=\"t\"><text:p>начало</text:p>')\n"
            "tag = b'w:sdt' if docx else b'text:section'\n"
            "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=9)\n"
            "with z.open(name, 'w') as f:\n"
            "    f.write(head.encode())\n"
            "    for _ in range(20): f.write((b'<' + tag + b'>') * 100000)\n"
            "    for _ in range(20): f.write((b'</' + tag + b'>') * 100000)\n"
            "    f.write(b'</w:body></w:document>' if docx else b'</office:document-content>')\n"
            "z.close()\n"),
        {path, docx ? QStringLiteral("docx") : QStringLiteral("odt")});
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

// The hostile PDFs: pages whose content stream (or its filters) costs a
// reader gigabytes or seconds, each file a few kilobytes (the last two a few
// hundred), written by python3: one page, then 64 pages that all show one
// stream of 8 million saves, and 4,000 pages that all show one form of a
// million operators.
const char* const hostileNames[] = {"q-1m",           "q-30m",       "hex-flate-bomb", "ops-4m",
                                    "runlength-bomb", "dict-deep1m", "q-8m-64-pages",  "form-4000-pages"};
// pdftotext alone is given the first page of those it would spend an hour on.
const char* const slowHostile[] = {"form-4000-pages"};

void writeHostile(const QString& folder)
{
    // clang-format off
    python(QStringLiteral(
               "import os, sys, zlib\n"
               "def pdf(name, entries, data, pages=1, form=b'<< >>'):\n"
               "    objs = [b'<< /Type /Catalog /Pages 2 0 R >>',\n"
               "            b'<< /Type /Pages /Kids [' + b' '.join(b'%d 0 R' % (6 + i) for i in range(pages)) + "
               "b'] /Count %d >>' % pages,\n"
               "            b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',\n"
               "            b'<< /Length %d ' % len(data) + entries + b' >>\\nstream\\n' + data + "
               "b'\\nendstream', form]\n"
               "    objs += [b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
               ">> /XObject << /X1 5 0 R >> >> /Contents 4 0 R >>'] * pages\n"
               "    out = b'%PDF-1.4\\n'; offsets = []\n"
               "    for i, o in enumerate(objs):\n"
               "        offsets.append(len(out)); out += b'%d 0 obj\\n' % (i + 1) + o + b'\\nendobj\\n'\n"
               "    start = len(out)\n"
               "    out += b'xref\\n0 %d\\n0000000000 65535 f \\n' % (len(objs) + 1)\n"
               "    for o in offsets: out += b'%010d 00000 n \\n' % o\n"
               "    out += b'trailer\\n<< /Size %d /Root 1 0 R >>\\nstartxref\\n%d\\n%%%%EOF\\n' % "
               "(len(objs) + 1, start)\n"
               "    open(os.path.join(sys.argv[1], name + '.pdf'), 'wb').write(out)\n"
               "def deflate(chunks):\n"
               "    c = zlib.compressobj(9); return b''.join([c.compress(x) for x in chunks] + [c.flush()])\n"
               "MB = 1 << 20\n"
               "text = b'BT /F1 12 Tf 72 700 Td (visible text) Tj ET '\n"
               "flate = b'/Filter /FlateDecode'\n"
               "pdf('q-1m', flate, deflate([text, b'q ' * 1000000]))\n"
               "pdf('q-30m', flate, deflate([text] + [b'q ' * 1000000] * 30))\n"
               "inner = deflate(b' ' * MB for _ in range(800))\n"
               "pdf('hex-flate-bomb', b'/Filter [/ASCIIHexDecode /FlateDecode /FlateDecode]', "
               "deflate([inner]).hex().encode() + b'>')\n"
               "pdf('ops-4m', flate, deflate([b'0 0 1 1 re f\\n' * 4000000]))\n"
               "pdf('runlength-bomb', b'/Filter [/FlateDecode /RunLengthDecode]', deflate([b'\\x81 ' * (MB // 2)] * "
               "13))\n"
               "pdf('dict-deep1m', flate, deflate([b'BT /F1 12 Tf 72 700 Td ' + b'<<' * 1000000 + b' ET']))\n"
               "pdf('q-8m-64-pages', flate, deflate([text] + [b'q ' * 1000000] * 8), 64)\n"
               "ops = deflate([b'0 0 1 1 re f\\n' * 1000000])\n"
               "form = b'<< /Length %d /Type /XObject /Subtype /Form /BBox [0 0 612 792] ' % len(ops) + flate + "
               "b' >>\\nstream\\n' + ops + b'\\nendstream'\n"
               "pdf('form-4000-pages', b'', text + b'/X1 Do', 4000, form)\n"),
           {folder});
    // clang-format on
}

// pdftotext -layout over a hostile file (its first `pages` when above 0),
// within the address space all the program's readers of a file share
// (unbounded, a few of them take the machine): its wall and CPU
// milliseconds, and how it ended.
std::tuple<double, double, QString> boundedPdftotext(const QString& pdf, int pages = 0)
{
    const double cpuBefore = cpuMsWithChildren();
    QProcess process;
    process.setChildProcessModifier([] {
        const rlimit limit{rlim_t(384) << 20, rlim_t(384) << 20};
        setrlimit(RLIMIT_AS, &limit);
    });
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    const QStringList first = pages > 0 ? QStringList{"-l", QString::number(pages)} : QStringList();
    process.start(QStringLiteral("pdftotext"),
                  QStringList{"-layout", "-enc", "UTF-8"} + first + QStringList{pdf, "-"});
    process.waitForFinished(600000);
    const QString end = process.exitStatus() == QProcess::CrashExit
        ? QStringLiteral("crashed at the bound")
        : QStringLiteral("exit %1").arg(process.exitCode());
    return {timer.nsecsElapsed() / 1e6, cpuMsWithChildren() - cpuBefore, end};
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
    // Memory figures are taken in a process of their own, so that the peak
    // is that of one extraction alone.
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) {
        QCoreApplication app(argc, argv);
        const qint64 before = peakBytes();
        const FileText::Result result = FileText::extract(QString::fromLocal8Bit(argv[2]), 0);
        std::printf("%lld %lld\n", (long long)(peakBytes() - before), (long long)result.text.size());
        return 0;
    }
    // One reading as the runtime asks for it, in a process of its own: its
    // wall time, the peak of its whole process tree and what it gave.
    if (argc == 3 && std::strcmp(argv[1], "--tree") == 0) {
        QCoreApplication app(argc, argv);
        double peakMb = 0;
        double ms = 0;
        FileText::Result result;
        {
            // No ceiling: the bench reports what the reading takes.
            const PeakMemory::TreePeak peak(1e9);
            QElapsedTimer timer;
            timer.start();
            result = FileText::extract(QString::fromLocal8Bit(argv[2]), 400000);
            ms = timer.nsecsElapsed() / 1e6;
            peakMb = peak.mb();
        }
        rusage readers{};
        getrusage(RUSAGE_CHILDREN, &readers);
        const auto cpuMs = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        // The readers' processor time: this process spends its own on
        // sampling the whole machine's processes for the peak.
        std::printf("%.0f %.0f %.0f %s\n", ms, cpuMs(readers.ru_utime) + cpuMs(readers.ru_stime), peakMb,
                    qPrintable(result.error.isEmpty() ? QStringLiteral("text: ") + result.text.left(40)
                                                      : result.error));
        return 0;
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const int runs = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const QByteArray path = qgetenv("PATH");
    const bool havePdftotext = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();

    // PDF: 300 pages, whole and cut to what a scripted run reads.
    const QString book = dir.filePath(QStringLiteral("book.pdf"));
    writePdf(book, 300, 45);
    std::printf("PDF, 300 pages (%lld KiB):\n", QFile(book).size() / 1024);
    if (!havePdftotext)
        std::printf("  pdftotext not found: no anchor\n");
    FileText::Result whole;
    std::pair<double, double> wholeCpu;
    const auto [wholeOurs, wholeTool] = alternatedMs(
        runs, [&] { whole = FileText::extract(book, 0); }, [&] { pdftotext(book); }, &wholeCpu);
    std::printf("  (load %s)\n", qPrintable(BenchTiming::loadAverage()));
    std::printf("  FileText::extract, whole      %8.1f ms, CPU %7.1f ms  %lld characters\n", wholeOurs,
                wholeCpu.first, (long long)whole.text.size());
    std::printf("  pdftotext -layout, whole      %8.1f ms, CPU %7.1f ms  (anchor)\n", wholeTool,
                wholeCpu.second);
    std::printf("  ratio                         %8.2f, CPU %7.2f\n", wholeOurs / wholeTool,
                wholeCpu.first / wholeCpu.second);
    FileText::Result cut;
    const auto [cutOurs, cutTool] = alternatedMs(
        runs, [&] { cut = FileText::extract(book, 400000); }, [&] { pdftotext(book); });
    std::printf("  FileText::extract, cut 400000 %8.1f ms  %lld characters%s\n", cutOurs,
                (long long)cut.text.size(), cut.truncated ? ", cut" : "");
    std::printf("  pdftotext -layout, whole      %8.1f ms  (anchor)\n", cutTool);
    std::printf("  ratio                         %8.2f\n", cutOurs / cutTool);
    // The pages the cut text comes from: what pdftotext alone would read for it.
    const int cutPages = lastPage(cut.text);
    const auto [cutOurs2, cutPagesTool] = alternatedMs(
        runs, [&] { cut = FileText::extract(book, 400000); },
        [&] {
            pdftotext(book, {"-l", QString::number(cutPages)});
        });
    std::printf("  pdftotext -layout, pages 1-%d %6.1f ms  (ratio %.2f)\n", cutPages, cutPagesTool,
                cutOurs2 / cutPagesTool);
    qputenv("PATH", dir.filePath(QStringLiteral("none")).toLocal8Bit());
    QString qtText;
    const double pdfQt = medianMs(1, [&] { qtText = FileText::extract(book, 0).text; });
    qputenv("PATH", path);
    std::printf("  the same with Qt PDF alone    %8.1f ms  (%s text)\n", pdfQt,
                qtText == whole.text ? "the same" : "DIFFERENT");

    // Long honest PDF files read whole within the processor time all the
    // readers of a file share: every page's text is there, beside
    // pdftotext -layout over the same file.
    struct Long {
        const char* name;
        int pages;
        int lines;
        bool images;
    };
    for (const Long& doc :
         {Long{"800 pages of text", 800, 20, false}, Long{"200 pages with pictures", 200, 20, true},
          Long{"2,000 pages", 2000, 8, false}}) {
        const QString file = dir.filePath(QStringLiteral("long.pdf"));
        writePdf(file, doc.pages, doc.lines, doc.images);
        FileText::Result read;
        std::pair<double, double> cpu;
        const auto [ours, tool] = alternatedMs(
            qMin(runs, 3), [&] { read = FileText::extract(file, 0); }, [&] { pdftotext(file); }, &cpu);
        std::printf("PDF, %s (%lld KiB), whole (load %s):\n", doc.name, QFile(file).size() / 1024,
                    qPrintable(BenchTiming::loadAverage()));
        std::printf("  FileText::extract             %8.1f ms, CPU %7.1f ms  last page %d of %d%s%s\n", ours,
                    cpu.first, lastPage(read.text), doc.pages, read.truncated ? ", cut" : "",
                    read.text.contains(QStringLiteral("[…")) ? ", CUT SHORT" : "");
        std::printf(
            "  pdftotext -layout             %8.1f ms, CPU %7.1f ms  (anchor; ratio %.2f, CPU %.2f)\n", tool,
            cpu.second, ours / tool, cpu.first / cpu.second);
        QFile::remove(file);
    }

    // PDF, 20,000 thin pages, of which the caller wants 400,000 characters.
    const QString thick = dir.filePath(QStringLiteral("thick.pdf"));
    writePdf(thick, 20000, 8);
    cut = FileText::extract(thick, 400000);
    const int thickPages = lastPage(cut.text);
    const auto [thickOurs, thickTool] = alternatedMs(
        qMin(runs, 3), [&] { cut = FileText::extract(thick, 400000); },
        [&] {
            pdftotext(thick, {"-l", QString::number(thickPages)});
        });
    std::printf("PDF, 20000 pages (%lld KiB), cut at 400000 characters:\n", QFile(thick).size() / 1024);
    std::printf("  FileText::extract             %8.1f ms  %lld characters%s\n", thickOurs,
                (long long)cut.text.size(), cut.truncated ? ", cut" : "");
    std::printf("  pdftotext -layout, pages 1-%d %6.1f ms  (anchor; ratio %.2f)\n", thickPages, thickTool,
                thickOurs / thickTool);
    QFile::remove(thick);

    // PDF whose page tree loops: Qt PDF alone would never end.
    const QString loop = QStringLiteral(VELMORA_SOURCE_DIR "/tests/text/files/fixtures/page-tree-loop.pdf");
    QString loopError;
    const auto [loopOurs, loopTool] = alternatedMs(
        runs, [&] { loopError = FileText::extract(loop, 400000).error; }, [&] { pdftotext(loop); });
    std::printf("PDF whose page tree loops (%lld bytes):\n", QFile(loop).size());
    std::printf("  FileText::extract             %8.1f ms  \"%s\"\n", loopOurs, qPrintable(loopError));
    std::printf("  pdftotext -layout             %8.1f ms  (anchor; refuses it)\n", loopTool);

    // Hostile PDFs of a few kilobytes through the poppler road (with Qt PDF
    // after it), each read once in a process of its own.
    if (havePdftotext) {
        writeHostile(dir.path());
        std::printf("Hostile PDFs (load %s):\n", qPrintable(BenchTiming::loadAverage()));
        for (const char* name : hostileNames) {
            const QString pdf = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".pdf"));
            QByteArray out;
            run(QCoreApplication::applicationFilePath(), {QStringLiteral("--tree"), pdf}, &out);
            const QString line = QString::fromUtf8(out).trimmed();
            const bool slow = std::find_if(std::begin(slowHostile), std::end(slowHostile),
                                           [&](const char* s) { return std::strcmp(s, name) == 0; })
                != std::end(slowHostile);
            const auto [toolMs, toolCpuMs, toolEnd] = boundedPdftotext(pdf, slow ? 1 : 0);
            std::printf("  %-15s %6lld B  FileText::extract %7.0f ms, CPU %7.0f ms, tree peak %4.0f MB: %s\n",
                        name, QFile(pdf).size(), line.section(u' ', 0, 0).toDouble(),
                        line.section(u' ', 1, 1).toDouble(), line.section(u' ', 2, 2).toDouble(),
                        qPrintable(line.section(u' ', 3)));
            std::printf(
                "  %-15s %8s  pdftotext -layout %7.0f ms, CPU %7.0f ms within 384 MiB%s (anchor): %s\n", "",
                "", toolMs, toolCpuMs, slow ? ", first page only" : "", qPrintable(toolEnd));
        }
    }

    if (argc > 2 && std::strcmp(argv[2], "pdf") == 0)
        return 0;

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
    run(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), page}, &peak);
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

    // DOCX and ODT nested two million elements deep: peak memory of one
    // extraction, beside python3's streaming XML reader over the same part.
    for (const bool docx : {true, false}) {
        const QString nested =
            dir.filePath(docx ? QStringLiteral("nested.docx") : QStringLiteral("nested.odt"));
        writeNested(nested, docx);
        QByteArray out;
        run(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), nested}, &out);
        const QList<QByteArray> peakFields = out.trimmed().split(' ');
        const QString pythonNested =
            python(QStringLiteral("import sys, zipfile, xml.parsers.expat\n"
                                  "def peak():\n"
                                  "    for line in open('/proc/self/status'):\n"
                                  "        if line.startswith('VmHWM:'):\n"
                                  "            return int(line.split()[1]) * 1024\n"
                                  "before = peak()\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "parser = xml.parsers.expat.ParserCreate()\n"
                                  "parser.StartElementHandler = lambda name, attributes: None\n"
                                  "parser.ParseFile(z.open(z.namelist()[0]))\n"
                                  "print(peak() - before)"),
                   {nested});
        std::printf("%s, 2 million nested elements (%lld KiB):\n", docx ? "DOCX" : "ODT",
                    QFile(nested).size() / 1024);
        if (peakFields.size() == 2)
            std::printf("  FileText::extract peak        %8.1f MiB  (%lld characters)\n",
                        peakFields.at(0).toDouble() / (1 << 20), peakFields.at(1).toLongLong());
        std::printf("  python3 expat, events only    %8.1f MiB\n", pythonNested.toDouble() / (1 << 20));
    }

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
    qsizetype ours = 0;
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
