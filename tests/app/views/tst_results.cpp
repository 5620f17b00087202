/*
 * Checks how a session becomes a ranking, a record of one hypothesis and an overview text. Most
 * tests write a ContextMemory to a file in a temporary home, let Results::build load it through a
 * MemoryCache, and flatten the view with ResultsMap::of to compare plain values.
 * Results::hypothesis and Results::overview take no path, so build has to run first with the same
 * cache to give them the file's content. Live hypotheses carried by the session are laid over the
 * stored ones depending on which is newer, which is why file times are set by hand. Demo sessions
 * take their rows from the scenario and the step reached.
 */
#include "app/views/Results.h"
#include "app/views/ResultsMap.h"
#include "app/views/RowRoles.h"
#include "support/TempHome.h"

#include <QFile>
#include <QJsonObject>
#include <QTest>

// The ranking of a session, the reader's record of one hypothesis and the
// overview, from the research memory and the run's live hypotheses.
class ResultsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the first test, so the scenario and the temporary home
    // are ready for all of them.
    void initTestCase();
    void rowLabels_data();
    void rowLabels();
    void emptyBeforeTheFirstCycle();
    void ranksActiveAndDropsTheRest();
    void equalRatingsRankByScore();
    void liveOverlay_data();
    void liveOverlay();
    void liveListsReadThroughOneCache();
    void unchangedFileIsNotReadAgain();
    void failedLoadLeavesNoOtherSessionsHypotheses();
    void demoResults();
    void demoItemWithoutSeparator();
    void reader();
    void readerWithoutMemory();
    void demoReader();
    void overview_data();
    void overview();

private:
    // Kept out of the slots section, since Qt Test would otherwise treat it as a candidate test.
    // Returns the path of the new file, or an empty string if saving or setting the time failed.
    QString writeMemory(const ContextMemory& memory, const QDateTime& modified);
    // Loaded once and shared by the tests; a test that needs other content changes a copy.
    Sessions::Scenario m_scenario;
    std::unique_ptr<TempHome> m_home;
    // Numbers the files written so far, so that memory-1.json, memory-2.json and so on never
    // overwrite each other within a run.
    int m_files = 0;
};

namespace {

// The title is built from the id so that tests can predict it, for example "Заглавие H2" for a
// parent or an opponent. Score, verdict and origin keep their defaults unless the test sets them.
Hypothesis hyp(const QString& id, double elo, const QString& status = "reviewed", int matches = 0)
{
    Hypothesis h;
    h.id = id;
    h.title = "Заглавие " + id;
    h.elo = elo;
    h.status = status;
    h.matches = matches;
    return h;
}

Sessions::Session builtIn()
{
    Sessions::Session s;
    s.id = "00000000-0000-4000-8000-000000000005";
    s.runStatus = RunStatus::Running;
    return s;
}

// Keeps the order of the rows, so one comparison checks both which entries are there and how they
// are sorted. It serves for hypotheses and for works, as both carry an "id".
QStringList ids(const QVariantList& rows)
{
    QStringList out;
    for (const QVariant& row : rows)
        out.append(row.toMap().value("id").toString());
    return out;
}

// A fixed modification time makes "newer", "older" and "unchanged" exact, independent of when the
// test runs.
const QDateTime fileTime(QDate(2026, 3, 1), QTime(10, 0));

} // namespace

void ResultsTest::initTestCase()
{
    m_scenario = Sessions::loadScenario();
    m_home = std::make_unique<TempHome>();
}

QString ResultsTest::writeMemory(const ContextMemory& memory, const QDateTime& modified)
{
    const QString path = m_home->filePath(QStringLiteral("memory-%1.json").arg(++m_files));
    if (!memory.save(path))
        return {};
    // The time can be set only on an open file, and only after saving, because saving stamps the
    // current time. ReadWrite opens the file without truncating it, so the saved memory survives.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(modified, QFileDevice::FileModificationTime))
        return {};
    return path;
}

void ResultsTest::rowLabels_data()
{
    QTest::addColumn<double>("elo");
    QTest::addColumn<double>("score");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<int>("born");
    QTest::addColumn<int>("cycle");
    QTest::addColumn<QVariantMap>("expected");
    // Ratings round to whole numbers with halves going up, 1199.5 to 1200, and scores to one
    // decimal, 7.26 to "7.3". Born in cycle 2 and shown in cycle 2 makes the row fresh.
    QTest::newRow("half up") << 1199.5 << 7.26 << "accept" << "reviewed" << "scientist" << 2 << 2
                             << QVariantMap{{"elo", 1200}, {"score", "7.3"}, {"verdictLabel", "приета"},
                                            {"statusLabel", "рецензирана"}, {"origin", "от учения"},
                                            {"scientist", true}, {"fresh", true}};
    // 1199.49 stays at 1199, and a whole score keeps its decimal as "8.0". Born in cycle 1 but
    // shown in cycle 2, the hypothesis is no longer fresh.
    QTest::newRow("just under half") << 1199.49 << 8.0 << "revise" << "new" << "generation" << 1 << 2
                                     << QVariantMap{{"elo", 1199}, {"score", "8.0"}, {"verdictLabel", "за доработка"},
                                                    {"statusLabel", "чака рецензия"}, {"origin", "генериране"},
                                                    {"scientist", false}, {"fresh", false}};
    // A negative half rounds away from zero, -0.5 to -1. Born and current cycle are equal here
    // too, but cycle 0 does not count as fresh. The part of the origin after the colon is carried
    // into the label.
    QTest::newRow("negative half") << -0.5 << 0.0 << "reject" << "rejected" << "evolution:комбиниране" << 0 << 0
                                   << QVariantMap{{"elo", -1}, {"score", "0.0"}, {"verdictLabel", "отхвърлена"},
                                                  {"statusLabel", "отхвърлена"}, {"origin", "еволюция · комбиниране"},
                                                  {"scientist", false}, {"fresh", false}};
    // A score of -1 means not reviewed and gives an empty text, unlike 0.0 in the row above. The
    // origin prefix is matched by case: "Evolution:x" does not count as evolution and gets the
    // generation label.
    QTest::newRow("not reviewed") << 1234.5 << -1.0 << "" << "merged" << "Evolution:x" << 3 << 3
                                  << QVariantMap{{"elo", 1235}, {"score", ""}, {"verdictLabel", ""},
                                                 {"statusLabel", "слята"}, {"origin", "генериране"},
                                                 {"scientist", false}, {"fresh", true}};
}

void ResultsTest::rowLabels()
{
    QFETCH(double, elo);
    QFETCH(double, score);
    QFETCH(QString, verdict);
    QFETCH(QString, status);
    QFETCH(QString, origin);
    QFETCH(int, born);
    QFETCH(int, cycle);
    QFETCH(QVariantMap, expected);
    Hypothesis h = hyp("H3", elo, status);
    h.score = score;
    h.verdict = verdict;
    h.origin = origin;
    h.cycle = born;
    h.wins = 2;
    h.matches = 5;
    const QVariantMap row = RowRoles::toMap(Results::hypothesisRow(h, 4, cycle));
    // Fixes the number of roles in a row, so adding or removing one makes this test fail even if
    // no expected value changes.
    QCOMPARE(row.keys().size(), 14);
    // Each table row lists just the keys it cares about; on a mismatch the message names the key
    // and the value found.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(row.value(it.key()) == it.value(), qPrintable(it.key() + ": " + row.value(it.key()).toString()));
    QCOMPARE(row.value("rank").toInt(), 4);
    QCOMPARE(row.value("wins").toInt(), 2);
    QCOMPARE(row.value("matches").toInt(), 5);
    QCOMPARE(row.value("status").toString(), status);
    QCOMPARE(row.value("verdict").toString(), verdict);
}

void ResultsTest::emptyBeforeTheFirstCycle()
{
    const Sessions::Session s = builtIn();
    Results::MemoryCache cache;
    // No file exists at this path, which is the normal state of a run before its first cycle: the
    // view comes out empty but still carries the session's id and running state.
    const QVariantMap results = ResultsMap::of(Results::build({s, m_scenario}, cache, m_home->filePath("none.json")));
    QCOMPARE(results.value("rows").toList(), QVariantList());
    QCOMPARE(results.value("dropped").toList(), QVariantList());
    QCOMPARE(results.value("reviewed").toInt(), 0);
    QCOMPARE(results.value("cycle").toInt(), 0);
    QCOMPARE(results.value("matches").toInt(), 0);
    QCOMPARE(results.value("hasOverview").toBool(), false);
    QCOMPARE(results.value("running").toBool(), true);
    QCOMPARE(results.value("sessionId").toString(), s.id);
    QCOMPARE(results.value("demo").toBool(), false);
    // A built-in run's summary has none of a script's own texts.
    QCOMPARE(results.value("scripted").toBool(), false);
    QCOMPARE(results.value("tiles").toList(), QVariantList());
    QCOMPARE(results.value("cycleLabel").toString(), QString());
}

void ResultsTest::ranksActiveAndDropsTheRest()
{
    ContextMemory memory;
    memory.cycle = 2;
    // H2 and H5 are merged and rejected, so they leave the ranking even though H5 has the highest
    // rating. H3 leads with 1250; H1 and H4 tie at 1210 with the same default score and keep their
    // list order.
    memory.hyps = {hyp("H1", 1210, "new", 3), hyp("H2", 1250, "merged", 2), hyp("H3", 1250, "reviewed", 2),
                   hyp("H4", 1210, "reviewed"), hyp("H5", 1300, "rejected")};
    // An overview of nothing but white space counts as none.
    memory.overview = "  \n ";
    const QString path = writeMemory(memory, fileTime);
    QVERIFY(!path.isEmpty());
    const Sessions::Session s = builtIn();
    Results::MemoryCache cache;
    const QVariantMap results = ResultsMap::of(Results::build({s, m_scenario}, cache, path));
    const QVariantList rows = results.value("rows").toList();
    QCOMPARE(ids(rows), QStringList({"H3", "H1", "H4"}));
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows.at(i).toMap().value("rank").toInt(), i + 1);
    const QVariantList dropped = results.value("dropped").toList();
    // Dropped hypotheses keep the list order instead of being sorted, so H2 with 1250 stays ahead
    // of H5 with 1300. They get rank 0, which no ranked row has.
    QCOMPARE(ids(dropped), QStringList({"H2", "H5"}));
    QCOMPARE(dropped.first().toMap().value("rank").toInt(), 0);
    // H3 and H4 are the reviewed ones among the ranked rows; H1 is ranked while still new.
    QCOMPARE(results.value("reviewed").toInt(), 2);
    // No Match record is stored in this memory, so the number comes from the match counts the
    // hypotheses carry.
    QCOMPARE(results.value("matches").toInt(), 3);
    QCOMPARE(results.value("cycle").toInt(), 2);
    QCOMPARE(results.value("hasOverview").toBool(), false);
}

// Ratings that read the same rank the better-reviewed hypothesis first, an
// unreviewed one last; equal in both, the list order stays.
void ResultsTest::equalRatingsRankByScore()
{
    ContextMemory memory;
    memory.cycle = 1;
    const auto scored = [](const QString& id, double elo, double score) {
        Hypothesis h = hyp(id, elo);
        h.score = score;
        return h;
    };
    // Rounded ratings decide first: H4 has 1250 and H6 has 1211, so H6 stays second despite its
    // score of 2.0. H1, H2, H3 and H5 all read 1210. Among them H2 and H5 share 8.5 and keep their
    // list order, H1 follows with 6.0, and the unreviewed H3 with -1 comes last. Comparing the raw
    // ratings would put H2 ahead of H5 for the wrong reason and H3 last regardless of its score.
    memory.hyps = {scored("H1", 1210, 6.0), scored("H2", 1210.3, 8.5), scored("H3", 1209.8, -1),
                   scored("H4", 1250, 5.0), scored("H5", 1210, 8.5), scored("H6", 1211, 2.0)};
    const QString path = writeMemory(memory, fileTime);
    QVERIFY(!path.isEmpty());
    Results::MemoryCache cache;
    const QVariantList rows = ResultsMap::of(Results::build({builtIn(), m_scenario}, cache, path)).value("rows").toList();
    QCOMPARE(ids(rows), QStringList({"H4", "H6", "H2", "H5", "H1", "H3"}));
}

void ResultsTest::liveOverlay_data()
{
    QTest::addColumn<bool>("withMemory");
    QTest::addColumn<int>("liveAfterFileSecs");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("cycle");
    QTest::addColumn<int>("h1Elo");
    // The event is 60 seconds newer than the file, so H1 takes its live rating of 1300, H9 is
    // added, and H2, known only to the memory, stays.
    QTest::newRow("newer live event") << true << 60 << QStringList{"H1", "H2", "H9"} << 3 << 1300;
    // An event older than the file is ignored as a whole: H1 keeps 1200, H9 does not appear and
    // the cycle stays at 2.
    QTest::newRow("older live event") << true << -60 << QStringList{"H1", "H2"} << 2 << 1200;
    // With no file to compare against, the live list stands alone, so H2 is missing; the offset
    // has no effect here.
    QTest::newRow("no memory yet") << false << 0 << QStringList{"H1", "H9"} << 3 << 1300;
}

void ResultsTest::liveOverlay()
{
    QFETCH(bool, withMemory);
    QFETCH(int, liveAfterFileSecs);
    ContextMemory memory;
    memory.cycle = 2;
    memory.hyps = {hyp("H1", 1200), hyp("H2", 1190)};
    Results::MemoryCache cache;
    Sessions::Session s = builtIn();
    // Live hypotheses are held as variant maps, so the test passes them through the same JSON
    // form.
    s.liveHyps = {hyp("H1", 1300).toJson().toVariantMap(), hyp("H9", 1100).toJson().toVariantMap()};
    s.liveCycle = 3;
    s.liveAt = fileTime.addSecs(liveAfterFileSecs);
    const QString path = withMemory ? writeMemory(memory, fileTime) : m_home->filePath("absent.json");
    // Must come before currentHyps, which gets no path and relies on the memory that build left in
    // the cache.
    const QVariantMap results = ResultsMap::of(Results::build({s, m_scenario}, cache, path));
    // Starts at a value no row expects, so a cycle that was never written would show up.
    int cycle = -1;
    const QList<Hypothesis> hyps = Results::currentHyps({s, m_scenario}, cache, &cycle);
    QStringList order;
    for (const Hypothesis& h : hyps)
        order.append(h.id);
    // A mismatch ends the test function here, so the list is known not to be empty when
    // hyps.first() is read below.
    QTEST(order, "order");
    QTEST(cycle, "cycle");
    QTEST(int(hyps.first().elo), "h1Elo");
    QTEST(results.value("cycle").toInt(), "cycle");
    // The cycle pointer may be left out; the hypotheses must be the same in number.
    QCOMPARE(Results::currentHyps({s, m_scenario}, cache).size(), hyps.size());
}

// Live lists one after another through one cache read as each list read
// alone: an element that changed, came or went is never the earlier one.
void ResultsTest::liveListsReadThroughOneCache()
{
    const auto list = [](const QList<Hypothesis>& hyps) {
        QVariantList out;
        for (const Hypothesis& h : hyps)
            out.append(h.toJson().toVariantMap());
        return out;
    };
    // Turns the hypotheses back into JSON so that the comparison covers all serialized fields, not
    // just ids. No build call loads a file in this test, so only the live list supplies
    // hypotheses.
    const auto read = [this](const Sessions::Session& s, const Results::MemoryCache& cache) {
        QList<QJsonObject> out;
        for (const Hypothesis& h : Results::currentHyps({s, m_scenario}, cache))
            out.append(h.toJson());
        return out;
    };
    Hypothesis reviewed = hyp("H2", 1250);
    reviewed.verdict = "accept";
    // Each list differs from the one before it in a way that could trip up reuse by position or by
    // id: H2 changes its rating and verdict, H3 moves from third to second place, and in the last
    // list H3 comes ahead of a returning H1.
    const QList<QList<Hypothesis>> lists = {
        {hyp("H1", 1300), hyp("H2", 1100)},
        {hyp("H1", 1300), reviewed, hyp("H3", 1200, "new")}, // one changed, one new
        {hyp("H1", 1300), reviewed, hyp("H3", 1200, "new")}, // a new list that reads the same
        {reviewed, hyp("H3", 1216, "new", 1)},                // one gone, one changed
        {hyp("H3", 1216, "merged", 1), hyp("H1", 1300)},      // another order
    };
    const Results::MemoryCache cache;
    Sessions::Session s = builtIn();
    for (const QList<Hypothesis>& hyps : lists) {
        s.liveHyps = list(hyps);
        // A new cache has nothing to reuse, so its result is the reference for the cache that has
        // already seen the earlier lists.
        QCOMPARE(read(s, cache), read(s, Results::MemoryCache()));
    }
}

void ResultsTest::unchangedFileIsNotReadAgain()
{
    ContextMemory memory;
    memory.hyps = {hyp("H1", 1200)};
    const QString path = writeMemory(memory, fileTime);
    const Sessions::Session s = builtIn();
    Results::MemoryCache cache;
    const QVariantMap first = ResultsMap::of(Results::build({s, m_scenario}, cache, path));
    // Overwritten behind the cache's back with the same time: still the cached memory.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{}");
        // The buffered bytes have to reach the file before its time is set; written later, on
        // close, they would stamp a new time and the cache would see a change.
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(fileTime, QFileDevice::FileModificationTime));
    }
    // The file now holds an empty object, so getting H1 back shows that the cache goes by the
    // modification time, not by content or size.
    QCOMPARE(ResultsMap::of(Results::build({s, m_scenario}, cache, path)), first);
    // A new time reads the file again.
    memory.hyps.append(hyp("H2", 1100));
    QVERIFY(memory.save(path));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Saving stamped the current time; this sets a known one that differs from the cached time
        // by whole seconds, so it is not lost where file times are coarse.
        QVERIFY(file.setFileTime(fileTime.addSecs(5), QFileDevice::FileModificationTime));
    }
    QCOMPARE(ids(ResultsMap::of(Results::build({s, m_scenario}, cache, path)).value("rows").toList()), QStringList({"H1", "H2"}));
}

void ResultsTest::failedLoadLeavesNoOtherSessionsHypotheses()
{
    ContextMemory other;
    other.hyps = {hyp("H1", 1200)};
    other.overview = "Обзор на друга сесия";
    const QString otherPath = writeMemory(other, fileTime);
    const QString broken = m_home->filePath("broken.json");
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a memory");
    }
    Sessions::Session a = builtIn();
    Sessions::Session b = builtIn();
    b.id = "00000000-0000-4000-8000-000000000006";
    Results::MemoryCache cache;
    // Fills the shared cache with the first session's memory, so there is something that could
    // leak into the next build.
    QCOMPARE(ResultsMap::of(Results::build({a, m_scenario}, cache, otherPath)).value("rows").toList().size(), 1);
    // The text cannot be read as a memory, so the load fails; the cache must then let go of the
    // other session's H1 and overview instead of keeping the last good content.
    const Results::View view = Results::build({b, m_scenario}, cache, broken);
    const QVariantMap results = ResultsMap::of(view);
    QCOMPARE(results.value("rows").toList(), QVariantList());
    QVERIFY(!results.value("hasOverview").toBool());
    QVERIFY(Results::hypothesis({b, m_scenario}, cache, view, "H1").isEmpty());
    QCOMPARE(Results::overview({b, m_scenario}, cache), QString());
    // Building again from the same broken file must not bring the earlier memory back either.
    QCOMPARE(ResultsMap::of(Results::build({b, m_scenario}, cache, broken)), results);
}

void ResultsTest::demoResults()
{
    Sessions::Session s = Sessions::makeDemoSession(m_scenario, QDateTime::currentDateTime());
    s.step = 8;
    Results::MemoryCache cache;
    // Puts a memory into the cache so the check after build can tell that a demo session clears
    // it; left there, it would belong to some other session.
    cache.memory = ContextMemory();
    QVariantMap results = ResultsMap::of(Results::build({s, m_scenario}, cache));
    QVERIFY(!cache.memory);
    QCOMPARE(results.value("rows").toList(), QVariantList());
    QCOMPARE(results.value("cycle").toInt(), 0);
    QCOMPARE(results.value("matches").toInt(), 0);
    QCOMPARE(results.value("demo").toBool(), true);
    QCOMPARE(results.value("sessionId").toString(), "demo");

    // The demo's ranking appears at step 9; at step 8 the rows, cycle and matches are still empty
    // or 0. With playing off, the session no longer counts as running.
    s.step = 9;
    s.playing = false;
    results = ResultsMap::of(Results::build({s, m_scenario}, cache));
    const QVariantList rows = results.value("rows").toList();
    QCOMPARE(rows.size(), 5);
    const QVariantMap top = rows.first().toMap();
    QCOMPARE(top.value("id").toString(), "H9");
    QCOMPARE(top.value("elo").toInt(), 1284);
    QCOMPARE(top.value("wins").toInt(), 5);
    QCOMPARE(top.value("origin").toString(), "от учения");
    QVERIFY(top.value("scientist").toBool());
    QCOMPARE(top.value("status").toString(), "reviewed");
    QCOMPARE(top.keys().size(), 14);
    // Five rows in all, so the last one has rank 5; its origin label shows that the scientist mark
    // belongs to particular rows, not to the whole demo.
    const QVariantMap last = rows.last().toMap();
    QCOMPARE(last.value("id").toString(), "H2");
    QCOMPARE(last.value("wins").toInt(), 1);
    QCOMPARE(last.value("rank").toInt(), 5);
    QCOMPARE(last.value("origin").toString(), "генериране");
    QCOMPARE(results.value("reviewed").toInt(), 5);
    QCOMPARE(results.value("cycle").toInt(), 1);
    QCOMPARE(results.value("matches").toInt(), 40);
    QCOMPARE(results.value("running").toBool(), false);
    QCOMPARE(results.value("dropped").toList(), QVariantList());
}

void ResultsTest::demoItemWithoutSeparator()
{
    // A copy, because m_scenario is shared with the other tests.
    Sessions::Scenario scenario = m_scenario;
    // Replaces the "rank" details with a single item whose text is just an id and whose value is
    // not a number. The whole text becomes the id, the title stays empty, and "12a" gives 0 rather
    // than 12.
    scenario.details.insert(
        "rank", QJsonObject{{"sections", QJsonArray{QJsonObject{
                                             {"items", QJsonArray{QJsonObject{{"t", "H7"}, {"val", "12a"}}}}}}}});
    Sessions::Session s = Sessions::makeDemoSession(scenario, QDateTime::currentDateTime());
    s.step = 9;
    // Called directly, since demo rows need neither a cache nor a file.
    const QVariantMap row = ResultsMap::of(Results::demoResults({s, scenario})).value("rows").toList().first().toMap();
    QCOMPARE(row.value("id").toString(), "H7");
    QCOMPARE(row.value("title").toString(), QString());
    QCOMPARE(row.value("elo").toInt(), 0);
    QCOMPARE(row.value("wins").toInt(), 0);
}

void ResultsTest::reader()
{
    ContextMemory memory;
    memory.cycle = 2;
    Hypothesis h = hyp("H4", 1260);
    h.parents = {"H2", "H7"};
    // W404 has no entry in memory.works, so it is left out of the record; W1 and W2 keep the order
    // given here.
    h.evidence = {"W1", "W404", "W2"};
    h.statement = "Твърдение";
    h.assumptions = {"a1", "a2"};
    h.cycle = 2;
    h.wins = 1;
    memory.hyps = {hyp("H2", 1200), hyp("H3", 1100), h, hyp("H5", 1300), hyp("H9", 1000, "merged")};
    Work w1;
    w1.id = "W1";
    w1.title = "Първи труд";
    w1.year = 2021;
    w1.cited = 14;
    // Five authors are cut to the first three plus "и др.", and the affiliation in brackets is
    // removed; the three authors of the second work are shown in full.
    w1.authors = {"Иванова (БАН)", "Петров", "Димов", "Колев", "Стоев"};
    w1.doi = "https://doi.org/10.1/x";
    Work w2;
    w2.id = "W2";
    w2.authors = {"А", "Б", "В"};
    w2.oaUrl = "https://example.org/w2.pdf";
    w2.oaPdf = true;
    memory.works = {{"W1", w1}, {"W2", w2}};
    Match first;
    first.a = "H4";
    first.b = "H3";
    first.winner = "H4";
    first.cycle = 1;
    // H4 is on side b here and on side a in the first match, so the reader has to look at both
    // sides to find its games and opponents.
    Match second;
    second.a = "H5";
    second.b = "H4";
    second.winner = "H5";
    second.debate = true;
    second.cycle = 2;
    second.rationale = "по-проверима";
    Match unrelated;
    unrelated.a = "H2";
    unrelated.b = "H3";
    // The match between H2 and H3 does not involve H4 and stays out of its record. The two others
    // come back in reverse, the cycle 2 game first.
    memory.matches = {first, unrelated, second};
    const QString path = writeMemory(memory, fileTime);
    const Sessions::Session s = builtIn();
    Results::MemoryCache cache;
    const Results::View results = Results::build({s, m_scenario}, cache, path);

    const QVariantMap record = Results::hypothesis({s, m_scenario}, cache, results, "H4");
    QCOMPARE(record.keys().size(), 28);
    // H5 with 1300 is the only ranked hypothesis above H4 with 1260.
    QCOMPARE(record.value("rank").toInt(), 2);
    QCOMPARE(record.value("statement").toString(), "Твърдение");
    QCOMPARE(record.value("assumptions").toStringList(), QStringList({"a1", "a2"}));
    QCOMPARE(record.value("cycleBorn").toInt(), 2);
    QVERIFY(record.value("fresh").toBool());
    QCOMPARE(record.value("demo").toBool(), false);
    const QVariantList parents = record.value("parents").toList();
    QCOMPARE(parents.at(0).toMap(), QVariantMap({{"id", "H2"}, {"title", "Заглавие H2"}}));
    // H7 is not in the memory: a parent that cannot be found is still listed, with an empty title,
    // whereas unknown evidence is dropped.
    QCOMPARE(parents.at(1).toMap(), QVariantMap({{"id", "H7"}, {"title", ""}}));
    const QVariantList evidence = record.value("evidence").toList();
    QCOMPARE(ids(evidence), QStringList({"W1", "W2"}));
    const QVariantMap work1 = evidence.at(0).toMap();
    QCOMPARE(work1.keys().size(), 8);
    QCOMPARE(work1.value("authors").toString(), "Иванова, Петров, Димов и др.");
    QCOMPARE(work1.value("url").toString(), "https://doi.org/10.1/x");
    QCOMPARE(work1.value("year").toInt(), 2021);
    QCOMPARE(work1.value("cited").toInt(), 14);
    QVERIFY(!work1.value("oa").toBool());
    const QVariantMap work2 = evidence.at(1).toMap();
    QCOMPARE(work2.value("authors").toString(), "А, Б, В");
    QVERIFY(work2.value("oa").toBool());
    QVERIFY(work2.value("pdf").toBool());
    const QVariantList games = record.value("games").toList();
    QCOMPARE(games.size(), 2);
    QCOMPARE(games.at(0).toMap(), QVariantMap({{"opponent", "H5"}, {"opponentTitle", "Заглавие H5"}, {"won", false},
                                               {"debate", true}, {"cycle", 2}, {"rationale", "по-проверима"}}));
    QCOMPARE(games.at(1).toMap().value("opponent").toString(), "H3");
    QVERIFY(games.at(1).toMap().value("won").toBool());
    // hyp() left the match count at 0, so the loss is counted from the stored games and not as
    // matches minus wins.
    QCOMPARE(record.value("losses").toInt(), 1);
    QCOMPARE(record.value("wins").toInt(), 1);

    // A dropped hypothesis can still be opened, with rank 0; only an unknown id gives an empty
    // record.
    const QVariantMap merged = Results::hypothesis({s, m_scenario}, cache, results, "H9");
    QCOMPARE(merged.value("rank").toInt(), 0);
    QCOMPARE(merged.value("statusLabel").toString(), "слята");
    QVERIFY(Results::hypothesis({s, m_scenario}, cache, results, "H77").isEmpty());
}

void ResultsTest::readerWithoutMemory()
{
    Sessions::Session s = builtIn();
    Hypothesis h = hyp("H1", 1200);
    h.statement = "Живо твърдение";
    h.evidence = {"W1"};
    s.liveHyps = {h.toJson().toVariantMap()};
    s.liveCycle = 1;
    s.liveAt = fileTime;
    Results::MemoryCache cache;
    // The file does not exist, so the record has to come from the live hypothesis alone.
    const Results::View results = Results::build({s, m_scenario}, cache, m_home->filePath("later.json"));
    const QVariantMap record = Results::hypothesis({s, m_scenario}, cache, results, "H1");
    QCOMPARE(record.value("statement").toString(), "Живо твърдение");
    QCOMPARE(record.value("rank").toInt(), 1);
    // The hypothesis cites W1, but works and games are kept in the memory; without it both lists
    // stay empty instead of showing a bare id.
    QCOMPARE(record.value("evidence").toList(), QVariantList());
    QCOMPARE(record.value("games").toList(), QVariantList());
    QCOMPARE(Results::overview({s, m_scenario}, cache), QString());
}

void ResultsTest::demoReader()
{
    Sessions::Session s = Sessions::makeDemoSession(m_scenario, QDateTime::currentDateTime());
    s.step = 9;
    Results::MemoryCache cache;
    const Results::View results = Results::build({s, m_scenario}, cache);
    const QVariantMap record = Results::hypothesis({s, m_scenario}, cache, results, "H9");
    QCOMPARE(record.value("id").toString(), "H9");
    QCOMPARE(record.value("elo").toInt(), 1284);
    QVERIFY(record.value("demo").toBool());
    // The scenario has no full statements, so the record carries a fixed notice saying that this
    // is a simulation.
    QCOMPARE(record.value("statement").toString(),
             "Примерното изследване е симулация: пълните текстове на хипотезите се появяват при истинско изследване.");
    QVERIFY(Results::hypothesis({s, m_scenario}, cache, results, "H77").isEmpty());
    QCOMPARE(Results::overview({s, m_scenario}, cache), QString());
}

void ResultsTest::overview_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // White space before the heading and the blank line after it go together with the title.
    QTest::newRow("title line dropped") << "  # Обзор\n\nТекст (H3)." << "Текст (H3).";
    QTest::newRow("title alone") << "# Обзор" << "";
    // A repeated reference collapses to one, with or without a space between the two.
    QTest::newRow("doubled reference") << "Води (H3) (H3), после (H3)(H3)." << "Води (H3), после (H3).";
    // Neighbouring references to different ids are left as they are, including their spacing.
    QTest::newRow("different ids stay") << "(H3) (H5) и (H12)(H1)" << "(H3) (H5) и (H12)(H1)";
    // Only a first-level heading counts as the title, so "##" remains.
    QTest::newRow("second-level heading stays") << "## Раздел\nтекст" << "## Раздел\nтекст";
}

void ResultsTest::overview()
{
    QFETCH(QString, stored);
    ContextMemory memory;
    memory.overview = stored;
    const Sessions::Session s = builtIn();
    Results::MemoryCache cache;
    const QVariantMap results = ResultsMap::of(Results::build({s, m_scenario}, cache, writeMemory(memory, fileTime)));
    // Reads the memory that the build call above put into the cache.
    QTEST(Results::overview({s, m_scenario}, cache), "shown");
    // Goes by the stored text, not the shown one: "# Обзор" alone is shown as an empty text but
    // still counts as an overview.
    QCOMPARE(results.value("hasOverview").toBool(), !stored.trimmed().isEmpty());
}

// Provides a QCoreApplication without any GUI. The .moc include below is needed because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(ResultsTest)
#include "tst_results.moc"
