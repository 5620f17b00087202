/*
 * Checks the strip rows, the detail map and the answer list that are computed from a session and
 * the recorded scenario, with no controller or window involved. The tests build a session by hand,
 * either a demo placed at some step or a built-in one with its own reports, answers and chat
 * entries. They pass it with the scenario as a Views::Context and compare the returned values key
 * by key. A selected node decides what the panel shows; without one it follows the node the
 * session is working on.
 */
#include "app/views/DetailPanel.h"
#include "app/views/StripRows.h"
#include "ScriptedRowsStub.h"
#include "support/TempHome.h"

#include <QFile>
#include <QTest>
#include <QUrl>

// The agent strip, the detail panel of the node it follows and that node's
// answers.
class DetailPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stripFollowsTheDemo();
    void demoDetailAtRanking_data();
    void demoDetailAtRanking();
    void demoItemsMarkOnlyTheIntegerOne();
    void builtInGoalBeforeAndAfterItsReport();
    void reportedSectionsGetTheFullItemForm();
    void reportedNumbersCarryTheTypographicMinus();
    void linksAreOnlyThoseTheSessionMayOpen_data();
    void linksAreOnlyThoseTheSessionMayOpen();
    void loopListsTheScientistsMessages();
    void reviewIsNeverActive();
    void scriptedHumanNodeShowsTheGoal();
    void demoAnswers_data();
    void demoAnswers();
    void engineAndChatAnswers();

private:
    // Filled once by initTestCase() and shared by the tests; those that need a different recording
    // alter a copy, so the order of the tests does not matter.
    Sessions::Scenario m_scenario;
};

namespace {

Sessions::Session builtIn()
{
    // Sets neither the demo nor the scripted flag, and has no run entries, reports or chat; a test
    // adds just the state it is about.
    Sessions::Session s;
    s.id = "00000000-0000-4000-8000-000000000004";
    s.goal = "Да ускорим строежа";
    s.constraints = {"без промяна на проекта", "без нов бюджет"};
    s.created = QDateTime(QDate(2026, 3, 2), QTime(8, 5));
    return s;
}

// Without a node the selection stays empty and the panel follows the node of the step; with one,
// the step still decides whether that node is done, active or idle.
Sessions::Session demoAt(const Sessions::Scenario& scenario, int step, const QString& node = {})
{
    Sessions::Session s = Sessions::makeDemoSession(scenario, QDateTime::currentDateTime());
    s.step = step;
    s.selectedNode = node;
    return s;
}

// Keeps the order of the sections, so comparing the result checks their sequence as well as their
// presence.
QStringList headings(const QVariantMap& detail)
{
    QStringList out;
    for (const QVariant& section : detail.value("sections").toList())
        out.append(section.toMap().value("h").toString());
    return out;
}

// An absent section gives an empty map. Reading a value from it yields a blank, but a caller that
// takes the first item needs the section to exist.
QVariantMap sectionNamed(const QVariantMap& detail, const QString& heading)
{
    for (const QVariant& section : detail.value("sections").toList()) {
        if (section.toMap().value("h") == heading)
            return section.toMap();
    }
    return {};
}

// Both the name and the value are text, so a count of 2 has to be compared as "2".
QVariantMap metric(const QString& k, const QString& v)
{
    return {{"k", k}, {"v", v}};
}

// The fixed time is what the loop test later expects under a listed message. The node stays unset
// unless the caller fills it in.
Sessions::ChatEntry userMessage(const QString& text, const QList<Sessions::Attachment>& files = {})
{
    Sessions::ChatEntry e;
    e.user = true;
    e.text = text;
    e.time = "09:15";
    e.files = files;
    return e;
}

} // namespace

void DetailPanelTest::initTestCase()
{
    m_scenario = Sessions::loadScenario();
    // The tests below use step 8 as the ranking step. If the recording is reordered, this check
    // fails first, and Qt Test then skips the test functions instead of reporting many unrelated
    // mismatches.
    QCOMPARE(m_scenario.steps.at(8).node, "rank");
}

void DetailPanelTest::stripFollowsTheDemo()
{
    // At step 0 only the first node is at work and the other ten are still idle.
    Sessions::Session s = demoAt(m_scenario, 0);
    QList<QVariantMap> rows = StripRows::build({s, m_scenario});
    QCOMPARE(rows.size(), 11);
    QCOMPARE(rows.first().value("nodeId").toString(), "goal");
    QCOMPARE(rows.first().value("phase").toString(), "active");
    for (int i = 1; i < rows.size(); ++i)
        QCOMPARE(rows.at(i).value("phase").toString(), "idle");
    QCOMPARE(rows.last().value("nodeId").toString(), "overview");
    QVERIFY(rows.last().value("last").toBool());
    QVERIFY(!rows.first().value("last").toBool());
    QCOMPARE(rows.at(1).value("title").toString(), m_scenario.nodeIndex.value("config").value("title").toString());

    // On the last step the demo is over: even the node of that step counts as done, not active.
    s.step = int(m_scenario.steps.size()) - 1;
    rows = StripRows::build({s, m_scenario});
    for (const QVariantMap& row : rows)
        QCOMPARE(row.value("phase").toString(), "done");

    // A node missing from the index keeps its place in the strip, row 4 here. Its title and icon
    // are then invalid variants, not empty strings, which is why isValid() is checked.
    Sessions::Scenario bare = m_scenario;
    bare.nodeIndex.remove("gen");
    const QVariantMap gen = StripRows::build({s, bare}).at(4);
    QCOMPARE(gen.value("nodeId").toString(), "gen");
    QVERIFY(!gen.value("title").isValid());
    QVERIFY(!gen.value("icon").isValid());
}

void DetailPanelTest::demoDetailAtRanking_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("empty");
    // The empty node means no selection, so this row tests the fallback to the node of step 8. The
    // other two select a node that is already finished and one that is still ahead.
    QTest::newRow("rank, working") << "" << "Класиране" << "active" << "Агентът работи тук" << false;
    QTest::newRow("config, done") << "config" << "Конфигурация · ToT 4" << "done" << "Изпълнен · 4 посоки" << false;
    QTest::newRow("memory, not reached") << "memory" << m_scenario.nodeIndex.value("memory").value("title").toString()
                                         << "idle" << "Не е изпълнен" << true;
}

void DetailPanelTest::demoDetailAtRanking()
{
    QFETCH(QString, node);
    const Sessions::Session s = demoAt(m_scenario, 8, node);
    const QVariantMap detail = DetailPanel::detail({s, m_scenario});
    // QTEST compares with the named column of the current data row, so the expected values need no
    // QFETCH.
    QTEST(detail.value("title").toString(), "title");
    QTEST(detail.value("state").toString(), "state");
    QTEST(detail.value("status").toString(), "status");
    QTEST(detail.value("empty").toBool(), "empty");
    QCOMPARE(detail.value("nodeId").toString(), node.isEmpty() ? QStringLiteral("rank") : node);
    QVERIFY(detail.contains("icon"));
    // The recorded metrics and items below belong to rank, the node shown when nothing is
    // selected; the other data rows stop here.
    if (!node.isEmpty())
        return;
    QCOMPARE(detail.value("metrics").toList(), QVariantList({metric("Мачове", "40"), metric("Дебати", "6"),
                                                             metric("Старт Elo", "1200")}));
    const QVariantMap ranking = detail.value("sections").toList().first().toMap();
    QCOMPARE(ranking.value("h").toString(), "Elo класиране");
    QCOMPARE(ranking.value("note").toString(), "след кръг 1");
    const QVariantList items = ranking.value("items").toList();
    // At least three items are needed for the loop to meet both kinds: the first two are bold, the
    // third is not.
    QVERIFY(items.size() >= 3);
    for (int i = 0; i < items.size(); ++i) {
        const QVariantMap item = items.at(i).toMap();
        QCOMPARE(item.value("bold").toBool(), i < 2);
        QCOMPARE(item.value("tone").toString(), "muted");
        QCOMPARE(item.value("url").toString(), QString());
        // Nine keys whatever the recording left out: t, sub, lvl, bold, cut, tag, tone, val and
        // url.
        QCOMPARE(item.keys().size(), 9);
    }
}

void DetailPanelTest::demoItemsMarkOnlyTheIntegerOne()
{
    Sessions::Scenario scenario = m_scenario;
    // In recorded items w and cut work as flags only when they are the number 1: w 2 is not bold,
    // and cut true is not cut. A tone that is not text, such as 5, falls back to muted.
    const QJsonObject recorded{{"metrics", QJsonArray()},
                               {"sections", QJsonArray{QJsonObject{
                                                {"h", "Проба"},
                                                {"items", QJsonArray{QJsonObject{{"t", "a"}, {"w", 2}},
                                                                     QJsonObject{{"t", "b"}, {"cut", true}},
                                                                     QJsonObject{{"t", "c"}, {"w", 1}, {"cut", 1},
                                                                                 {"lvl", 2}, {"tone", 5}}}}}}}};
    scenario.details.insert("goal", recorded);
    // At step 3 the goal node is already behind, so its recorded sections are shown; a node not
    // yet reached would give an empty panel.
    const Sessions::Session s = demoAt(scenario, 3, "goal");
    const QVariantMap section = DetailPanel::detail({s, scenario}).value("sections").toList().first().toMap();
    QCOMPARE(section.value("note").toString(), QString());
    const QVariantList items = section.value("items").toList();
    QVERIFY(!items.at(0).toMap().value("bold").toBool());
    QVERIFY(!items.at(1).toMap().value("cut").toBool());
    QVERIFY(items.at(2).toMap().value("bold").toBool());
    QVERIFY(items.at(2).toMap().value("cut").toBool());
    QCOMPARE(items.at(2).toMap().value("lvl").toInt(), 2);
    QCOMPARE(items.at(2).toMap().value("tone").toString(), "muted");
}

void DetailPanelTest::builtInGoalBeforeAndAfterItsReport()
{
    TempHome home;
    QList<Sessions::Attachment> files;
    // These two files really exist on disk, and the size 3 given below matches the three bytes
    // written.
    for (const char* name : {"a.pdf", "b.pdf"}) {
        QFile file(home.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("pdf");
        files.append({name, file.fileName(), 3});
    }
    // Never created, so that the panel has an attachment whose file is missing.
    files.append({"gone.pdf", home.filePath("gone.pdf"), 10});
    Sessions::Session s = builtIn();
    // The attachments come from two places: two files given with the goal and one sent later in a
    // chat message without text. Before a report the panel counts and lists them together, hence
    // 3.
    s.goalFiles = files.mid(0, 2);
    s.extra = {userMessage("", {files.at(2)})};
    s.selectedNode = "goal";
    // The context refers to s and does not copy it: the changes made to s further down show in the
    // next detail() call. It must therefore not outlive the session.
    const Views::Context ctx{s, m_scenario};

    QVariantMap detail = DetailPanel::detail(ctx);
    QCOMPARE(detail.value("metrics").toList(),
             QVariantList({metric("Ограничения", "2"), metric("Статии", "3"), metric("Критерии", "4")}));
    QCOMPARE(headings(detail), QStringList({"Цел", "Ограничения", "Прикачени статии"}));
    const QVariantMap goal = sectionNamed(detail, "Цел").value("items").toList().first().toMap();
    QCOMPARE(goal.value("t").toString(), s.goal);
    QVERIFY(goal.value("bold").toBool());
    const QVariantMap attached = sectionNamed(detail, "Прикачени статии");
    QCOMPARE(attached.value("note").toString(), "3 бр.");
    const QVariantList items = attached.value("items").toList();
    QCOMPARE(items.at(0).toMap().value("url").toString(), QUrl::fromLocalFile(files.at(0).path).toString());
    QCOMPARE(items.at(0).toMap().value("tag").toString(), "файл");
    // A missing file keeps its row and its place in the count, but it says so under the name and
    // has no link to open.
    QCOMPARE(items.at(2).toMap().value("sub").toString(), "файлът липсва");
    QCOMPARE(items.at(2).toMap().value("url").toString(), QString());

    // Once the goal has a report, the report's metrics and sections replace those worked out from
    // the session. An empty section list therefore removes the goal and the constraints, and only
    // the file sent in the chat is still added, which makes the count 1 and not 3.
    s.details.insert("goal", {{"metrics", QVariantList{metric("Цели", "1")}}, {"sections", QVariantList()}});
    detail = DetailPanel::detail(ctx);
    QCOMPARE(detail.value("metrics").toList(), QVariantList({metric("Цели", "1")}));
    QCOMPARE(headings(detail), QStringList({"Добавени от учения"}));
    QCOMPARE(sectionNamed(detail, "Добавени от учения").value("note").toString(), "1 бр.");
    // With the chat message gone nothing is left to add, although the two goal files are still in
    // the session.
    s.extra.clear();
    QCOMPARE(headings(DetailPanel::detail(ctx)), QStringList());

    // In a built-in session the scientist's panel is put together from what was submitted, without
    // any report.
    s.selectedNode = "scientist";
    QCOMPARE(headings(DetailPanel::detail(ctx)), QStringList({"Подадено от учения"}));
    const Sessions::Session demo = demoAt(m_scenario, 3, "scientist");
    // The demo shows the recorded sections of the scientist node and adds none of its own.
    QStringList recorded;
    for (const QJsonValue& section : m_scenario.details.value("scientist").toObject().value("sections").toArray())
        recorded.append(section.toObject().value("h").toString());
    QCOMPARE(headings(DetailPanel::detail({demo, m_scenario})), recorded);
}

// One sign for a negative number wherever one is shown: the methods' badges
// and documents write −; a table cell or figure that is one number follows.
void DetailPanelTest::reportedNumbersCarryTheTypographicMinus()
{
    Sessions::Session s = builtIn();
    s.runStatus = RunStatus::Running;
    s.selectedNode = "gen";
    // Only a cell that is one number changes its sign: "-57,02" gets the typographic minus, while
    // "A-1", "1-2" and the lone "-" keep their hyphen. "−3" already has the right sign and stays
    // as it is.
    const QVariantList rows{QVariantList{"A-1", "-57,02", "1-2"}, QVariantList{"B", "−3", "-"}};
    s.details.insert("gen", {{"metrics", QVariantList{metric("Разлика", "-4,5"), metric("Диапазон", "3-5")}},
                             {"sections", QVariantList{QVariantMap{
                                              {"h", "Таблица"},
                                              {"table", QVariantMap{{"columns", QStringList{"ид", "Δ", "обхват"}},
                                                                    {"rows", rows}}}}}}});
    const QVariantMap detail = DetailPanel::detail({s, m_scenario});
    const QVariantList shown =
        detail.value("sections").toList().at(0).toMap().value("table").toMap().value("rows").toList();
    QCOMPARE(shown.at(0).toList(), (QVariantList{"A-1", "\u221257,02", "1-2"}));
    QCOMPARE(shown.at(1).toList(), (QVariantList{"B", "\u22123", "-"}));
    // The columns as a list, the form QML reads as an array.
    const QVariant columns = detail.value("sections").toList().at(0).toMap().value("table").toMap().value("columns");
    // The report supplies the columns as a QStringList. The type is checked on its own because
    // toStringList() reads both forms and would not show the difference.
    QCOMPARE(columns.typeId(), QMetaType::QVariantList);
    QCOMPARE(columns.toStringList(), (QStringList{"ид", "Δ", "обхват"}));
    const QVariantList metrics = detail.value("metrics").toList();
    // The figures follow the same rule as the cells: "-4,5" is one number and is changed, the
    // range "3-5" is not.
    QCOMPARE(metrics.at(0).toMap().value("v").toString(), QStringLiteral("\u22124,5"));
    QCOMPARE(metrics.at(1).toMap().value("v").toString(), QStringLiteral("3-5"));
}

void DetailPanelTest::reportedSectionsGetTheFullItemForm()
{
    Sessions::Session s = builtIn();
    s.runStatus = RunStatus::Running;
    s.selectedNode = "gen";
    // The report gives only some of the keys on purpose: the first item has just t, and the second
    // brings its own tone and a key the panel does not know.
    s.details.insert("gen", {{"metrics", QVariantList{metric("Хипотези", "8")}},
                             {"sections", QVariantList{QVariantMap{{"h", "Хипотези"},
                                                                   {"items", QVariantList{QVariantMap{{"t", "H1"}},
                                                                                          QVariantMap{{"t", "H2"},
                                                                                                      {"tone", "ok"},
                                                                                                      {"extra", 7}}}}},
                                                       QVariantMap{{"h", "Таблица"},
                                                                   {"note", "2 реда"},
                                                                   {"table", QVariantMap{{"columns", QStringList{"a"}}}}}}}});
    const QVariantMap detail = DetailPanel::detail({s, m_scenario});
    // The run is going, but no live entry names gen, so the node is idle; its reported sections
    // are shown all the same.
    QCOMPARE(detail.value("state").toString(), "idle");
    const QVariantList sections = detail.value("sections").toList();
    QCOMPARE(sections.size(), 2);
    const QVariantMap first = sections.at(0).toMap();
    QCOMPARE(first.value("note").toString(), QString());
    const QVariantMap plain = first.value("items").toList().at(0).toMap();
    // The whole map is compared, so the test covers the eight defaults filled in around t and
    // would also catch an unexpected extra key.
    QCOMPARE(plain, QVariantMap({{"t", "H1"}, {"sub", ""}, {"lvl", 0}, {"bold", false}, {"cut", false},
                                 {"tag", ""}, {"tone", "muted"}, {"val", ""}, {"url", ""}}));
    const QVariantMap marked = first.value("items").toList().at(1).toMap();
    QCOMPARE(marked.value("tone").toString(), "ok");
    // A key outside the full form is passed on, not dropped.
    QCOMPARE(marked.value("extra").toInt(), 7);
    const QVariantMap table = sections.at(1).toMap();
    QVERIFY(table.contains("table"));
    QCOMPARE(table.value("items").toList(), QVariantList());
    QCOMPARE(table.value("note").toString(), "2 реда");
}

void DetailPanelTest::linksAreOnlyThoseTheSessionMayOpen_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("kept");
    QTest::newRow("https") << "https://doi.org/10.1000/1" << true;
    QTest::newRow("http") << "http://example.org/a" << true;
    // The scheme is matched without regard to case, and the link comes back in its original
    // spelling.
    QTest::newRow("capital scheme") << "HTTPS://example.org/a" << true;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("other file") << "file:///etc/passwd" << false;
    // This and the next row hold placeholders, since the attachment's path is known only after the
    // test has made its temporary home.
    QTest::newRow("attachment") << "ATTACHMENT" << true;
    QTest::newRow("attachment, dotted path") << "DOTTED" << true;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    // An https scheme alone is not enough: with no host the link is refused.
    QTest::newRow("no host") << "https:///x" << false;
    QTest::newRow("relative") << "papers/a.pdf" << false;
    QTest::newRow("custom scheme") << "velmora://open" << false;
}

void DetailPanelTest::linksAreOnlyThoseTheSessionMayOpen()
{
    QFETCH(QString, url);
    QFETCH(bool, kept);
    TempHome home;
    // The file is never written. A file link is kept because the session has that path attached,
    // not because something exists there.
    const QString path = home.filePath("paper.pdf");
    // The dotted form goes through x/.. and names the same attachment. This test never creates x,
    // so the paths have to match by their cleaned text; the link itself is still returned with the
    // dots in it.
    if (url == u"ATTACHMENT")
        url = QUrl::fromLocalFile(path).toString();
    else if (url == u"DOTTED")
        url = QUrl::fromLocalFile(home.path() + "/x/../paper.pdf").toString();
    Sessions::Session s = builtIn();
    s.extra = {userMessage("статия", {{"paper.pdf", path, 1}})};
    s.selectedNode = "tools";
    s.details.insert("tools", {{"sections", QVariantList{QVariantMap{
                                                {"h", "Трудове"},
                                                {"items", QVariantList{QVariantMap{{"t", "W1"}, {"url", url}}}}}}}});
    const QVariantMap item = DetailPanel::detail({s, m_scenario})
                                 .value("sections")
                                 .toList()
                                 .first()
                                 .toMap()
                                 .value("items")
                                 .toList()
                                 .first()
                                 .toMap();
    // A refused link blanks only the url; the item stays in the list.
    QCOMPARE(item.value("url").toString(), kept ? url : QString());
}

void DetailPanelTest::loopListsTheScientistsMessages()
{
    Sessions::Session s = builtIn();
    Sessions::ChatEntry reply;
    reply.node = "loop";
    reply.text = "Записах.";
    // Five entries but four rows: the reply from loop is not the scientist's message and is left
    // out. The file without text is listed under its file name, and the others keep their order.
    s.extra = {userMessage("Добави хипотеза: ранен пуск"), reply, userMessage("  хипотеза:  "),
               userMessage("", {{"p.pdf", "/data/p.pdf", 5}}), userMessage("проверете доставките")};
    // The chat section is the same for a built-in session and a demo, so both are run on identical
    // messages.
    for (bool demo : {false, true}) {
        s.demo = demo;
        s.selectedNode = "loop";
        const QVariantMap chat = sectionNamed(DetailPanel::detail({s, m_scenario}), "От този чат");
        const QVariantList items = chat.value("items").toList();
        QCOMPARE(items.size(), 4);
        // The marker word is found inside the sentence, and it counts because a proposal follows
        // the colon.
        QCOMPARE(items.at(0).toMap().value("tag").toString(), "хипотеза");
        QCOMPARE(items.at(1).toMap().value("tag").toString(), "насока"); // the prefix alone proposes nothing
        QCOMPARE(items.at(2).toMap().value("tag").toString(), "статия");
        QCOMPARE(items.at(2).toMap().value("t").toString(), "p.pdf");
        QCOMPARE(items.at(2).toMap().value("url").toString(), QUrl::fromLocalFile("/data/p.pdf").toString());
        QCOMPARE(items.at(3).toMap().value("tag").toString(), "насока");
        QCOMPARE(items.at(3).toMap().value("sub").toString(), "09:15");
        QCOMPARE(items.at(3).toMap().value("tone").toString(), "info");
    }
}

void DetailPanelTest::reviewIsNeverActive()
{
    Sessions::Session s = builtIn();
    Sessions::LiveEntry step;
    step.node = "meta";
    step.working = true;
    // No node is selected, so the panel follows this entry and shows meta.
    s.live = {step};
    s.runStatus = RunStatus::Running;
    QCOMPARE(DetailPanel::detail({s, m_scenario}).value("state").toString(), "active");
    // After the run has ended, an entry still flagged as working no longer makes its node active.
    // With no finished entry for meta either, the state is idle and not done.
    s.runStatus = RunStatus::Review;
    QCOMPARE(DetailPanel::detail({s, m_scenario}).value("state").toString(), "idle");
    // A finished entry for the same node turns the state to done, and its short text is appended
    // to the status. The working entry after it does not take that away.
    s.live.prepend(Sessions::LiveEntry{"meta", "", "3 съвета", "", false, false, {}});
    const QVariantMap detail = DetailPanel::detail({s, m_scenario});
    QCOMPARE(detail.value("state").toString(), "done");
    QCOMPARE(detail.value("status").toString(), "Изпълнен · 3 съвета");
}

void DetailPanelTest::scriptedHumanNodeShowsTheGoal()
{
    ScriptedRowsStub scripted;
    scripted.stripRows = {{{"nodeId", "x"}}};
    scripted.info.nodes = {{{"nodeId", "n0"}, {"title", "Търсене"}, {"icon", "search"}, {"kind", "agent"}},
                           {{"nodeId", "n1"}, {"title", "Ученият"}, {"icon", "person"}, {"kind", "human"}}};
    Sessions::Session s = builtIn();
    s.scripted = true;
    // The third member supplies the rows and node descriptions of a scripted session; the strip is
    // then handed through exactly as the stub returns it.
    const Views::Context ctx{s, m_scenario, &scripted};
    QCOMPARE(StripRows::build(ctx), scripted.strip(ctx));
    // An agent node without a report has nothing to show, so the panel is empty.
    s.selectedNode = "n0";
    QVariantMap detail = DetailPanel::detail(ctx);
    QVERIFY(detail.value("empty").toBool());
    QCOMPARE(detail.value("metrics").toList(), QVariantList());
    // A human node without a report is filled from the session's goal and constraints instead.
    s.selectedNode = "n1";
    detail = DetailPanel::detail(ctx);
    QVERIFY(!detail.value("empty").toBool());
    QCOMPARE(headings(detail), QStringList({"Цел", "Ограничения"}));
    QCOMPARE(detail.value("state").toString(), "done"); // the first human node counts as visited
    // Any report, even one without metrics or sections, takes the place of the goal, so the panel
    // becomes empty again.
    s.details.insert("n1", {{"metrics", QVariantList{}}, {"sections", QVariantList{}}});
    QVERIFY(DetailPanel::detail(ctx).value("empty").toBool());
}

void DetailPanelTest::demoAnswers_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("times");
    // The answers appear as the demo advances: at step 8 rank has its first, and by step 11 it has
    // three. A node still ahead has none, even when it is selected.
    QTest::newRow("first reached") << 8 << "" << QStringList{"10:28"};
    QTest::newRow("visited") << 11 << "" << QStringList{"10:28", "10:30", "10:32"};
    QTest::newRow("not yet reached") << 8 << "overview" << QStringList{};
}

void DetailPanelTest::demoAnswers()
{
    QFETCH(int, step);
    QFETCH(QString, node);
    QFETCH(QStringList, times);
    const Sessions::Session s = demoAt(m_scenario, step, node);
    const QList<AnswerRow> answers = DetailPanel::answers({s, m_scenario});
    // QCOMPARE leaves the test on a mismatch, so the lookups by index below stay within the
    // expected times.
    QCOMPARE(answers.size(), times.size());
    const QJsonArray recorded = m_scenario.answers.value("rank").toArray();
    for (int i = 0; i < answers.size(); ++i) {
        QCOMPARE(answers.at(i).label, QStringLiteral("Отговор %1").arg(i + 1));
        QCOMPARE(answers.at(i).time, times.at(i));
        QCOMPARE(answers.at(i).text, recorded.at(i).toString());
    }
}

void DetailPanelTest::engineAndChatAnswers()
{
    Sessions::Session s = builtIn();
    s.selectedNode = "gen";
    // The engine's answers come first and chat replies to the same node continue the numbering, so
    // the reply becomes number 3. The second answer has no time and yields an empty one.
    s.answers.insert("gen", {QVariantMap{{"text", "първи"}, {"time", "09:00"}}, QVariantMap{{"text", "втори"}}});
    Sessions::ChatEntry reply;
    reply.node = "gen";
    reply.text = "от чата";
    reply.time = "09:30";
    // Carries the same node as the reply but comes from the user, so it must not be listed as an
    // answer.
    Sessions::ChatEntry mine = userMessage("моят");
    mine.node = "gen";
    s.extra = {mine, reply};
    QCOMPARE(DetailPanel::answers({s, m_scenario}), QList<AnswerRow>({{"Отговор 1", "09:00", "първи"},
                                                                     {"Отговор 2", "", "втори"},
                                                                     {"Отговор 3", "09:30", "от чата"}}));
    s.selectedNode = "refl";
    QVERIFY(DetailPanel::answers({s, m_scenario}).isEmpty());
}

QTEST_GUILESS_MAIN(DetailPanelTest)
#include "tst_detailpanel.moc"
