#include "script/interpreter/ValueOps.h"
#include "script/library/DataTable.h"

#include <QTest>

using Script::DataTable;
using Script::Value;

namespace {

Value field(const Value& record, const char* name)
{
    Value value;
    record.record()->tryGet(QString::fromUtf8(name), &value);
    return value;
}

QString descriptionOf(const QString& text)
{
    QString error;
    const Value table = DataTable::parse(text, &error);
    if (!error.isEmpty())
        return error;
    return field(DataTable::describe(QStringLiteral("данни.csv"), table), "ОПИСАНИЕ").text();
}

QString words(int count)
{
    QString text = QStringLiteral("дума\n");
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("д%1\n").arg(i);
    return text;
}

} // namespace

// Data tables as script values: read-only rows of typed cells, and the
// description a method puts into its prompts.
class DataTableTest : public QObject
{
    Q_OBJECT

private slots:
    void tableOfReadOnlyRows();
    void failureGivesNothing();
    void describesColumns_data();
    void describesColumns();
    void describesWhatIsNoTable();
};

void DataTableTest::tableOfReadOnlyRows()
{
    QString error;
    const Value table = DataTable::parse(QStringLiteral("a;b;c\n1;x\n"), &error);
    QVERIFY2(table.isList(), qPrintable(error));
    QVERIFY(table.list()->isTable);
    QCOMPARE(table.list()->owner, 0);
    QCOMPARE(table.list()->columns, QStringList({"a", "b", "c"}));
    QCOMPARE(table.list()->items.size(), size_t(1));
    const Value row = table.list()->items.front();
    QVERIFY(row.isRecord());
    QVERIFY(row.record()->isRow);
    QCOMPARE(row.record()->keys, QStringList({"a", "b", "c"}));
    QCOMPARE(field(row, "a").number(), 1.0);
    QCOMPARE(field(row, "b").text(), QStringLiteral("x"));
    QVERIFY(field(row, "c").isNothing());
    QCOMPARE(DataTable::fieldName(QStringLiteral("2024 г."), 0), QStringLiteral("к_2024_г"));
}

void DataTableTest::failureGivesNothing()
{
    QString error;
    QVERIFY(DataTable::parse(QStringLiteral("a;b\n"), &error).isNothing());
    QCOMPARE(error, QStringLiteral("таблицата иска ред с имената на колоните и поне един ред с данни"));
    QVERIFY(DataTable::parse(QStringLiteral(" "), nullptr).isNothing());
}

void DataTableTest::describesColumns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("description");
    QTest::newRow("numbers") << "x\n1\n2\n4\n" << "Таблица „данни.csv“: 3 реда, 1 колони.\n- x: число от 1 до 4, средно 2,333";
    QTest::newRow("few texts with empty cells")
        << "x;y\nа;1\nб;\nа;\n" << "Таблица „данни.csv“: 3 реда, 2 колони.\n"
                                  "- x: текст, 2 различни стойности: а; б\n"
                                  "- y: число от 1 до 1, средно 1; 2 празни клетки (НИЩО)";
    QTest::newRow("first eight of nine texts") << words(9) << "Таблица „данни.csv“: 9 реда, 1 колони.\n"
                                                             "- дума: текст, 9 различни стойности: д1; д2; д3; д4; "
                                                             "д5; д6; д7; д8";
    QTest::newRow("many texts") << words(45) << "Таблица „данни.csv“: 45 реда, 1 колони.\n"
                                               "- дума: текст, много различни стойности, например „д1“";
    QTest::newRow("mixed and empty") << "x;y\n1;\nа;\n" << "Таблица „данни.csv“: 2 реда, 2 колони.\n"
                                                         "- x: смесена: 1 числа и 1 текста\n- y: празна";
}

void DataTableTest::describesColumns()
{
    QFETCH(QString, text);
    QTEST(descriptionOf(text), "description");
}

void DataTableTest::describesWhatIsNoTable()
{
    const Value description = DataTable::describe(QStringLiteral("т"), Value(5.0));
    QVERIFY(description.record()->isRow);
    QCOMPARE(description.record()->keys, QStringList({"ИМЕ", "КОЛОНИ", "РЕДОВЕ", "БРОЙ", "ОПИСАНИЕ"}));
    QVERIFY(field(description, "КОЛОНИ").list()->items.empty());
    QVERIFY(field(description, "РЕДОВЕ").list()->items.empty());
    QCOMPARE(field(description, "БРОЙ").number(), 0.0);
    QCOMPARE(field(description, "ОПИСАНИЕ").text(), QStringLiteral("Таблица „т“: 0 реда, 0 колони.\n"));
}

QTEST_GUILESS_MAIN(DataTableTest)
#include "tst_datatable.moc"
