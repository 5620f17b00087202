/*
 * Checks a renderer that turns Markdown with TeX formulas into rich-text HTML, and the way back
 * from that HTML to the clipboard. On the way out, formulas are swapped for numbered placeholders,
 * the Markdown becomes HTML, and each placeholder becomes an image tag whose address carries the
 * formula's size, colour, margins and TeX. The way back reads those addresses again, giving TeX
 * with its delimiters as text and embedded PNG images as HTML. The static steps are tested first
 * on plain strings, the whole rendering after them. Tests share one renderer and the system
 * clipboard, so a test that needs a clean state builds its own renderer or puts a known text on
 * the clipboard first.
 */
#include "text/math/MathFormula.h"
#include "text/math/MathImageUrl.h"
#include "text/rich/RichText.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// An image tag's fields as written, and its TeX as the codec reads it.
struct Image
{
    // The address after its scheme, cut at the slashes. The tests rely on these places: 0 is i for
    // inline or d for display, 1 the font size in pixels, 2 the colour in hex with alpha first, 3
    // and 4 the space above and below the formula, 5 the space to its left.
    QStringList parts;
    // Stays empty when the address can't be read, so a broken address shows up as a wrong TeX and
    // not as a crash.
    QString tex;
    // Width and height come from the tag's attributes, in whole pixels, and include the margins
    // given in the address.
    int width = 0;
    int height = 0;
};

// The formula images of rendered HTML, in order.
QList<Image> imagesOf(const QString& html)
{
    // The pattern fixes the order of the attributes and accepts whole numbers alone, so an image
    // written in another way isn't counted and a test on the number of images fails. Being static,
    // it is compiled once for all calls.
    static const QRegularExpression tag(QStringLiteral(
        "<img src=\"(image://math/[^\"]+)\" width=\"(\\d+)\" height=\"(\\d+)\""));
    QList<Image> images;
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString url = m.captured(1);
        // The split keeps empty fields, so a field's index doesn't move when one before it is
        // empty.
        images.append({url.mid(MathImageUrl::scheme().size()).split(u'/'),
                       MathImageUrl::fromUrl(url).value_or(MathImageUrl()).tex,
                       m.captured(2).toInt(), m.captured(3).toInt()});
    }
    return images;
}

QString texOf(const Image& image)
{
    return image.tex;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and feeds a slot with the rows of
// the slot that has the same name plus _data. Such a pair must keep its names in step, and the
// column names must match those given to QFETCH, or the test stops at run time.
class RichTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void protection_data();
    void protection();
    void repair_data();
    void repair();
    void bareMath_data();
    void bareMath();

    void restyledMarkdown();
    void formulaImages();
    void aloneDisplayFormula();
    void wideFormulasShrink();
    void delimitersTurnOffBareMath();
    void renderedTextIsKept_data();
    void renderedTextIsKept();
    void localImagesStay();
    void markdownReadToTheEnd();
    void longParagraphs_data();
    void longParagraphs();
    void unpairedTagsKeepTheRest();
    void linksKeepTheirAddresses();
    void remoteImagesAreLinks_data();
    void remoteImagesAreLinks();
    void plainLine_data();
    void plainLine();
    void textsWithFormulas_data();
    void textsWithFormulas();
    void numbersStayWhole_data();
    void numbersStayWhole();
    void plainNumbersStayWhole_data();
    void plainNumbersStayWhole();
    void listMarksAreText_data();
    void listMarksAreText();

    void copyListsAndFormulas();
    void copiedImagesAreBlackPng();
    void copyMarkdown();
    void selectionOwner();

private:
    // Whatever this renderer keeps from one test is still there in the next. Tests of what is
    // kept, of the owner signal and of speed therefore use a RichText of their own.
    RichText m_rich;
};

void RichTextTest::initTestCase()
{
    // Formula sizes are compared with ones measured here, so the math font has to be there before
    // any test runs. Qt returns -1 for a font it can't load, and a failure in this slot keeps Qt
    // Test from running the others. The path is joined at compile time, so the source tree must
    // still be in place when the test runs.
    QVERIFY(QFontDatabase::addApplicationFont(
                QStringLiteral(VELMORA_SOURCE_DIR "/resources/fonts/LatinModernMath.otf"))
            >= 0);
}

void RichTextTest::protection_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("result");
    // A span's place in this list is the number in its placeholder: the first formula is MXQ0QXM,
    // the second MXQ1QXM.
    QTest::addColumn<QStringList>("spans"); // "i:" or "d:" or "D:" (alone) and the TeX

    QTest::newRow("inline") << "Let $x$ be" << "Let MXQ0QXM be" << QStringList{"i:x"};
    // The second dollar stands before a digit and so can't close a formula, which is what keeps
    // two prices in one sentence as text.
    QTest::newRow("prices") << "costs $5 and $6" << "costs $5 and $6" << QStringList{};
    QTest::newRow("dollar and space") << "a $ x$ b" << "a $ x$ b" << QStringList{};
    // The second dollar doesn't close because a 5 follows it, nor does the third, which comes
    // after a space. The fourth does, so the formula is everything between the first and the last:
    // a$5 and $b.
    QTest::newRow("closer before digit") << "$a$5 and $b$" << "MXQ0QXM"
                                         << QStringList{"i:a$5 and $b"};
    QTest::newRow("escaped dollar inside") << "$a\\$b$" << "MXQ0QXM" << QStringList{"i:a\\$b"};
    QTest::newRow("blank line ends search") << "$a\n\nb$" << "$a\n\nb$" << QStringList{};
    // A display formula on a line of its own gets two line feeds before and after its placeholder,
    // so Markdown makes a paragraph of it. With the line feeds already in the text that gives
    // three on each side here. One leading space still counts as alone; with two, as in a row
    // below, the formula is display but stays in its line.
    QTest::newRow("display alone") << "text\n$$ x^2 $$\nmore" << "text\n\n\nMXQ0QXM\n\n\nmore"
                                   << QStringList{"D:x^2"};
    QTest::newRow("display after one space") << " $$x$$" << " \n\nMXQ0QXM\n\n"
                                             << QStringList{"D:x"};
    QTest::newRow("display after two spaces") << "  $$x$$" << "  MXQ0QXM" << QStringList{"d:x"};
    QTest::newRow("display in a sentence") << "so $$x$$ here" << "so MXQ0QXM here"
                                           << QStringList{"d:x"};
    QTest::newRow("unclosed display") << "$$x" << "$$x" << QStringList{};
    QTest::newRow("parens and brackets") << "\\(a_b\\) and \\[c\\]" << "MXQ0QXM and MXQ1QXM"
                                         << QStringList{"i:a_b", "d:c"};
    // Without a closer the text is ordinary prose, so its underscore is escaped like any other;
    // left bare, underscores could be read as emphasis.
    QTest::newRow("unclosed paren") << "\\(a_b" << "\\(a\\_b" << QStringList{};
    QTest::newRow("escapes stay") << "\\$5 and \\_x and a_b" << "\\$5 and \\_x and a\\_b"
                                  << QStringList{};
    // A run of backticks is closed by a run of the same length: the single one inside the second
    // span is part of its code. Code is copied through with neither formulas nor escapes. The row
    // below has a run that is never closed, so its underscore is escaped as prose.
    QTest::newRow("code spans") << "`a_b $x$` and ``c`d_e``" << "`a_b $x$` and ``c`d_e``"
                                << QStringList{};
    QTest::newRow("unclosed code") << "``a_b" << "``a\\_b" << QStringList{};
    QTest::newRow("fence") << "```\na_b $x$\n```\na_b" << "```\na_b $x$\n```\na\\_b"
                           << QStringList{};
    QTest::newRow("tilde and indented fences") << "~~~\na_b $x$\n~~~\n  ```\n$y$\n  ```\na_b"
                                               << "~~~\na_b $x$\n~~~\n  ```\n$y$\n  ```\na\\_b" << QStringList{};
    // The C++ literal holds a real form feed followed by rac, which is what is left when a
    // backslash and an f were read as an escape. A form feed counts as white space, so trimming
    // the formula before repairing it would lose the command's first letter.
    QTest::newRow("form feed at the start") << "$$\frac{1}{2}$$" << "\n\nMXQ0QXM\n\n"
                                            << QStringList{"D:\\frac{1}{2}"};
    QTest::newRow("autolink") << "<https://example.org/a_b> and <first_last@example.org>"
                              << "<https://example.org/a_b> and <first_last@example.org>" << QStringList{};
    QTest::newRow("bare links") << "see https://example.org/a_b_c?q=d_e, www.example.org/f_g or first_last@example.org"
                                << "see https://example.org/a_b_c?q=d_e, www.example.org/f_g or first_last@example.org"
                                << QStringList{};
    QTest::newRow("identifiers stay escaped") << "user_id and data_set.csv" << "user\\_id and data\\_set.csv"
                                              << QStringList{};
    QTest::newRow("void tags closed") << "a<br>b<BR/>c<img src=\"a_b.png\">d<hr class=x>"
                                      << "a<br />b<BR/>c<img src=\"a_b.png\" />d<hr class=x />" << QStringList{};
    QTest::newRow("other tags as written") << "<span title=\"a_b\">x_y</span>"
                                           << "<span title=\"a_b\">x\\_y</span>" << QStringList{};
    // Tags that pair up stay HTML; the others are text, or Qt loses the rest.
    QTest::newRow("unpaired tags are text")
        << "vector<int> or <T>, a </b> alone, <b>kept</b> <i><u>x</i> <Span>y</span>"
        << "vector\\<int> or \\<T>, a \\</b> alone, <b>kept</b> <i>\\<u>x</i> <Span>y</span>" << QStringList{};
    // Each dollar could open a formula, and none can close one because a space comes before it.
    // The text has 120,000 characters; searching from every dollar to the end would read about
    // 40,000 × 60,000 = 2.4 billion of them.
    QTest::newRow("many unclosed dollars") << QString("$a ").repeated(40000) << QString("$a ").repeated(40000)
                                           << QStringList{};
    // The search that fails ends at the blank line. What was learned from it must not be used for
    // the next paragraph, where a formula does close.
    QTest::newRow("unclosed dollar, then a formula")
        << "$a $b\n\nlater $c$" << "$a $b\n\nlater MXQ0QXM" << QStringList{"i:c"};
    // A table's cell borders bound every formula; a pipe of a formula that
    // would give its row one cell too many stays in it.
    QTest::newRow("a dollar without closer in its cell")
        << "| a | b |\n|---|---|\n| $5 | $x$ |" << "| a | b |\n|---|---|\n| $5 | MXQ0QXM |"
        << QStringList{"i:x"};
    QTest::newRow("a formula with its own pipe")
        << "| a | b |\n|---|---|\n| $P(A|B)$ | \\(|y|\\) |" << "| a | b |\n|---|---|\n| MXQ0QXM | MXQ1QXM |"
        << QStringList{"i:P(A|B)", "i:|y|"};
    // In a table row a backslash before a pipe belongs to the table, so it is taken off in both
    // formula and code: the TeX is |x|. Outside tables, as the last row of this list shows, the
    // same characters stay and are TeX's double bar.
    QTest::newRow("escaped pipes in a cell's formula and code")
        << "| a | b |\n|---|---|\n| $\\|x\\|$ | `p\\|q_r` |" << "| a | b |\n|---|---|\n| MXQ0QXM | `p|q_r` |"
        << QStringList{"i:|x|"};
    // The blank lines that go round a formula standing alone would cut the row in two, so in a
    // cell the formula is display but not alone.
    QTest::newRow("no display formula alone in a row")
        << "| a |\n|---|\n| $$x$$ |" << "| a |\n|---|\n| MXQ0QXM |" << QStringList{"d:x"};
    // The opener is in the line before the table and the closer in one of its cells. Joining them
    // would swallow the border between, so neither is taken as part of a formula.
    QTest::newRow("a formula from prose stops at the table")
        << "\\(a\n| b | c \\) |\n|---|---|" << "\\(a\n| b | c \\) |\n|---|---|" << QStringList{};
    QTest::newRow("many unclosed dollars in a row's cells")
        << "| a |\n|---|\n| " + QString("$a | ").repeated(20000) << "| a |\n|---|\n| " + QString("$a | ").repeated(20000)
        << QStringList{};
    QTest::newRow("a double bar outside tables")
        << "$\\|x\\|$ | b" << "MXQ0QXM | b" << QStringList{"i:\\|x\\|"};
}

void RichTextTest::protection()
{
    QFETCH(QString, markdown);
    QFETCH(QString, result);
    QFETCH(QStringList, spans);
    QList<RichText::MathSpan> found;
    QCOMPARE(RichText::protectMath(markdown, found), result);
    QStringList described;
    // The test for alone comes first, so that such a formula gets its own letter and isn't
    // reported as plain display. The plus binds tighter than the stream operator, so prefix and
    // TeX go into the list as one string.
    for (const auto& span : found)
        described << (span.alone ? "D:" : span.display ? "d:" : "i:") + span.tex;
    QCOMPARE(described, spans);
}

void RichTextTest::repair_data()
{
    QTest::addColumn<QString>("tex");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("repaired");

    // In these rows the single backslashes are C++ escapes: the input holds control characters,
    // and the result holds the backslash and letter they came from.
    QTest::newRow("form feed") << "a+\frac{1}{2}" << true << "a+\\frac{1}{2}";
    QTest::newRow("backspace, tab") << "\beta+\theta+\t" << false << "\\beta+\\theta+\\t";
    // A carriage return before a letter becomes a command again, the one before the digit 5 stays,
    // since no command starts with a digit. The line feeds two rows on follow the same rule.
    QTest::newRow("carriage return") << "\rho \r5" << false << "\\rho \r5";
    QTest::newRow("inline line feed") << "x\nu" << false << "x\\nu";
    QTest::newRow("inline line feed, digit") << "x\n2" << false << "x\n2";
    // When strict, a line feed may be a real line break, so it is repaired just where the whole
    // word after it completes a command: abla and eq do.
    QTest::newRow("strict tail") << "\nabla f \neq 0" << true << "\\nabla f \\neq 0";
    // The first line feed is followed by b alone and stays a break after the row's end; the second
    // is followed by u and becomes \nu. Repairing both would spoil the first row break's line.
    QTest::newRow("strict row break") << "a \\\\\nb &= c \\\\\nu" << true
                                      << "a \\\\\nb &= c \\\\\\nu";
    QTest::newRow("strict longer word") << "x\nablax" << true << "x\nablax";
}

void RichTextTest::repair()
{
    QFETCH(QString, tex);
    QFETCH(bool, strict);
    QFETCH(QString, repaired);
    QCOMPARE(RichText::repairMath(tex, strict), repaired);
}

void RichTextTest::bareMath_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("wrapped");

    QTest::newRow("energy") << "the energy E = mc² holds" << "the energy \\(E = \\mathrm{mc}^{2}\\) holds";
    // Words of two letters beside a formula are drawn into it as upright text, longer ones end it:
    // is joins, where and large don't. The expected strings here pin down that behaviour,
    // including for so and or below.
    QTest::newRow("two-letter word joins") << "where x^2 is large"
                                           << "where \\(x^{2} \\mathrm{is}\\) large";
    // A script of several letters is written in one of three ways: a word such as eff is set
    // upright, a name TeX knows such as max becomes its command, and a pair of indices such as ij
    // stays as letters. The comma and the full stop remain outside the formulas.
    QTest::newRow("script words") << "with T_eff and x_max, then x_ij."
                                  << "with \\(T_{\\mathrm{eff}}\\) and \\(x_{\\max}\\), then \\(x_{ij}\\).";
    QTest::newRow("short words join") << "so x_1 or y" << "\\(\\mathrm{so} x_{1} \\mathrm{or} y\\)";
    QTest::newRow("cyrillic prose") << "Енергията x_i е малка" << "Енергията \\(x_{i}\\) е малка";
    QTest::newRow("plain prose") << "Hello world, this is fine." << "Hello world, this is fine.";
    QTest::newRow("brackets and star") << "then (a_1 + b*) holds" << "then \\((a_{1} + b^{*})\\) holds";
    // A bracket goes into the formula only with its partner. The second one here is never closed,
    // so it stays in the prose and the formula starts after it.
    QTest::newRow("brackets") << "see (x_1, y) and (x_2 + y then"
                              << "see \\((x_{1}, y)\\) and (\\(x_{2} + y\\) then";
    QTest::newRow("unicode symbols") << "so that α ≤ β holds" << "so that \\(α ≤ β\\) holds";
    QTest::newRow("subscript digits") << "x₁ + x₂" << "\\(x_{1} + x_{2}\\)";
    QTest::newRow("sum and percent") << "Σ_i w_i = 100%" << "\\(\\sum _{i} w_{i} = 100\\%\\)";
    QTest::newRow("code stays") << "`a_b` and ```x_y```" << "`a_b` and ```x_y```";
    QTest::newRow("fence stays") << "```\nx_1\n```\nx_1" << "```\nx_1\n```\n\\(x_{1}\\)";
    QTest::newRow("tilde and indented fences stay") << "~~~\nx_1\n~~~\n  ```\ny^2\n  ```\nx_1"
                                                    << "~~~\nx_1\n~~~\n  ```\ny^2\n  ```\n\\(x_{1}\\)";
    // What comes before the underscore decides: the bases here have two letters or more and are
    // left as names, while the single letters in x_max or T_eff above make a formula.
    QTest::newRow("identifiers and file names") << "set user_id and dx_dt in data_set.csv now"
                                                << "set user_id and dx_dt in data_set.csv now";
    QTest::newRow("links") << "see https://example.org/x_1?q=c_d, mail a_b@example.org or (www.x.org/a_b)"
                           << "see https://example.org/x_1?q=c_d, mail a_b@example.org or (www.x.org/a_b)";
    // Units, signs and powers of ten are drawn as written; a formula beside
    // them stays one.
    QTest::newRow("cyrillic units") << "площ 120 м², обем 1 250 м³, плътност 2,4 т/м³ и Н₂О"
                                    << "площ 120 м², обем 1 250 м³, плътност 2,4 т/м³ и Н₂О";
    QTest::newRow("si units after numbers") << "a = 9,81 m/s² on 5 μm and 120m² at 3 kN/m²"
                                            << "a = 9,81 m/s² on 5 μm and 120m² at 3 kN/m²";
    QTest::newRow("powers of ten") << "scale x10⁻³, then ×10³ or 1,2×10³" << "scale x10⁻³, then ×10³ or 1,2×10³";
    // A number followed by s² would read as a unit, as in the rows above, but here the sum goes on
    // to a second term and the whole of it is a formula.
    QTest::newRow("a polynomial is no unit") << "so 2 s² + 3 s holds" << "\\(\\mathrm{so} 2 s^{2} + 3 s\\) holds";
    QTest::newRow("a variable after a number is no unit") << "so E = 2 m c^2 holds"
                                                          << "\\(\\mathrm{so} E = 2 m c^{2}\\) holds";
    // The formula ends after the 5, and the unit with its space stays in the text. Compare the
    // energy row, where the raised 2 belongs to a formula and is rewritten as ^{2}.
    QTest::newRow("a formula beside a unit") << "where x_1 = 5 m²" << "where \\(x_{1} = 5\\) m²";
    // The escaped pipe is neither dropped nor drawn into a formula; it parts the line into two
    // formulas.
    QTest::newRow("escaped pipe") << "x_1 \\| x_2" << "\\(x_{1}\\) \\| \\(x_{2}\\)";
    QTest::newRow("cells of a table")
        << "| x^2 + y^2 = r^2 | 120 м² | ‖v‖ |\n|---|---|---|"
        << "| \\(x^{2} + y^{2} = r^{2}\\) | 120 м² | \\(\\Vert v\\Vert \\) |\n|---|---|---|";
    QTest::newRow("formula beside a link") << "so x^2 https://example.org/a_b" << "\\(\\mathrm{so} x^{2}\\) https://example.org/a_b";
}

void RichTextTest::bareMath()
{
    QFETCH(QString, markdown);
    QFETCH(QString, wrapped);
    QCOMPARE(RichText::wrapAllBareMath(markdown), wrapped);
}

void RichTextTest::restyledMarkdown()
{
    const QString markdown = QStringLiteral(
        "# One\n\n## Two\n\n### Three\n\nSome **bold** and `code` with "
        "[a link](https://example.org) and snake_case_name, \\(x\\).\n\n- item\n\nLast.");
    // The arguments are the text, its size in pixels, the text colour, the link colour and the
    // width to fit; with a width of 0 there is nothing to fit formulas to. This order holds for
    // the calls in the tests below.
    const QString html = m_rich.html(markdown, 20, Qt::black, QColor("#123456"), 0);

    QVERIFY(!html.contains("<body"));
    QVERIFY(html.startsWith("<h1"));
    // The sizes of the three headings follow from the text size of 20: 1.45 × 20 = 29, 1.25 × 20 =
    // 25 and 1.1 × 20 = 22.
    QVERIFY(html.contains("font-size:29px;"));
    QVERIFY(html.contains("font-size:25px;"));
    QVERIFY(html.contains("font-size:22px;"));
    QVERIFY(html.contains("font-weight:600;"));
    QVERIFY(!html.contains("font-weight:700;"));
    QVERIFY(html.contains("font-family:'JetBrains Mono';\">code</span>"));
    QVERIFY(html.contains("<a href=\"https://example.org\"><span style=\" color:#123456;\">a link"));
    // The identifier keeps its underscores, neither emphasised nor underlined.
    QVERIFY(html.contains("snake_case_name, <span"));
    QVERIFY(!html.contains("underline"));
    QVERIFY(!html.contains("italic"));
    // Blocks have no space above, 0.6 of the font size below, the last none.
    QVERIFY(!html.contains(QRegularExpression("margin-top:[1-9]")));
    // The space is 0.6 × 20 = 12 px, and 0.6 × 15 = 9 px in the small text below, where three
    // paragraphs have two gaps between them.
    QCOMPARE(html.count("margin-bottom:12px;"), 2);
    const qsizetype last = html.lastIndexOf("<p ");
    // The search starts at the last paragraph, so a zero margin of an earlier block can't satisfy
    // it, and a margin that isn't found gives -1, which fails too.
    QVERIFY(html.indexOf("margin-bottom:0px;", last) > last);
    QVERIFY(html.endsWith("Last.</p>"));

    const QString small = m_rich.html("a\n\nb\n\nc", 15, Qt::black, Qt::blue, 0);
    QCOMPARE(small.count("margin-bottom:9px;"), 2);
}

void RichTextTest::formulaImages()
{
    // A half-transparent colour with four different bytes shows both that alpha is kept and that
    // it is written first: 80112233.
    const QColor color(0x11, 0x22, 0x33, 0x80);
    const QString html = m_rich.html("Let $x^2$ and $y$ be", 20, color, Qt::blue, 0);
    const QList<Image> images = imagesOf(html);
    QCOMPARE(images.size(), 2);
    QCOMPARE(texOf(images[0]), QString("x^2"));
    QCOMPARE(images[0].parts[0], QString("i"));
    // Formulas are set at 1.1 times the text size, so 20 gives 22.00. The size is written with two
    // decimals.
    QCOMPARE(images[0].parts[1], QString("22.00"));
    QCOMPARE(images[0].parts[2], QString("80112233"));
    QCOMPARE(images[0].parts[5], QString("0"));
    QVERIFY(html.contains("<span style=\"font-size:20px;\"><img src=\"image://math/i/22.00/"));
    QVERIFY(html.contains("style=\"vertical-align: middle;\" /></span>"));

    // The margins centre the baseline on the x-height and make the height whole.
    const MathFormula formula("x^2", false, 22);
    QFont font = QGuiApplication::font();
    font.setPixelSize(20);
    const double xh = QFontMetrics(font).xHeight();
    // There is at least one pixel above the formula, and more when it hangs low. With an x-height
    // of 10, an ascent of 18 and a descent of 0, 5 + 0 - 18 is negative and the space is 1; with
    // an ascent of 6 and a descent of 8, 5 + 8 - 6 = 7 and the space is 8. The font must have the
    // same pixel size as the text rendered above.
    const double top = qMax(xh / 2 + formula.descent() - formula.ascent(), 0.0) + 1;
    QCOMPARE(images[0].parts[3], QString::number(top, 'f', 2));
    // The space below takes up whatever fraction is left, which is how the four parts add up to
    // the whole number in the height attribute. The field has two decimals, hence the tolerance.
    const double bottom = images[0].parts[4].toDouble();
    QVERIFY(qAbs(top + formula.ascent() + formula.descent() + bottom - images[0].height) < 0.01);
    // Taking off 0.001 before rounding up keeps a tiny excess from costing a pixel: a width of
    // 30.0004 gives 30, one of 30.2 gives 31.
    QCOMPARE(images[0].width, int(std::ceil(formula.width() - 0.001)));

    // A placeholder number that names no formula renders an empty one.
    const QString stray = m_rich.html("MXQ7QXM", 20, color, Qt::blue, 0);
    // The text holds no formula, so index 7 is past the end of an empty list. Anyone can type such
    // a word, and it must lead to an empty image instead of a read out of range.
    QCOMPARE(imagesOf(stray).size(), 1);
    QCOMPARE(texOf(imagesOf(stray)[0]), QString());
}

void RichTextTest::aloneDisplayFormula()
{
    const QString alone = m_rich.html("Text\n\n$$\\sum_{i=1}^n i$$\n\nmore", 16, Qt::black,
                                      Qt::blue, 400);
    QVERIFY(alone.contains("<p align=\"center\" style="));
    const QList<Image> images = imagesOf(alone);
    QCOMPARE(images.size(), 1);
    QCOMPARE(images[0].parts[0], QString("d"));
    // The image of a formula standing alone is as wide as the text, and the formula is moved to
    // the middle by its left field: at a formula width of 61.5 that is (400 - 61.5) / 2 = 169.25,
    // rounded down to 169.
    QVERIFY(qAbs(images[0].width - 400) <= 1);
    const MathFormula formula("\\sum_{i=1}^n i", true, 1.1 * 16);
    QCOMPARE(images[0].parts[5].toInt(), int(std::floor((400 - formula.width()) / 2)));

    const QString indented = m_rich.html("  $$\\sum_{i=1}^n i$$", 16, Qt::black, Qt::blue, 400);
    // Two leading spaces make the formula display but not alone, so it isn't centred and has no
    // space to its left.
    QCOMPARE(imagesOf(indented)[0].parts[5], QString("0"));
}

void RichTextTest::wideFormulasShrink()
{
    const QString tex = "a+b+c+d+e+f+g+h+i+j+k+l+m+n+o+p";
    const double size = 1.1 * 20;
    // The natural width at full size is the base for the limits below, so the test doesn't depend
    // on the font's actual measures.
    const double width = MathFormula(tex, false, size).width();

    const QString fits = m_rich.html("$" + tex + "$", 20, Qt::black, Qt::blue, width / 1.25);
    // A formula 1.25 times too wide shrinks by just that: 22 / 1.25 = 17.6, which is above the
    // floor of 0.7 × 22 = 15.4.
    QVERIFY(qAbs(imagesOf(fits)[0].parts[1].toDouble() - size / 1.25) < 0.01);

    // Never below 70 % of its size: past that the formula is wider.
    for (const double times : {1.5, 3.0}) {
        // A factor of 1.5 is only just past the floor, which is reached at 1 / 0.7, about 1.43:
        // fitting would need 22 / 1.5 = 14.67, so the size stops at 15.40. The image is then wider
        // than the room it was given, as the last check expects.
        const QString floor = m_rich.html("$" + tex + "$", 20, Qt::black, Qt::blue, width / times);
        QCOMPARE(imagesOf(floor)[0].parts[1], QString::number(0.7 * size, 'f', 2));
        QVERIFY(imagesOf(floor)[0].width > width / times);
    }
}

void RichTextTest::delimitersTurnOffBareMath()
{
    const QString bare = m_rich.html("the energy E = mc² holds", 14, Qt::black, Qt::blue, 0);
    QCOMPARE(imagesOf(bare).size(), 1);
    QCOMPARE(texOf(imagesOf(bare)[0]), QString("E = \\mathrm{mc}^{2}"));

    // The sentence is the one from above with an escaped dollar added. That alone marks the text
    // as written with delimiters in mind, and the bare formula is then left as typed.
    const QString trusted = m_rich.html("the energy E = mc² holds, price \\$5", 14, Qt::black,
                                        Qt::blue, 0);
    QVERIFY(imagesOf(trusted).isEmpty());
    QVERIFY(trusted.contains(QStringLiteral("E = mc² holds")));

    // This text has no delimiter, so bare math is looked for; both the inline code and the fenced
    // block must still be passed over.
    const QString code = m_rich.html("Run `x_1 = y^2` now\n\n```\nz_1 = w^2\n```", 14, Qt::black,
                                      Qt::blue, 0);
    QVERIFY(imagesOf(code).isEmpty());
    QVERIFY(code.contains("x_1 = y^2"));
    QVERIFY(code.contains("z_1 = w^2"));
}

void RichTextTest::renderedTextIsKept_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<double>("size");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("link");
    QTest::addColumn<double>("width");
    // This has to be the same string as the first text rendered in renderedTextIsKept, or the row
    // named same would compare two different texts.
    const QString wide = "[a](https://example.org) $\\sum_{i=1}^{n} x_i^2 + y_i^2 + z_i^2 + w_i^2$";
    // Each of the rows after this one changes one input and leaves the rest, so a failure names
    // the input that the kept result doesn't take into account.
    QTest::newRow("same") << wide << 14.0 << QColor(Qt::black) << QColor(Qt::blue) << 0.0;
    QTest::newRow("other text") << wide + " и още" << 14.0 << QColor(Qt::black) << QColor(Qt::blue) << 0.0;
    // Half a pixel is enough to need a new rendering: the formula goes from 1.1 × 14 = 15.40 to
    // 1.1 × 14.5 = 15.95.
    QTest::newRow("other size") << wide << 14.5 << QColor(Qt::black) << QColor(Qt::blue) << 0.0;
    QTest::newRow("other colour") << wide << 14.0 << QColor("#010203") << QColor(Qt::blue) << 0.0;
    QTest::newRow("other link colour") << wide << 14.0 << QColor(Qt::black) << QColor("#123456") << 0.0;
    // At 40 pixels the formula has to shrink, so the new width is sure to change the HTML.
    QTest::newRow("other width") << wide << 14.0 << QColor(Qt::black) << QColor(Qt::blue) << 40.0;
}

// A text rendered again comes from what was kept; a change of any input
// renders anew, as a fresh renderer would.
void RichTextTest::renderedTextIsKept()
{
    QFETCH(QString, markdown);
    QFETCH(double, size);
    QFETCH(QColor, color);
    QFETCH(QColor, link);
    QFETCH(double, width);
    RichText rich;
    const QString first = rich.html("[a](https://example.org) $\\sum_{i=1}^{n} x_i^2 + y_i^2 + z_i^2 + w_i^2$", 14,
                                    Qt::black, Qt::blue, 0);
    const QString again = rich.html(markdown, size, color, link, width);
    // A temporary renderer has nothing kept, so its result is the measure for the one that does.
    const QString fresh = RichText().html(markdown, size, color, link, width);
    QCOMPARE(again, fresh);
    // The tag is a plain character pointer; comparing it with a QByteArray compares the
    // characters, not the addresses. Equal text alone wouldn't show that the rendering was
    // skipped, so the row named same also compares the addresses of the two strings' data, which
    // implicit sharing keeps equal for copies.
    const bool same = QTest::currentDataTag() == QByteArray("same");
    QCOMPARE(again == first, same);
    // Kept, not rendered twice: the same characters are handed out.
    if (same)
        QCOMPARE(again.constData(), first.constData());
}

void RichTextTest::localImagesStay()
{
    // Inline data and the app's own math images are no fetch: they stay images.
    const QString data = QStringLiteral("data:image/png;base64,iVBORw0KGgo=");
    QString html = m_rich.html("<img src=\"" + data + "\" alt=\"d\"/> and <img src=\"qrc:/icon.png\"/>", 14,
                               Qt::black, Qt::blue, 0);
    QVERIFY2(html.contains("<img src=\"" + data + "\"") && html.contains("<img src=\"qrc:/icon.png\""),
             qPrintable(html));
    // A table cell's background from outside goes; the cell stays.
    html = m_rich.html("<table><tr><td background=\"http://e.example/bg.png\">клетка</td></tr></table>", 14,
                       Qt::black, Qt::blue, 0);
    QVERIFY2(html.contains(QStringLiteral("клетка")) && !html.contains("e.example"), qPrintable(html));
}

void RichTextTest::markdownReadToTheEnd()
{
    // An open void tag must not end the import: the rest of the message stays.
    const QString html = m_rich.html("first<br>line\n\n| a | b<br>c |\n|---|---|\n| d | <img src=\"x.png\"> |\n\nlater "
                                     "paragraph",
                                     14, Qt::black, Qt::blue, 0);
    QVERIFY2(html.contains("later paragraph"), qPrintable(html));
    QVERIFY(html.contains("<table"));
    QVERIFY(html.contains("first<br />line"));
}

// A model's long paragraph, of many lines, entities, unclosed formulas, tags
// or addresses, is read in one pass: neither the paragraph's layout nor the
// rest of the text is gone through again at each of its pieces.
void RichTextTest::longParagraphs_data()
{
    // The piece is a part of the result that each repeat must leave exactly once, so its count
    // shows that nothing was lost on the way to the end.
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("count");

    QTest::newRow("20 000 lines") << QString("a b c\n").repeated(20000) << "a b c" << 20000;
    QTest::newRow("20 000 entities") << QString("&amp;&#x221E;&nbsp;").repeated(20000) << "\u221E" << 20000;
    // Nothing closes these openers, so Markdown reads each backslash as an escape and drops it:
    // \(a \[b comes out as (a [b.
    QTest::newRow("30 000 unclosed formulas in a cell")
        << "| a |\n|---|\n| " + QString("\\(a \\[b ").repeated(30000) + "|" << "(a [b" << 30000;
    QTest::newRow("40 000 unpaired tags") << QString("<span a=1>x").repeated(40000) << "&lt;span a=1&gt;x"
                                          << 40000;
    // The address is counted with mailto: in front because the bare address is also the link's
    // text and would be found twice.
    QTest::newRow("60 000 addresses") << QString("a@b.org ").repeated(60000) << "mailto:a@b.org" << 60000;
}

void RichTextTest::longParagraphs()
{
    QFETCH(QString, markdown);
    QFETCH(QString, piece);
    QFETCH(int, count);
    QElapsedTimer timer;
    timer.start();
    // A new renderer makes sure the time measured is that of a real rendering.
    const QString html = RichText().html(markdown, 14, Qt::black, Qt::blue, 600);
    QCOMPARE(html.count(piece), count);
    // The limit leaves much room for slow machines: it is there to catch time that grows with the
    // square of the length, and a failure prints the milliseconds used.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void RichTextTest::unpairedTagsKeepTheRest()
{
    const QString html = m_rich.html("Use std::vector<int> or <T> here.\n\nNext paragraph.", 14, Qt::black,
                                     Qt::blue, 0);
    QVERIFY2(html.contains("std::vector&lt;int&gt; or &lt;T&gt; here."), qPrintable(html));
    QVERIFY(html.contains("Next paragraph."));
}

void RichTextTest::linksKeepTheirAddresses()
{
    const QString html = m_rich.html("<https://example.org/a_b>, https://example.org/c_d and first_last@example.org",
                                     14, Qt::black, Qt::blue, 0);
    QVERIFY2(html.contains("href=\"https://example.org/a_b\""), qPrintable(html));
    QVERIFY(html.contains("href=\"https://example.org/c_d\""));
    QVERIFY(html.contains("href=\"mailto:first_last@example.org\""));
    QVERIFY(!html.contains("image://math/"));
    const QString names = m_rich.html("the user_id column of data_set.csv", 14, Qt::black, Qt::blue, 0);
    QVERIFY(!names.contains("image://math/"));
    QVERIFY(names.contains("user_id") && names.contains("data_set.csv"));
}

void RichTextTest::remoteImagesAreLinks_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("link"); // the address the image became a link to, as the HTML writes it
    QTest::addColumn<QString>("text"); // the link's text

    QTest::newRow("Markdown image") << "Виж ![графика на цел](http://127.0.0.1:9/x.png?goal=цел) тук"
                                    << "http://127.0.0.1:9/x.png?goal=цел" << "графика на цел";
    QTest::newRow("reference image") << "![r][ref]\n\n[ref]: https://e.example/r.png \"t\""
                                     << "https://e.example/r.png" << "r";
    // The image's own address becomes the link, not the address of the link around it.
    QTest::newRow("image inside a link") << "[![знак](https://e.example/b.svg)](https://e.example/)"
                                         << "https://e.example/b.svg" << "знак";
    QTest::newRow("HTML image") << "текст <img src=\"https://e.example/p.gif\" alt=\"пиксел\"> край"
                                << "https://e.example/p.gif" << "пиксел";
    // Without an alternative text the address serves as the link's text. Both are compared as
    // HTML, where the ampersand is written as an entity.
    QTest::newRow("HTML image without alternative text") << "<img src='http://e.example/z.png?a=1&b=2'/>"
                                                         << "http://e.example/z.png?a=1&amp;b=2"
                                                         << "http://e.example/z.png?a=1&amp;b=2";
    QTest::newRow("image in a table cell") << "| a | b |\n|---|---|\n| ![c](//e.example/c.png) | d |"
                                           << "//e.example/c.png" << "c";
    // Local files and relative addresses are treated like remote ones: none of them stays an
    // image.
    QTest::newRow("local file") << "<img src=\"file:///etc/hostname\" alt=\"файл\"/>" << "file:///etc/hostname"
                                << "файл";
    QTest::newRow("relative address") << "![a](pics/a.png)" << "pics/a.png" << "a";
}

void RichTextTest::remoteImagesAreLinks()
{
    QFETCH(QString, markdown);
    QFETCH(QString, link);
    QFETCH(QString, text);
    // The formula in front proves that the two kinds of image are told apart in one text: after
    // rendering, exactly one image is left and it is the formula's.
    const QString html = m_rich.html("Формула $x^2$.\n\n" + markdown, 14, Qt::black, QColor(0x123456), 0);
    // The formula is still an image; the other image is gone, its address a
    // link in the link colour.
    QVERIFY2(html.count("<img ") == 1 && html.contains("<img src=\"image://math/"), qPrintable(html));
    // Passing both values in one call fills the two places in a single pass, so a percent sign in
    // an address can't be taken for a place marker.
    QVERIFY2(html.contains(QStringLiteral("<a href=\"%1\"><span style=\" color:#123456;\">%2</span></a>").arg(link, text)),
             qPrintable(html));
}

void RichTextTest::plainLine_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("line");
    // Everything ends up in one line: the paragraph break becomes a space, and the marks of
    // Markdown and TeX are gone.
    QTest::newRow("marks and commands") << "**Label:**\n\n$$\\frac{a}{b}$$ and \\textbf{x}, `code`, \\mathrm{d}x"
                                        << "Label: a/b and x, code, dx";
    QTest::newRow("powers and roots") << "Ефект на $\\alpha^2$ върху $\\sqrt 2$" << "Ефект на α² върху √2";
    QTest::newRow("subscript word") << "$\\mu_{\\max}$ за 3–4 седмици" << "μₘₐₓ за 3–4 седмици";
    // A part with more than one term gets brackets, so that the division still reads right. K_S
    // keeps its underscore because Unicode has no lowered capital S.
    QTest::newRow("fraction of a sum") << "$\\frac{S}{K_S + S}$" << "S/(K_S + S)";
    QTest::newRow("relation and accent") << "\\(x^{n+1} \\le \\hat{y}_i\\)" << "xⁿ⁺¹ ≤ ŷᵢ";
    QTest::newRow("degrees") << "при $T < 12\\,^{\\circ}\\mathrm{C}$" << "при T < 12 °C";
    QTest::newRow("sum and percent") << "$\\sum_{i} w_i = 100\\%$" << "∑ᵢ wᵢ = 100%";
    // Brackets go round the fraction because its power would otherwise apply to the 2 alone.
    QTest::newRow("cube root, delimiters") << "$\\sqrt[3]{x+1}$ и $\\left(\\frac{1}{2}\\right)^2$"
                                           << "∛(x+1) и (1/2)²";
    // One character without a raised form is enough to write the whole exponent in brackets after
    // a caret, instead of raising just a part of it.
    QTest::newRow("no superscript form") << "$e^{-\\lambda t}$" << "e^(−λt)";
    QTest::newRow("display and text") << "\\[\\text{общо } N\\] \\(a \\in A\\)" << "общо N a ∈ A";
    QTest::newRow("bare formula") << "so x_1 or y" << "so x₁ or y";
    QTest::newRow("known command in prose") << "Ефект на \\alpha върху растежа" << "Ефект на α върху растежа";
    // In prose a backslash goes away only before a name known as a command, as in the row above.
    // Inside a formula, as in the row below, even an unknown name loses its backslash and braces.
    QTest::newRow("backslash that is no command") << "файл C:\\data\\run.csv" << "файл C:\\data\\run.csv";
    QTest::newRow("unknown command") << "$\\foo{x}$" << "foox";
}

void RichTextTest::listMarksAreText_data()
{
    QTest::addColumn<QString>("markdown");
    // The number of the block in the rendered document, from 0. Every list item is a block of its
    // own, so the second item has number 1.
    QTest::addColumn<int>("block");
    QTest::addColumn<QString>("start");
    // The left margin grows by 40 for each list level, hence 80 for a nested item and 0 for a
    // paragraph outside lists.
    QTest::addColumn<int>("margin");
    // A tall formula makes its line tall; a mark drawn by the list would sit
    // at the line's top, a mark that is text sits on its baseline.
    QTest::newRow("bullet beside a tall formula") << "- $\\displaystyle\\sum_{i=1}^{n} \\frac{a_i}{b_i}$ общо\n- второ"
                                                  << 0 << QString("• ") << 40;
    QTest::newRow("second bullet") << "- първо\n- второ" << 1 << QString("• второ") << 40;
    QTest::newRow("nested bullet") << "- първо\n  - вложено" << 1 << QString("◦ вложено") << 80;
    QTest::newRow("numbered") << "1. едно\n2. две" << 1 << QString("2. две") << 40;
    QTest::newRow("task") << "- [ ] задача" << 0 << QString("☐ задача") << 40;
    QTest::newRow("paragraph after the list") << "- точка\n\nТекст." << 1 << QString("Текст.") << 0;
}

void RichTextTest::listMarksAreText()
{
    QFETCH(QString, markdown);
    QFETCH(int, block);
    QFETCH(QString, start);
    QFETCH(int, margin);
    QTextDocument doc;
    doc.setHtml(m_rich.html(markdown, 14, Qt::black, Qt::blue, 0));
    const QTextBlock b = doc.findBlockByNumber(block);
    QVERIFY(b.isValid());
    QVERIFY2(b.text().startsWith(start), qPrintable(b.text()));
    // A block that still belonged to a list would get a second mark, drawn by the list itself next
    // to the one in the text.
    QVERIFY(!b.textList());
    QCOMPARE(b.blockFormat().leftMargin(), margin);
    if (margin > 0) {
        // The mark hangs in the margin: the words of every line start at it.
        QFont font = QGuiApplication::font();
        font.setPixelSize(14);
        // The mark is the start up to and including its first space, so this measures "• " or "2.
        // ". The first line is pulled back by that width: for a mark 11 wide it starts at 40 - 11
        // = 29, its words at 40 like the lines below. The font size must equal the one passed to
        // the renderer.
        const qreal mark = QFontMetricsF(font).horizontalAdvance(start.left(start.indexOf(u' ') + 1));
        QVERIFY(qAbs(b.blockFormat().textIndent() + mark) < 0.6);
    }
}

void RichTextTest::numbersStayWhole_data()
{
    QTest::addColumn<QString>("markdown");
    // A value with its dash guards the break before the dash, the bare number the break after it.
    QTest::addColumn<QStringList>("neverStart"); // no line begins with these
    QTest::newRow("a range") << QStringLiteral("Покритието расте през седмици 19–27 и после спада")
                             << QStringList{"27", "–27"};
    QTest::newRow("a spaced range") << QStringLiteral("Покритието расте през седмици 19 – 27 и после спада")
                                    << QStringList{"27", "– 27"};
    QTest::newRow("a percent") << QStringLiteral("Закъсненията падат с около 12 % за година при доставките")
                               << QStringList{"%"};
    QTest::newRow("a unit") << QStringLiteral("Кофражът се сваля след поне 7 дни при температура 5 °C")
                            << QStringList{"дни", "°C"};
    QTest::newRow("groups of digits and a currency")
        << QStringLiteral("Пилотната линия струва 123 456 лв., а буферите 1 234 567 лв. за целия срок")
        << QStringList{"456", "234", "567", "лв."};
    QTest::newRow("an abbreviated unit") << QStringLiteral("Засаждането отнема 4 седм. вместо 10 седм. без утайка")
                                         << QStringList{"седм."};
}

// What a plain text shows (a detail row, a table cell) holds its numbers the
// same way; words and short lists of numbers are left as they are.
void RichTextTest::plainNumbersStayWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The spaces inside a number and before its unit become no-break spaces; the expected strings
    // are put together from this one so that they can be told from ordinary spaces.
    const QString nb(QChar(0x00A0));
    QTest::newRow("sum") << QStringLiteral("123 456 лв.") << QStringLiteral("123") + nb + "456" + nb + "лв.";
    QTest::newRow("millions") << QStringLiteral("1 234 567") << QStringLiteral("1") + nb + "234" + nb + "567";
    QTest::newRow("weeks") << QStringLiteral("за 4 седм.") << QStringLiteral("за 4") + nb + "седм.";
    QTest::newRow("percent") << QStringLiteral("около 15 %") << QStringLiteral("около 15") + nb + "%";
    QTest::newRow("units of a table's cells")
        << QStringLiteral("−4 °C, 1 250 м³, 2,4 т/м³, ±0,5 % и 3 ‰")
        << QStringLiteral("−4") + nb + "°C, 1" + nb + "250" + nb + "м³, 2,4" + nb + "т/м³, ±0,5" + nb + "% и 3" + nb
            + "‰";
    // Only groups of three digits are joined: the six digits after 12 are no group, and the
    // numbers of the list are parted by commas, so their spaces stay breakable.
    QTest::newRow("a list") << QStringLiteral("стъпки 1, 2, 12 345678") << QStringLiteral("стъпки 1, 2, 12 345678");
    // The full word for weeks is left to wrap freely, while its abbreviation three rows up is held
    // to the number.
    QTest::newRow("a long word") << QStringLiteral("след 3 седмици") << QStringLiteral("след 3 седмици");
}

void RichTextTest::plainNumbersStayWhole()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(m_rich.joinNumbersText(text), shown);
}

// However narrow the text, a line never starts inside a number's range or
// with the unit of the number that ends the line before; copied, the text
// is as it was written.
void RichTextTest::numbersStayWhole()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, neverStart);
    // The width is fitted by the document below and not by the renderer, so one rendering serves
    // all the widths.
    const QString html = m_rich.html(markdown, 14, Qt::black, Qt::blue, 0);
    QTextDocument document;
    document.setHtml(html);
    // In all (420 - 90) / 3 + 1 = 111 widths, close enough together for the line ends to move
    // through the sentence in small steps.
    for (int width = 90; width <= 420; width += 3) {
        document.setTextWidth(width);
        QVERIFY(document.size().height() > 0); // lays the lines out
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            for (int i = 1; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                // The invisible joiner is taken out and no-break spaces are made ordinary, as a
                // line starting with a joiner and then the number would otherwise pass unnoticed,
                // and "– 27" would never match.
                const QString text = block.text()
                                         .mid(line.textStart(), line.textLength())
                                         .remove(QChar(RichText::wordJoiner))
                                         .replace(QChar(0x00A0), u' ');
                for (const QString& start : neverStart)
                    QVERIFY2(!text.startsWith(start), qPrintable(QStringLiteral("%1 px: „%2“").arg(width).arg(text)));
            }
        }
    }
    // The document's count includes the separator that ends its last block, so the last position
    // is one less. The comparison with the source shows that the joiners and no-break spaces don't
    // reach the clipboard.
    RichText::copyRange(&document, 0, document.characterCount() - 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), markdown);
}

void RichTextTest::plainLine()
{
    QFETCH(QString, markdown);
    QFETCH(QString, line);
    QCOMPARE(m_rich.plain(markdown), line);
}

// A text holds a formula when rendering finds one between delimiters. Bare
// math, which rendering wraps where a text has no delimiter at all, does not
// count: a file name or a short label must be able to stay plain text.
void RichTextTest::textsWithFormulas_data()
{
    QTest::addColumn<QString>("markdown");
    // Tells whether a formula between delimiters was found. It is kept apart from the number of
    // images because bare math gives an image and yet counts as no formula here.
    QTest::addColumn<bool>("math");
    QTest::addColumn<int>("images"); // formula images of the rendered text

    QTest::newRow("inline") << "закъснението намалява с $\\Delta T \\approx 0.2\\,T_0$" << true << 1;
    QTest::newRow("display") << "$$E = mc^2$$" << true << 1;
    QTest::newRow("parentheses") << "скорост \\(k_N\\) на ден" << true << 1;
    QTest::newRow("brackets") << "\\[a + b\\]" << true << 1;
    QTest::newRow("prices") << "costs $5 and $6" << false << 0;
    QTest::newRow("dollar and space") << "a $ x$ b" << false << 0;
    QTest::newRow("blank line ends the search") << "$a\n\nb$" << false << 0;
    QTest::newRow("no closer") << "\\(a + b" << false << 0;
    QTest::newRow("in code") << "`$x$` and ```\n$y$\n```" << false << 0;
    QTest::newRow("bare math") << "E = mc² holds" << false << 1;
    QTest::newRow("bare subscript") << "скорост k_N на ден" << false << 1;
    QTest::newRow("file name") << "obzor_cikal_1.md" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void RichTextTest::textsWithFormulas()
{
    QFETCH(QString, markdown);
    QFETCH(bool, math);
    QFETCH(int, images);
    QCOMPARE(m_rich.hasMath(markdown), math);
    QCOMPARE(imagesOf(m_rich.html(markdown, 13, Qt::black, Qt::blue, 0)).size(), images);
}

void RichTextTest::copyListsAndFormulas()
{
    const QString html = m_rich.html(
        "\n\nIntro $a_1$ here\n\n- first item\n- second item\n\n1. one\n2. two\n\n$$b^2$$", 14,
        Qt::black, Qt::blue, 0);
    QTextDocument doc;
    doc.setHtml(html);
    const QString plainText = doc.toPlainText();

    // From the middle of the first bullet to the end.
    const int middle = int(plainText.indexOf("item")) ;
    // The ends are given in reverse, as when selecting backwards, and must give the same text as
    // in order. The first bullet's mark and its first word lie outside the range, so they are
    // missing from the copy.
    RichText::copyRange(&doc, doc.characterCount() - 1, middle);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString("item\n• second item\n1. one\n2. two\n$$b^2$$"));

    // Everything: the formulas come back as TeX with their delimiters.
    RichText::copyRange(&doc, 0, doc.characterCount() - 1);
    const QString all = QGuiApplication::clipboard()->text();
    // The two line feeds at the start of the source are gone, and list items follow the paragraph
    // after a single line feed, since each block is one line of the copy.
    QVERIFY2(all.startsWith("Intro $a_1$ here\n• first item"), qPrintable(all));

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data->hasHtml());
    QVERIFY(data->html().contains("src=\"data:image/png;base64,"));
    QVERIFY(data->html().contains("alt=\"$a_1$\""));
    QVERIFY(!data->html().contains("image://math/"));

    // Punctuation kept on a formula's line is copied as the text it is.
    QTextDocument closing;
    closing.setHtml(m_rich.html("Тест ($p < 0.05$). Край", 14, Qt::black, Qt::blue, 0));
    RichText::copyRange(&closing, 0, closing.characterCount() - 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("Тест ($p < 0.05$). Край"));
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->html().contains(QChar(RichText::wordJoiner)));

    // An empty range copies nothing.
    QGuiApplication::clipboard()->setText("kept");
    RichText::copyRange(&doc, 5, 5);
    RichText::copyRange(nullptr, 0, 5);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("kept"));
}

void RichTextTest::copiedImagesAreBlackPng()
{
    // Red text makes the change of colour measurable: had the copy kept its colour, the red
    // channel of its opaque pixels would be 255 and not 0.
    const QString html = m_rich.html("$x$", 20, QColor(255, 0, 0), Qt::blue, 0);
    const QString embedded = RichText::embedMathImages(html);
    static const QRegularExpression tag(
        "<img src=\"data:image/png;base64,([^\"]+)\" width=\"(\\d+)\" height=\"(\\d+)\" alt=\"\\$x\\$\" "
        "style=\"vertical-align:middle\" />");
    const auto match = tag.match(embedded);
    QVERIFY2(match.hasMatch(), qPrintable(embedded));
    const QImage png = QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()), "PNG");
    QVERIFY(!png.isNull());
    // The PNG has two pixels for each pixel of the size in the tag, so it stays sharp when
    // enlarged or printed. Its density of 5670 dots per metre is about 144 per inch.
    QCOMPARE(match.captured(2).toInt(), int(std::round(png.width() / 2.0)));
    QCOMPARE(match.captured(3).toInt(), int(std::round(png.height() / 2.0)));
    QCOMPARE(png.dotsPerMeterX(), 5670);
    const MathFormula formula("x", false, 22);
    // The height is first made whole with two pixels of margin and then doubled. With an ascent of
    // 9.7 and a descent of 0.3 the sum is 12, less 0.001 rounds up to 12 again, and the image is
    // 24 high.
    QCOMPARE(png.height(),
             int(std::ceil(std::ceil(formula.ascent() + formula.descent() + 2 - 0.001) * 2)));
    // Without this an image with no opaque pixel at all would pass, as the colour check below
    // would never run.
    bool sawInk = false;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) {
            const QColor pixel = png.pixelColor(x, y);
            // Pixels on the smoothed edges are skipped, and only nearly opaque ones are checked
            // for their colour.
            if (pixel.alpha() > 200) {
                sawInk = true;
                QCOMPARE(pixel.red(), 0);
            }
        }
    }
    QVERIFY(sawInk);
    // A math image name without its seven fields is dropped.
    QCOMPARE(RichText::embedMathImages("a<img src=\"image://math/i/1/2\" />b"), QString("ab"));
}

void RichTextTest::copyMarkdown()
{
    QGuiApplication::clipboard()->setText("kept");
    // A text of nothing but white space counts as empty and must not replace what is on the
    // clipboard.
    m_rich.copyMarkdown(" \n\n  \n");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("kept"));

    const QString markdown = "\n\nArea $\\pi r^2$ here";
    m_rich.copyMarkdown(markdown);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The plain text is the Markdown unchanged, with its leading line feeds; only the HTML beside
    // it is rendered.
    QCOMPARE(data->text(), markdown);
    QVERIFY(data->html().startsWith("<html><body>"));
    QVERIFY(data->html().contains("alt=\"$\\pi r^2$\""));
    QVERIFY(data->html().contains("data:image/png;base64,"));
}

void RichTextTest::selectionOwner()
{
    RichText rich;
    QSignalSpy spy(&rich, &RichText::selectionOwnerChanged);
    // Held by a pointer so that the owner can be destroyed in the middle of the test.
    auto first = std::make_unique<QObject>();
    QObject second;
    rich.setSelectionOwner(nullptr);
    QCOMPARE(spy.count(), 0);
    rich.setSelectionOwner(first.get());
    // Setting the same owner again is no change and sends no signal, just as null over null sent
    // none above.
    rich.setSelectionOwner(first.get());
    QCOMPARE(spy.count(), 1);
    rich.setSelectionOwner(&second);
    QCOMPARE(spy.count(), 2);
    rich.setSelectionOwner(first.get());
    first.reset();
    // The renderer doesn't own the object and must not keep its address after it is gone: the
    // owner reads as null from then on.
    QCOMPARE(rich.selectionOwner(), nullptr);
    rich.setSelectionOwner(nullptr);
    // The third signal came from the change back to the first object. Its destruction sent none,
    // and setting null afterwards finds the owner already null and sends none either.
    QCOMPARE(spy.count(), 3);
    rich.setSelectionOwner(&second);
    QCOMPARE(spy.count(), 4);
}

// The macro writes the main function with the Qt application object that fonts and the clipboard
// need. The include after it is required because a class with Q_OBJECT declared in a source file
// has its generated code compiled in that same file.
QTEST_MAIN(RichTextTest)
#include "tst_richtext.moc"
