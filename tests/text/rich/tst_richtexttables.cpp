/*
 * Renders Markdown tables through RichText and checks what comes back in three places: the HTML
 * loaded into a QTextDocument, the clipboard, and the plain one-line form. The data functions pair
 * Markdown with a grid of expected cell strings. The helpers read a QTextTable back into the same
 * kind of grid, so one expectation serves both the rendered table and the table pasted from the
 * copied HTML. Column alignment, the text after a table and the places where lines break are
 * checked on the rendered document itself.
 */
#include "text/math/MathImageUrl.h"
#include "text/rich/RichText.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

// Tables as models write them, with units, signs, digit groups and formulas
// in their cells: every value stays in its own column, drawn as written, on
// every road that renders or copies Markdown.
class RichTextTablesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QTest finds a test's rows through the slot of the same name with _data added, so the two
    // names have to change together.
    void cellsAsShown_data();
    void cellsAsShown();
    void shapes_data();
    void shapes();
    void plainLine_data();
    void plainLine();

private:
    // One object serves the whole run, so anything it keeps from one row is still there for the
    // next.
    RichText m_rich;
};

namespace {

using Cells = QList<QStringList>;

// Looks at the direct children of the root frame only, so a table nested in another frame is not
// found. The document owns the result, which must not outlive it or a later setHtml. Null means
// there is no table, which callers check before use.
QTextTable* firstTable(const QTextDocument& document)
{
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame))
            return table;
    }
    return nullptr;
}

// A cell's text as the reader sees it: a formula as its TeX between dollars
// (from the math image, or from the alternative text of a copied PNG), the
// no-break spaces that hold numbers together as spaces.
QString shownText(const QTextTableCell& cell)
{
    QString text;
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        // A cell of two paragraphs reads "a\nb", so it cannot pass for a cell of one line. Leading
        // empty blocks add nothing.
        if (!text.isEmpty())
            text += u'\n';
        for (auto f = block.begin(); !f.atEnd(); ++f) {
            const QTextFragment fragment = f.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // An image's fragment text is just a placeholder character, so its content has to come
            // from the format instead.
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                const auto math = MathImageUrl::fromUrl(image.name());
                // With neither a math source nor an alternative text this adds an empty string,
                // and the comparison with the expected cell then shows the loss.
                text += math ? math->source() : image.property(QTextFormat::ImageAltText).toString();
            } else {
                text += fragment.text();
            }
        }
    }
    // Expected cells are typed with ordinary spaces. Joiners are dropped and no-break spaces
    // replaced, so that "120 м²" compares equal whichever characters hold it together.
    return text.remove(QChar(RichText::wordJoiner)).replace(QChar(0x00A0), u' ');
}

// Every cell of the table, row by row; a cell that spans columns is marked.
Cells cellsOf(const QTextTable& table)
{
    // A spanned row comes out shorter and with a marker such as "<2 columns>", so it cannot match
    // an expected row. Row spans get no marker: such a cell is listed again in each row it covers.
    Cells cells;
    for (int row = 0; row < table.rows(); ++row) {
        QStringList line;
        for (int column = 0; column < table.columns();) {
            const QTextTableCell cell = table.cellAt(row, column);
            line.append(cell.columnSpan() > 1 ? QStringLiteral("<%1 columns>").arg(cell.columnSpan())
                                              : shownText(cell));
            // cellAt gives the same cell for each column it spans, so the step skips the rest of
            // the span. The lower bound of 1 keeps the loop moving should a span ever be 0.
            column += qMax(1, cell.columnSpan());
        }
        cells.append(line);
    }
    return cells;
}

// Used in failure messages. The brackets make empty cells and stray spaces visible: {"А", ""}
// prints as "[А] []".
QString describe(const Cells& cells)
{
    QStringList rows;
    for (const QStringList& row : cells)
        rows.append(QStringLiteral("[") + row.join(QStringLiteral("] [")) + QStringLiteral("]"));
    return rows.join(u'\n');
}

// Copied, a row is one line with its cells between tabs; the whole text
// copied as HTML for a word processor keeps the columns.
void checkCopies(RichText& rich, const QString& markdown, const QTextDocument& document,
                                     const QTextTable& table, const Cells& cells)
{
    // The range runs from the table's first to its last position, so prose around the table does
    // not belong in the expected text.
    RichText::copyRange(&document, table.firstPosition(), table.lastPosition());
    QStringList lines;
    // The row {"А", "12 г"} is expected as "А", a tab, "12 г". The cells are the same strings as
    // for the rendered table, so a copied formula must read as its TeX between dollars and a
    // copied number must hold ordinary spaces.
    for (const QStringList& row : cells)
        lines.append(row.join(u'\t'));
    QCOMPARE(QGuiApplication::clipboard()->text(), lines.join(u'\n'));

    // Replaces the clipboard content checked above, so the two copies have to be checked one after
    // the other. This one carries two forms: the Markdown unchanged as text, and the HTML that is
    // parsed below.
    rich.copyMarkdown(markdown);
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->text(), markdown);
    QTextDocument pasted;
    pasted.setHtml(QGuiApplication::clipboard()->mimeData()->html());
    const QTextTable* pastedTable = firstTable(pasted);
    // A failed check in a helper returns from the helper alone, not from the test that called it.
    // Both tests therefore call checkCopies as their last step.
    QVERIFY(pastedTable);
    const Cells pastedCells = cellsOf(*pastedTable);
    QVERIFY2(pastedCells == cells, qPrintable(QStringLiteral("\n") + describe(pastedCells)));
}

// A quantity ("123 456 лв.", "−4 °C") is one piece: no line in its cell may
// begin with its second or a later part.
bool isQuantity(const QString& cell)
{
    // Takes an optional sign, then a digit, and somewhere a space. "−4 °C" and "1 250 м³" match.
    // "30°" has no space to break at, and "x10⁻³" and "$5" do not begin with a number.
    static const QRegularExpression number(QStringLiteral("^[+\\-\u2212\u00B1]?\\d"));
    return number.match(cell).hasMatch() && cell.contains(u' ');
}

} // namespace

void RichTextTablesTest::initTestCase()
{
    // addApplicationFont returns -1 on failure, and a failure here keeps QTest from running the
    // tests at all. The directory macro must expand to a string literal, because it is joined to
    // the path at compile time.
    QVERIFY(QFontDatabase::addApplicationFont(
                QStringLiteral(VELMORA_SOURCE_DIR "/resources/fonts/LatinModernMath.otf"))
            >= 0);
}

void RichTextTablesTest::cellsAsShown_data()
{
    // Names and types here must match the QFETCH lines of the test, and each row must supply its
    // values in this order.
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<Cells>("cells"); // header first; a formula as $TeX$

    QTest::newRow("units in every column")
        << QStringLiteral("| Участък | Площ | Обем | Маса | Температура | Плътност |\n"
                          "|---|---|---|---|---|---|\n"
                          "| А | 120 м² | 1 250 м³ | 84,5 т | −4 °C | 2,4 т/м³ |\n"
                          "| Б | 3,2 км² | 980 м³ | 12 т | +18 °C | 1,9 т/м³ |")
        << Cells{{"Участък", "Площ", "Обем", "Маса", "Температура", "Плътност"},
                 {"А", "120 м²", "1 250 м³", "84,5 т", "−4 °C", "2,4 т/м³"},
                 {"Б", "3,2 км²", "980 м³", "12 т", "+18 °C", "1,9 т/м³"}};
    // Signs and scales must stay text: "x10⁻³" is expected as typed, not as a formula between
    // dollars.
    QTest::newRow("signs, shares, scales and SI units")
        << QStringLiteral("| Показател | Отклонение | Промил | Мащаб | Скорост | Ускорение |\n"
                          "|---|---|---|---|---|---|\n"
                          "| Влага | ±0,5 % | 3 ‰ | x10⁻³ | 0,2 s⁻¹ | 9,81 m/s² |\n"
                          "| Пясък | −1,5 % | 0,8 ‰ | ×10³ | 5 μm | 120 m² |")
        << Cells{{"Показател", "Отклонение", "Промил", "Мащаб", "Скорост", "Ускорение"},
                 {"Влага", "±0,5 %", "3 ‰", "x10⁻³", "0,2 s⁻¹", "9,81 m/s²"},
                 {"Пясък", "−1,5 %", "0,8 ‰", "×10³", "5 μm", "120 m²"}};
    // "123 456 лв." has three parts, so the width loop watches two places where it could break.
    QTest::newRow("ten columns")
        << QStringLiteral("| Етаж | Площ | Обем | Бетон | Арматура | Височина | Температура | Натоварване | "
                          "Цена | Срок |\n"
                          "|---|---|---|---|---|---|---|---|---|---|\n"
                          "| 1 | 120 м² | 1 250 м³ | 84,5 т | 12,3 т | 3,2 м | −4 °C | 5 kN/m² | 123 456 лв. | "
                          "4 седм. |\n"
                          "| 2 | 118 м² | 1 180 м³ | 80 т | 11,9 т | 3 м | −2 °C | 5 kN/m² | 98 700 лв. | "
                          "3 седм. |")
        << Cells{{"Етаж", "Площ", "Обем", "Бетон", "Арматура", "Височина", "Температура", "Натоварване", "Цена",
                  "Срок"},
                 {"1", "120 м²", "1 250 м³", "84,5 т", "12,3 т", "3,2 м", "−4 °C", "5 kN/m²", "123 456 лв.",
                  "4 седм."},
                 {"2", "118 м²", "1 180 м³", "80 т", "11,9 т", "3 м", "−2 °C", "5 kN/m²", "98 700 лв.",
                  "3 седм."}};
    // A formula without delimiters is still recognised, and its TeX comes back with braces: x^2 is
    // expected as x^{2}.
    QTest::newRow("a bare formula in its own cell")
        << QStringLiteral("| Уравнение | Радиус | Площ |\n|---|---|---|\n| x^2 + y^2 = r^2 | 5 м | 78,5 м² |")
        << Cells{{"Уравнение", "Радиус", "Площ"}, {"$x^{2} + y^{2} = r^{2}$", "5 м", "78,5 м²"}};
    // Formulas written with \( \) come back between dollars. In the last row the dollar of "$5"
    // must not pair with the one that opens "$x$" in the next cell.
    QTest::newRow("formulas between delimiters beside units")
        << QStringLiteral("| Величина | Формула | Стойност |\n|---|---|---|\n"
                          "| Площ | $S = \\pi r^2$ | 120 м² |\n| Ъгъл | \\(\\alpha\\) | 30° |\n"
                          "| Цена | $5 | $x$ |")
        << Cells{{"Величина", "Формула", "Стойност"},
                 {"Площ", "$S = \\pi r^2$", "120 м²"},
                 {"Ъгъл", "$\\alpha$", "30°"},
                 {"Цена", "$5", "$x$"}};
    // A pipe inside a formula does not end the cell. An escaped one loses its backslash before the
    // TeX is read, so \|x\| is expected as |x|.
    QTest::newRow("pipes inside formulas")
        << QStringLiteral("| Величина | Стойност |\n|---|---|\n| $P(A|B)$ | 0,3 |\n| $\\|x\\|$ | 2 м² |\n"
                          "| \\(|y|\\) | 1 250 м³ |")
        << Cells{{"Величина", "Стойност"}, {"$P(A|B)$", "0,3"}, {"$|x|$", "2 м²"}, {"$|y|$", "1 250 м³"}};
    // In code, a bare pipe does not split the cell and an escaped one drops its backslash, so the
    // two code cells read "x|y" and "p|q".
    QTest::newRow("escaped pipes and code")
        << QStringLiteral("| Израз | Код | Площ |\n|---|---|---|\n| a \\| b | `x|y` | 120 м² |\n"
                          "| c | `p\\|q` | 2 м³ |")
        << Cells{{"Израз", "Код", "Площ"}, {"a | b", "x|y", "120 м²"}, {"c", "p|q", "2 м³"}};
    QTest::newRow("formulas in the header")
        << QStringLiteral("| $x$ | $$E = mc^2$$ | м² |\n|---|---|---|\n| 1 | 2 | 3 |")
        << Cells{{"$x$", "$$E = mc^2$$", "м²"}, {"1", "2", "3"}};
    QTest::newRow("a table right under a sentence")
        << QStringLiteral("Количества по етажи:\n| Етаж | Площ | Обем |\n|---|---|---|\n| 1 | 120 м² | 1 250 м³ |")
        << Cells{{"Етаж", "Площ", "Обем"}, {"1", "120 м²", "1 250 м³"}};
    // The single letter α in a cell is expected as a formula, while the formulas in the prose on
    // either side must leave the grid alone.
    QTest::newRow("a table between prose with formulas")
        << QStringLiteral("Площта е x_1 + x_2.\n\n| Парцел | Площ |\n|---|---|\n| α | 1 250 м² |\n\n"
                          "Общо y^2 м².")
        << Cells{{"Парцел", "Площ"}, {"$α$", "1 250 м²"}};
}

// The rendered document holds the table as its cells (what a TextEdit of the
// chat or a document draws), and copying the whole text gives one line per
// row and each value in its own column.
void RichTextTablesTest::cellsAsShown()
{
    QFETCH(QString, markdown);
    QFETCH(Cells, cells);

    QTextDocument document;
    document.setHtml(m_rich.html(markdown, 14, QColor("#1C2433"), QColor("#1A5FB4"), 600));
    const QTextTable* table = firstTable(document);
    QVERIFY(table);
    // Together with the cell comparison below, this proves that no cell spans columns, so the
    // loops further down can index the expected cells by the table's own rows and columns.
    QCOMPARE(table->columns(), int(cells.first().size()));
    const Cells shown = cellsOf(*table);
    QVERIFY2(shown == cells, qPrintable(QStringLiteral("\n") + describe(shown)));

    // However narrow the columns, a quantity holds no place to break a line.
    // (Where a cell is narrower than a word, a view that wraps anywhere
    // breaks it anyhow; a table that wide scrolls instead.)
    QTextOption wrap = document.defaultTextOption();
    wrap.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(wrap);
    // Fourteen widths, from 120 to 900 in steps of 60. Line breaks depend on the width, so the
    // lines must be laid out again after each change and before any block's layout is read.
    for (int width = 120; width <= 900; width += 60) {
        document.setTextWidth(width);
        QVERIFY(document.size().height() > 0); // lays the lines out
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                const QString expected = cells.at(row).at(column);
                if (!isQuantity(expected))
                    continue;
                const QStringList parts = expected.split(u' ');
                const QTextTableCell cell = table->cellAt(row, column);
                for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                    const QTextBlock block = it.currentBlock();
                    // Starts at the second line, since the first one rightly begins with the first
                    // part of the quantity.
                    for (int i = 1; i < block.layout()->lineCount(); ++i) {
                        const QTextLine line = block.layout()->lineAt(i);
                        // Cleaned as in shownText. A joiner left at the start of a line would hide
                        // a broken-off "м²" from startsWith.
                        const QString start = block.text()
                                                  .mid(line.textStart(), line.textLength())
                                                  .remove(QChar(RichText::wordJoiner))
                                                  .replace(QChar(0x00A0), u' ');
                        // For "1 250 м³" the parts tried are "250" and "м³". A line that begins
                        // with either means the quantity was split.
                        for (qsizetype p = 1; p < parts.size(); ++p) {
                            QVERIFY2(!start.startsWith(parts.at(p)),
                                     qPrintable(QStringLiteral("%1 px: „%2“ broken before „%3“")
                                                    .arg(width)
                                                    .arg(expected, start)));
                        }
                    }
                }
            }
        }
    }

    checkCopies(m_rich, markdown, document, *table, cells);
}

// However its lines disagree on their cells, a table keeps every value in
// its column, ends where its rows end, and aligns its columns as its row of
// dashes says (a column of numbers that says nothing goes to the right).
void RichTextTablesTest::shapes_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<Cells>("cells");      // header first
    QTest::addColumn<QString>("alignment"); // of each column, header included: l, c or r
    QTest::addColumn<QStringList>("after"); // the text of the blocks after the table

    // Ends with a line break, so text added to it lands right under the last row, and text that
    // itself starts with a break lands after a blank line.
    const QString table = QStringLiteral("| Позиция | Цена |\n|---|---|\n| Бетон | 450 лв. |\n");
    const Cells cells{{"Позиция", "Цена"}, {"Бетон", "450 лв."}};

    // The widest line with cells sets the number of columns, not the dashes. The third column has
    // no dashes of its own and stays left, as "3 мл" is a value with a unit and not a bare number.
    QTest::newRow("a header wider than its dashes")
        << QStringLiteral("| Проба | Маса | Обем |\n|---|---|\n| А | 12 г | 3 мл |\n| Б | 8 г | 5 мл |")
        << Cells{{"Проба", "Маса", "Обем"}, {"А", "12 г", "3 мл"}, {"Б", "8 г", "5 мл"}} << "lll" << QStringList();
    QTest::newRow("dashes wider than the header")
        << QStringLiteral("| Проба | Маса |\n|---|---|---|\n| А | 12 г | 3 мл |")
        << Cells{{"Проба", "Маса", ""}, {"А", "12 г", "3 мл"}} << "lll" << QStringList();
    // Dashes alone do not make a column: no line has a third cell, so two columns remain.
    QTest::newRow("dashes wider than every line")
        << QStringLiteral("| Проба | Маса |\n|---|---|---|\n| А | 12 г |")
        << Cells{{"Проба", "Маса"}, {"А", "12 г"}} << "ll" << QStringList();
    // The header and the shorter row are both filled up with empty cells to the width of the
    // longest row.
    QTest::newRow("a row wider than the header")
        << QStringLiteral("| Проба | Маса |\n|---|---|\n| А | 12 г | 3 мл |\n| Б | 8 г |")
        << Cells{{"Проба", "Маса", ""}, {"А", "12 г", "3 мл"}, {"Б", "8 г", ""}} << "lll" << QStringList();
    QTest::newRow("a row narrower than the header")
        << QStringLiteral("| Проба | Маса | Обем |\n|---|---|---|\n| А |")
        << Cells{{"Проба", "Маса", "Обем"}, {"А", "", ""}} << "lll" << QStringList();
    QTest::newRow("one dash a column") << QStringLiteral("| Проба | Маса |\n|-|-:|\n| А | 12 г |")
                                       << Cells{{"Проба", "Маса"}, {"А", "12 г"}} << "lr" << QStringList();
    QTest::newRow("a line of text right under the table")
        << table + "Общо: 450 лв." << cells << "ll" << QStringList{"Общо: 450 лв."};
    QTest::newRow("a line of text after a blank line")
        << table + "\nОбщо: 450 лв." << cells << "ll" << QStringList{"Общо: 450 лв."};
    // An escaped pipe does not separate cells, so this line ends the table and is expected as text
    // with a plain pipe.
    QTest::newRow("a line whose only pipe is escaped")
        << table + "Общо: а \\| б" << cells << "ll" << QStringList{"Общо: а | б"};
    QTest::newRow("a heading under the table")
        << table + "## Изводи\nБетонът е най-скъп." << cells << "ll" << QStringList{"Изводи", "Бетонът е най-скъп."};
    // The first item holds a real pipe and still counts as a list item, not as a row. The bullet
    // is part of the expected block text.
    QTest::newRow("a list under the table")
        << table + "- първа | точка\n- втора" << cells << "ll" << QStringList{"• първа | точка", "• втора"};
    QTest::newRow("a fence under the table")
        << table + "```\nкод | x\n```" << cells << "ll" << QStringList{"код | x"};
    QTest::newRow("a quoted table with text under it")
        << QStringLiteral("> | Позиция | Цена |\n> |---|---|\n> | Бетон | 450 лв. |\n> Общо: 450 лв.") << cells << "ll"
        << QStringList{"Общо: 450 лв."};
    QTest::newRow("rows of one cell")
        << QStringLiteral("| Проба |\n|---|\n| А |\n| $|x|$ |\n| `a|b` |\n| в \\| г |")
        << Cells{{"Проба"}, {"А"}, {"$|x|$"}, {"a|b"}, {"в | г"}} << "l" << QStringList();
    // Once the table has rows, a further line of dashes is data, and its cells read "---".
    QTest::newRow("a second header under a row is rows")
        << table + "| Камък | 120 лв. |\n|---|---|"
        << Cells{{"Позиция", "Цена"}, {"Бетон", "450 лв."}, {"Камък", "120 лв."}, {"---", "---"}} << "ll"
        << QStringList();
    // The fifth column has plain dashes and only numbers, so it goes right. In the right-aligned
    // columns whole numbers gain a decimal to match their neighbours: 3 above 10,5 becomes "3,0",
    // and 2 below 1,5 becomes "2,0". The centred -7 and the left-aligned 8 stay as written.
    QTest::newRow("numbers as their dashes align them")
        << QStringLiteral("| Проба | Център | Дясно | Ляво | Без | Текст |\n|---|:---:|---:|:---|---|:---:|\n"
                          "| А | 12,5 | 3 | 4,25 | 1,5 | да |\n| Б | -7 | 10,5 | 8 | 2 | не |")
        << Cells{{"Проба", "Център", "Дясно", "Ляво", "Без", "Текст"},
                 {"А", "12,5", "3,0", "4,25", "1,5", "да"},
                 {"Б", "-7", "10,5", "8", "2,0", "не"}}
        << "lcrlrc" << QStringList();
    QTest::newRow("units and a bare formula as their dashes align them")
        << QStringLiteral("| Величина | Стойност | Мащаб | Зависимост |\n|:---|:---:|---:|---:|\n"
                          "| Площ | 120 м² | x10⁻³ | x^2 + y^2 = r^2 |\n| Плътност | −4 °C | ×10³ | 2,4 т/м³ |")
        << Cells{{"Величина", "Стойност", "Мащаб", "Зависимост"},
                 {"Площ", "120 м²", "x10⁻³", "$x^{2} + y^{2} = r^{2}$"},
                 {"Плътност", "−4 °C", "×10³", "2,4 т/м³"}}
        << "lcrr" << QStringList();
    // A formula alone in its cell stands where its column's values stand.
    QTest::newRow("units and formulas as their dashes align them")
        << QStringLiteral("| Величина | Стойност | Мащаб | Формула |\n|:---|:---:|---:|---:|\n"
                          "| Площ | 120 м² | x10⁻³ | $S = \\pi r^2$ |\n| Температура | −4 °C | ×10³ | $$T_0$$ |")
        << Cells{{"Величина", "Стойност", "Мащаб", "Формула"},
                 {"Площ", "120 м²", "x10⁻³", "$S = \\pi r^2$"},
                 {"Температура", "−4 °C", "×10³", "$$T_0$$"}}
        << "lcrr" << QStringList();
}

void RichTextTablesTest::shapes()
{
    QFETCH(QString, markdown);
    QFETCH(Cells, cells);
    QFETCH(QString, alignment);
    QFETCH(QStringList, after);

    QTextDocument document;
    document.setHtml(m_rich.html(markdown, 14, QColor("#1C2433"), QColor("#1A5FB4"), 600));
    const QTextTable* table = firstTable(document);
    QVERIFY(table);
    const Cells shown = cellsOf(*table);
    QVERIFY2(shown == cells, qPrintable(QStringLiteral("\n") + describe(shown)));

    for (int row = 0; row < table->rows(); ++row) {
        QString aligned;
        for (int column = 0; column < table->columns(); ++column) {
            // Reads the first block of each cell, header row included. Right is tested first, then
            // centre, and anything else counts as left, so a cell with no alignment set reads as
            // "l".
            const Qt::Alignment a = table->cellAt(row, column).firstCursorPosition().blockFormat().alignment();
            aligned += a & Qt::AlignRight ? u'r' : a & Qt::AlignHCenter ? u'c' : u'l';
        }
        QVERIFY2(aligned == alignment, qPrintable(QStringLiteral("row %1: %2").arg(row).arg(aligned)));
    }

    QStringList blocks;
    // The position after the table's last one belongs to the block that follows it. Empty blocks
    // are skipped, so spacing around the table does not matter, but text wrongly taken into the
    // table or left out of it changes the list.
    for (QTextBlock block = document.findBlock(table->lastPosition() + 1); block.isValid(); block = block.next()) {
        if (!block.text().isEmpty())
            blocks.append(block.text().replace(QChar(0x00A0), u' ').remove(QChar(RichText::wordJoiner)));
    }
    QCOMPARE(blocks, after);

    checkCopies(m_rich, markdown, document, *table, cells);
}

// A title's plain line keeps a table's cells apart too.
void RichTextTablesTest::plainLine_data()
{
    // The expected line keeps the pipes and the row of dashes, and each line break becomes a
    // space, which is why "| |" appears where two rows meet.
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("line");

    QTest::newRow("units") << QStringLiteral("| А | Площ | Обем |\n|---|---|---|\n| Б | 120 м² | 1 250 м³ |")
                           << QStringLiteral("| А | Площ | Обем | |---|---|---| | Б | 120 м² | 1 250 м³ |");
    // With no images to draw on, the powers become superscript characters: x^2 turns into x².
    QTest::newRow("bare formula") << QStringLiteral("| a | b |\n|---|---|\n| x^2 + y^2 = r^2 | 5 м |")
                                  << QStringLiteral("| a | b | |---|---| | x² + y² = r² | 5 м |");
    // The dollar of "$5" has no partner in its cell and stays, while the pair around x^2 goes away
    // with the formula's markup.
    QTest::newRow("a dollar without closer in its cell")
        << QStringLiteral("| Цена | Формула |\n|---|---|\n| $5 | $x^2$ |")
        << QStringLiteral("| Цена | Формула | |---|---| | $5 | x² |");
    // The bars of |x| stay beside the pipes that separate cells, giving "| |x| | 2 |".
    QTest::newRow("escaped pipe in a formula")
        << QStringLiteral("| a | b |\n|---|---|\n| $\\|x\\|$ | 2 |")
        << QStringLiteral("| a | b | |---|---| | |x| | 2 |");
}

void RichTextTablesTest::plainLine()
{
    QFETCH(QString, markdown);
    QFETCH(QString, line);
    QCOMPARE(m_rich.plain(markdown), line);
}

// The clipboard and the fonts need a GUI application, which this macro creates before the tests
// run. The moc include must follow because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_MAIN(RichTextTablesTest)
#include "tst_richtexttables.moc"
