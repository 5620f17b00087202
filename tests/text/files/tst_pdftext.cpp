#include "text/files/ChildProcess.h"
#include "text/files/FileText.h"
#include "text/files/PdfText.h"
#include "text/files/PopplerText.h"
#include "FakeTools.h"
#include "support/BusyProcessor.h"
#include "support/ChildTest.h"
#include "support/PeakMemory.h"
#include "support/Processors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

namespace {

const QString unreadable = QStringLiteral("pdftotext не прочете файла");
const QString stoppedText = QStringLiteral("четенето на файла е спряно");
const QString password = QStringLiteral("PDF файлът е защитен с парола");
const QString scannedText = QStringLiteral("PDF файлът няма текст - вероятно е сканиран (трябва OCR)");
const QString damagedText = QStringLiteral("PDF файлът е повреден и от него не се чете текст");

// A PDF of the given objects (numbered from 1, the catalogue first) with a
// cross-reference table that points at each.
QByteArray pdfOf(const QList<QByteArray>& objects)
{
    QByteArray out = "%PDF-1.4\n";
    QByteArray table = "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype i = 0; i < objects.size(); ++i) {
        table += QByteArray::number(out.size()).rightJustified(10, '0') + " 00000 n \n";
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const QByteArray start = QByteArray::number(out.size());
    out += table + "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + start + "\n%%EOF\n";
    return out;
}

QByteArray streamOf(const QByteArray& content)
{
    return "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// One page showing `content` (object 4) in Helvetica (object 5), under a
// page tree of `pages`; objects after the fifth follow.
QByteArray onePage(const QByteArray& content, const QByteArray& pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   const QByteArray& contentsRef = "4 0 R", const QList<QByteArray>& more = {})
{
    return pdfOf(QList<QByteArray>{"<< /Type /Catalog /Pages 2 0 R >>", pages,
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                                   "<< /F1 5 0 R >> >> /Contents "
                                       + contentsRef + " >>",
                                   streamOf(content), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
                 + more);
}

const QByteArray shownText = "BT /F1 24 Tf 72 700 Td (Measured at 300 K) Tj ET";

// A stream of its own dictionary entries and bytes.
QByteArray filteredStream(const QByteArray& entries, const QByteArray& bytes)
{
    return "<< /Length " + QByteArray::number(bytes.size()) + " " + entries + " >>\nstream\n" + bytes + "\nendstream";
}

// zlib's deflate of `head` and `count` copies of `unit`, made a megabyte at a time.
QByteArray deflated(const QByteArray& unit, qint64 count, const QByteArray& head = {})
{
    z_stream stream{};
    deflateInit(&stream, 1);
    const QByteArray chunk = unit.repeated(qMax<qsizetype>(1, (1 << 20) / unit.size()));
    const qint64 perChunk = chunk.size() / unit.size();
    QByteArray out;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    if (!head.isEmpty()) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(head.constData()));
        stream.avail_in = uInt(head.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, Z_NO_FLUSH);
            out.append(buffer.constData(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    for (qint64 left = count;;) {
        const qint64 units = qMin(left, perChunk);
        left -= units;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
        stream.avail_in = uInt(units * unit.size());
        const int flush = left > 0 ? Z_NO_FLUSH : Z_FINISH;
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            status = deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        if (left <= 0)
            break;
    }
    deflateEnd(&stream);
    return out;
}

// `count` pages that all show the one content stream `content` (object 3).
QByteArray pagesSharing(const QByteArray& content, int count)
{
    QByteArray kids;
    for (int i = 0; i < count; ++i)
        kids += QByteArray::number(5 + i) + " 0 R ";
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>",
                              content, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int i = 0; i < count; ++i)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> "
                       ">> /Contents 3 0 R >>");
    return pdfOf(objects);
}

// LZW as a PDF keeps it, each byte a code of its own: the table grows (and
// the codes widen) as a decoder expects, though no entry is ever used. For
// data of less than 3,800 bytes (the table is never cleared).
QByteArray lzwOf(const QByteArray& data)
{
    QByteArray out;
    quint32 buffer = 0;
    int held = 0;
    int bits = 9;
    const auto put = [&](int code) {
        buffer = (buffer << bits) | quint32(code);
        held += bits;
        while (held >= 8) {
            held -= 8;
            out.append(char((buffer >> held) & 0xFF));
        }
        buffer &= (1u << held) - 1;
    };
    put(256);
    int nextCode = 258;
    for (qsizetype i = 0; i < data.size(); ++i) {
        put(uchar(data.at(i)));
        if (i == 0)
            continue; // the first code after a clear adds no entry
        ++nextCode;
        if (nextCode + 1 == 512 || nextCode + 1 == 1024 || nextCode + 1 == 2048)
            ++bits;
    }
    put(257);
    if (held > 0)
        out.append(char((buffer << (8 - held)) & 0xFF));
    return out;
}

// The largest resident size of any child this process has waited for, in MiB.
double childrenPeakMb()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The processes this one has started and not yet reaped, from /proc.
QList<qint64> childProcesses()
{
    QList<qint64> children;
    const QString self = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1())
            children.append(entry.toLongLong());
    }
    return children;
}

// The processor time of the children this process has waited for, in ms.
double childrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Pages that each show one of `contents` (objects 5, 6, ...), the page's
// chosen by `contentOf`, with Helvetica (object 3, /F1) and the form `form`
// (object 4, /X1) as their resources.
QByteArray pagesShowing(const QList<QByteArray>& contents, const QList<int>& contentOf,
                        const QByteArray& form = "<< >>")
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", {},
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", form};
    objects += contents;
    QByteArray kids;
    for (const int content : contentOf) {
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                       "/XObject << /X1 4 0 R >> >> /Contents "
                       + QByteArray::number(5 + content) + " 0 R >>");
        kids += QByteArray::number(objects.size()) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(contentOf.size()) + " >>";
    return pdfOf(objects);
}

// A page of forty lines of text, as the pages of a real report.
QByteArray soundPage()
{
    QByteArray content = "BT /F1 10 Tf 50 760 Td 12 TL ";
    for (int line = 0; line < 40; ++line)
        content += "(sound page, line " + QByteArray::number(line) + ": the measured temperature and pressure) '\n";
    return streamOf(content + "ET");
}

} // namespace

class PdfTextTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void popplerAndQtAgree();
    void passwordNeverStartsPdftotext();
    void pdfinfoReport_data();
    void pdfinfoReport();
    void pageTreeLoop_data();
    void pageTreeLoop();
    void stopEndsReading_data();
    void stopEndsReading();
    void readerDiesWithItsApp();
    void damagedIsNotScanned_data();
    void damagedIsNotScanned();
    void secretVariables_data();
    void secretVariables();
    void readersGetNoSecrets();
    void longTitleIsCut_data();
    void longTitleIsCut();
    void qtReaderBounds_data();
    void qtReaderBounds();
    void readersShareOneMemoryBound();
    void pageRunsShareTheMemory_data();
    void pageRunsShareTheMemory();
    void popplerBounds_data();
    void popplerBounds();

private:
    QString fixture(const QString& name) const
    {
        return QStringLiteral(VELMORA_TEST_DIR "/fixtures/") + name;
    }
    // The tools given alone on PATH: a shell script each, or the real tool
    // for an empty one. False when a real one is not installed.
    bool tools(const QList<std::pair<QString, QByteArray>>& scripts)
    {
        return m_tools->install(scripts);
    }
    QString mark() const { return m_tools->dir.filePath(QStringLiteral("ran")); }
    // Poppler's own tools alone on PATH, or (poppler false) no tool at all,
    // so that Qt PDF reads alone; what stands in the way, empty when nothing.
    QString readersAlone(bool poppler)
    {
        if (poppler)
            return tools({{"pdfinfo", {}}, {"pdftotext", {}}}) ? QString()
                                                               : QStringLiteral("poppler's tools are not installed");
        if (!tools({}))
            return QStringLiteral("the folder of the tools cannot be made");
        return PdfText::findPdftotext().isEmpty() ? QString() : QStringLiteral("pdftotext is installed outside PATH");
    }

    std::unique_ptr<FakeTools::Sandbox> m_tools;
};

void PdfTextTest::init()
{
    m_tools = std::make_unique<FakeTools::Sandbox>();
}

void PdfTextTest::cleanup()
{
    m_tools.reset();
}

void PdfTextTest::popplerAndQtAgree()
{
    // The same files read by poppler, then, with a pdfinfo that refuses
    // them, by Qt PDF: whole, cut, and scanned.
    struct Reading {
        FileText::Result whole;
        FileText::Result cut;
        FileText::Result scanned;
    };
    const auto read = [&] {
        return Reading{FileText::extract(fixture("sample.pdf"), 0), FileText::extract(fixture("sample.pdf"), 20),
                       FileText::extract(fixture("scanned.pdf"), 0)};
    };
    if (!tools({{"pdfinfo", {}}, {"pdftotext", {}}}))
        QSKIP("poppler's tools are not installed");
    const Reading poppler = read();
    QVERIFY(tools({{"pdfinfo", "exit 1"}, {"pdftotext", "exit 1"}}));
    const Reading qt = read();

    QCOMPARE(poppler.whole.error, QString());
    QCOMPARE(poppler.whole.title, QStringLiteral("Доклад за опита"));
    QVERIFY2(poppler.whole.text.startsWith(QStringLiteral("Доклад за опита\nПърви абзац на български")),
             qPrintable(poppler.whole.text));
    const QString scanned = QStringLiteral("PDF файлът няма текст - вероятно е сканиран (трябва OCR)");
    for (const Reading& reading : {poppler, qt}) {
        QCOMPARE(reading.whole.error, QString());
        QCOMPARE(reading.whole.title, poppler.whole.title);
        QCOMPARE(reading.whole.text, poppler.whole.text);
        QCOMPARE(reading.cut.text, poppler.whole.text.left(20));
        QVERIFY(reading.cut.truncated);
        QCOMPARE(reading.scanned.error, scanned);
    }
}

void PdfTextTest::passwordNeverStartsPdftotext()
{
    if (!tools({{"pdfinfo", {}}, {"pdftotext", "touch '" + mark().toLocal8Bit() + "'; echo text"}}))
        QSKIP("poppler's tools are not installed");
    const FileText::Result result = FileText::extract(fixture("protected.pdf"), 0);
    QCOMPARE(result.error, password);
    QVERIFY(!QFile::exists(mark()));
}

void PdfTextTest::pdfinfoReport_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("title");

    QTest::newRow("plain") << QByteArray("Title:           Доклад  за опита \nCreator:         Writer\n"
                                         "Pages:           12\nEncrypted:       no\n")
                           << true << 12 << QStringLiteral("Доклад за опита");
    QTest::newRow("title over lines")
        << QByteArray("Title:           Първи ред\nвтори ред\nAuthor:          А. Б.\nPages:           3\n")
        << true << 3 << QStringLiteral("Първи ред втори ред");
    QTest::newRow("no title") << QByteArray("Producer:        x\nPages:           0\n") << true << 0 << QString();
    QTest::newRow("no page count") << QByteArray("Title:           x\n") << false << 0 << QString("x");
    QTest::newRow("page count not a number") << QByteArray("Pages:           many\n") << false << 0 << QString();
}

void PdfTextTest::pdfinfoReport()
{
    QFETCH(QByteArray, report);
    QFETCH(bool, read);
    QFETCH(int, pages);
    QFETCH(QString, title);
    const PopplerText::Probe probe = PopplerText::parseInfo(report);
    QCOMPARE(probe.outcome == PdfPass::Outcome::Read, read);
    QCOMPARE(probe.pages, pages);
    QCOMPARE(probe.title, title);
}

void PdfTextTest::pageTreeLoop_data()
{
    QTest::addColumn<QString>("tools");
    QTest::addColumn<QString>("error");

    // Poppler refuses the file at once as broken, and Qt PDF, which would
    // spin on it for ever, is not asked.
    QTest::newRow("poppler first") << "poppler" << damagedText;
    // Without poppler, Qt PDF is killed at the whole reading's deadline: the
    // file could not be read, though the program has its reader.
    QTest::newRow("Qt PDF alone") << "none" << QStringLiteral("PDF файлът не може да се прочете");
    QTest::newRow("Qt PDF, then a pdftotext that fails") << "failing pdftotext" << unreadable;
}

void PdfTextTest::pageTreeLoop()
{
    QFETCH(QString, tools);
    QFETCH(QString, error);
    if (tools == "failing pdftotext") {
        QVERIFY(this->tools({{"pdftotext", "exit 1"}}));
    } else if (const QString missing = readersAlone(tools == "poppler"); !missing.isEmpty()) {
        QSKIP(qPrintable(missing));
    }
    if (tools != "poppler")
        PdfText::setPdftotextTimeoutMs(1500);
    QFile file(fixture("page-tree-loop.pdf"));
    QCOMPARE(file.size(), 344);
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = childrenCpuMs();
    const FileText::Result result = FileText::extract(file.fileName(), 400000);
    const double cpuMs = childrenCpuMs() - cpuBefore;
    QCOMPARE(result.error, error);
    QCOMPARE(result.text, QString());
    // Ended by its bound (a couple of seconds), not by the 120 s of the
    // whole reading; and the Qt PDF process is gone, not left spinning.
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(childProcesses(), QList<qint64>());
    // Poppler's word took it a few milliseconds; Qt PDF would have spun.
    if (tools == "poppler")
        QVERIFY2(cpuMs < 500, qPrintable(QString::number(cpuMs)));
}

void PdfTextTest::stopEndsReading_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("pdfinfo");
    QTest::addColumn<QByteArray>("pdftotext");
    QTest::addColumn<int>("stopAfterMs"); // -1: set before the call

    const QByteArray sleeps = "exec /bin/sleep 60"; // PATH holds only the fake tools
    QTest::newRow("pdfinfo") << "sample.pdf" << sleeps << QByteArray("exit 1") << 300;
    QTest::newRow("page readers") << "sample.pdf" << QByteArray("echo 'Pages: 200'") << sleeps << 300;
    // No pdfinfo: Qt PDF goes first and spins on the loop.
    QTest::newRow("Qt PDF") << "page-tree-loop.pdf" << QByteArray() << QByteArray("exit 1") << 300;
    // Qt PDF refuses a text file at once; then pdftotext's layout mode hangs.
    QTest::newRow("layout fallback") << "utf8.txt" << QByteArray() << sleeps << 600;
    QTest::newRow("set before") << "sample.pdf" << QByteArray("echo 'Pages: 1'") << sleeps << -1;
    QTest::newRow("DOCX set before") << "sample.docx" << QByteArray() << QByteArray() << -1;
}

void PdfTextTest::stopEndsReading()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, pdfinfo);
    QFETCH(QByteArray, pdftotext);
    QFETCH(int, stopAfterMs);

    QList<std::pair<QString, QByteArray>> scripts{{"pdftotext", pdftotext.isEmpty() ? "exit 1" : pdftotext}};
    if (!pdfinfo.isEmpty())
        scripts.append({"pdfinfo", pdfinfo});
    QVERIFY(tools(scripts));
    // A PDF under another name, so that a text file takes the PDF road; a
    // text file begins as a PDF does, or it is refused before any reader.
    const QString path = m_tools->dir.filePath(file.endsWith(".docx") ? file : file + ".pdf");
    QVERIFY(QFile::copy(fixture(file), path));
    if (file.endsWith(".txt")) {
        QFile text(path);
        QVERIFY(text.open(QIODevice::ReadWrite));
        const QByteArray bytes = text.readAll();
        QVERIFY(text.seek(0) && text.write("%PDF-1.4\n" + bytes) > 0);
    }

    std::atomic<bool> stop{stopAfterMs < 0};
    QElapsedTimer sinceStop;
    std::thread stopper([&] {
        if (stopAfterMs >= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
        sinceStop.start();
        stop = true;
    });
    const FileText::Result result = FileText::extract(path, 400000, &stop);
    const qint64 afterStop = sinceStop.isValid() ? sinceStop.elapsed() : -1;
    stopper.join();

    QCOMPARE(result.error, stoppedText);
    QCOMPARE(result.text, QString());
    // Ended by the flag, not by the minute its child would run, nor by any
    // deadline; and every child killed and reaped.
    QVERIFY2(afterStop < 10000, qPrintable(QString::number(afterStop)));
    QCOMPARE(childProcesses(), QList<qint64>());
}

void PdfTextTest::readerDiesWithItsApp()
{
    // The child: reads a PDF whose pdfinfo never ends, until it is killed.
    const QByteArray childDir = qEnvironmentVariable("VELMORA_PDF_READER_CHILD").toLocal8Bit();
    if (!childDir.isEmpty()) {
        FileText::extract(QString::fromLocal8Bit(childDir) + QStringLiteral("/any.pdf"), 0);
        return;
    }
    const QString pidFile = m_tools->dir.filePath(QStringLiteral("pid"));
    QVERIFY(tools({{"pdfinfo", "echo $$ > '" + pidFile.toLocal8Bit() + "'; exec /bin/sleep 60"},
                   {"pdftotext", "exit 1"}}));
    QVERIFY(QFile::copy(fixture("sample.pdf"), m_tools->dir.filePath(QStringLiteral("any.pdf"))));
    QProcess child;
    QVERIFY(ChildTest::start(child, __FILE__, "VELMORA_PDF_READER_CHILD", m_tools->dir.path()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 60000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray reader = file.readAll().trimmed();
    QVERIFY(QFile::exists(QStringLiteral("/proc/") + reader));

    child.kill();
    QVERIFY(child.waitForFinished(10000));
    // The reader goes with the app, though it would have slept a minute.
    const auto alive = [&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(reader)));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
    };
    QTRY_VERIFY_WITH_TIMEOUT(!alive(), 10000);
}

void PdfTextTest::damagedIsNotScanned_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<bool>("poppler");
    QTest::addColumn<QString>("error");

    const QByteArray nested = QByteArray(100000, '[') + QByteArray(100000, ']');
    QList<QByteArray> chain; // objects 6, 7, ... each only a reference to the next, the last to the content
    for (int i = 0; i < 50000; ++i)
        chain.append(i + 1 < 50000 ? QByteArray::number(7 + i) + " 0 R" : QByteArray("4 0 R"));
    const QByteArray hugeCount = onePage(shownText, "<< /Type /Pages /Kids [] /Count 2147483647 >>");

    for (const bool poppler : {true, false}) {
        const char* reader = poppler ? "poppler" : "Qt PDF alone";
        QTest::addRow("%s: sound", reader) << onePage(shownText) << poppler << QString();
        QTest::addRow("%s: no text layer", reader) << onePage("") << poppler << scannedText;
        QTest::addRow("%s: page count past its objects", reader) << hugeCount << poppler << damagedText;
    }
    // Qt PDF reads these as pages without text, as it would a scan: their
    // bytes tell them apart, as poppler does.
    for (const bool poppler : {true, false}) {
        const char* reader = poppler ? "poppler" : "Qt PDF alone";
        QTest::addRow("%s: nested array in the content", reader)
            << onePage("BT /F1 24 Tf 72 700 Td " + nested + " TJ ET") << poppler << damagedText;
        QTest::addRow("%s: nested dictionaries in the content", reader)
            << onePage("BT /F1 24 Tf 72 700 Td " + QByteArray(100000, '<') + " TJ ET") << poppler << damagedText;
        QTest::addRow("%s: contents behind 50,000 references", reader)
            << onePage(shownText, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "6 0 R", chain) << poppler
            << damagedText;
    }
    // Page content a filter meets broken data in, and a page tree that counts
    // more pages than there are objects: poppler calls each broken.
    const QByteArray junk = QByteArray("\x93\x11\xfe\x07junk", 8).repeated(50);
    const QByteArray pagesRef = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    for (const bool poppler : {true, false}) {
        const char* reader = poppler ? "poppler" : "Qt PDF alone";
        QTest::addRow("%s: page count past its objects, no text", reader)
            << onePage("", "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>") << poppler << damagedText;
        QTest::addRow("%s: LZW content of junk", reader)
            << onePage("", pagesRef, "6 0 R", {filteredStream("/Filter /LZWDecode", junk)}) << poppler
            << damagedText;
        QTest::addRow("%s: Flate content of junk", reader)
            << onePage("", pagesRef, "6 0 R", {filteredStream("/Filter /FlateDecode", junk)}) << poppler
            << damagedText;
        QTest::addRow("%s: a chain of two Flate filters over data deflated once", reader)
            << onePage("", pagesRef, "6 0 R",
                       {filteredStream("/Filter [/FlateDecode /Fl]", qCompress("q Q").mid(4))})
            << poppler << damagedText;
        // Sound filtered content stays what it is: a scan, or text.
        QTest::addRow("%s: LZW content without text", reader)
            << onePage("", pagesRef, "6 0 R", {filteredStream("/Filter /LZWDecode", lzwOf("q Q"))}) << poppler
            << scannedText;
        QTest::addRow("%s: LZW and Flate content with text", reader)
            << onePage("", pagesRef, "6 0 R",
                       {filteredStream("/Filter [/LZWDecode /FlateDecode]", lzwOf(qCompress(shownText).mid(4)))})
            << poppler << QString();
        QTest::addRow("%s: hexadecimal and Flate content without text", reader)
            << onePage("", pagesRef, "6 0 R",
                       {filteredStream("/Filter [/AHx /FlateDecode]", qCompress("q Q").mid(4).toHex() + ">")})
            << poppler << scannedText;
    }
    // Compressed content, and a scan whose image bytes hold brackets that nest nothing.
    QTest::addRow("Qt PDF alone: nested array in compressed content")
        << onePage("", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "6 0 R",
                   {"<< /Length " + QByteArray::number(qCompress("BT " + nested + " TJ ET").size() - 4)
                    + " /Filter /FlateDecode >>\nstream\n" + qCompress("BT " + nested + " TJ ET").mid(4)
                    + "\nendstream"})
        << false << damagedText;
    const QByteArray scan = QByteArray(200000, '[');
    QTest::addRow("Qt PDF alone: brackets in an image")
        << onePage("q 612 0 0 792 0 0 cm /Im1 Do Q", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "4 0 R",
                   {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8 /Length "
                    + QByteArray::number(scan.size()) + " >>\nstream\n" + scan + "\nendstream"})
        << false << scannedText;
}

void PdfTextTest::damagedIsNotScanned()
{
    QFETCH(QByteArray, pdf);
    QFETCH(bool, poppler);
    QFETCH(QString, error);
    if (const QString missing = readersAlone(poppler); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QString path = m_tools->dir.filePath(QStringLiteral("file.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
    file.close();

    const FileText::Result result = FileText::extract(path, 400000);
    QCOMPARE(result.error, error);
    QCOMPARE(result.text, error.isEmpty() ? QStringLiteral("Measured at 300 K") : QString());
}

void PdfTextTest::secretVariables_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("secret");

    for (const char* name : {"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "DEEPSEEK_API_KEY", "MOONSHOT_API_KEY",
                             "OPENALEX_API_KEY", "BRAVE_API_KEY", "GITHUB_TOKEN", "AWS_SECRET_ACCESS_KEY",
                             "SSH_AUTH_SOCK", "PGPASSWORD", "npm_config__authToken", "GPG_PRIVATE_KEYS", "APIKEY"})
        QTest::newRow(name) << QString(name) << true;
    for (const char* name : {"PATH", "HOME", "LANG", "TMPDIR", "XDG_RUNTIME_DIR", "KEYBOARD_LAYOUT", "MONKEY",
                             "QX_TEST_DATA", "PASSAGE"})
        QTest::newRow(name) << QString(name) << false;
}

void PdfTextTest::secretVariables()
{
    QFETCH(QString, name);
    QFETCH(bool, secret);
    QCOMPARE(ChildProcess::holdsSecret(name), secret);
}

void PdfTextTest::readersGetNoSecrets()
{
    const QList<QByteArray> secrets = {"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "DEEPSEEK_API_KEY", "MOONSHOT_API_KEY",
                                       "OPENALEX_API_KEY", "BRAVE_API_KEY", "GITHUB_TOKEN"};
    for (const QByteArray& name : secrets)
        qputenv(name, "sk-secret-" + name);
    qputenv("VELMORA_PLAIN_SETTING", "kept");
    const auto restore = qScopeGuard([&] {
        for (const QByteArray& name : secrets)
            qunsetenv(name);
        qunsetenv("VELMORA_PLAIN_SETTING");
    });

    // Poppler's tools, each writing its environment: pdfinfo and the page
    // reader; then pdfinfo and the layout reader, Qt PDF refusing the file.
    const QByteArray dump = "/usr/bin/env >> '" + m_tools->dir.filePath("env").toLocal8Bit() + "'; "; // PATH holds only the tools
    QVERIFY(tools({{"pdfinfo", dump + "echo 'Pages: 1'"}, {"pdftotext", dump + "exit 1"}}));
    QCOMPARE(FileText::extract(fixture("sample.pdf"), 0).error, QString());
    const QString notReadable = m_tools->dir.filePath("words.pdf");
    QFile words(notReadable);
    QVERIFY(words.open(QIODevice::WriteOnly) && words.write("%PDF-1.4\nplain words\n") > 0);
    words.close();
    QVERIFY(tools({{"pdfinfo", dump + "exit 1"}, {"pdftotext", dump + "exit 1"}}));
    FileText::extract(notReadable, 0);
    QFile file(m_tools->dir.filePath("env"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray seen = file.readAll();
    QCOMPARE(seen.count("VELMORA_PLAIN_SETTING=kept"), 4);

    // Qt PDF's own reader, seen while it spins on a looping page tree.
    QVERIFY(tools({{"pdftotext", "exit 1"}}));
    PdfText::setPdftotextTimeoutMs(20000);
    std::atomic<bool> stop{false};
    std::thread reading([&] { FileText::extract(fixture("page-tree-loop.pdf"), 0, &stop); });
    QByteArray helper;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const qint64 child : childProcesses()) {
                QFile command(QStringLiteral("/proc/%1/cmdline").arg(child));
                QFile environment(QStringLiteral("/proc/%1/environ").arg(child));
                if (command.open(QIODevice::ReadOnly) && command.readAll().contains("velmora-pdfpages")
                    && environment.open(QIODevice::ReadOnly))
                    helper = environment.readAll();
            }
            return helper.contains("VELMORA_PLAIN_SETTING=kept");
        }(),
        10000);
    stop = true;
    reading.join();
    seen += helper;
    QVERIFY2(!seen.contains("sk-secret-"), seen.constData());
}

void PdfTextTest::longTitleIsCut_data()
{
    QTest::addColumn<bool>("poppler");
    QTest::newRow("poppler") << true;
    QTest::newRow("Qt PDF alone") << false;
}

void PdfTextTest::longTitleIsCut()
{
    QFETCH(bool, poppler);
    if (const QString missing = readersAlone(poppler); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    // A 10 MB title in the document information, as DOCX and ODT titles are cut.
    QByteArray pdf = onePage(shownText, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "4 0 R",
                             {"<< /Title (" + QByteArray(10 << 20, 'T') + ") >>"});
    pdf.replace("/Root 1 0 R", "/Root 1 0 R /Info 6 0 R");
    const QString path = m_tools->dir.filePath(QStringLiteral("titled.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
    file.close();

    const FileText::Result result = FileText::extract(path, 400000);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.text, QStringLiteral("Measured at 300 K"));
    QCOMPARE(result.title.size(), FileText::maxTitleChars);
}

void PdfTextTest::qtReaderBounds_data()
{
    QTest::addColumn<QByteArray>("pdf"); // empty: the looping page tree of the fixtures
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    const QString unreadableText = QStringLiteral("PDF файлът не може да се прочете");
    const QString memoryText =
        QStringLiteral("PDF файлът „hostile.pdf“ не може да се прочете: четенето му иска повече от 384 MB памет");
    // A hundred kilobytes of 4 million operators, each a shape Qt PDF keeps
    // (1.2 GB), and a stream that inflates to 800 MB.
    const QByteArray shapes = filteredStream("/Filter /FlateDecode", deflated("0 0 1 1 re f\n", 4000000));
    const QByteArray pagesRef = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    QTest::newRow("4 million operators") << onePage("", pagesRef, "6 0 R", {shapes}) << QString() << memoryText;
    QTest::newRow("a stream of 800 MB")
        << onePage("", pagesRef, "6 0 R",
                   {filteredStream("/Filter [/ASCIIHexDecode /FlateDecode /FlateDecode]",
                                   deflated(deflated(QByteArray(1 << 20, ' '), 800), 1).toHex() + ">")})
        << QString() << memoryText;
    // The pages before the one past the bound are kept, and the text says
    // why it ends there.
    QTest::newRow("text, then 4 million operators")
        << pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                  "/Contents 4 0 R >>",
                  streamOf(shownText), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R >>", shapes})
        << QStringLiteral("Measured at 300 K\n\n[… прочетена е само първата от 2 страници на PDF файла „hostile.pdf“: "
                          "четенето му иска повече от 384 MB памет]")
        << QString();
    // Loads that never end: a page tree that points back at itself, and one
    // 20,000 deep.
    QTest::newRow("page tree loop") << QByteArray() << QString() << unreadableText;
    QList<QByteArray> deep{"<< /Type /Catalog /Pages 2 0 R >>"};
    const int levels = 20000;
    for (int level = 0; level < levels; ++level)
        deep.append("<< /Type /Pages " + (level > 0 ? "/Parent " + QByteArray::number(level + 1) + " 0 R " : "")
                    + "/Kids [" + QByteArray::number(level + 3) + " 0 R] /Count 1 >>");
    deep.append("<< /Type /Page /Parent " + QByteArray::number(levels + 1) + " 0 R /MediaBox [0 0 612 792] "
                "/Resources << /Font << /F1 " + QByteArray::number(levels + 4) + " 0 R >> >> /Contents "
                + QByteArray::number(levels + 3) + " 0 R >>");
    deep.append(streamOf(shownText));
    deep.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QTest::newRow("page tree 20,000 deep") << pdfOf(deep) << QString() << unreadableText;
}

void PdfTextTest::qtReaderBounds()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, text);
    QFETCH(QString, error);
    if (const QString missing = readersAlone(false); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QString path = fixture("page-tree-loop.pdf");
    if (!pdf.isEmpty()) {
        path = m_tools->dir.filePath(QStringLiteral("hostile.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
        QVERIFY2(file.size() < 4 * 1024 * 1024, qPrintable(QString::number(file.size())));
    }

    // The reading's own bound of 120 s stays: Qt PDF is bounded by its own.
    QElapsedTimer timer;
    timer.start();
    const FileText::Result result = FileText::extract(path, 400000);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(result.error, error);
    QCOMPARE(result.text, text);
    QVERIFY(!result.truncated);
    // Not speed figures: a reader that ran for minutes, or took gigabytes, shows here.
    QVERIFY2(elapsed < 30000, qPrintable(QString::number(elapsed)));
    QVERIFY2(childrenPeakMb() < 600, qPrintable(QString::number(childrenPeakMb())));
    QCOMPARE(childProcesses(), QList<qint64>());
}

void PdfTextTest::readersShareOneMemoryBound()
{
    // Poppler's tools, each writing the bound on its address space: pdfinfo
    // and the page reader; then pdfinfo and the layout reader, Qt PDF
    // refusing the file.
    const QByteArray bound = "ulimit -v >> '" + m_tools->dir.filePath("bounds").toLocal8Bit() + "'; ";
    QVERIFY(tools({{"pdfinfo", bound + "echo 'Pages: 1'"}, {"pdftotext", bound + "exit 1"}}));
    FileText::extract(fixture("sample.pdf"), 0);
    const QString notReadable = m_tools->dir.filePath("words.pdf");
    QFile words(notReadable);
    QVERIFY(words.open(QIODevice::WriteOnly) && words.write("%PDF-1.4\nplain words\n") > 0);
    words.close();
    QVERIFY(tools({{"pdfinfo", bound + "exit 1"}, {"pdftotext", bound + "exit 1"}}));
    FileText::extract(notReadable, 0);
    QFile file(m_tools->dir.filePath("bounds"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray kilobytes = QByteArray::number(PdfText::maxMemoryBytes / 1024);
    QCOMPARE(file.readAll(), (kilobytes + '\n').repeated(4));

    // Qt PDF's own reader, seen while it spins on a looping page tree.
    QVERIFY(tools({{"pdftotext", "exit 1"}}));
    PdfText::setPdftotextTimeoutMs(20000);
    std::atomic<bool> stop{false};
    std::thread reading([&] { FileText::extract(fixture("page-tree-loop.pdf"), 0, &stop); });
    QByteArray limits;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const qint64 child : childProcesses()) {
                QFile command(QStringLiteral("/proc/%1/cmdline").arg(child));
                QFile bounds(QStringLiteral("/proc/%1/limits").arg(child));
                if (command.open(QIODevice::ReadOnly) && command.readAll().contains("velmora-pdfpages")
                    && bounds.open(QIODevice::ReadOnly))
                    limits = bounds.readAll();
            }
            return limits.contains("Max address space");
        }(),
        10000);
    stop = true;
    reading.join();
    const QByteArray bytes = QByteArray::number(PdfText::maxMemoryBytes);
    const QList<QByteArray> line = limits.mid(limits.indexOf("Max address space") + 17).split('\n').value(0).simplified().split(' ');
    QCOMPARE(line.value(0), bytes);
    QCOMPARE(line.value(1), bytes);
}

void PdfTextTest::pageRunsShareTheMemory_data()
{
    QTest::addColumn<int>("processors");
    QTest::addColumn<bool>("needsAll"); // a page run fails below all of the memory
    QTest::addColumn<int>("sideBySide"); // runs with a quarter of it each
    QTest::addColumn<int>("alone");      // runs after them with all of it

    // Side by side, each run of a 40-page file has a quarter; alone, all of it.
    QTest::newRow("4 processors") << 4 << false << 4 << 0;
    QTest::newRow("1 processor") << 1 << false << 0 << 1;
    // A run that needs more than its share is read again alone, with all of
    // it, and so are the runs beside it (killed, some before they began):
    // the text is whole.
    QTest::newRow("4 processors, pages that need all of it") << 4 << true << 4 << 4;
}

void PdfTextTest::pageRunsShareTheMemory()
{
    QFETCH(int, processors);
    QFETCH(bool, needsAll);
    QFETCH(int, sideBySide);
    QFETCH(int, alone);
    // pdftotext writes its bound and the pages asked for ("-raw -enc UTF-8
    // -f first -l last file out"), each ended by a form feed.
    const QString log = m_tools->dir.filePath("bounds");
    QByteArray pdftotext = "ulimit -v >> '" + log.toLocal8Bit() + "'; ";
    if (needsAll)
        pdftotext += "[ \"$(ulimit -v)\" -lt " + QByteArray::number(PdfText::maxMemoryBytes / 1024)
            + " ] && { echo 'Out of memory' >&2; exit 1; }; ";
    pdftotext += "i=$5; while [ $i -le $7 ]; do printf 'page %s\\f' $i >> \"$9\"; i=$((i + 1)); done";
    QVERIFY(tools({{"pdfinfo", "echo 'Pages: 40'"}, {"pdftotext", pdftotext}}));

    FileText::Result result;
    {
        const Processors some(processors);
        if (!some.ok())
            QSKIP("fewer processors than the row asks for");
        result = FileText::extract(fixture("sample.pdf"), 0);
    }
    QCOMPARE(result.error, QString());
    QStringList pages;
    for (int page = 1; page <= 40; ++page)
        pages.append(QStringLiteral("page %1").arg(page));
    QCOMPARE(result.text, pages.join(QStringLiteral("\n\n")));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<qint64> seen;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            seen.append(line.toLongLong());
    }
    const qint64 all = PdfText::maxMemoryBytes / 1024;
    const qsizetype shares = std::count(seen.cbegin(), seen.cend(), all / 4);
    if (needsAll)
        QVERIFY2(shares >= 1 && shares <= sideBySide, qPrintable(QString::number(shares)));
    else
        QCOMPARE(shares, sideBySide);
    QCOMPARE(seen.mid(shares), QList<qint64>(alone, all));
}

void PdfTextTest::popplerBounds_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("text"); // the pages kept, %1: the text of the sound pages alone
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("processors"); // 0: all the test has
    QTest::addColumn<bool>("busy");      // one processor, beside a busy thread

    // The graphics state saved and never restored: poppler keeps every
    // copy. A million saves (a few kilobytes) take pdftotext 950 MB, and Qt
    // PDF reads the page within its bound; thirty million take pdftotext
    // 8 GB and Qt PDF 4 GB.
    const QByteArray visible = "BT /F1 12 Tf 72 700 Td (visible text) Tj ET ";
    const QByteArray pagesRef = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    const auto saves = [&](qint64 count) {
        return filteredStream("/Filter /FlateDecode", deflated("q ", count, visible));
    };
    const QString memoryText = QStringLiteral("PDF файлът „hostile.pdf“ не може да се прочете: четенето му иска "
                                              "повече от 384 MB памет");
    QTest::newRow("a million saves") << onePage("", pagesRef, "6 0 R", {saves(1000000)})
                                     << QStringLiteral("visible text") << QString() << 0 << false;
    QTest::newRow("30 million saves") << onePage("", pagesRef, "6 0 R", {saves(30000000)}) << QString()
                                      << memoryText << 0 << false;
    // Seconds of poppler's work on each page of a small file, pages that
    // all show 4 million operators or a stream of 800 MB of blanks: minutes
    // in all, where all the readers of a file have ten seconds of processor
    // time together.
    const QString longText = QStringLiteral("PDF файлът „hostile.pdf“ не може да се прочете: четенето му трае повече "
                                            "от 10 сек.");
    QTest::newRow("4 million operators on 100 pages")
        << pagesSharing(filteredStream("/Filter /FlateDecode", deflated("0 0 1 1 re f\n", 4000000)), 100)
        << QString() << longText << 0 << false;
    QTest::newRow("a stream of 800 MB on 40 pages")
        << pagesSharing(filteredStream("/Filter [/ASCIIHexDecode /FlateDecode /FlateDecode]",
                                       deflated(deflated(QByteArray(1 << 20, ' '), 800), 1).toHex() + ">"),
                        40)
        << QString() << longText << 0 << false;

    // A file of 25 KB whose every page asks a reader for gigabytes: the
    // readers side by side share the memory, on any number of processors.
    const QByteArray heavyPages = pagesSharing(saves(8000000), 64);
    QTest::newRow("64 pages of 8 million saves, 4 processors") << heavyPages << QString() << memoryText << 4 << false;
    QTest::newRow("64 pages of 8 million saves, 1 processor") << heavyPages << QString() << memoryText << 1 << false;
    QTest::newRow("64 pages of 8 million saves, beside a busy processor")
        << heavyPages << QString() << memoryText << 1 << true;
    // 4,000 pages of a second's work each: the readers side by side share
    // the time, however many pages there are.
    const QByteArray form = filteredStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Filter /FlateDecode",
                                           deflated("0 0 1 1 re f\n", 1000000));
    const QByteArray formPages = pagesShowing({streamOf(visible + "/X1 Do")}, QList<int>(4000, 0), form);
    QTest::newRow("4,000 pages of a form of a million operators, 4 processors")
        << formPages << QString() << longText << 4 << false;
    QTest::newRow("4,000 pages of a form of a million operators, beside a busy processor")
        << formPages << QString() << longText << 1 << true;

    // Sound pages ahead of the heavy ones are kept, and the text says why
    // it ends there.
    const QString kept = QStringLiteral("%1\n\n[… прочетени са само първите 32 от 64 страници на PDF файла „hostile.pdf“: "
                                        "четенето му ");
    QList<int> half(64, 0);
    std::fill(half.begin() + 32, half.end(), 1);
    QTest::newRow("32 sound pages, then 32 of 8 million saves")
        << pagesShowing({soundPage(), saves(8000000)}, half) << kept + QStringLiteral("иска повече от 384 MB памет]")
        << QString() << 0 << false;
    QTest::newRow("32 sound pages, then 32 of a form of a million operators")
        << pagesShowing({soundPage(), streamOf("/X1 Do")}, half, form)
        << kept + QStringLiteral("трае повече от 10 сек.]") << QString() << 0 << false;
}

void PdfTextTest::popplerBounds()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(int, processors);
    QFETCH(bool, busy);
    if (const QString missing = readersAlone(true); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = m_tools->dir.filePath(name);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
    };
    const QString hostile = write(QStringLiteral("hostile.pdf"), pdf);
    const QString sound = write(QStringLiteral("sound.pdf"), onePage(shownText));
    const QString soundPages = write(QStringLiteral("pages.pdf"), pagesShowing({soundPage()}, QList<int>(32, 0)));
    QVERIFY(!hostile.isEmpty() && !sound.isEmpty() && !soundPages.isEmpty());
    QVERIFY2(pdf.size() < 1024 * 1024, qPrintable(QString::number(pdf.size())));
    if (text.contains(u"%1")) {
        const FileText::Result alone = FileText::extract(soundPages, 400000);
        QCOMPARE(alone.error, QString());
        text = text.arg(alone.text);
    }

    // The hostile file, then a sound one of the same goal.
    FileText::Result result;
    FileText::Result next;
    qint64 elapsed = 0;
    double cpuMs = 0;
    double peakMb = 0;
    {
        const Processors some(processors);
        if (!some.ok())
            QSKIP("fewer processors than the row asks for");
        std::optional<BusyProcessor> beside;
        if (busy && !beside.emplace().pinned())
            QSKIP("the test cannot be held to one processor");
        const PeakMemory::TreePeak peak(2000);
        const double cpuBefore = childrenCpuMs();
        QElapsedTimer timer;
        timer.start();
        result = FileText::extract(hostile, 400000);
        elapsed = timer.elapsed();
        cpuMs = childrenCpuMs() - cpuBefore;
        next = FileText::extract(sound, 400000);
        peakMb = peak.mb();
    }
    QCOMPARE(result.error, error);
    QCOMPARE(result.text, text);
    QVERIFY(!result.truncated);
    QCOMPARE(next.error, QString());
    QCOMPARE(next.text, QStringLiteral("Measured at 300 K"));
    // This process and its readers together, and all the readers' processor
    // time, a little past the ceiling they share (the last look at a child
    // comes up to 50 ms late); on the clock, well within the two minutes of
    // the whole reading even beside a busy processor. Not speed figures.
    const qint64 ceilingMs = PdfText::cpuCeilingMs(pdf.size());
    QVERIFY2(peakMb <= 500, qPrintable(QString::number(peakMb)));
    QVERIFY2(cpuMs < ceilingMs + 2000, qPrintable(QString::number(cpuMs)));
    QVERIFY2(elapsed < 4 * ceilingMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(childProcesses(), QList<qint64>());
}

QTEST_MAIN(PdfTextTest)
#include "tst_pdftext.moc"
