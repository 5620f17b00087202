#include "text/files/FileText.h"
#include "text/files/PdfText.h"
#include "text/files/PopplerText.h"
#include "support/Processors.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The line that ends page `page` (from 1) of a document of writeDocument's.
QString lastLine(int page, int lines)
{
    return QStringLiteral("Абзац %1.%2:").arg(page).arg(lines);
}

// A report as Qt's PDF writer makes one, its font embedded and every glyph
// placed on its own (the costliest text a real producer writes for
// pdftotext): `lines` lines a page, and with `images` a picture of its own
// on every page.
void writeDocument(const QString& path, int pages, int lines, bool images)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(10);
    painter.setFont(font);
    QImage picture(400, 300, QImage::Format_RGB32);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        if (images) {
            for (int y = 0; y < picture.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    row[x] = qRgb((x * 7 + page * 13) % 256, (y * 5 + x) % 256, (x ^ y ^ page) % 256);
            }
            painter.drawImage(QRect(150, 1800, 2000, 1500), picture);
        }
        for (int line = 1; line <= lines; ++line)
            painter.drawText(150, 130 + line * 70,
                             QStringLiteral("Абзац %1.%2: измерванията на температурата и налягането в пробата "
                                            "показват устойчива зависимост")
                                 .arg(page)
                                 .arg(line));
    }
}

} // namespace

// Long honest documents are read whole within the processor time and the
// memory all the readers of a file share.
class PdfLongFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void readWhole_data();
    void readWhole();

private:
    QTemporaryDir m_dir;
};

void PdfLongFilesTest::readWhole_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("images");
    QTest::addColumn<int>("processors"); // 0: all the test has

    QTest::newRow("800 pages of text") << 800 << 20 << false << 0;
    QTest::newRow("200 pages with pictures") << 200 << 20 << true << 0;
    QTest::newRow("2,000 pages") << 2000 << 8 << false << 0;
    QTest::newRow("2,000 pages, 1 processor") << 2000 << 8 << false << 1;
}

void PdfLongFilesTest::readWhole()
{
    QFETCH(int, pages);
    QFETCH(int, lines);
    QFETCH(bool, images);
    QFETCH(int, processors);
    if (PdfText::findPdftotext().isEmpty() || PopplerText::find(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("poppler's tools are not installed");
    const QString path =
        m_dir.filePath(QStringLiteral("report-%1-%2%3.pdf").arg(pages).arg(lines).arg(images ? "-images" : ""));
    if (!QFile::exists(path))
        writeDocument(path, pages, lines, images);

    FileText::Result result;
    {
        const Processors some(processors);
        if (!some.ok())
            QSKIP("fewer processors than the row asks for");
        result = FileText::extract(path, 0);
    }
    QCOMPARE(result.error, QString());
    QVERIFY(!result.truncated);
    // Every page, in order, and no word of pages left out.
    qsizetype at = 0;
    for (int page = 1; page <= pages; ++page) {
        at = result.text.indexOf(lastLine(page, lines), at);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("page %1 is missing").arg(page)));
    }
    QVERIFY2(!result.text.contains(QStringLiteral("[…")), qPrintable(result.text.right(200)));
}

QTEST_MAIN(PdfLongFilesTest)
#include "tst_pdflongfiles.moc"
