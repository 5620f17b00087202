#include "support/PeakMemory.h"
#include "text/rich/MarkdownTables.h"
#include "text/rich/RichText.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

// Tables in method documents: number columns right-aligned with one decimal
// format and the typographic minus; rendered with single rules and padding.
class MarkdownTablesTest : public QObject
{
    Q_OBJECT

private slots:
    void alignNumbers_data();
    void alignNumbers();
    void setApartFromText_data();
    void setApartFromText();
    void largeTablesAsText_data();
    void largeTablesAsText();
    void declaredColumnsTakeNoMemory_data();
    void declaredColumnsTakeNoMemory();
    void renderedTableHasSingleRulesAndPadding();
};

void MarkdownTablesTest::alignNumbers_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one decimal format per column, right-aligned")
        << "| Модел | Време |\n|---|---|\n| А | 4207,06 |\n| Б | 2700,0 |\n| В | 12 |"
        << "| Модел | Време |\n| --- | ---: |\n| А | 4207,06 |\n| Б | 2700,00 |\n| В | 12,00 |";
    QTest::newRow("minus and blanks")
        << "| x | Δ |\n|:-:|---|\n| a | -3,5 |\n| b | — |\n| c | −1,25 |"
        << "| x | Δ |\n| :-: | ---: |\n| a | \u22123,50 |\n| b | — |\n| c | \u22121,25 |";
    QTest::newRow("a bound aligns but sets no decimals")
        << "| p |\n|---|\n| 0,03 |\n| < 0,0001 |"
        << "| p |\n| ---: |\n| 0,03 |\n| < 0,0001 |";
    QTest::newRow("percent and decimal point")
        << "| дял |\n| --- |\n| 12 % |\n| 7.5 % |"
        << "| дял |\n| ---: |\n| 12.0 % |\n| 7.5 % |";
    QTest::newRow("a text cell keeps the column as it is")
        << "| a | b |\n|---|---|\n| 1 | 2,5 |\n| два | 3 |"
        << "| a | b |\n| --- | ---: |\n| 1 | 2,5 |\n| два | 3,0 |";
    QTest::newRow("no number column leaves the table alone")
        << "|a|b|\n|---|---|\n|x|y|"
        << "|a|b|\n|---|---|\n|x|y|";
    QTest::newRow("an escaped pipe stays in its cell")
        << "| израз | стойност |\n|---|---|\n| a \\| b | 1,5 |\n| c | 2 |"
        << "| израз | стойност |\n| --- | ---: |\n| a \\| b | 1,5 |\n| c | 2,0 |";
    QTest::newRow("digit groups are numbers")
        << "| Разход |\n|---|\n| 1 250 |\n| 980,5 |\n| 123 456 |"
        << "| Разход |\n| ---: |\n| 1 250,0 |\n| 980,5 |\n| 123 456,0 |";
    QTest::newRow("a pipe in code stays in its cell")
        << "| код | стойност |\n|---|---|\n| `a|b` | 1,5 |\n| c | 2 |"
        << "| код | стойност |\n| --- | ---: |\n| `a|b` | 1,5 |\n| c | 2,0 |";
    QTest::newRow("a quoted table keeps its mark")
        << "> | n |\n> |---|\n> | 1 |\n> | 2,5 |"
        << "> | n |\n> | ---: |\n> | 1,0 |\n> | 2,5 |";
    QTest::newRow("table in a code fence")
        << "```\n| a |\n|---|\n| 1,5 |\n| 2 |\n```"
        << "```\n| a |\n|---|\n| 1,5 |\n| 2 |\n```";
    QTest::newRow("a rule under a line with a pipe is no table")
        << "a | b\n---\n1 | 2,5"
        << "a | b\n---\n1 | 2,5";
    QTest::newRow("centred and left-aligned numbers stay as written")
        << "| a | b | c |\n|:---:|:---|--:|\n| 1 | -2 | 3 |\n| 2,5 | 4,25 | 1,5 |"
        << "| a | b | c |\n| :---: | :--- | ---: |\n| 1 | -2 | 3,0 |\n| 2,5 | 4,25 | 1,5 |";
    QTest::newRow("a list item under a table is not one of its rows")
        << "| n |\n|---|\n| 1,5 |\n- a | 2\n* b | 3"
        << "| n |\n| ---: |\n| 1,5 |\n- a | 2\n* b | 3";
    QTest::newRow("text around the table stays")
        << "Резултати:\n\n| n |\n|---|\n| 1 |\n| -2 |\n\nКрай | не е таблица."
        << "Резултати:\n\n| n |\n| ---: |\n| 1 |\n| \u22122 |\n\nКрай | не е таблица.";
}

void MarkdownTablesTest::alignNumbers()
{
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    QCOMPARE(MarkdownTables::alignNumbers(markdown), expected);
}

// Qt reads a table only where a block may start, and goes on with it to a
// blank line: a table right under a line of text, and a line of text right
// under a table, get the blank line they need there, and only there.
void MarkdownTablesTest::setApartFromText_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected");

    const QString table = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |");
    QTest::newRow("under a sentence") << "Ето таблицата:\n" + table << "Ето таблицата:\n\n" + table;
    QTest::newRow("under a list item") << "- точка\n" + table << "- точка\n\n" + table;
    QTest::newRow("after a blank line") << "Текст\n\n" + table << "Текст\n\n" + table;
    QTest::newRow("first line") << table << table;
    QTest::newRow("a second header under a row is a row")
        << table + "\n| c | d |\n|---|---|" << table + "\n| c | d |\n|---|---|";
    QTest::newRow("in a quote") << "> Текст\n> " + table << "> Текст\n> " + table;
    QTest::newRow("in a fence") << "```\nкод\n" + table + "\n```" << "```\nкод\n" + table + "\n```";
    QTest::newRow("a rule under a pipe is no table") << "a\nb | c\n---" << "a\nb | c\n---";
    QTest::newRow("text under the table") << table + "\nОбщо: 3" << table + "\n\nОбщо: 3";
    QTest::newRow("text under a quoted table")
        << "> | a |\n> |---|\n> | 1 |\n> Общо" << "> | a |\n> |---|\n> | 1 |\n>\n> Общо";
    QTest::newRow("a quote's text under a quoted table")
        << "> | a |\n> |---|\n> | 1 |\nОбщо" << "> | a |\n> |---|\n> | 1 |\n\nОбщо";
    QTest::newRow("between two lines of text") << "Над\n" + table + "\nПод" << "Над\n\n" + table + "\n\nПод";
}

void MarkdownTablesTest::setApartFromText()
{
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    QCOMPARE(MarkdownTables::wholeTables(markdown), expected);
}

// A table is built with as many columns as its widest line has cells, up to
// a bound on its cells; past that it is text.
void MarkdownTablesTest::largeTablesAsText_data()
{
    QTest::addColumn<int>("columns"); // of the header
    QTest::addColumn<QString>("dashes");
    QTest::addColumn<int>("wideRow"); // cells of a first body row, or 0
    QTest::addColumn<int>("lines");   // header and body
    QTest::addColumn<bool>("text");
    QTest::addColumn<QString>("built"); // the row of dashes of the table built

    const auto dashes = [](int columns) { return QString("|---").repeated(columns) + "|"; };
    const auto widened = [](int columns) { return "| " + QStringList(columns, "---").join(" | ") + " |"; };
    QTest::newRow("100 000 cells") << 1000 << dashes(1000) << 0 << 100 << false << dashes(1000);
    QTest::newRow("one row more") << 1000 << dashes(1000) << 0 << 101 << true << QString();
    QTest::newRow("a long table of two columns") << 2 << dashes(2) << 0 << 50000 << false << dashes(2);
    QTest::newRow("10 000 columns over 2 000 lines") << 10000 << dashes(10000) << 0 << 2000 << true << QString();
    QTest::newRow("1 001 columns of one line") << 1001 << dashes(1001) << 0 << 1 << true << QString();
    // The header's cells count, not the dashes under it; nor only the header's.
    QTest::newRow("1 000 header cells over one dash") << 1000 << "|-|" << 0 << 100 << false << widened(1000);
    QTest::newRow("1 000 header cells over one dash, one row more") << 1000 << "|-|" << 0 << 101 << true << QString();
    QTest::newRow("10 000 header cells over one dash") << 10000 << "|-|" << 0 << 1 << true << QString();
    QTest::newRow("a row of 1 000 cells under one") << 1 << dashes(1) << 1000 << 100 << false << widened(1000);
    QTest::newRow("a row of 1 001 cells under one") << 1 << dashes(1) << 1001 << 2 << true << QString();
}

void MarkdownTablesTest::largeTablesAsText()
{
    QFETCH(int, columns);
    QFETCH(QString, dashes);
    QFETCH(int, wideRow);
    QFETCH(int, lines);
    QFETCH(bool, text);
    QFETCH(QString, built);
    const QString header = QString("| a ").repeated(columns) + "|";
    QString body = QString("| x ").repeated(wideRow) + (wideRow > 0 ? "|\n" : "");
    // Short rows: Qt's reader fills them up to the header's columns.
    body += QString("| x |\n").repeated(lines - 1 - (wideRow > 0));
    const QString read =
        MarkdownTables::wholeTables("Текст\n\n" + header + "\n" + dashes + "\n" + body + "\nСлед.");
    if (text) {
        QCOMPARE(read, "Текст\n\n" + header + "\n|\\" + dashes.mid(1) + "\n" + body + "\nСлед.");
    } else {
        QCOMPARE(read.section(u'\n', 3, 3), built);
        QCOMPARE(read.count(u'\n'), lines + 4);
    }
}

void MarkdownTablesTest::declaredColumnsTakeNoMemory_data()
{
    QTest::addColumn<QString>("dashes");
    QTest::newRow("10 000 columns of dashes") << QString("|---").repeated(10000) + "|";
    QTest::newRow("a header of 10 000 cells over one dash") << QStringLiteral("|-|");
}

void MarkdownTablesTest::declaredColumnsTakeNoMemory()
{
    QFETCH(QString, dashes);
    const QString markdown = QString("| a ").repeated(10000) + "|\n" + dashes + "\n" + QString("| клетка |\n").repeated(2000);
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    const QString html = RichText().html(markdown, 14, Qt::black, Qt::blue, 600);
    QVERIFY(!html.contains("<table"));
    QCOMPARE(html.count("клетка"), 2000);
    QVERIFY2(PeakMemory::riseMb(before) < 300, qPrintable(QString::number(PeakMemory::riseMb(before))));
}

void MarkdownTablesTest::renderedTableHasSingleRulesAndPadding()
{
    RichText rich;
    const QString html =
        rich.html(QStringLiteral("| Модел | Оценка |\n|---|---|\n| А | 4207,06 |\n| Б | 2700,0 |\n\nСлед таблицата."),
                  14, QColor("#1C2433"), QColor("#1A5FB4"), 600);
    QTextDocument doc;
    doc.setHtml(html);
    QTextTable* table = nullptr;
    for (QTextFrame* frame : doc.rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable*>(frame);
    QVERIFY(table);
    const QTextTableFormat format = table->format();
    QCOMPARE(format.cellSpacing(), 0.0);
    QVERIFY(format.borderCollapse());
    QVERIFY2(format.cellPadding() >= 3, qPrintable(QString::number(format.cellPadding())));

    QCOMPARE(table->rows(), 3);
    QCOMPARE(table->cellAt(2, 1).firstCursorPosition().block().text(), QStringLiteral("2700,00"));
    for (int row = 0; row < 3; ++row) {
        QVERIFY(table->cellAt(row, 1).firstCursorPosition().blockFormat().alignment() & Qt::AlignRight);
        QVERIFY(!(table->cellAt(row, 0).firstCursorPosition().blockFormat().alignment() & Qt::AlignRight));
        // Figures of one width, so that the digits stand under each other.
        QCOMPARE(table->cellAt(row, 1).firstCursorPosition().charFormat().fontFamilies().toStringList().value(0),
                 QStringLiteral("Onest Tabular"));
    }
    // One thin rule, not Qt's double frame of one pixel per side.
    QVERIFY(format.border() > 0 && format.border() < 1);
    // The text after the table stands apart from it, as paragraphs do.
    const QTextBlock after = doc.lastBlock();
    QCOMPARE(after.text(), QStringLiteral("След таблицата."));
    QCOMPARE(after.blockFormat().topMargin(), 8.0);
}

QTEST_MAIN(MarkdownTablesTest)
#include "tst_markdowntables.moc"
