/*
 * Refreshes a ChatArea from one session and then from another, and checks which row signals its
 * model sends the second time. A data row holds both sessions and the expected spans and role
 * changes as text, so one test body serves them all. The spies are attached between the two
 * refreshes, since the first one only fills the model. At the end the model must equal a list
 * built afresh from the second session.
 */
#include "app/areas/ChatArea.h"
#include "app/views/ResultsMap.h"
#include "app/views/ChatRows.h"

#include <QSignalSpy>
#include <QTest>

// The chat's model follows the session's chat rows with the least change:
// a row that comes is inserted where it stands, a row that goes is removed
// there, and a row that stays names only the roles that changed.
class ChatAreaTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_scenario = Sessions::loadScenario(); }
    void changesAreWhereTheyHappen_data();
    void changesAreWhereTheyHappen();

private:
    Sessions::Scenario m_scenario;
};

namespace {

using Steps = QList<Sessions::LiveEntry>;
using Said = QList<Sessions::ChatEntry>;
// Row and roles of one dataChanged, "row:role,role".
using Changes = QStringList;

// The time is fixed, so two sessions built apart differ only in the text and the working flag that
// a data row varies.
Sessions::LiveEntry live(const QString& node, const QString& text, bool working = false)
{
    Sessions::LiveEntry e;
    e.node = node;
    e.text = text;
    e.time = QStringLiteral("08:30");
    e.working = working;
    return e;
}

// The message stands after as many live steps as at says: with 1 it follows the first step, with 2
// the second.
Sessions::ChatEntry said(const QString& text, int at)
{
    Sessions::ChatEntry e;
    e.user = true;
    e.text = text;
    e.time = QStringLiteral("08:20");
    e.at = at;
    return e;
}

Sessions::Session running(const Steps& steps, const Said& extra, RunStatus status = RunStatus::Running)
{
    Sessions::Session s;
    s.id = QStringLiteral("00000000-0000-4000-8000-000000000005");
    s.goal = QStringLiteral("Защо закъсняват доставките?");
    s.confirmed = {{"alg", true}, {"crit", true}, {"tot", true}};
    s.runStatus = status;
    s.live = steps;
    s.extra = extra;
    return s;
}

// Names keep the order in which the signal lists the roles, so an expected "text,typing" fixes
// that order too.
QString roleNames(const QList<int>& roles, const QHash<int, QByteArray>& names)
{
    QStringList out;
    for (int role : roles)
        out << QString::fromLatin1(names.value(role));
    return out.join(QLatin1Char(','));
}

} // namespace

void ChatAreaTest::changesAreWhereTheyHappen_data()
{
    QTest::addColumn<Sessions::Session>("before");
    QTest::addColumn<Sessions::Session>("after");
    QTest::addColumn<QString>("inserted"); // "first-last", or empty
    QTest::addColumn<QString>("removed");
    QTest::addColumn<Changes>("changes");

    // Goal and three cards come first: the steps from row 4 on.
    const Steps working{live("goal", "Разчетох целта."), live("gen", "Генерирам", true)};
    const Steps done{live("goal", "Разчетох целта."), live("gen", "8 хипотези")};
    QTest::newRow("step finishes") << running(working, {}) << running(done, {}) << QString() << QString()
                                   << Changes{"5:text,typing"};
    // The first step keeps row 4, the message takes row 5, and the working step moves to row 6
    // without a signal of its own.
    QTest::newRow("message before a step") << running(working, {}) << running(working, {said("Виж и цената", 1)})
                                           << "5-5" << QString() << Changes{};
    // The stop row stands between the steps and a message written after it.
    const Said afterStop{said("Продължи", 2)};
    // Rows 4 and 5 are the steps, 6 the stop row and 7 the message, so one removal at 6 is enough.
    QTest::newRow("stop row goes") << running(done, afterStop, RunStatus::Stopped) << running(done, afterStop)
                                   << QString() << "6-6" << Changes{};
    QTest::newRow("nothing changes") << running(done, afterStop) << running(done, afterStop) << QString()
                                     << QString() << Changes{};
}

void ChatAreaTest::changesAreWhereTheyHappen()
{
    QFETCH(Sessions::Session, before);
    QFETCH(Sessions::Session, after);
    QFETCH(QString, inserted);
    QFETCH(QString, removed);
    QFETCH(Changes, changes);
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 0));

    ChatArea area;
    area.refresh({before, m_scenario, nullptr, now});
    RowModel* model = area.messages();
    QSignalSpy insertions(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    const Views::Context ctx{after, m_scenario, nullptr, now};
    // The return value must agree with the signals: false when the data row expects no insertion,
    // removal or change.
    QCOMPARE(area.refresh(ctx), !inserted.isEmpty() || !removed.isEmpty() || !changes.isEmpty());

    // Both row signals carry parent, first and last, so arguments 1 and 2 give the span, as in
    // "5-5" for a single row.
    const auto spans = [](const QSignalSpy& spy) {
        QStringList out;
        for (const QList<QVariant>& args : spy)
            out << QStringLiteral("%1-%2").arg(args.at(1).toInt()).arg(args.at(2).toInt());
        return out.join(QLatin1Char(' '));
    };
    QCOMPARE(spans(insertions), inserted);
    QCOMPARE(spans(removals), removed);
    Changes seen;
    for (const QList<QVariant>& args : changed) {
        seen << QStringLiteral("%1:%2").arg(args.at(0).toModelIndex().row())
                    .arg(roleNames(args.at(2).value<QList<int>>(), model->roleNames()));
    }
    QCOMPARE(seen, changes);
    // A reset would still leave the right rows for the last check, so it has to be ruled out
    // apart.
    QCOMPARE(resets.size(), 0);
    QCOMPARE(ResultsMap::rows(model), ResultsMap::rows(ChatRows::build(ctx)));
}

QTEST_GUILESS_MAIN(ChatAreaTest)
#include "tst_chatarea.moc"
