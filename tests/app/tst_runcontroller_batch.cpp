#include "app/views/ResultsMap.h"
#include "tst_runcontroller_cases.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// Engine events through the batched intake: taken in one by one, their
// views refreshed once per turn and only in the areas they touch.

namespace {

// A built-in run's events, in the order an engine sends them.
QList<QVariantMap> runEvents()
{
    const QVariantList metrics{QVariantMap{{"k", "Хипотези"}, {"v", "8"}}};
    const QVariantList hyps{QVariantMap{{"id", "H1"}, {"title", "Ранен пуск"}, {"elo", 1234.0}},
                            QVariantMap{{"id", "H2"}, {"title", "Буфер"}, {"elo", 1180.0}}};
    return {
        {{"type", "status"}, {"state", "running"}},
        {{"type", "step"}, {"node", "goal"}, {"text", "целта"}, {"working", false}},
        {{"type", "step"}, {"node", "gen"}, {"text", "генерирам"}, {"working", true}},
        {{"type", "usage"}, {"calls", qint64(4)}, {"openAlexSearches", 2}},
        {{"type", "live"}, {"hyps", hyps}, {"cycle", 1}},
        {{"type", "step"}, {"node", "gen"}, {"text", "8 хипотези"}, {"badge", "8"}, {"metrics", metrics}},
        {{"type", "answer"}, {"node", "gen"}, {"text", "Ето ги."}},
        {{"type", "detail"}, {"node", "gen"}, {"metrics", metrics}, {"sections", QVariantList{}}},
        {{"type", "step"}, {"node", "refl"}, {"text", "рецензирам"}, {"working", true}},
        {{"type", "status"}, {"state", "paused"}},
    };
}

// Everything the views of the current session show, but which session it is.
QVariantMap shown(RunController& rc)
{
    QVariantMap results = ResultsMap::of(rc);
    results.remove("sessionId");
    return {{"messages", ResultsMap::rows(rc.messages())}, {"nodes", ResultsMap::rows(rc.nodes())},
            {"edges", ResultsMap::rows(rc.edges())},       {"strip", ResultsMap::rows(rc.strip())},
            {"results", results},                 {"runState", int(rc.runState())},
            {"statusText", rc.statusText()},           {"usageText", rc.usageText()},
            {"detail", rc.detail()},                   {"answers", ResultsMap::rows(rc.answers())},
            {"activeNode", rc.activeNode()},           {"progress", rc.progress()}};
}

// The change signals of the controller's areas, by name.
class AreaSpies
{
public:
    explicit AreaSpies(RunController& rc)
    {
        add("sessionList", &rc, &RunController::sessionListChanged);
        add("statusLine", &rc, &RunController::statusLineChanged);
        add("diagram", &rc, &RunController::diagramChanged);
        add("chat", &rc, &RunController::chatChanged);
        add("log", &rc, &RunController::logChanged);
        add("results", &rc, &RunController::resultsChanged);
        add("state", &rc, &RunController::stateChanged);
    }
    // The names of the signals that fired, in the order above.
    QStringList fired() const
    {
        QStringList out;
        for (const auto& [name, spy] : m_spies) {
            if (!spy->isEmpty())
                out << name;
        }
        return out;
    }
    int count(const QString& name) const
    {
        for (const auto& [n, spy] : m_spies) {
            if (n == name)
                return int(spy->count());
        }
        return -1;
    }

private:
    template<typename Signal>
    void add(const char* name, RunController* rc, Signal signal)
    {
        m_spies.emplace_back(QString::fromLatin1(name), std::make_unique<QSignalSpy>(rc, signal));
    }
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> m_spies;
};

} // namespace

void RunControllerTest::batchedEventsRefreshOnce()
{
    const QString batched = createBuiltIn(QStringLiteral("Как да намалим закъсненията?"));
    const QString oneByOne = createBuiltIn(QStringLiteral("Как да намалим закъсненията?"));
    for (const QVariantMap& event : runEvents())
        probe().onEngineEvent(oneByOne, event);
    const QVariantMap expected = shown(rc());
    QCOMPARE(rc().runState(), RunState::State::Paused);

    rc().selectSession(batched);
    const int before = probe().views().refreshCount();
    AreaSpies spies(rc());
    for (const QVariantMap& event : runEvents())
        probe().takeEvent(batched, event);
    // Taken in at once, in order; the views wait for the event loop.
    QCOMPARE(probe().store().current().runStatus, RunStatus::Paused);
    QCOMPARE(probe().store().current().live.size(), 3);
    QCOMPARE(probe().views().refreshCount(), before);
    QVERIFY(spies.fired().isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(!probe().views().pending(), settleWaitMs);
    QCOMPARE(probe().views().refreshCount(), before + 1);
    for (const char* name : {"sessionList", "statusLine", "diagram", "chat", "results", "state"})
        QCOMPARE(spies.count(name), 1);
    QCOMPARE(spies.count("log"), 0); // no event of the run wrote the log
    const QVariantMap now = shown(rc());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(now.value(it.key()) == it.value(), qPrintable(it.key()));
}

void RunControllerTest::eventsTouchOnlyTheirAreas_data()
{
    QTest::addColumn<QVariantMap>("event");
    QTest::addColumn<bool>("current");
    QTest::addColumn<QStringList>("fired");
    QTest::addColumn<bool>("saved");

    // An area signals only when what it shows reads differently; the state
    // follows every refresh but one of the results alone.
    QTest::newRow("step: its rows and the status line")
        << QVariantMap{{"type", "step"}, {"node", "gen"}, {"text", "т"}} << true
        << QStringList{"statusLine", "diagram", "chat", "state"} << true;
    // The results say whether the run is running; the chat shows no row for a pause.
    QTest::newRow("status: the line, the state and the results")
        << QVariantMap{{"type", "status"}, {"state", "paused"}} << true
        << QStringList{"sessionList", "statusLine", "results", "state"} << true;
    QTest::newRow("usage: the status line") << QVariantMap{{"type", "usage"}, {"calls", qint64(7)}} << true
                                            << QStringList{"statusLine", "state"} << true;
    // A fresh session's panel shows the goal.
    QTest::newRow("answer of the node in the panel: the diagram")
        << QVariantMap{{"type", "answer"}, {"node", "goal"}, {"text", "т"}} << true
        << QStringList{"diagram", "state"} << true;
    QTest::newRow("answer of another node: saved, nothing shown")
        << QVariantMap{{"type", "answer"}, {"node", "gen"}, {"text", "т"}} << true << QStringList{"state"} << true;
    QTest::newRow("live: the results alone")
        << QVariantMap{{"type", "live"}, {"hyps", QVariantList{QVariantMap{{"id", "H7"}, {"title", "Н"}}}}}
        << true << QStringList{"results"} << false;
    QTest::newRow("unknown type: nothing") << QVariantMap{{"type", "нещо"}} << true << QStringList{} << false;
    QTest::newRow("status of a session not shown: its line")
        << QVariantMap{{"type", "status"}, {"state", "paused"}} << false << QStringList{"sessionList", "state"}
        << true;
    QTest::newRow("step of a session not shown: saved, nothing shown")
        << QVariantMap{{"type", "step"}, {"node", "gen"}, {"text", "т"}} << false << QStringList{} << true;
    QTest::newRow("live of a session not shown: nothing")
        << QVariantMap{{"type", "live"}, {"hyps", QVariantList{QVariantMap{{"id", "H7"}}}}} << false << QStringList{}
        << false;
}

void RunControllerTest::eventsTouchOnlyTheirAreas()
{
    QFETCH(QVariantMap, event);
    QFETCH(bool, current);
    QFETCH(QStringList, fired);
    QFETCH(bool, saved);
    const QString other = createBuiltIn(QStringLiteral("друга цел"));
    const QString shownId = createBuiltIn(QStringLiteral("цел"));
    probe().onEngineEvent(shownId, {{"type", "status"}, {"state", "running"}});
    QTRY_VERIFY_WITH_TIMEOUT(!probe().store().savePending(), saveWaitMs);

    AreaSpies spies(rc());
    probe().takeEvent(current ? shownId : other, event);
    // Asked for now or never: the event loop has not turned since.
    QCOMPARE(probe().store().savePending(), saved);
    QTRY_VERIFY_WITH_TIMEOUT(!probe().views().pending(), settleWaitMs);
    QCOMPARE(spies.fired(), fired);
}
