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
    void separateFromText_data();
    void separateFromText();
    void largeTablesAsText_data();
    void largeTablesAsText();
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

// Qt reads a table only where a block may start; a table right under a
// line of text gets the blank line it needs there, and only there.
void MarkdownTablesTest::separateFromText_data()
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
}

void MarkdownTablesTest::separateFromText()
{
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    QCOMPARE(MarkdownTables::separateFromText(markdown), expected);
}

void MarkdownTablesTest::largeTablesAsText_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("lines"); // header and body
    QTest::addColumn<bool>("text");

    QTest::newRow("100 000 cells") << 1000 << 100 << false;
    QTest::newRow("one row more") << 1000 << 101 << true;
    QTest::newRow("a long table of two columns") << 2 << 50000 << false;
    QTest::newRow("10 000 columns over 2 000 lines") << 10000 << 2000 << true;
}

void MarkdownTablesTest::largeTablesAsText()
{
    QFETCH(int, columns);
    QFETCH(int, lines);
    QFETCH(bool, text);
    const QString delimiter = QString("|---").repeated(columns) + "|";
    // Short rows: Qt's reader fills them up to the header's columns.
    const QString table = QString("| a ").repeated(columns) + "|\n" + delimiter + "\n" + QString("x\n").repeated(lines - 1);
    const QString read = MarkdownTables::largeTablesAsText("Текст\n\n" + table + "\nСлед.");
    QCOMPARE(read, "Текст\n\n" + (text ? QString(table).replace(delimiter, "|\\" + delimiter.mid(1)) : table)
                       + "\nСлед.");
}

void MarkdownTablesTest::declaredColumnsTakeNoMemory()
{
    const QString markdown =
        QString("| a ").repeated(10000) + "|\n" + QString("|---").repeated(10000) + "|\n" + QString("клетка\n").repeated(2000);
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
