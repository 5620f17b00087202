#include "script/library/DataTableText.h"

#include <QTest>

using Script::DataTableText::Cell;
using Script::DataTableText::Table;

Q_DECLARE_METATYPE(QList<Cell>)

namespace {

const Cell nothing = std::monostate();
Cell number(double value) { return value; }
Cell text(const char* value) { return QString::fromUtf8(value); }

QString cellText(const Cell& cell)
{
    if (std::holds_alternative<std::monostate>(cell))
        return QStringLiteral("НИЩО");
    if (const double* value = std::get_if<double>(&cell))
        return QStringLiteral("число %1").arg(*value);
    return QStringLiteral("„%1“").arg(std::get<QString>(cell));
}

QStringList cellTexts(const QList<Cell>& cells)
{
    QStringList texts;
    for (const Cell& cell : cells)
        texts.append(cellText(cell));
    return texts;
}

QString rows(int count, const QString& row)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += row + QLatin1Char('\n');
    return text;
}

} // namespace

// The data-table text format: delimiter, quoting, kept rows, column names,
// cell values and the limits.
class DataTableTextTest : public QObject
{
    Q_OBJECT

private slots:
    void readsCells_data();
    void readsCells();
    void columnNames_data();
    void columnNames();
    void refusesWithItsMessage_data();
    void refusesWithItsMessage();
    void acceptsTheLimitsExactly();
};

void DataTableTextTest::readsCells_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QList<Cell>>("lastRow");

    QTest::newRow("semicolons") << "a;b\n1;2" << QStringList{"a", "b"} << 1 << QList<Cell>{number(1), number(2)};
    QTest::newRow("commas") << "a,b\r\n1,2\r\n" << QStringList{"a", "b"} << 1 << QList<Cell>{number(1), number(2)};
    QTest::newRow("TABs beat one semicolon") << "a\tb;c\td\n1\t2;3\t4" << QStringList{"a", "b_c", "d"} << 1
                                             << QList<Cell>{number(1), text("2;3"), number(4)};
    QTest::newRow("tie goes to the semicolon") << "a;b,c\n1,5;2" << QStringList{"a", "b_c"} << 1
                                               << QList<Cell>{number(1.5), number(2)};
    QTest::newRow("separators inside quotes do not count") << "\"a,b,c\";d\n1;2" << QStringList{"a_b_c", "d"} << 1
                                                          << QList<Cell>{number(1), number(2)};
    QTest::newRow("decimal comma in a quoted comma cell stays text") << "a,b\n\"1,5\",2" << QStringList{"a", "b"} << 1
                                                                     << QList<Cell>{text("1,5"), number(2)};
    QTest::newRow("thousands with spaces") << "a;b\n1 234,5;1\u00a0000" << QStringList{"a", "b"} << 1
                                           << QList<Cell>{number(1234.5), number(1000)};
    QTest::newRow("text, padded number and infinity") << "a;b;c\n  12  ;12 kg;inf" << QStringList{"a", "b", "c"} << 1
                                                      << QList<Cell>{number(12), text("12 kg"), text("inf")};
    QTest::newRow("quoted cell over two lines") << "a;b\n\"ред 1\nред 2\";x" << QStringList{"a", "b"} << 1
                                                << QList<Cell>{text("ред 1\nред 2"), text("x")};
    QTest::newRow("doubled quote and text after the closing one")
        << "a;b\n  \"каза \"\"да\"\"\" сега;x\"y\"" << QStringList{"a", "b"} << 1
        << QList<Cell>{text("каза \"да\" сега"), text("x\"y\"")};
    QTest::newRow("blank and delimiter-only lines skipped") << "\uFEFFa;b\n\n ; \n1;\n\n2;3\n" << QStringList{"a", "b"}
                                                            << 2 << QList<Cell>{number(2), number(3)};
    QTest::newRow("quoted empty cell keeps its row") << "a;b\n\"\";\n" << QStringList{"a", "b"} << 1
                                                     << QList<Cell>{nothing, nothing};
    QTest::newRow("short row padded with nothing") << "a;b;c\n1" << QStringList{"a", "b", "c"} << 1
                                                   << QList<Cell>{number(1), nothing, nothing};
}

void DataTableTextTest::readsCells()
{
    QFETCH(QString, source);
    QFETCH(QList<Cell>, lastRow);
    Table table;
    QString error;
    QVERIFY2(Script::DataTableText::read(source, &table, &error), qPrintable(error));
    QTEST(table.columns, "columns");
    QTEST(int(table.rows.size()), "rowCount");
    QCOMPARE(cellTexts(table.rows.last()), cellTexts(lastRow));
}

void DataTableTextTest::columnNames_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("repeated names") << "Име;име;Име_2" << QStringList{"име", "име_2", "име_2_2"};
    QTest::newRow("leading digit and punctuation") << "2024 г.;!!;__Ден  (седмица)__"
                                                   << QStringList{"к_2024_г", "колона_2", "ден_седмица"};
    QTest::newRow("other scripts") << "Größe;αβγ;٣ أيام" << QStringList{"größe", "αβγ", "к_٣_أيام"};
}

void DataTableTextTest::columnNames()
{
    QFETCH(QString, header);
    Table table;
    QVERIFY(Script::DataTableText::read(header + QStringLiteral("\n1;2;3"), &table, nullptr));
    QTEST(table.columns, "columns");
}

void DataTableTextTest::refusesWithItsMessage_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank") << " \n\t\n" << "таблицата е празна";
    QTest::newRow("header only") << "a;b\n\n" << "таблицата иска ред с имената на колоните и поне един ред с данни";
    QTest::newRow("too long") << QString(2000001, u'x') << "таблицата е твърде голяма (над 2000000 знака)";
    QTest::newRow("5001 rows") << "a\n" + rows(5001, "1") << "таблицата е с 5001 реда - най-много са 5000";
    QTest::newRow("61 columns") << QStringList(61, "к").join(';') + "\n1" << "таблицата е с 61 колони - най-много са 60";
    QTest::newRow("wide row after a blank line") << "a;b\n1;2\n\n1;2;3" << "ред 3 е с 3 клетки, а колоните са 2";
}

void DataTableTextTest::refusesWithItsMessage()
{
    QFETCH(QString, source);
    Table table;
    table.columns = QStringList{"непокътнат"};
    QString error;
    QVERIFY(!Script::DataTableText::read(source, &table, &error));
    QTEST(error, "message");
    QCOMPARE(table.columns, QStringList{"непокътнат"});
}

void DataTableTextTest::acceptsTheLimitsExactly()
{
    Table table;
    QString error;
    QVERIFY2(Script::DataTableText::read("a\n" + rows(5000, "1"), &table, &error), qPrintable(error));
    QCOMPARE(table.rows.size(), 5000);
    QVERIFY2(Script::DataTableText::read(QStringList(60, "к").join(';') + "\n1", &table, &error), qPrintable(error));
    QCOMPARE(table.columns.size(), 60);
    QCOMPARE(table.columns.last(), QStringLiteral("к_60"));
    // Exactly the character limit, the byte-order mark not counted.
    QString longest = QStringLiteral("\uFEFFa\n") + QString(2000000 - 2, u'1');
    QVERIFY2(Script::DataTableText::read(longest, &table, &error), qPrintable(error));
}

QTEST_APPLESS_MAIN(DataTableTextTest)
#include "tst_datatabletext.moc"
