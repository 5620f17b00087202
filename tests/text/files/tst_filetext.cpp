#include "text/files/FileText.h"
#include "text/files/PdfText.h"
#include "text/files/XmlPartGuard.h"
#include "text/files/ZipArchive.h"
#include "FakeTools.h"
#include "support/PeakMemory.h"
#include "tst_filetext_zip.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QStringEncoder>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FileTextTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fixtures_data();
    void fixtures();
    void failures_data();
    void failures();
    void damagedArchive();
    void pdftotextFallback();
    void refusedFiles_data();
    void refusedFiles();

    void decoding();
    void windows1251TableMatchesIconv();
    void binaryDetection();
    void cleanUpAndLimit();

    void docxWalker();
    void odtWalker();
    void xlsxCells();
    void xlsxAbsoluteTarget();
    void rtfWalker_data();
    void rtfWalker();
    void htmlWalker();

    void zipBomb();
    void deepXml_data();
    void deepXml();
    void hugeSharedStrings();
    void pdfStopsAtTheCut();
    void longCrlfText();
    void deepRtf();
    void hugeHtml();
    void binaryNamedTxt();
    void hostileOffice_data();
    void hostileOffice();
    void declaredEncoding_data();
    void declaredEncoding();
    void workbookBounds_data();
    void workbookBounds();
    void unreadableEntries_data();
    void unreadableEntries();
    void htmlLongReference();
    void stopDuringRead_data();
    void stopDuringRead();
    void hugeStoredEntry();

private:
    QString fixture(const QString& name) const
    {
        return QStringLiteral(VELMORA_TEST_DIR "/fixtures/") + name;
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_tools->dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // A pdftotext of our own on PATH, running the given shell lines, with a
    // pdfinfo of our own when one is given.
    void fakePdftotext(const QByteArray& body, const QByteArray& pdfinfo = {})
    {
        QList<std::pair<QString, QByteArray>> scripts{{"pdftotext", body}};
        if (!pdfinfo.isEmpty())
            scripts.append({"pdfinfo", pdfinfo});
        if (!m_tools->install(scripts))
            qFatal("cannot write the fake tools");
    }

    std::unique_ptr<FakeTools::Sandbox> m_tools;
};

void FileTextTest::init()
{
    m_tools = std::make_unique<FakeTools::Sandbox>();
}

void FileTextTest::cleanup()
{
    m_tools.reset();
}

void FileTextTest::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");

    const QString body = QStringLiteral(
        "Първи абзац на български: измерване на температурата.\n"
        "Име | Стойност\na | b\nc | d\n"
        "Последен ред с „кавички“ и тире – край.\n");
    QTest::newRow("docx") << "sample.docx"
                          << QStringLiteral("Доклад за опита\n") + body
                                 + QStringLiteral("Код: x   y с три интервала.")
                          << QStringLiteral("Доклад за опита");
    QTest::newRow("odt") << "sample.odt"
                         << QStringLiteral("Доклад за опита\n") + body
                                + QStringLiteral("Код: x   y с три интервала.")
                         << QStringLiteral("Доклад за опита");
    QTest::newRow("xlsx") << "book.xlsx"
                          << QStringLiteral("## Лист: Данни\na\t\tc\n"
                                            "ИСТИНА\tЛЪЖА\t1.5\tТемпература на пробата\n3\ta\n\n"
                                            "## Лист: Празен\n\n"
                                            "## Лист: Трети\n\t\tкрай")
                          << QString();
    QTest::newRow("utf8") << "utf8.txt"
                          << QStringLiteral("Здравей, свят! Ёж и ъгъл — „цитат“.\nВтори ред № 5.")
                          << QString();
    QTest::newRow("windows-1251")
        << "cp1251.txt" << QStringLiteral("Здравей, свят! Ёж и ъгъл — „цитат“.\nВтори ред № 5.")
        << QString();
    QTest::newRow("utf16 with mark")
        << "utf16.txt" << QStringLiteral("Здравей, свят! Ёж и ъгъл — „цитат“.\nВтори ред № 5.")
        << QString();
}

void FileTextTest::fixtures()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, title);
    const FileText::Result result = FileText::extract(fixture(file), 0);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.text, text);
    QCOMPARE(result.title, title);
    QVERIFY(!result.truncated);
}

void FileTextTest::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");

    QTest::newRow("folder") << QString(VELMORA_TEST_DIR "/fixtures")
                            << QString("файлът го няма: " VELMORA_TEST_DIR "/fixtures");
    QTest::newRow("missing") << QString("/no/such/file.txt")
                             << QString("файлът го няма: /no/such/file.txt");
    QTest::newRow("password") << fixture("protected.pdf")
                              << QString("PDF файлът е защитен с парола");
    QTest::newRow("scanned") << fixture("scanned.pdf")
                             << QString("PDF файлът няма текст - вероятно е сканиран (трябва OCR)");
}

void FileTextTest::failures()
{
    QFETCH(QString, path);
    QFETCH(QString, error);
    // A pdftotext that would leave a mark if it ran.
    fakePdftotext("touch \"" + m_tools->dir.filePath("ran").toLocal8Bit() + "\"; echo text");
    const FileText::Result result = FileText::extract(path, 0);
    QCOMPARE(result.error, error);
    QCOMPARE(result.text, QString());
    QVERIFY(!QFile::exists(m_tools->dir.filePath("ran")));
}

void FileTextTest::damagedArchive()
{
    QFile source(fixture("sample.docx"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();

    // Cut in half: the directory at the end is gone.
    FileText::Result result = FileText::extract(write("cut.docx", whole.left(whole.size() / 2)), 0);
    QCOMPARE(result.error, QString("файлът не е валиден DOCX (архивът не се отваря)"));
    QCOMPARE(result.text, QString());

    // The directory survives but the data of every entry is garbage.
    QByteArray scrambled = whole;
    for (qsizetype i = 200; i < scrambled.size() - 2000; i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5a);
    result = FileText::extract(write("scrambled.docx", scrambled), 0);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(result.text, QString());

    // Old formats are refused by name, without reading.
    result = FileText::extract(write("old.doc", whole), 0);
    QCOMPARE(result.error,
             QString("старият формат .doc не се чете - запиши файла като .docx или PDF"));
    result = FileText::extract(write("Report.XLS", whole), 0);
    QCOMPARE(result.error,
             QString("старият формат .xls не се чете - запиши файла като .xlsx или PDF"));
}

void FileTextTest::pdftotextFallback()
{
    // A PDF by its first bytes only, so Qt PDF gives up and pdftotext is asked.
    const QString path = write("Report.PDF", "%PDF-1.4\nplain words, not a PDF\n");
    const QString args = m_tools->dir.filePath("args");

    fakePdftotext("for a in \"$@\"; do echo \"$a\" >> \"" + args.toLocal8Bit()
                  + "\"; done; printf 'Страница 1  \\r\\n\\n\\n\\nкрай'");
    FileText::Result result = FileText::extract(path, 0);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.text, QString("Страница 1\n\nкрай"));
    QCOMPARE(result.title, QString());
    QFile recorded(args);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(recorded.readAll()),
             QString("-layout\n-enc\nUTF-8\n%1\n-\n").arg(path));

    // Qt PDF refused the file as broken: whatever pdftotext then does, the
    // file is called damaged - not scanned, and not a program without a reader.
    const QString damaged = QStringLiteral("PDF файлът е повреден и от него не се чете текст");
    fakePdftotext("exit 1");
    QCOMPARE(FileText::extract(path, 0).error, damaged);

    fakePdftotext("printf '  \\n'");
    QCOMPARE(FileText::extract(path, 0).error, damaged);

    PdfText::setPdftotextTimeoutMs(200);
    fakePdftotext("exec sleep 30");
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(FileText::extract(path, 0).error, damaged);
    QVERIFY(timer.elapsed() < 5000);

    if (!QFile::exists("/usr/local/bin/pdftotext") && !QFile::exists("/opt/homebrew/bin/pdftotext")) {
        qputenv("PATH", m_tools->dir.filePath("nothing").toLocal8Bit());
        QCOMPARE(FileText::extract(path, 0).error, damaged);
    }
}

void FileTextTest::refusedFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error"); // %1: the path

    const QString notPdf = QStringLiteral("файлът не е PDF, макар че името му завършва на .pdf");
    // No reader is asked about a file without the PDF header, however large.
    QTest::newRow("2 GB of zeros named .pdf") << "zeros.pdf" << notPdf;
    QTest::newRow("text named .pdf") << "words.pdf" << notPdf;
    QTest::newRow("empty .pdf") << "empty.pdf" << notPdf;
    // Reading never waits for a writer that will not come.
    const QString special = QStringLiteral("това не е обикновен файл, а канал или устройство: %1");
    QTest::newRow("FIFO") << "fifo.txt" << special;
    QTest::newRow("FIFO named .pdf") << "fifo.pdf" << special;
    QTest::newRow("link to /dev/zero") << "zero.pdf" << special;
    QTest::newRow("name not UTF-8")
        << "latin1" << QStringLiteral("името на файла не е в UTF-8 и програмата не може да го отвори – "
                                      "преименувайте го: %1");
}

void FileTextTest::refusedFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    fakePdftotext("touch \"" + m_tools->dir.filePath("ran").toLocal8Bit() + "\"; echo text",
                  "touch \"" + m_tools->dir.filePath("ran").toLocal8Bit() + "\"; echo 'Pages: 1'");
    QString path = m_tools->dir.filePath(kind);
    QByteArray rawName; // Qt cannot remove a file whose name it cannot decode
    const auto removeRaw = qScopeGuard([&rawName] {
        if (!rawName.isEmpty())
            ::unlink(rawName.constData());
    });
    if (kind == "zeros.pdf") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(2ll * 1024 * 1024 * 1024)); // sparse
    } else if (kind == "words.pdf") {
        write(kind, "Measured at 300 K, not a PDF at all.\n");
    } else if (kind == "empty.pdf") {
        write(kind, {});
    } else if (kind.startsWith("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "zero.pdf") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else {
        rawName = QFile::encodeName(m_tools->dir.path()) + "/Bericht \xfc" "ber W\xe4rme.txt";
        const int fd = ::open(rawName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QVERIFY(::write(fd, "text", 4) == 4);
        ::close(fd);
        path = QFile::decodeName(rawName);
        QVERIFY(path.contains(QChar::ReplacementCharacter));
    }

    const FileText::Result result = FileText::extract(path, 0);
    QCOMPARE(result.error, error.contains(u"%1") ? error.arg(path) : error);
    QCOMPARE(result.text, QString());
    QVERIFY(!QFile::exists(m_tools->dir.filePath("ran")));
}

void FileTextTest::decoding()
{
    const QString letters = QStringLiteral("Ясен бряг");
    QCOMPARE(FileText::decodeText(letters.toUtf8()), letters);
    QByteArray cp1251;
    for (const QChar c : letters)
        cp1251.append(c.unicode() < 0x80 ? char(c.unicode()) : char(c.unicode() - 0x350));
    QCOMPARE(FileText::decodeText(cp1251), letters);
    QCOMPARE(FileText::decodeText("\xEF\xBB\xBF" + letters.toUtf8()), letters);

    QStringEncoder utf16be(QStringConverter::Utf16BE, QStringEncoder::Flag::WriteBom);
    QCOMPARE(FileText::decodeText(utf16be.encode(letters)), letters);
    QStringEncoder utf32le(QStringConverter::Utf32LE, QStringEncoder::Flag::WriteBom);
    QCOMPARE(FileText::decodeText(utf32le.encode(letters)), letters);

    // One stray byte makes the whole text Windows-1251.
    QCOMPARE(FileText::decodeText("caf\xE9 \xC0"), QStringLiteral("cafй А"));
}

void FileTextTest::windows1251TableMatchesIconv()
{
    QFile bytes(fixture("cp1251-upper.bin"));
    QFile expected(fixture("cp1251-upper.utf8"));
    QVERIFY(bytes.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
    QCOMPARE(FileText::decodeText(bytes.readAll()), QString::fromUtf8(expected.readAll()));
    QCOMPARE(FileText::decodeText("\x98\xC0"), QStringLiteral("\uFFFDА"));
}

void FileTextTest::binaryDetection()
{
    QByteArray late(6000, 'a');
    late[5000] = '\0';
    QByteArray early(6000, 'a');
    early[100] = '\0';

    FileText::Result result = FileText::extract(write("late.dat", late), 0);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.text.size(), 6000);

    result = FileText::extract(write("early.dat", early), 0);
    QCOMPARE(result.error, QString("форматът .dat не се поддържа"));
    QCOMPARE(result.text, QString());

    result = FileText::extract(write("table.csv", "a;b\0;c\n1;2;3\n"), 0);
    QCOMPARE(result.error, QString());
    QVERIFY(result.text.startsWith("a;b"));

    // RTF is known by its content, whatever the name.
    result = FileText::extract(write("notes.txt", "{\\rtf1\\ansi Hello\\par world}"), 0);
    QCOMPARE(result.text, QString("Hello\nworld"));

    QVERIFY(FileText::supported("PDF"));
    QVERIFY(FileText::supported("ris"));
    QVERIFY(!FileText::supported("doc"));
    QVERIFY(!FileText::supported(".txt"));
    QCOMPARE(FileText::plainSuffixes().size(), 12);
}

void FileTextTest::cleanUpAndLimit()
{
    FileText::Result result = FileText::extract(
        write("lines.txt", "  first \t\r\nsecond\xC2\xA0\r\n\n\n\n\n\nthird\rfourth  \n\n"), 0);
    QCOMPARE(result.text, QString("first\nsecond\n\nthird\nfourth"));

    const QByteArray text = "abcdefghijklmnopqrstuvwxy";
    result = FileText::extract(write("long.txt", text), 10);
    QCOMPARE(result.text, QString("abcdefghij"));
    QVERIFY(result.truncated);
    result = FileText::extract(write("long.txt", text), 0);
    QCOMPARE(result.text.size(), 25);
    QVERIFY(!result.truncated);
    result = FileText::extract(write("exact.txt", text), 25);
    QVERIFY(!result.truncated);

    // A cut never leaves half of a character outside the basic plane.
    result = FileText::extract(write("emoji.txt", "abc\xF0\x9F\x98\x80"), 4);
    QCOMPARE(result.text, QString("abc"));
    QVERIFY(result.truncated);

    result = FileText::extract(write("blank.md", " \r\n\t\n"), 0);
    QCOMPARE(result.error, QString("във файла няма текст"));
}

void FileTextTest::docxWalker()
{
    const QByteArray xml =
        "<w:document xmlns:w=\"w\"><w:body>"
        "<w:p><w:r><w:t>one</w:t><w:tab/><w:t xml:space=\"preserve\">two </w:t><w:br/>"
        "<w:t>three</w:t></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p><w:p><w:r><w:t>a2</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr>"
        "<w:tr><w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>d</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p><w:r><w:instrText>HIDDEN</w:instrText><w:t>end</w:t></w:r></w:p>"
        "</w:body></w:document>";
    QCOMPARE(FileText::docxText(xml), QString("one\ttwo \nthree\na a2 | b\nc | d\nend\n"));
    // Malformed XML gives what was read before the fault.
    QCOMPARE(FileText::docxText("<w:p xmlns:w=\"w\"><w:t>kept</w:t></w:p><w:p><w:t>x</w:q><w:t>y</w:t>"),
             QString("kept\n"));
    QCOMPARE(FileText::elementText("<a xmlns:dc=\"d\"><dc:title> Two <b>parts</b>\n here </dc:title></a>",
                                   "dc:title"),
             QString("Two parts here"));
    QCOMPARE(FileText::elementText("<a/>", "dc:title"), QString());
}

void FileTextTest::odtWalker()
{
    const QByteArray xml =
        "<office:text xmlns:office=\"o\" xmlns:text=\"t\" xmlns:table=\"b\">"
        "outside<text:h>Head</text:h>"
        "<text:p>a<text:s text:c=\"3\"/>b<text:s/>c<text:tab/>d<text:line-break/>e</text:p>"
        "<table:table><table:table-row><table:table-cell><text:p>x</text:p><text:p>y</text:p>"
        "</table:table-cell><table:table-cell><text:p>z</text:p></table:table-cell>"
        "</table:table-row></table:table></office:text>";
    QCOMPARE(FileText::odtText(xml), QString("Head\na   b c\td\ne\nx y | z\n"));
    // A huge count in a few bytes gives a bounded run of blanks, not gigabytes.
    QCOMPARE(FileText::odtText("<text:p xmlns:text=\"t\">a<text:s text:c=\"2000000000\"/>b</text:p>"),
             QStringLiteral("a") + QString(4096, u' ') + QStringLiteral("b\n"));
}

void FileTextTest::xlsxCells()
{
    // The real workbook with its first sheet replaced by one of edge cases.
    const QStringList names = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                               "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                               "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"};
    TestZip zip;
    for (const auto& [name, data] : TestZip::entriesOf(fixture("book.xlsx"), names)) {
        QVERIFY2(!data.isEmpty(), qPrintable(name));
        zip.add(name, data);
    }
    zip.add("xl/worksheets/sheet1.xml",
            "<worksheet><sheetData>"
            "<row><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>in</t></is></c></row>"
            "<row><c r=\"A2\"/><c r=\"B2\"><v></v></c></row>"
            "<row><c r=\"A3\" t=\"b\"><v>0</v></c><c r=\"A3\"><v>dup</v></c>"
            "<c r=\"SS3\"><v>513th</v></c><c r=\"SR3\"><v>512th</v></c></row>"
            "<row><c r=\"B4\" t=\"s\"><v>99</v></c><c r=\"C4\" t=\"s\"><v>x</v></c>"
            "<c><v>next</v></c></row>"
            "</sheetData></worksheet>");
    const QString path = m_tools->dir.filePath("cells.xlsx");
    QVERIFY(zip.write(path));
    const FileText::Result result = FileText::extract(path, 0);
    QCOMPARE(result.error, QString());
    QVERIFY2(result.text.startsWith(QStringLiteral("## Лист: Данни\na\t\tin\n") + "ЛЪЖА"
                                    + QString(511, u'\t') + "512th\n\t\ta\tnext\n\n## Лист: Празен"),
             qPrintable(result.text.left(80)));
}

void FileTextTest::xlsxAbsoluteTarget()
{
    const QStringList names = {"xl/workbook.xml", "xl/sharedStrings.xml",
                               "xl/worksheets/sheet3.xml"};
    TestZip zip;
    for (const auto& [name, data] : TestZip::entriesOf(fixture("book.xlsx"), names))
        zip.add(name == "xl/worksheets/sheet3.xml" ? "elsewhere/last.xml" : name, data);
    zip.add("xl/_rels/workbook.xml.rels",
            "<Relationships><Relationship Id=\"rId4\" Target=\"/elsewhere/last.xml\"/>"
            "</Relationships>");
    const QString path = m_tools->dir.filePath("absolute.xlsx");
    QVERIFY(zip.write(path));
    QCOMPARE(FileText::extract(path, 0).text, QStringLiteral("## Лист: Трети\n\t\tкрай"));
}

void FileTextTest::rtfWalker_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");

    QTest::newRow("cp1251") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'e0\\'e1}") << QStringLiteral("аб");
    QTest::newRow("latin-1") << QByteArray("{\\rtf1\\ansi \\'e0\\'e1}") << QStringLiteral("àá");
    QTest::newRow("unicode skips fallback") << QByteArray("{\\rtf1 \\u1076?x}") << QStringLiteral("дx");
    QTest::newRow("uc0 keeps it") << QByteArray("{\\rtf1\\uc0 \\u1076?}") << QStringLiteral("д?");
    QTest::newRow("negative") << QByteArray("{\\rtf1 \\u-3913?}") << QStringLiteral("\uF0B7");
    QTest::newRow("dropped groups")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Times;}}{\\*\\generator Writer{\\b x}}{\\info{\\title T}}body}")
        << QStringLiteral("body");
    QTest::newRow("controls")
        << QByteArray("{\\rtf1 a\\tab b\\line c\\cell d\\emdash\\endash\\bullet\\~\\_\\-e\\\\\\{\\}\r\n\\par}")
        << QStringLiteral("a\tb\nc | d—–• -e\\{}\n");
    QTest::newRow("hex cut short") << QByteArray("{\\rtf1 ok\\'e") << QStringLiteral("oke");
    QTest::newRow("trailing backslash") << QByteArray("ok\\") << QStringLiteral("ok\\");
    QTest::newRow("unbalanced") << QByteArray("}}}{\\rtf1 a}}b") << QStringLiteral("ab");
}

void FileTextTest::rtfWalker()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(FileText::rtfText(rtf), text);
}

void FileTextTest::htmlWalker()
{
    QCOMPARE(FileText::htmlText(
                 "<html><HEAD><title>x</title></HEAD><body>a<br>b<BR/>c"
                 "<script type=\"t\">var x = '<p>';</script >d</p>"
                 "<table><tr><td>1</td><th>2</TH ></tr></table>"
                 "&#1076;&#x434;&#X434;&nbsp;&amp;&unknown;&#;&lt;p&gt;&hellip;"
                 "<header>kept</header></body></html>"),
             QString("a\nb\ncd\n1 | 2 | \n\nддд &&unknown;&#;<p>…kept"));

    // A page that declares Windows-1251 early enough is read in it.
    QByteArray cp = "<meta charset=\"windows-1251\"><p>\xE0\xE1</p>";
    QCOMPARE(FileText::htmlText(cp), QString("аб\n"));
    QByteArray late = "<p>" + QByteArray(2100, ' ') + "</p><meta charset=\"windows-1251\">\xD0\xB4";
    QCOMPARE(FileText::htmlText(late).trimmed(), QString("д"));

    const FileText::Result page = FileText::extract(fixture("sample.html"), 0);
    QCOMPARE(page.error, QString());
    // pandoc's page: the title block, the style sheet gone, one cell per source line.
    QVERIFY2(page.text.startsWith(QStringLiteral("Доклад за опита\n\nПърви абзац")), qPrintable(page.text));
    QVERIFY(page.text.contains(QStringLiteral("a |\nb |\n\nc |\nd |")));
    QVERIFY(!page.text.contains("font-family"));
}

void FileTextTest::zipBomb()
{
    // 80 MiB of paragraphs (past the 64 MiB bound) in a small file, honestly declared and lied about.
    const QByteArray paragraph = "<w:p><w:r><w:t>Слово по слово.</w:t></w:r></w:p>";
    const auto paragraphs = [&] {
        return [&, count = 0]() mutable {
            if (count++ == 0)
                return QByteArray("<w:document xmlns:w=\"w\"><w:body>");
            return count < 80 ? paragraph.repeated((1 << 20) / paragraph.size()) : QByteArray();
        };
    };
    TestZip honest;
    honest.add("docProps/core.xml", "<c/>");
    honest.addStreamed("word/document.xml", paragraphs());
    const QString honestPath = m_tools->dir.filePath("bomb.docx");
    QVERIFY(honest.write(honestPath));

    TestZip lying = honest;
    lying.claimSize(1000);
    const QString lyingPath = m_tools->dir.filePath("lying.docx");
    QVERIFY(lying.write(lyingPath));

    const QString line = QStringLiteral("Слово по слово.\n");
    for (const QString& path : {honestPath, lyingPath}) {
        // With a cut the entry is read only as far as the cut.
        FileText::Result result = FileText::extract(path, 400000);
        QCOMPARE(result.error, QString());
        QVERIFY(result.truncated);
        QCOMPARE(result.text.size(), 400000);
        QVERIFY(result.text.startsWith(line + line));
    }
    // Without one it is read up to the bound, and the text before it is kept.
    const FileText::Result result = FileText::extract(lyingPath, 0);
    QCOMPARE(result.error, QString());
    QVERIFY(result.truncated);
    QVERIFY(result.text.size() > 1000000);
    QVERIFY(result.text.startsWith(line + line));

    // An entry past the bound that gives no text at all is still refused.
    TestZip zeros;
    zeros.addStreamed("content.xml", [count = 0]() mutable {
        return count++ < 80 ? QByteArray(1 << 20, ' ') : QByteArray();
    });
    const QString zerosPath = m_tools->dir.filePath("blank.odt");
    QVERIFY(zeros.write(zerosPath));
    QCOMPARE(FileText::extract(zerosPath, 0).error,
             QString("файлът не е валиден ODT (съдържанието е твърде голямо)"));

    // The bounds themselves: at the entry limit everything is delivered.
    TestZip fits;
    fits.addStreamed("word/document.xml", [count = 0]() mutable {
        return count++ < 64 ? QByteArray(1 << 20, 'a') : QByteArray();
    });
    const QString fitsPath = m_tools->dir.filePath("fits.zip");
    QVERIFY(fits.write(fitsPath));
    ZipArchive archive(fitsPath);
    QCOMPARE(archive.read("word/document.xml").size(), ZipArchive::maxEntryBytes);
    QVERIFY(!archive.exceededLimit());
    ZipArchive streamed(fitsPath);
    const std::unique_ptr<QIODevice> stream = streamed.open("word/document.xml");
    QCOMPARE(stream->readAll().size(), ZipArchive::maxEntryBytes);
    QVERIFY(!streamed.exceededLimit());
}

void FileTextTest::deepXml_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("textBefore");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("truncated");

    const QString tooDeep = QStringLiteral("файлът не е валиден %1 (елементите са вложени твърде дълбоко)");
    // Two million elements, one inside the other, in a few tens of kilobytes.
    QTest::newRow("docx, text before") << "docx" << 2000000 << true << "начало" << QString() << true;
    QTest::newRow("odt, text before") << "odt" << 2000000 << true << "начало" << QString() << true;
    QTest::newRow("docx, nothing before") << "docx" << 2000000 << false << QString() << tooDeep.arg("DOCX")
                                          << false;
    QTest::newRow("odt, nothing before") << "odt" << 2000000 << false << QString() << tooDeep.arg("ODT") << false;
    // Deep, but within the bound: read whole, as any file.
    QTest::newRow("docx, 4000 deep") << "docx" << 4000 << true << "начало\nкрай" << QString() << false;
    QTest::newRow("odt, 4000 deep") << "odt" << 4000 << true << "начало\nкрай" << QString() << false;
}

void FileTextTest::deepXml()
{
    QFETCH(QString, suffix);
    QFETCH(int, depth);
    QFETCH(bool, textBefore);
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(bool, truncated);

    const bool docx = suffix == "docx";
    const QByteArray paragraph = docx ? "<w:p><w:r><w:t>%1</w:t></w:r></w:p>" : "<text:p>%1</text:p>";
    const QByteArray head = docx ? "<w:document xmlns:w=\"w\"><w:body>"
                                 : "<office:document-content xmlns:office=\"o\" xmlns:text=\"t\"><office:text>";
    const QByteArray tail = docx ? "</w:body></w:document>" : "</office:text></office:document-content>";
    const QByteArray open = docx ? "<w:sdt>" : "<text:section>";
    const QByteArray close = docx ? "</w:sdt>" : "</text:section>";
    const int perChunk = 65536;
    // The document part, written a chunk at a time: head, first paragraph,
    // the nested openers, the closers, the last paragraph.
    std::vector<QByteArray> plan{head + (textBefore ? QByteArray(paragraph).replace("%1", "начало") : QByteArray())};
    for (int left = depth; left > 0; left -= perChunk)
        plan.push_back(open.repeated(qMin(left, perChunk)));
    for (int left = depth; left > 0; left -= perChunk)
        plan.push_back(close.repeated(qMin(left, perChunk)));
    plan.push_back(QByteArray(paragraph).replace("%1", "край") + tail);

    TestZip zip;
    zip.addStreamed(docx ? "word/document.xml" : "content.xml", [&, next = size_t(0)]() mutable {
        return next < plan.size() ? plan[next++] : QByteArray();
    });
    const QString path = m_tools->dir.filePath("deep." + suffix);
    QVERIFY(zip.write(path));

    const FileText::Result result = FileText::extract(path, 0);
    QCOMPARE(result.error, error);
    QCOMPARE(result.text, text);
    QCOMPARE(result.truncated, truncated);
}

void FileTextTest::hugeSharedStrings()
{
    // Shared strings past the bound: the strings before it still fill the cells.
    const QByteArray item = "дълъг низ ";
    TestZip zip;
    zip.add("xl/workbook.xml",
            "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Лист1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.add("xl/_rels/workbook.xml.rels",
            "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    zip.addStreamed("xl/sharedStrings.xml", [&, count = 0]() mutable {
        if (count++ == 0)
            return QByteArray("<sst><si><t>първи</t></si><si><t>втори</t></si><si><t>");
        return count < 80 ? item.repeated((1 << 20) / item.size()) : QByteArray();
    });
    zip.add("xl/worksheets/sheet1.xml",
            "<worksheet><sheetData><row><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
            "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\"><v>3</v></c></row></sheetData></worksheet>");
    const QString path = m_tools->dir.filePath("strings.xlsx");
    QVERIFY(zip.write(path));
    const FileText::Result result = FileText::extract(path, 400000);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.text, QStringLiteral("## Лист: Лист1\nпърви\tвтори\t\t3"));
    QVERIFY(result.truncated);
}

void FileTextTest::pdfStopsAtTheCut()
{
    // 60 pages of text, read by Qt PDF alone and, where pdftotext is found, by it.
    const QString path = m_tools->dir.filePath("pages.pdf");
    {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        for (int page = 0; page < 60; ++page) {
            if (page > 0)
                writer.newPage();
            for (int line = 0; line < 20; ++line)
                painter.drawText(200, 300 + line * 400, QStringLiteral("Страница %1, ред %2: опит").arg(page).arg(line));
        }
    }
    const QByteArray realPath = qgetenv("PATH");
    const bool realTool = !PdfText::findPdftotext().isEmpty();
    qputenv("PATH", m_tools->dir.filePath("nothing").toLocal8Bit());
    if (!PdfText::findPdftotext().isEmpty())
        QSKIP("pdftotext is installed outside PATH");
    const FileText::Result whole = FileText::extract(path, 0);
    QCOMPARE(whole.error, QString());
    QVERIFY2(whole.text.contains(QStringLiteral("Страница 59, ред 19")), qPrintable(whole.text.right(80)));
    const auto checkCuts = [&] {
        // A cut read gives the start of the whole text.
        for (const qint64 cut : {qint64(10), qint64(whole.text.size() / 3), qint64(whole.text.size() - 1)}) {
            const FileText::Result part = FileText::extract(path, cut);
            QCOMPARE(part.text, whole.text.left(cut));
            QVERIFY(part.truncated);
        }
        QVERIFY(!FileText::extract(path, whole.text.size()).truncated);
    };
    checkCuts();

    // pdftotext runs that give fewer pages than asked, or fail, are not
    // trusted: Qt PDF reads the file instead.
    fakePdftotext("for a; do out=$a; done; printf 'друго\\f' > \"$out\"", "echo 'Pages: 60'");
    QCOMPARE(FileText::extract(path, 0).text, whole.text);
    fakePdftotext("exit 1", "echo 'Pages: 60'");
    QCOMPARE(FileText::extract(path, 0).text, whole.text);

    if (!realTool)
        return;
    qputenv("PATH", realPath);
    QCOMPARE(FileText::extract(path, 0).text, whole.text);
    checkCuts();
}

void FileTextTest::longCrlfText()
{
    // Line ends are made one in the single clean-up pass: a large file of
    // CRLF lines comes out with every line and no carriage return.
    const QByteArray unit = "строка с край \r\n\r\n\r\nx\r";
    QByteArray bytes;
    for (int i = 0; i < 200000; ++i)
        bytes += unit;
    const FileText::Result result = FileText::extract(write("crlf.txt", bytes), 0);
    QCOMPARE(result.error, QString());
    QVERIFY(!result.text.contains(u'\r'));
    QCOMPARE(result.text.count(QStringLiteral("строка с край\n\nx\n")), 199999);
    QVERIFY(result.text.endsWith(QStringLiteral("строка с край\n\nx")));
}

void FileTextTest::deepRtf()
{
    QByteArray rtf = "{\\rtf1 start";
    rtf += QByteArray(100000, '{') + "\\b deep" + QByteArray(100000, '}');
    for (int i = 0; i < 50000; ++i)
        rtf += "{\\uc2 {\\*\\x ";
    rtf += "hidden" + QByteArray(100000, '}') + " end}";
    QElapsedTimer timer;
    timer.start();
    const FileText::Result result = FileText::extract(write("deep.rtf", rtf), 0);
    QCOMPARE(result.text, QString("startdeep end"));
    QVERIFY(timer.elapsed() < 5000);
}

void FileTextTest::hugeHtml()
{
    // 50 MB of markup that never closes: every opener looks for a closer.
    QByteArray html;
    html.reserve(50 * 1024 * 1024);
    html += "<html><body><p>start</p>";
    const QByteArray unit = "<script <br <td &amp x &#1076; </t <b ";
    while (html.size() < 50 * 1024 * 1024)
        html += unit;
    QElapsedTimer timer;
    timer.start();
    const FileText::Result result = FileText::extract(write("huge.html", html), 1000);
    QCOMPARE(result.error, QString());
    QVERIFY(result.truncated);
    QVERIFY2(result.text.startsWith("start\n<script <br"), qPrintable(result.text.left(40)));
    qDebug() << "50 MB page read in" << timer.elapsed() << "ms";
}

void FileTextTest::binaryNamedTxt()
{
    QByteArray bytes(1 << 20, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 2654435761u) >> 13);
    const FileText::Result result = FileText::extract(write("image.txt", bytes), 400000);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.text.size(), 400000);
    QVERIFY(result.truncated);

    QFile big(m_tools->dir.filePath("big.log"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(FileText::maxFileBytes + 1));
    big.close();
    QCOMPARE(FileText::extract(big.fileName(), 0).error, QString("файлът е твърде голям (над 128 MB)"));
}

namespace {

// The document part of a small office file that asks for far more than it
// holds: "начало" in a paragraph of its own, then the hostile rest.
QByteArray hostilePart(const QString& kind, bool textBefore)
{
    const bool odt = kind.startsWith("odt");
    QByteArray part = odt ? "<office:document-content xmlns:office=\"o\" xmlns:text=\"t\"><office:text>"
                          : "<w:document xmlns:w=\"w\"><w:body>";
    if (kind.contains("entity"))
        part = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY e \"" + QByteArray(4000, 'a') + "\">]>" + part;
    if (textBefore)
        part += odt ? "<text:p>начало</text:p>" : "<w:p><w:r><w:t>начало</w:t></w:r></w:p>";
    if (kind.contains("entity")) {
        part += "<w:p><w:r><w:t>" + QByteArray("&e;").repeated(100000) + "</w:t></w:r></w:p>";
    } else if (kind.contains("blanks")) {
        part += "<text:p>" + QByteArray("<text:s text:c=\"4096\"/>").repeated(150000) + "</text:p>";
    } else if (kind.contains("attributes")) {
        part += "<w:p";
        for (int i = 0; i < 100000; ++i)
            part += " a" + QByteArray::number(i) + "=\"\"";
        part += "/>";
    } else if (kind.contains("namespaces")) {
        QByteArray open = "<text:section";
        for (int i = 0; i < 100; ++i)
            open += " xmlns:p" + QByteArray::number(i) + "=\"p\"";
        open += ">";
        part += open.repeated(4000) + QByteArray("<text:s/>").repeated(10000)
            + QByteArray("</text:section>").repeated(4000);
    }
    return part + (odt ? "<text:p>край</text:p></office:text></office:document-content>"
                       : "<w:p><w:r><w:t>край</w:t></w:r></w:p></w:body></w:document>");
}

} // namespace

namespace {

// One reading of a hostile file: its result, how far the resident size rose
// and how long it took. Under a cap on the address space, so that a reading
// whose bounds fail fails in the test rather than take the machine's memory.
struct Reading {
    bool measured = false; // the peak could be reset before the reading
    FileText::Result result;
    double riseMb = 0;
    qint64 ms = 0;
};

Reading boundedRead(const QString& path, double capMb)
{
    const PeakMemory::Cap cap(capMb);
    Reading reading;
    reading.measured = PeakMemory::reset();
    const double before = PeakMemory::statusMb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    reading.result = FileText::extract(path, 400000);
    reading.ms = timer.elapsed();
    reading.riseMb = PeakMemory::riseMb(before);
    return reading;
}

} // namespace

void FileTextTest::hostileOffice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("textBefore");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("truncated");

    // A reference to a 4,000-character entity 100,000 times in one run: the
    // part's own entities are never expanded, so the text ends at the first.
    QTest::newRow("docx: entities") << "docx entity" << true << "начало" << QString() << QString() << false;
    QTest::newRow("docx: entities in the title") << "docx entity title" << true << "начало\nкрай" << "Заглавие"
                                                 << QString() << false;
    // 150,000 runs of 4,096 blanks, which the cleaning would take away: the
    // text as produced reaches its bound and the reading ends there.
    QTest::newRow("odt: blanks") << "odt blanks" << true << "начало" << QString() << QString() << true;
    // 100,000 attributes on one element, and 4,000 nested elements of 100
    // namespaces each: Qt's reader takes minutes over either.
    QTest::newRow("docx: attributes") << "docx attributes" << true << "начало" << QString() << QString() << true;
    QTest::newRow("docx: attributes, nothing before")
        << "docx attributes" << false << QString() << QString()
        << "файлът не е валиден DOCX (елемент с твърде много атрибути)" << false;
    QTest::newRow("odt: namespaces") << "odt namespaces" << true << "начало" << QString() << QString() << true;
}

void FileTextTest::hostileOffice()
{
    QFETCH(QString, kind);
    QFETCH(bool, textBefore);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, error);
    QFETCH(bool, truncated);

    const bool odt = kind.startsWith("odt");
    TestZip zip;
    const QByteArray part = hostilePart(kind.contains("title") ? QString("docx") : kind, textBefore);
    zip.add(odt ? "content.xml" : "word/document.xml", part);
    if (kind.contains("title"))
        zip.add("docProps/core.xml",
                "<!DOCTYPE cp:coreProperties [<!ENTITY e \"" + QByteArray(4000, 'a')
                    + "\">]><cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\"><dc:title>Заглавие "
                    + QByteArray("&e;").repeated(100000) + "</dc:title></cp:coreProperties>");
    const QString path = m_tools->dir.filePath(odt ? "hostile.odt" : "hostile.docx");
    QVERIFY(zip.write(path));
    QVERIFY2(QFileInfo(path).size() < 300 * 1024, qPrintable(QString::number(QFileInfo(path).size())));

    const Reading reading = boundedRead(path, 1500);
    QVERIFY(reading.measured);
    QCOMPARE(reading.result.error, error);
    QCOMPARE(reading.result.text, text);
    QCOMPARE(reading.result.title, title);
    QCOMPARE(reading.result.truncated, truncated);
    QVERIFY2(reading.riseMb < 500, qPrintable(QString::number(reading.riseMb)));
    // Not a speed figure: a reading that took minutes shows here.
    QVERIFY2(reading.ms < 20000, qPrintable(QString::number(reading.ms)));
}

namespace {

// Markup written as UTF-7 writes it: "<", ">", "&" and quotes each as "+" and
// its UTF-16 unit in base64, unseen by a scan of the bytes.
QByteArray utf7Markup(const QByteArray& ascii)
{
    QByteArray out;
    for (const char c : ascii) {
        if (QByteArrayView("<>&\"").contains(c))
            out += '+' + QByteArray::fromRawData("\0", 1).append(c).toBase64(QByteArray::OmitTrailingEquals) + '-';
        else
            out += c;
    }
    return out;
}

} // namespace

void FileTextTest::declaredEncoding_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("part"); // the document part, or the shared strings of a workbook
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    const QByteArray utf7 = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>";
    const QByteArray doctype = "<!DOCTYPE r [<!ENTITY e \"" + QByteArray(4000, 'a') + "\">]>";
    const QByteArray references = QByteArray("&e;").repeated(100000);
    const QString refused = QStringLiteral("файлът не е валиден %1 (текстът му не е в UTF-8, UTF-16 или UTF-32)");
    // A doctype and 100,000 references to its 4,000-character entity, and
    // 100,000 attributes, that only a decoder of the declared encoding sees.
    QTest::newRow("docx: UTF-7 entities")
        << "docx"
        << utf7 + utf7Markup(doctype + "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>" + references
                             + "</w:t></w:r></w:p></w:body></w:document>")
        << QString() << refused.arg("DOCX");
    QTest::newRow("odt: UTF-7 entities")
        << "odt"
        << utf7 + utf7Markup(doctype + "<office:document-content xmlns:office=\"o\" xmlns:text=\"t\"><office:text>"
                             + "<text:p>" + references + "</text:p></office:text></office:document-content>")
        << QString() << refused.arg("ODT");
    QTest::newRow("xlsx: UTF-7 shared strings")
        << "xlsx" << utf7 + utf7Markup(doctype + "<sst><si><t>" + references + "</t></si></sst>") << QString()
        << refused.arg("XLSX");
    QByteArray attributes = "<w:document xmlns:w=\"w\"><w:body><w:p";
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    QTest::newRow("docx: UTF-7 attributes")
        << "docx" << utf7 + utf7Markup(attributes + "/></w:body></w:document>") << QString() << refused.arg("DOCX");
    // The declaration names an encoding of other units than the bytes are in.
    const QByteArray body = "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>Топлина</w:t></w:r></w:p></w:body></w:document>";
    QTest::newRow("docx: UTF-16 over UTF-8 bytes")
        << "docx" << "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body << QString() << refused.arg("DOCX");
    QTest::newRow("docx: two declared, the last wins")
        << "docx" << "<?xml version=\"1.0\" encoding=\"UTF-8\" encoding='UTF-7'?>" + body << QString()
        << refused.arg("DOCX");
    // Encodings the bytes are honestly in are read.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QTest::newRow("docx: UTF-16 with its mark")
        << "docx" << QByteArray(utf16.encode(QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body)))
        << QStringLiteral("Топлина") << QString();
    QTest::newRow("docx: utf-8 in lower case")
        << "docx" << "<?xml version='1.0' encoding='utf-8' standalone='yes'?>" + body << QStringLiteral("Топлина")
        << QString();
    QTest::newRow("docx: ISO-8859-1")
        << "docx"
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><w:document xmlns:w=\"w\"><w:p><w:t>caf\xe9</w:t>"
                      "</w:p></w:document>")
        << QStringLiteral("café") << QString();
}

void FileTextTest::declaredEncoding()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, part);
    QFETCH(QString, text);
    QFETCH(QString, error);

    TestZip zip;
    if (suffix == "xlsx") {
        zip.add("xl/workbook.xml",
                "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Лист1\" r:id=\"rId1\"/></sheets></workbook>");
        zip.add("xl/_rels/workbook.xml.rels",
                "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
        zip.add("xl/worksheets/sheet1.xml",
                "<worksheet><sheetData><row><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>1</v></c></row>"
                "</sheetData></worksheet>");
        zip.add("xl/sharedStrings.xml", part);
    } else {
        zip.add(suffix == "odt" ? "content.xml" : "word/document.xml", part);
    }
    const QString path = m_tools->dir.filePath("declared." + suffix);
    QVERIFY(zip.write(path));
    QVERIFY2(QFileInfo(path).size() < 300 * 1024, qPrintable(QString::number(QFileInfo(path).size())));

    const Reading reading = boundedRead(path, 1000);
    QVERIFY(reading.measured);
    QCOMPARE(reading.result.error, error);
    QCOMPARE(reading.result.text, text);
    QVERIFY2(reading.riseMb < 200, qPrintable(QString::number(reading.riseMb)));
    // Not a speed figure: Qt's reader takes many seconds over the attributes.
    QVERIFY2(reading.ms < 5000, qPrintable(QString::number(reading.ms)));
}

namespace {

// A part as a stream: `head`, `unit` repeated `count` times, then `tail`,
// about a megabyte at a time.
std::function<QByteArray()> repeatedPart(const QByteArray& head, const QByteArray& unit, int count,
                                         const QByteArray& tail)
{
    const int perChunk = qMax(1, int((1 << 20) / qMax<qsizetype>(unit.size(), 1)));
    return [=, left = count, step = 0]() mutable {
        if (step == 0) {
            step = 1;
            return head;
        }
        if (left > 0) {
            const int n = qMin(left, perChunk);
            left -= n;
            return unit.repeated(n);
        }
        if (step == 1) {
            step = 2;
            return tail;
        }
        return QByteArray();
    };
}

} // namespace

void FileTextTest::workbookBounds_data()
{
    QTest::addColumn<QByteArray>("string"); // a shared string, repeated
    QTest::addColumn<int>("strings");
    QTest::addColumn<int>("sheets"); // sheet elements, all of the first sheet's part
    QTest::addColumn<QByteArray>("row"); // a row of the first sheet, repeated
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    const QByteArray blank = "<si><t xml:space=\"preserve\">" + QByteArray(32767, ' ') + "</t></si>";
    const QByteArray nbsp = "<si><t>" + QString(32767, QChar(0x00A0)).toUtf8() + "</t></si>";
    const QByteArray blankCell = "<row><c t=\"s\"><v>0</v></c></row>";
    // 1.9 million rows of a cell whose string is 32,767 blanks (or no-break
    // spaces): every cell is empty, so the text cut never comes; the count of
    // what was read ends the reading, and the text is cut.
    QTest::newRow("blank strings") << blank << 1 << 1 << blankCell << 1900000 << QStringLiteral("## Лист: Лист1")
                                   << QString();
    QTest::newRow("no-break spaces") << nbsp << 1 << 1 << blankCell << 1900000 << QStringLiteral("## Лист: Лист1")
                                     << QString();
    // 1.8 million sheets of one empty part: no text, and no list of millions.
    QTest::newRow("sheets") << blank << 1 << 1800000 << QByteArray() << 0 << QString()
                            << QStringLiteral("файлът не е валиден XLSX (съдържанието е твърде голямо)");
    // Three million shared strings: the first cells still show theirs.
    QTest::newRow("shared strings") << QByteArray("<si><t>низ</t></si>") << 3000000 << 1
                                    << QByteArray("<row><c t=\"s\"><v>0</v></c><c><v>1</v></c></row>") << 1
                                    << QStringLiteral("## Лист: Лист1\nниз\t1") << QString();
}

void FileTextTest::workbookBounds()
{
    QFETCH(QByteArray, string);
    QFETCH(int, strings);
    QFETCH(int, sheets);
    QFETCH(QByteArray, row);
    QFETCH(int, rows);
    QFETCH(QString, text);
    QFETCH(QString, error);

    TestZip zip;
    zip.addStreamed("xl/sharedStrings.xml", repeatedPart("<sst>", string, strings, "</sst>"));
    zip.addStreamed("xl/workbook.xml", repeatedPart("<workbook xmlns:r=\"r\"><sheets>",
                                                    "<sheet name=\"Лист1\" r:id=\"rId1\"/>", sheets,
                                                    "</sheets></workbook>"));
    zip.add("xl/_rels/workbook.xml.rels",
            "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    if (rows > 0)
        zip.addStreamed("xl/worksheets/sheet1.xml",
                        repeatedPart("<worksheet><sheetData>", row, rows, "</sheetData></worksheet>"));
    else
        zip.add("xl/worksheets/sheet1.xml", {});
    const QString path = m_tools->dir.filePath("bounds.xlsx");
    QVERIFY(zip.write(path));
    QVERIFY2(QFileInfo(path).size() < 1024 * 1024, qPrintable(QString::number(QFileInfo(path).size())));

    const Reading reading = boundedRead(path, 1500);
    QVERIFY(reading.measured);
    QCOMPARE(reading.result.error, error);
    QCOMPARE(reading.result.text, text);
    QCOMPARE(reading.result.truncated, error.isEmpty());
    QVERIFY2(reading.riseMb < 300, qPrintable(QString::number(reading.riseMb)));
    // Not a speed figure: a reading of every blank cell takes most of a minute.
    QVERIFY2(reading.ms < 20000, qPrintable(QString::number(reading.ms)));
}

void FileTextTest::unreadableEntries_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("unreadable"); // the entry stored as the reader does not read it
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<QString>("error");

    const QString unsupported = QStringLiteral("текстът на файла %1 не може да се прочете: архивът е компресиран по "
                                               "начин, който програмата не поддържа (например bzip2, LZMA или ZIP64)");
    QTest::newRow("bzip2") << "docx" << "word/document.xml" << "bzip2" << QString() << "Заглавие" << false
                           << unsupported.arg("DOCX");
    QTest::newRow("LZMA") << "odt" << "content.xml" << "lzma" << QString() << QString() << false
                          << unsupported.arg("ODT");
    QTest::newRow("ZIP64 sizes") << "docx" << "word/document.xml" << "zip64" << QString() << "Заглавие" << false
                                 << unsupported.arg("DOCX");
    // The text of the other parts is kept, and said to be cut.
    QTest::newRow("one sheet of two") << "xlsx" << "xl/worksheets/sheet2.xml" << "bzip2" << "## Лист: А\nа" << QString()
                                      << true << QString();
    // A title that cannot be read is only missing.
    QTest::newRow("the title") << "docx" << "docProps/core.xml" << "lzma" << "Текст" << QString() << false << QString();
}

void FileTextTest::unreadableEntries()
{
    QFETCH(QString, suffix);
    QFETCH(QString, unreadable);
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(bool, truncated);
    QFETCH(QString, error);

    QList<std::pair<QString, QByteArray>> entries;
    if (suffix == "docx") {
        entries = {{"word/document.xml", "<w:document xmlns:w=\"w\"><w:p><w:t>Текст</w:t></w:p></w:document>"},
                   {"docProps/core.xml", "<c xmlns:dc=\"d\"><dc:title>Заглавие</dc:title></c>"}};
    } else if (suffix == "odt") {
        entries = {{"content.xml", "<office:text xmlns:office=\"o\" xmlns:text=\"t\"><text:p>Текст</text:p></office:text>"}};
    } else {
        entries = {{"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"А\" r:id=\"rId1\"/>"
                                       "<sheet name=\"Б\" r:id=\"rId2\"/></sheets></workbook>"},
                   {"xl/_rels/workbook.xml.rels",
                    "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                    "<Relationship Id=\"rId2\" Target=\"worksheets/sheet2.xml\"/></Relationships>"},
                   {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>а</t></is></c>"
                                                "</row></sheetData></worksheet>"},
                   {"xl/worksheets/sheet2.xml", "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>б</t></is></c>"
                                                "</row></sheetData></worksheet>"}};
    }
    TestZip zip;
    for (const auto& [name, data] : entries) {
        zip.add(name, data);
        if (name == unreadable)
            zip.storeLast(how == "bzip2" ? TestZip::Stored::Bzip2 : how == "lzma" ? TestZip::Stored::Lzma
                                                                                 : TestZip::Stored::Zip64);
    }
    const QString path = m_tools->dir.filePath("entries." + suffix);
    QVERIFY(zip.write(path));
    const FileText::Result result = FileText::extract(path, 400000);
    QCOMPARE(result.error, error);
    QCOMPARE(result.text, text);
    QCOMPARE(result.title, title);
    QCOMPARE(result.truncated, truncated);
}

void FileTextTest::htmlLongReference()
{
    // A page of one reference with a name of 64 million letters is held as
    // its bytes and its text while it is decoded, and never more: the name
    // is passed over, not copied (that took as much again).
    const qsizetype size = 64 * 1024 * 1024;
    const QString page = write("page.html", "&" + QByteArray(size - 2, 'a') + ";");
    QVERIFY(PeakMemory::reset());
    const double before = PeakMemory::statusMb("VmRSS");
    const FileText::Result result = FileText::extract(page, 400000);
    const double rise = PeakMemory::riseMb(before);
    QCOMPARE(result.text, "&" + QString(399999, u'a'));
    QVERIFY(result.truncated);
    QVERIFY2(rise < 3.5 * 64, qPrintable(QString::number(rise)));
}

void FileTextTest::stopDuringRead_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QByteArray>("tail");

    // Each reads for seconds: 60 MB in one text run, in elements with all the
    // attributes the guard lets through, and of RTF and HTML.
    QTest::newRow("docx: one long run") << "docx" << QByteArray("<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>")
                                        << QByteArray("слово ") << QByteArray("</w:t></w:r></w:p></w:body></w:document>");
    QByteArray crowded = "<text:span";
    for (int i = 0; i < XmlPartGuard::maxAttributes; ++i)
        crowded += " a" + QByteArray::number(i) + "=\"\"";
    QTest::newRow("odt: crowded elements")
        << "odt" << QByteArray("<office:document-content xmlns:office=\"o\" xmlns:text=\"t\"><office:text><text:p>")
        << crowded + "/>" << QByteArray("</text:p></office:text></office:document-content>");
    QTest::newRow("rtf") << "rtf" << QByteArray("{\\rtf1\\ansi ") << QByteArray("{\\b слово}\\par \\'e0\\u1076? ")
                         << QByteArray("}");
    QTest::newRow("html") << "html" << QByteArray("<html><body>") << QByteArray("<p>слово <b>x</b> &amp; <br> ")
                          << QByteArray("</body></html>");
}

void FileTextTest::stopDuringRead()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, unit);
    QFETCH(QByteArray, tail);

    // About 60 MB: the head, the unit over and over, the tail.
    const QByteArray chunk = unit.repeated((1 << 20) / unit.size());
    auto produce = [&, count = 0]() mutable {
        ++count;
        return count == 1 ? head : count < 62 ? chunk : count == 62 ? tail : QByteArray();
    };
    const QString path = m_tools->dir.filePath("long." + suffix);
    if (suffix == "docx" || suffix == "odt") {
        TestZip zip;
        zip.addStreamed(suffix == "odt" ? "content.xml" : "word/document.xml", produce);
        QVERIFY(zip.write(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (QByteArray part = produce(); !part.isEmpty(); part = produce())
            QVERIFY(file.write(part) == part.size());
    }

    std::atomic<bool> stop{false};
    QElapsedTimer sinceStop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sinceStop.start();
        stop = true;
    });
    const FileText::Result result = FileText::extract(path, 0, &stop);
    const qint64 afterStop = sinceStop.isValid() ? sinceStop.elapsed() : -1;
    stopper.join();
    QCOMPARE(result.error, QString("четенето на файла е спряно"));
    QVERIFY2(afterStop >= 0 && afterStop < 1000, qPrintable(QString::number(afterStop)));
}

void FileTextTest::hugeStoredEntry()
{
    // One entry stored as it is, of 1 GB (a sparse file): no more of it is
    // read than the inflate bound lets through.
    const QString path = m_tools->dir.filePath("stored.docx");
    const QByteArray name = "word/document.xml";
    const quint32 size = 1u << 30;
    QByteArray head;
    testzip::put32(head, 0x04034b50);
    testzip::put16(head, 20);
    testzip::put16(head, 0);
    testzip::put16(head, 0); // stored
    testzip::put32(head, 0);
    testzip::put32(head, 0);
    testzip::put32(head, size);
    testzip::put32(head, size);
    testzip::put16(head, quint16(name.size()));
    testzip::put16(head, 0);
    head += name;
    QByteArray directory;
    testzip::put32(directory, 0x02014b50);
    testzip::put16(directory, 20);
    testzip::put16(directory, 20);
    testzip::put16(directory, 0);
    testzip::put16(directory, 0);
    testzip::put32(directory, 0);
    testzip::put32(directory, 0);
    testzip::put32(directory, size);
    testzip::put32(directory, size);
    testzip::put16(directory, quint16(name.size()));
    for (int i = 0; i < 4; ++i)
        testzip::put16(directory, 0);
    testzip::put32(directory, 0);
    testzip::put32(directory, 0);
    directory += name;
    const qint64 directoryAt = head.size() + qint64(size);
    testzip::put32(directory, 0x06054b50);
    testzip::put16(directory, 0);
    testzip::put16(directory, 0);
    testzip::put16(directory, 1);
    testzip::put16(directory, 1);
    testzip::put32(directory, quint32(directory.size() - 12)); // the directory without the end record so far
    testzip::put32(directory, quint32(directoryAt));
    testzip::put16(directory, 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(head + "<w:document xmlns:w=\"w\"><w:t>начало") > 0);
    QVERIFY(file.seek(directoryAt) && file.write(directory) == directory.size());
    file.close();

    const PeakMemory::Cap cap(1500);
    QVERIFY(PeakMemory::reset());
    const double before = PeakMemory::statusMb("VmRSS");
    const FileText::Result result = FileText::extract(path, 400000);
    const double rise = PeakMemory::riseMb(before);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.text, QStringLiteral("начало"));
    QVERIFY2(rise < 500, qPrintable(QString::number(rise)));
}

QTEST_MAIN(FileTextTest)
#include "tst_filetext.moc"
