#include "app/areas/LogArea.h"
#include "app/views/ResultsMap.h"
#include "app/views/MethodViews.h"

#include <QSignalSpy>
#include <QTest>

// The log keeps its last lines: a line that comes to a full log removes the
// oldest row and adds one at the end, and the rows between stay untouched.
class LogAreaTest : public QObject
{
    Q_OBJECT

private slots:
    void aFullLogMovesByOneLine();
};

namespace {

QVariantMap line(int n)
{
    return {{"line", n % 7 + 1}, {"text", QString::number(n)}, {"time", QStringLiteral("09:%1").arg(n % 60)}};
}

} // namespace

void LogAreaTest::aFullLogMovesByOneLine()
{
    const Sessions::Scenario scenario;
    Sessions::Session s;
    for (int n = 0; n < 300; ++n)
        s.logs.append(line(n));
    LogArea area;
    area.refresh({s, scenario});
    RowModel* model = area.logs();
    QSignalSpy insertions(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    s.logs.removeFirst();
    s.logs.append(line(300));
    QVERIFY(area.refresh({s, scenario}));
    QCOMPARE(removals.size(), 1);
    QCOMPARE(removals.first().at(1).toInt(), 0);
    QCOMPARE(insertions.size(), 1);
    QCOMPARE(insertions.first().at(1).toInt(), 299);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model->get(299).value("text").toString(), QStringLiteral("300"));
    QCOMPARE(model->get(299).value("line").toInt(), 300 % 7 + 1);
    QCOMPARE(ResultsMap::rows(model), ResultsMap::rows(MethodViews::logRows({s, scenario})));
}

QTEST_GUILESS_MAIN(LogAreaTest)
#include "tst_logarea.moc"
