#include "app/models/RowModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

#include <optional>

// The typed list model: whatever list of rows it is given, it ends equal to
// it, keeps each row whose key stays (moved, never removed and inserted
// again), and a row that stayed reports exactly the roles whose values changed.
class RowModelTest : public QObject
{
    Q_OBJECT

private slots:
    void rolesAndData();
    void syncKeepsTheRowsThatStay_data();
    void syncKeepsTheRowsThatStay();
    void changedRowsNameTheirRoles();
    void getAndLastIndexOf();
};

namespace {

struct TestRow {
    enum Roles { KeyRole = Qt::UserRole + 1, NRole, MeasureRole };

    QString key;
    int n = 0;
    std::optional<double> measure;

    bool operator==(const TestRow&) const = default;
    QString identity() const { return key; }

    static constexpr std::tuple roles{
        RowRole{KeyRole, "key", &TestRow::key},
        RowRole{NRole, "n", &TestRow::n},
        RowRole{MeasureRole, "measure", &TestRow::measure},
    };
};

using Model = RowList<TestRow>;

// "bca" → rows b, c, a; a row's n is its position in the string.
QList<TestRow> rowsOf(const QString& keys)
{
    QList<TestRow> rows;
    for (qsizetype i = 0; i < keys.size(); ++i)
        rows.append({QString(keys.at(i)), int(i), std::nullopt});
    return rows;
}

QString keysOf(const Model& model)
{
    QString out;
    for (int i = 0; i < model.rowCount(); ++i)
        out += model.data(model.index(i), TestRow::KeyRole).toString();
    return out;
}

// Where the n-th (from 0) `c` of `s` is, or -1.
qsizetype nthIndexOf(const QString& s, QChar c, qsizetype nth)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == c && nth-- == 0)
            return i;
    }
    return -1;
}

} // namespace

void RowModelTest::rolesAndData()
{
    Model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QHash<int, QByteArray> names = model.roleNames();
    QCOMPARE(names.value(TestRow::KeyRole), QByteArray("key"));
    QCOMPARE(names.value(TestRow::MeasureRole), QByteArray("measure"));
    QVERIFY(model.sync({{"a", 1, 2.5}, {"b", 2, std::nullopt}}));
    QCOMPARE(model.data(model.index(0), TestRow::NRole), QVariant(1));
    QCOMPARE(model.data(model.index(0), TestRow::MeasureRole), QVariant(2.5));
    // No measure reads as null in QML.
    QVERIFY(model.data(model.index(1), TestRow::MeasureRole).isNull());
    QVERIFY(!model.data(model.index(0), Qt::UserRole + 9).isValid());
    QVERIFY(!model.data(model.index(2), TestRow::KeyRole).isValid());
}

void RowModelTest::syncKeepsTheRowsThatStay_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The moves it takes: one per row outside the longest run still in order.
    QTest::addColumn<int>("moves");
    QTest::newRow("from nothing") << "" << "abc" << 0;
    QTest::newRow("to nothing") << "abc" << "" << 0;
    QTest::newRow("appended") << "ab" << "abcd" << 0;
    QTest::newRow("inserted between") << "ad" << "abcd" << 0;
    QTest::newRow("removed between") << "abcde" << "ae" << 0;
    QTest::newRow("one moves up") << "abcde" << "dabce" << 1;
    QTest::newRow("one moves down") << "abcde" << "bcdae" << 1;
    QTest::newRow("reversed") << "abcd" << "dcba" << 3;
    QTest::newRow("swap ends") << "abcde" << "ebcda" << 2;
    QTest::newRow("moved, removed and added") << "abcdef" << "fxbdyc" << 2;
    QTest::newRow("all new") << "abc" << "xyz" << 0;
    QTest::newRow("repeated keys") << "aab" << "baa" << 1;
    QTest::newRow("a repeated key grows") << "ab" << "abab" << 0;
}

void RowModelTest::syncKeepsTheRowsThatStay()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, moves);
    Model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.sync(rowsOf(before));
    // A delegate follows its row: each kept row's index still reads its key.
    QList<QPersistentModelIndex> held;
    for (int i = 0; i < model.rowCount(); ++i)
        held.append(QPersistentModelIndex(model.index(i)));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy count(&model, &RowModel::countChanged);

    QCOMPARE(model.sync(rowsOf(after)), before != after);
    QCOMPARE(keysOf(model), after);
    QCOMPARE(model.rows(), rowsOf(after));
    QCOMPARE(resets.size(), 0);
    QCOMPARE(moved.size(), moves);
    QCOMPARE(count.size(), before.size() == after.size() ? 0 : 1);
    for (qsizetype i = 0; i < held.size(); ++i) {
        // The n-th row of a key before is its n-th row after, if it has one.
        const QChar key = before.at(i);
        const qsizetype at = nthIndexOf(after, key, before.left(i).count(key));
        QCOMPARE(held.at(i).isValid(), at >= 0);
        if (at >= 0)
            QCOMPARE(held.at(i).row(), int(at));
    }
}

void RowModelTest::changedRowsNameTheirRoles()
{
    Model model;
    model.sync({{"a", 1, 1.0}, {"b", 2, 2.0}, {"c", 3, std::nullopt}});
    QList<std::pair<int, QList<int>>> changes;
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                QCOMPARE(from.row(), to.row());
                changes.append({from.row(), roles});
            });
    // b keeps its place with a new n; c gains a measure; a moves to the end as it is.
    QVERIFY(model.sync({{"b", 5, 2.0}, {"c", 3, 7.0}, {"a", 1, 1.0}}));
    const QList<std::pair<int, QList<int>>> expected{{0, {TestRow::NRole}}, {1, {TestRow::MeasureRole}}};
    QCOMPARE(changes, expected);
    changes.clear();
    QVERIFY(!model.sync(model.rows()));
    QVERIFY(changes.isEmpty());
}

void RowModelTest::getAndLastIndexOf()
{
    Model model;
    model.sync({{"a", 1, std::nullopt}, {"b", 2, 4.0}, {"a", 3, std::nullopt}});
    QCOMPARE(model.count(), 3);
    const QVariantMap row = model.get(1);
    QCOMPARE(row.value("key").toString(), QStringLiteral("b"));
    QCOMPARE(row.value("measure").toDouble(), 4.0);
    QVERIFY(model.get(3).isEmpty());
    QCOMPARE(model.lastIndexOf("key", "a"), 2);
    QCOMPARE(model.lastIndexOf("key", "z"), -1);
    QCOMPARE(model.lastIndexOf("nothing", "a"), -1);
}

QTEST_GUILESS_MAIN(RowModelTest)
#include "tst_rowmodel.moc"
