/*
 * Pins down how the list model answers reads and which signals it sends when its rows are
 * replaced. A helper records the signals of one sync as short strings, and the table-driven test
 * compares that trail with the expected one, then reads the rows back. Qt's own model tester is
 * attached in two of the tests, before the first sync, so that it watches the model through each
 * change.
 */
#include "app/VariantListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// The list model the views bind to: refilled whole, it reports only what
// differs, by position, and never resets.
class VariantListModelTest : public QObject
{
    Q_OBJECT

private slots:
    void rolesAndData();
    void syncReportsOnlyDifferences_data();
    void syncReportsOnlyDifferences();
    void getAndLastIndexOf();
};

namespace {

// Builds the usual two-key row; tests that need a row with a key missing write the map out
// instead.
QVariantMap row(const QString& key, int n)
{
    return {{"key", key}, {"n", n}};
}

// Every signal of a sync, in order: "changed 2", "inserted 3-4", "removed 0-2", "count".
QStringList syncTrail(VariantListModel& model, const QList<QVariantMap>& rows)
{
    QStringList trail;
    // The connections end with this object when the function returns, so a later sync cannot reach
    // the local trail through a dangling reference.
    QObject context;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                     [&](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                         trail << QStringLiteral("changed %1").arg(a.row());
                         QCOMPARE(a.row(), b.row());
                         // An empty role list tells views that any role may have changed. The
                         // check leaves only the lambda when it fails, but the test is still
                         // marked as failed.
                         QVERIFY(roles.isEmpty());
                     });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context, [&](const QModelIndex&, int f, int l) {
        trail << QStringLiteral("inserted %1-%2").arg(f).arg(l);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context, [&](const QModelIndex&, int f, int l) {
        trail << QStringLiteral("removed %1-%2").arg(f).arg(l);
    });
    // No expected trail contains "reset", so a model that resets fails the comparison.
    QObject::connect(&model, &QAbstractItemModel::modelReset, &context, [&] { trail << "reset"; });
    QObject::connect(&model, &VariantListModel::countChanged, &context, [&] { trail << "count"; });
    // The slots run directly while sync is working, so the trail is complete and in order when it
    // returns.
    model.sync(rows);
    return trail;
}

} // namespace

void VariantListModelTest::rolesAndData()
{
    VariantListModel model({"key", "n"}, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Roles follow the order of the constructor's keys, starting one above Qt::UserRole, which is
    // 256. The reads of 256 and 259 below probe just outside that range.
    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "key"}, {258, "n"}}));
    model.sync({row("a", 1), {{"key", "b"}}});
    QCOMPARE(model.rowCount(), 2);
    // A list has no children: a row used as parent must report none, or tree-aware views would
    // look for more below it.
    QCOMPARE(model.rowCount(model.index(0)), 0);
    QCOMPARE(model.data(model.index(0), 257), QVariant("a"));
    QCOMPARE(model.data(model.index(0), 258), QVariant(1));
    QVERIFY(!model.data(model.index(1), 258).isValid()); // a key the row lacks
    QVERIFY(!model.data(model.index(0), 256).isValid());
    QVERIFY(!model.data(model.index(0), 259).isValid());
    QVERIFY(!model.data(model.index(5), 257).isValid());
    // Read by name through the property system, the way a QML binding reaches it.
    QCOMPARE(model.property("count").toInt(), 2);
}

void VariantListModelTest::syncReportsOnlyDifferences_data()
{
    QTest::addColumn<QList<QVariantMap>>("before");
    QTest::addColumn<QList<QVariantMap>>("after");
    QTest::addColumn<QStringList>("trail");
    const QList<QVariantMap> three{row("a", 1), row("b", 2), row("c", 3)};
    QTest::newRow("same list") << three << three << QStringList();
    QTest::newRow("emptied") << three << QList<QVariantMap>() << QStringList{"removed 0-2", "count"};
    QTest::newRow("filled") << QList<QVariantMap>() << three << QStringList{"inserted 0-2", "count"};
    QTest::newRow("third changed, one more")
        << three << QList<QVariantMap>{row("a", 1), row("b", 2), row("c", 4), row("d", 5)}
        << QStringList{"changed 2", "inserted 3-3", "count"};
    // Rows are compared by position, not matched by key: place 1 turns from b to x, place 2 from c
    // to b, and c arrives as the new row 3.
    QTest::newRow("inserted in the middle")
        << three << QList<QVariantMap>{row("a", 1), row("x", 9), row("b", 2), row("c", 3)}
        << QStringList{"changed 1", "changed 2", "inserted 3-3", "count"};
    // The count stays at three, so no "count" is expected.
    QTest::newRow("changed, same count")
        << three << QList<QVariantMap>{row("z", 1), row("b", 2), row("c", 3)} << QStringList{"changed 0"};
}

void VariantListModelTest::syncReportsOnlyDifferences()
{
    QFETCH(QList<QVariantMap>, before);
    QFETCH(QList<QVariantMap>, after);
    QFETCH(QStringList, trail);
    VariantListModel model({"key", "n"}, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.sync(before);
    // The first sync ran before the helper connected, so only the step from before to after is in
    // the trail.
    QCOMPARE(syncTrail(model, after), trail);
    for (int i = 0; i < after.size(); ++i)
        QCOMPARE(model.get(i), after.at(i));
    QCOMPARE(model.count(), after.size());
}

void VariantListModelTest::getAndLastIndexOf()
{
    VariantListModel model({"key"}, nullptr);
    // Four rows, the last without "key"; index 4 below is therefore one past the end.
    model.sync({row("gen", 1), row("refl", 2), row("gen", 3), {{"n", 4}}});
    QCOMPARE(model.get(2), row("gen", 3));
    QVERIFY(model.get(-1).isEmpty());
    QVERIFY(model.get(4).isEmpty());
    // Rows 0 and 2 both hold "gen"; the later one wins.
    QCOMPARE(model.lastIndexOf("key", "gen"), 2);
    QCOMPARE(model.lastIndexOf("key", "meta"), -1);
    QCOMPARE(model.lastIndexOf("key", QVariant()), 3); // a missing key matches only an empty value
}

QTEST_MAIN(VariantListModelTest)
#include "tst_variantlistmodel.moc"
