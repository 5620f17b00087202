/*
 * Checks the sessions panel: SessionList::rows turns a list of sessions into headings and entries
 * by day, while progress, stepLabel and statusText describe one session. Those three read a
 * Views::Context made of session, scenario and, for a scripted run, the method. Some tests change
 * the session after building the context and expect the next call to see it, so the context refers
 * to the session and must not outlive it. initTestCase loads the scenario that the tests share,
 * and a fixed now keeps the day groups independent of the real clock.
 */
#include "app/views/SessionList.h"
#include "ScriptedRowsStub.h"

#include <QSet>
#include <QTest>

// The sessions panel by day, and the caption, progress and status text.
class SessionListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void groupsByDay();
    void sameCreationKeepsListOrder();
    void builtInProgress_data();
    void builtInProgress();
    void demoProgressAndTexts();
    void demoStatusTextIsCut_data();
    void demoStatusTextIsCut();
    void builtInCaptionAndStatus_data();
    void builtInCaptionAndStatus();
    void scriptedProgressAndTexts();

private:
    // Loaded once before the tests; one that changes a step has to work on its own copy.
    Sessions::Scenario m_scenario;
};

namespace {

// Thursday noon, local time.
const QDateTime now(QDate(2026, 3, 5), QTime(12, 0));

Sessions::Session made(const QString& id, const QDateTime& created, RunStatus runStatus = RunStatus::Running)
{
    Sessions::Session s;
    s.id = id;
    s.title = "Изследване " + id;
    s.created = created;
    s.runStatus = runStatus;
    return s;
}

Sessions::LiveEntry live(const QString& node, const QString& text = {}, bool working = false)
{
    Sessions::LiveEntry e;
    e.node = node;
    e.text = text;
    e.working = working;
    return e;
}

struct Group {
    QString label;
    QList<SessionRow> items;
};

// The rows as the groups they show: every entry under the heading above it.
// A row before the first heading lands in a group without a label.
QList<Group> groupsOf(const QList<SessionRow>& rows)
{
    QList<Group> out;
    for (const SessionRow& row : rows) {
        if (row.isHeading())
            out.append({row.heading, {}});
        else if (out.isEmpty())
            out.append({QString(), {row}});
        else
            out.last().items.append(row);
    }
    return out;
}

QStringList labels(const QList<Group>& groups)
{
    QStringList out;
    for (const Group& group : groups)
        out.append(group.label);
    return out;
}

} // namespace

void SessionListTest::initTestCase()
{
    m_scenario = Sessions::loadScenario();
}

void SessionListTest::groupsByDay()
{
    const QList<Sessions::Session> sessions = {
        made("a", now.addSecs(-3 * 3600)),                      // today 09:00
        made("b", now.addDays(-8), RunStatus::Review),                   // a week and a day ago
        made("c", now.addSecs(-60)),                            // today 11:59
        made("d", QDateTime(now.date().addDays(-1), QTime(23, 50))), // yesterday
        made("e", now.addDays(-3), RunStatus::Idle),                     // Monday
        made("f", now.addDays(2)),                              // a clock set wrong
    };
    // The 2 is an index into sessions, not into the rows: it marks c, which comes second in its
    // group after sorting.
    const QList<SessionRow> rows = SessionList::rows(sessions, m_scenario, 2, now);
    QVERIFY(rows.first().isHeading());
    const QList<Group> groups = groupsOf(rows);
    QCOMPARE(labels(groups), QStringList({"Днес", "Вчера", "Тази седмица", "По-рано"}));
    // Four headings and six sessions have to give ten rows; a dropped or repeated session would
    // change the sum.
    QCOMPARE(rows.size(), groups.size() + sessions.size());
    const QList<SessionRow> today = groups.at(0).items;
    QCOMPARE(today.size(), 3);
    // Newest first within the group. f lies two days ahead and still falls under today, at the
    // top, not in a group of its own.
    QCOMPARE(today.at(0).sessionId, "f");
    QCOMPARE(today.at(1).sessionId, "c");
    QCOMPARE(today.at(1).time, "11:59");
    QCOMPARE(today.at(2).time, "09:00");
    // The time text depends on the group: a clock time for today, a weekday for yesterday and this
    // week, day and month for older ones. Eight days before 5 March is 25 February.
    QCOMPARE(groups.at(1).items.at(0).time, "ср");
    const SessionRow monday = groups.at(2).items.at(0);
    QCOMPARE(monday.time, "пн");
    QCOMPARE(monday.state, "queued");
    QCOMPARE(monday.status, "В опашка");
    const SessionRow earlier = groups.at(3).items.at(0);
    QCOMPARE(earlier.time, "25.02");
    QCOMPARE(earlier.state, "review");
    QCOMPARE(earlier.title, "Изследване b");
    int current = 0;
    for (const Group& group : groups) {
        for (const SessionRow& item : group.items) {
            // Adds the flag as 0 or 1, so the sum counts the marked rows.
            current += item.current;
            QCOMPARE(item.current, item.sessionId == "c");
        }
    }
    QCOMPARE(current, 1);
    // Each heading and each session is known apart from every other row.
    QSet<QString> identities;
    for (const SessionRow& row : rows)
        identities.insert(row.identity());
    QCOMPARE(identities.size(), rows.size());
}

void SessionListTest::sameCreationKeepsListOrder()
{
    const QDateTime t = now.addDays(-10);
    // "new" stands last here but has to come out first, so creation time decides. x, y and z tie
    // and must keep their places, which an unstable sort would not promise.
    const QList<Sessions::Session> sessions = {made("x", t), made("y", t), made("z", t), made("new", now)};
    const QList<Group> groups = groupsOf(SessionList::rows(sessions, m_scenario, 0, now));
    QCOMPARE(labels(groups), QStringList({"Днес", "По-рано"}));
    QStringList ids;
    for (const SessionRow& item : groups.at(1).items)
        ids.append(item.sessionId);
    QCOMPARE(ids, QStringList({"x", "y", "z"}));
}

void SessionListTest::builtInProgress_data()
{
    QTest::addColumn<QVariant>("cycles");
    QTest::addColumn<int>("steps");
    QTest::addColumn<RunStatus>("runStatus");
    QTest::addColumn<int>("progress");
    // The expected values fit 11 entries a cycle plus 4: three cycles give 37, and 20 of 37 is
    // 54%. In the next row 40 of 37 would pass 100 and is held at 99, as 100 is left for a
    // finished run.
    QTest::newRow("20 steps, 3 cycles") << QVariant(3) << 20 << RunStatus::Running << 54;
    QTest::newRow("40 steps, 3 cycles") << QVariant(3) << 40 << RunStatus::Running << 99;
    QTest::newRow("review") << QVariant(3) << 5 << RunStatus::Review << 100;
    // A missing setting fits one cycle: 3 of 15 is 20%.
    QTest::newRow("no cycles set") << QVariant() << 3 << RunStatus::Running << 20;
    // The text is read as a number: two cycles give 26, and 13 of them are half.
    QTest::newRow("cycles as text") << QVariant("2") << 13 << RunStatus::Stopped << 50;
    QTest::newRow("zero cycles") << QVariant(0) << 15 << RunStatus::Running << 99;
}

void SessionListTest::builtInProgress()
{
    QFETCH(QVariant, cycles);
    QFETCH(int, steps);
    QFETCH(RunStatus, runStatus);
    Sessions::Session s = made("p", now, runStatus);
    // An invalid variant stands for a key that is not there at all, so nothing is inserted for it.
    if (cycles.isValid())
        s.params.insert("cycles", cycles);
    for (int i = 0; i < steps; ++i)
        s.live.append(live("gen"));
    QTEST(SessionList::progress({s, m_scenario}), "progress");
}

void SessionListTest::demoProgressAndTexts()
{
    Sessions::Session s = Sessions::makeDemoSession(m_scenario, now);
    const int n = int(m_scenario.steps.size());
    // The step counts from 0: 8 is shown as step 9, while progress counts the 8 steps already
    // passed, 800 / n.
    s.step = 8;
    const Views::Context ctx{s, m_scenario};
    QCOMPARE(SessionList::progress(ctx), int(std::round(800.0 / n)));
    QCOMPARE(SessionList::stepLabel(ctx), QStringLiteral("Стъпка 9 / %1 · Класиране").arg(n));
    QVERIFY(SessionList::statusText(ctx).startsWith("Класиране — "));
    // The last step counts as finished: progress is 100, not the (n - 1) / n that the rule above
    // would give.
    s.step = n - 1;
    QCOMPARE(SessionList::progress(ctx), 100);
    QCOMPARE(SessionList::stepLabel(ctx), "Цикъл 1 · завършен");
    QCOMPARE(SessionList::statusText(ctx), "Изследователският обзор е готов");
}

void SessionListTest::demoStatusTextIsCut_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("shown");
    // The ellipsis comes on top of the limit: 61 characters show as 60 and the sign, while exactly
    // 60 stay whole.
    QTest::newRow("61 characters") << 61 << QString(60, u'ж') + "…";
    QTest::newRow("60 characters") << 60 << QString(60, u'ж');
}

void SessionListTest::demoStatusTextIsCut()
{
    QFETCH(int, length);
    // A copy, because the other tests read the same m_scenario.
    Sessions::Scenario scenario = m_scenario;
    scenario.steps[2].text = QString(length, u'ж');
    Sessions::Session s = Sessions::makeDemoSession(scenario, now);
    s.step = 2;
    const QString title = scenario.nodeIndex.value(scenario.steps.at(2).node).value("title").toString();
    QFETCH(QString, shown);
    QCOMPARE(SessionList::statusText({s, scenario}), title + " — " + shown);
}

void SessionListTest::builtInCaptionAndStatus_data()
{
    QTest::addColumn<RunStatus>("runStatus");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("status");
    const QString gen = Sessions::loadScenario().nodeIndex.value("gen").value("title").toString();
    QTest::newRow("running at gen") << RunStatus::Running << false << "Работи · " + gen << gen + " — Генерирам";
    QTest::newRow("waiting") << RunStatus::Idle << true << "Чака параметри"
                             << "Потвърдете параметрите в чата, за да започне изпълнението";
    QTest::newRow("stopped") << RunStatus::Stopped << false << "Спряно"
                             << "Спряно — натиснете ▶, за да продължи от записаната памет";
    QTest::newRow("error") << RunStatus::Error << false << "Грешка" << "Ключът е отказан.";
    QTest::newRow("review") << RunStatus::Review << false << "Цикъл 2 · завършен" << "Изследователският обзор е готов";
}

void SessionListTest::builtInCaptionAndStatus()
{
    QFETCH(RunStatus, runStatus);
    QFETCH(bool, waiting);
    Sessions::Session s = made("q", now, runStatus);
    // The error text and the summary are set in every row, yet may show only under Error and
    // Review.
    s.error = "Ключът е отказан.";
    s.summary = {{"cycle", 2}};
    // Unconfirmed parameters make the session wait. The other rows get two live entries, and the
    // later, working one has to supply the caption and the text.
    if (waiting)
        s.confirmed = {{"tot", false}};
    else
        s.live = {live("goal", "Разчетох"), live("gen", "Генерирам", true)};
    const Views::Context ctx{s, m_scenario};
    QTEST(SessionList::stepLabel(ctx), "caption");
    QTEST(SessionList::statusText(ctx), "status");
}

void SessionListTest::scriptedProgressAndTexts()
{
    ScriptedRowsStub method;
    method.info.name = "Опити";
    method.info.nodes = {{{"nodeId", "n0"}, {"title", "Начало"}, {"kind", "human"}},
                         {{"nodeId", "n1"}, {"title", "Търсене"}, {"kind", "agent"}}};
    // Progress is measured against this count, not against the two nodes listed above.
    method.info.diagramNodes = 4;
    Sessions::Session s = made("r", now);
    s.scripted = true;
    s.live = {live("n1", "Търся", true)};
    const Views::Context ctx{s, m_scenario, &method};
    QCOMPARE(SessionList::progress(ctx), 25); // only the human node counts as visited
    // n0 counts already, and n1, n3 and n4 have text in their badges. Four of four would be 100,
    // so the running session is held at 99.
    s.nodeBadges = {{"n1", "3"}, {"n2", ""}, {"n3", "x"}, {"n4", "y"}};
    QCOMPARE(SessionList::progress(ctx), 99);
    // A known total of rounds takes over from the nodes: 2 of 5 is 40. The result stays between 1
    // and 99, so round 0 gives 1 and round 7 gives 99.
    s.rounds = 5;
    s.round = 2;
    QCOMPARE(SessionList::progress(ctx), 40);
    s.round = 0;
    QCOMPARE(SessionList::progress(ctx), 1);
    s.round = 7;
    QCOMPARE(SessionList::progress(ctx), 99);
    QCOMPARE(SessionList::stepLabel(ctx), "Работи · Търсене");
    QCOMPARE(SessionList::statusText(ctx), "Търсене — Търся");
    // A pending question outranks the working entry in the caption. It stays set below, where the
    // stopped and finished states win over it in turn.
    s.ask = {{"node", "n0"}};
    QCOMPARE(SessionList::stepLabel(ctx), "Чака отговор · Начало");
    s.runStatus = RunStatus::Stopped;
    QCOMPARE(SessionList::statusText(ctx), "Спряно — натиснете ▶, за да продължи от журнала на извикванията");
    s.runStatus = RunStatus::Review;
    QCOMPARE(SessionList::stepLabel(ctx), "Методът завърши");
    QCOMPARE(SessionList::statusText(ctx), "Методът завърши");
    QCOMPARE(SessionList::progress(ctx), 100);
    // With no nodes and no rounds there is nothing to divide by, and the answer has to be 0.
    method.info.diagramNodes = 0;
    s.runStatus = RunStatus::Running;
    s.rounds = 0;
    QCOMPARE(SessionList::progress(ctx), 0);
}

QTEST_GUILESS_MAIN(SessionListTest)
#include "tst_sessionlist.moc"
