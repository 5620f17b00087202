/*
 * Feeds engine events to the sessions of a RunController and checks that several accounts of each
 * one agree: the areas the intake marks, the signals the controller sends, the rows its models
 * hold and the wish to save. One data table, with the events that prepare a session and the event
 * under test, serves two tests; the remaining three follow chosen events closely. AreaSpies and
 * PropertyValues record from the moment they are made, so a test makes them after preparing the
 * session and before the refresh it watches. RunControllerProbe reaches the store and the views
 * behind the controller. After onEngineEvent() the tests read the views at once, while after
 * takeEvent() they look at what is still pending.
 */
#include "app/ControllerProbe.h"
#include "app/ScriptedTestKit.h"
#include "app/models/RowModel.h"
#include "app/areas/SessionParts.h"
#include "app/engines/EventIntake.h"
#include "app/sessions/SessionJson.h"
#include "app/views/ChatRows.h"
#include "app/views/DetailPanel.h"
#include "app/views/DiagramRows.h"
#include "app/views/MethodViews.h"
#include "app/views/Results.h"
#include "app/views/ResultsMap.h"
#include "app/views/SessionList.h"
#include "app/views/StatusLine.h"
#include "app/views/StripRows.h"
#include "app/views/ViewContext.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

// What an engine event changed decides what follows it: every area whose
// values read differently afterwards is refreshed, and the session is saved
// exactly when its saved form changed. Checked against the views themselves
// and the saved form, for every kind of event on a session that shows it.
class EventAreasTest : public QObject
{
    Q_OBJECT

private slots:
    void eventsMarkWhatTheyChange_data();
    void eventsMarkWhatTheyChange();
    // Qt Test finds the rows of a test by the suffix _data, so forwarding gives the second test
    // the same table. A new event added there is checked in both ways.
    void modelsEqualTheirViews_data() { eventsMarkWhatTheyChange_data(); }
    void modelsEqualTheirViews();
    void badgeMovesTheProgress();
    void onlyWhatTheFileKeepsIsSaved();
    void areasSignalOnlyWhenTheyReadDifferently();
};

namespace {

// Two steps, a scientist and a parameter card that waits.
const QString method = QStringLiteral("МЕТОД „Два етапа“\n"
                                      "СХЕМА\n"
                                      "  ЧОВЕК учен „Учен“\n"
                                      "  АГЕНТ идеи „Идеи“; „предлага хипотези“\n"
                                      "  РЕЗУЛТАТ класация „Хипотези“\n"
                                      "  ВРЪЗКА учен; идеи\n"
                                      "  ВРЪЗКА идеи; класация\n"
                                      "КРАЙ\n"
                                      "ПАРАМЕТРИ „Обхват“\n"
                                      "  брой = ЧИСЛОВО ПОЛЕ „Хипотези“ ОТ 1 ДО 5 ПЪРВОНАЧАЛНО 2\n"
                                      "КРАЙ\n"
                                      "ЛОГ брой\n");

// The type goes in last and so wins over a "type" in `more`. For example, ev("usage", {{"calls",
// 3}}) gives a map with calls 3 and type "usage".
QVariantMap ev(const QString& type, const QVariantMap& more = {})
{
    QVariantMap e = more;
    e.insert("type", type);
    return e;
}

using Events = QList<QVariantMap>;

// The change signals of the areas, by area.
class AreaSpies
{
public:
    // Signals sent before this point are not seen. To count from zero again, make a new object, as
    // the last test does.
    explicit AreaSpies(RunController& rc)
    {
        add(ViewArea::SessionList, rc, &RunController::sessionListChanged);
        add(ViewArea::Chat, rc, &RunController::chatChanged);
        add(ViewArea::Diagram, rc, &RunController::diagramChanged);
        add(ViewArea::Results, rc, &RunController::resultsChanged);
        add(ViewArea::Log, rc, &RunController::logChanged);
        add(ViewArea::StatusLine, rc, &RunController::statusLineChanged);
    }
    // An area is in the result once, however often its signal came, so this answers which areas
    // signalled and not how many times.
    ViewArea::Areas fired() const
    {
        ViewArea::Areas out;
        for (const auto& [area, spy] : m_spies) {
            if (!spy->isEmpty())
                out |= area;
        }
        return out;
    }

private:
    // A template, because the pointers to the controller's signals are handed on to QSignalSpy
    // with their own type.
    template<typename Signal>
    void add(ViewArea::Area area, RunController& rc, Signal signal)
    {
        m_spies.emplace_back(area, std::make_unique<QSignalSpy>(&rc, signal));
    }
    // QSignalSpy can be neither copied nor moved, so the vector holds pointers and the spies stay
    // in place when it grows.
    std::vector<std::pair<ViewArea::Area, std::unique_ptr<QSignalSpy>>> m_spies;
};

// The controller's properties that have a change signal, read once, and the
// spies of their signals from then on.
class PropertyValues
{
public:
    explicit PropertyValues(RunController& rc) : m_rc(rc)
    {
        const QMetaObject* meta = rc.metaObject();
        // Starts at propertyOffset() to leave out what the controller inherits, such as QObject's
        // objectName.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // Without a change signal there is no promise to check, so such a property is passed
            // over.
            if (!property.hasNotifySignal())
                continue;
            // The three lists are filled together and share one index: entry i of each belongs to
            // the same property. Several properties may name the same signal; each still gets its
            // own spy.
            m_properties.append(property);
            m_values.append(property.read(&rc));
            m_spies.emplace_back(std::make_unique<QSignalSpy>(&rc, property.notifySignal()));
        }
    }
    // The properties that read differently now though their signal has not
    // fired since.
    QString changedWithoutSignal() const
    {
        QStringList out;
        for (qsizetype i = 0; i < m_properties.size(); ++i) {
            // Looks one way only: a new value with a silent signal is reported, while a signal
            // without a new value is not. If progress went from 33 to 66 unannounced, "progress"
            // would be in the result.
            if (m_properties.at(i).read(&m_rc) != m_values.at(i) && m_spies.at(i)->isEmpty())
                out << QLatin1String(m_properties.at(i).name());
        }
        return out.join(QLatin1Char(' '));
    }

private:
    // A reference, so the controller has to outlive this object.
    RunController& m_rc;
    QList<QMetaProperty> m_properties;
    QVariantList m_values;
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

// Each list model against its view function of the snapshot the areas were
// refreshed from: the names of those that differ.
QString modelsApartFromViews(RunController& rc, RunControllerProbe& probe)
{
    const Views::Context ctx = probe.context();
    // The cache is new on each call, so the expected results are not taken from one that the
    // controller may have filled earlier.
    Results::MemoryCache cache;
    const Results::View results = Results::build(ctx, cache);
    // Both sides pass through ResultsMap::rows(), which brings a model and the output of a view
    // function to one form that can be compared.
    const std::pair<const char*, bool> models[] = {
        {"messages", ResultsMap::rows(rc.messages()) == ResultsMap::rows(ChatRows::build(ctx))},
        {"nodes", ResultsMap::rows(rc.nodes()) == ResultsMap::rows(DiagramRows::nodes(ctx))},
        {"edges", ResultsMap::rows(rc.edges()) == ResultsMap::rows(DiagramRows::edges(ctx))},
        {"answers", ResultsMap::rows(rc.answers()) == ResultsMap::rows(DetailPanel::answers(ctx))},
        {"strip", ResultsMap::rows(rc.strip()) == ResultsMap::rows(StripRows::build(ctx))},
        {"logs", ResultsMap::rows(rc.logs()) == ResultsMap::rows(MethodViews::logRows(ctx))},
        {"ranking", ResultsMap::rows(rc.ranking()) == ResultsMap::rows(results.rows)},
        {"dropped", ResultsMap::rows(rc.dropped()) == ResultsMap::rows(results.dropped)},
        {"results", rc.results() == results.summary},
        {"sessions", ResultsMap::rows(rc.sessions())
                         == ResultsMap::rows(SessionList::rows(probe.store().sessions(), ctx.scenario,
                                                               probe.store().currentIndex(), ctx.clock()))},
    };
    QStringList apart;
    for (const auto& [name, equal] : models) {
        if (!equal)
            apart << QLatin1String(name);
    }
    // The status line's properties, each under its own name on the controller.
    const StatusLine::View status = StatusLine::build(ctx);
    const QMetaObject& meta = StatusLine::View::staticMetaObject;
    // Walks the gadget's own properties through the meta-object, so a property added to the status
    // line is checked here without a new entry.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        // The controller is asked by name. A name it does not have gives an invalid value, so a
        // status line property missing from the controller shows up as a difference.
        if (rc.property(property.name()) != property.readOnGadget(&status))
            apart << QLatin1String(property.name());
    }
    // An empty string means that everything matched; the tests compare against that.
    return apart.join(QLatin1Char(' '));
}

// Used for the failure message alone. The words come in the order of this table, whatever the
// values of the flags.
QString names(ViewArea::Areas areas)
{
    static const std::pair<ViewArea::Area, const char*> all[] = {
        {ViewArea::SessionList, "sessionList"}, {ViewArea::Chat, "chat"}, {ViewArea::Diagram, "diagram"},
        {ViewArea::Results, "results"},         {ViewArea::Log, "log"},   {ViewArea::StatusLine, "statusLine"}};
    QStringList out;
    for (const auto& [area, name] : all) {
        if (areas.testFlag(area))
            out << QLatin1String(name);
    }
    return out.join(QLatin1Char(' '));
}

// A running scripted session whose start is on disk (a busy disk may take its
// time), so that the next save asked for is seen as the next event's.
bool startedAndSaved(ScriptedTestKit::Fixture& f, RunControllerProbe& probe, QString* id)
{
    *id = f.create("два");
    probe.onEngineEvent(*id, ev("status", {{"state", "running"}}));
    // False when the save is still pending after 30 seconds, which the callers turn into a
    // failure. *id is set in either case.
    return QTest::qWaitFor([&] { return !probe.store().savePending(); }, 30000);
}

} // namespace

void EventAreasTest::eventsMarkWhatTheyChange_data()
{
    // `scripted` picks the kind of session, `before` brings it into a state in which the event has
    // something to change, and `event` is the one under test.
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<Events>("before");
    QTest::addColumn<QVariantMap>("event");

    const QVariantMap running = ev("status", {{"state", "running"}});
    const QVariantMap working = ev("step", {{"node", "gen"}, {"text", "генерирам"}, {"working", true}});
    const QVariantList metrics{QVariantMap{{"k", "Хипотези"}, {"v", "8"}}};
    const QVariantList hyps{QVariantMap{{"id", "H1"}, {"title", "Ранен пуск"}, {"elo", 1234.0}}};

    // A built-in run.
    const Events going{running, working};
    QTest::newRow("step working") << false << Events{running} << working;
    QTest::newRow("step done") << false << going
                               << ev("step", {{"node", "gen"}, {"text", "8 хипотези"}, {"badge", "8"}});
    QTest::newRow("live") << false << going << ev("live", {{"hyps", hyps}, {"cycle", 1}});
    QTest::newRow("usage") << false << going << ev("usage", {{"calls", 7}, {"openAlexSearches", 2}});
    QTest::newRow("error") << false << going << ev("error", {{"text", "Няма връзка"}});
    QTest::newRow("detail") << false << going
                            << ev("detail", {{"node", "gen"}, {"metrics", metrics}, {"sections", QVariantList{}}});
    QTest::newRow("answer") << false << going << ev("answer", {{"node", "gen"}, {"text", "Ето ги."}});
    QTest::newRow("paused") << false << going << ev("status", {{"state", "paused"}});
    QTest::newRow("stopped") << false << going << ev("status", {{"state", "stopped"}});
    // A list of hypotheses comes first, so that "fresh" meets a session that already has one.
    QTest::newRow("fresh") << false << Events{running, working, ev("live", {{"hyps", hyps}})} << ev("fresh");
    QTest::newRow("finished") << false << going
                              << ev("finished", {{"cycle", 2}, {"hyps", 8}, {"leader", "H1"}, {"leaderElo", 1234}});
    QTest::newRow("notice") << false << going << ev("notice", {{"text", "Паметта е възстановена"}});
    // A type that no other row uses. Whatever the intake does with it, the marks and the saving
    // must still agree with what changed.
    QTest::newRow("unknown") << false << going << ev("нещо");

    // A scripted run.
    const QVariantMap ask = ev("ask", {{"node", "учен"}, {"text", "Кое?"}});
    // The nodes of the scripted rows are those declared in `method`; "gen" belongs to the built-in
    // run.
    const QVariantMap work = ev("step", {{"node", "идеи"}, {"text", "Предлагам…"}, {"working", true}});
    const Events scripted{running, work};
    QTest::newRow("script step working") << true << Events{running} << work;
    QTest::newRow("script step done") << true << Events{running, work, ev("progress", {{"node", "идеи"}, {"done", 1}, {"total", 3}})}
                                      << ev("step", {{"node", "идеи"}, {"text", "Три идеи"}});
    QTest::newRow("ask") << true << scripted << ask;
    // The question has to be open before its answer arrives, so `before` ends with the ask.
    QTest::newRow("asked") << true << Events{running, work, ask}
                           << ev("asked", {{"node", "учен"}, {"answer", "Първото"}});
    QTest::newRow("log") << true << scripted << ev("log", {{"line", 3}, {"text", "2"}});
    QTest::newRow("view") << true << scripted << ev("view", {{"view", "schema"}});
    QTest::newRow("limit") << true << scripted << ev("limit", {{"calls", 50}, {"limit", 50}});
    QTest::newRow("badge") << true << scripted << ev("badge", {{"node", "класация"}, {"badge", "3"}});
    QTest::newRow("round") << true << scripted << ev("round", {{"number", 2}, {"total", 4}});
    QTest::newRow("resume") << true << scripted << ev("resume", {{"entries", 4}});
    QTest::newRow("document") << true << scripted << ev("document", {{"name", "Обзор"}, {"text", "# Обзор"}});
    QTest::newRow("progress") << true << scripted << ev("progress", {{"node", "идеи"}, {"percent", 40}});
    QTest::newRow("ranking") << true << scripted
                             << ev("live", {{"hyps", QVariantList{QVariantMap{{"ид", "H1"}, {"оценка", 3}}}},
                                            {"field", "оценка"}});
    QTest::newRow("script usage") << true << scripted << ev("usage", {{"calls", 3}});
    QTest::newRow("script detail") << true << scripted
                                   << ev("detail", {{"node", "идеи"}, {"metrics", metrics}, {"sections", QVariantList{}}});
    QTest::newRow("script answer") << true << scripted << ev("answer", {{"node", "идеи"}, {"text", "Отговор"}});
    // An empty node name: the answer belongs to no step. The step before it has already ended, so
    // no node is working when it comes.
    QTest::newRow("script answer of no node") << true << Events{running, work, ev("step", {{"node", "идеи"}, {"text", "Три идеи"}})}
                                              << ev("answer", {{"node", ""}, {"text", "Готово: **3** идеи."}});
    // The question is still open when the run stops, and in the next row when it fails, so what
    // these events do to a waiting question is covered too.
    QTest::newRow("script stopped") << true << Events{running, work, ask} << ev("status", {{"state", "stopped"}});
    QTest::newRow("script error") << true << Events{running, work, ask} << ev("error", {{"text", "Ред 3: грешка"}});
    QTest::newRow("script finished") << true << Events{running, work, ev("limit", {{"limit", 5}})} << ev("finished");
}

void EventAreasTest::eventsMarkWhatTheyChange()
{
    QFETCH(bool, scripted);
    QFETCH(Events, before);
    QFETCH(QVariantMap, event);
    ScriptedTestKit::Fixture f({{"два", method}});
    RunControllerProbe probe(f.rc());
    const QString id = scripted ? f.create("два") : f.rc().createSession({}, QStringLiteral("Цел"), {}, {});
    for (const QVariantMap& e : before)
        probe.onEngineEvent(id, e);
    // A reference to the controller's own session, not a copy: what apply() changes below is what
    // the refresh will read.
    RunController::Session& session = f.session(id);
    // Taken after the preparing events and before the one under test, so a later difference is due
    // to that event alone.
    const QJsonObject saved = SessionJson::toJson(session);

    // Applied directly and not through the probe, because the test needs the outcome itself. The
    // views have not been refreshed for the event yet.
    const EventIntake::Outcome outcome = EventIntake::apply(session, event, QDateTime::currentDateTime());
    const ViewArea::Areas marked = SessionAreas::reading(outcome.changed);

    // Every area refreshed: those that read differently signal, and none
    // that the event did not mark.
    AreaSpies spies(f.rc());
    // Made after the event is applied but before the flush, so what it records from here on
    // belongs to the refresh.
    const PropertyValues properties(f.rc());
    // Marks all areas and not just those of the outcome. An area that the event changed but did
    // not mark would otherwise stay unrefreshed, and the mistake would not show.
    probe.views().mark(ViewArea::all());
    probe.views().flush();
    const QString silent = properties.changedWithoutSignal();
    QVERIFY2(silent.isEmpty(), qPrintable(QStringLiteral("read differently without a signal: ") + silent));
    const ViewArea::Areas changed = spies.fired();
    // Marking too much is allowed, too little is not. With chat and log marked and only chat
    // changed, nothing is left over; with chat marked and the status line changed as well, the
    // status line remains and the test fails.
    QVERIFY2((changed & ~marked) == ViewArea::Areas(),
             qPrintable(QStringLiteral("changed: %1; marked: %2").arg(names(changed), names(marked))));
    // Strict in both directions: a save that is missing fails, and so does one asked for when the
    // saved form stayed the same.
    QCOMPARE(outcome.save, SessionJson::toJson(session) != saved);
}

void EventAreasTest::modelsEqualTheirViews()
{
    // After every refresh, whatever the events changed and in whichever area.
    QFETCH(bool, scripted);
    QFETCH(Events, before);
    QFETCH(QVariantMap, event);
    ScriptedTestKit::Fixture f({{"два", method}});
    RunControllerProbe probe(f.rc());
    const QString id = scripted ? f.create("два") : f.rc().createSession({}, QStringLiteral("Цел"), {}, {});
    // The models must already match on a new session, before an event has arrived; otherwise the
    // first event would be blamed for an older difference.
    QCOMPARE(modelsApartFromViews(f.rc(), probe), QString());
    // The event under test goes last, and the models are compared after each step. A row with two
    // preparing events makes four comparisons, counting the one above.
    for (const QVariantMap& e : before + Events{event}) {
        probe.onEngineEvent(id, e);
        QVERIFY2(modelsApartFromViews(f.rc(), probe).isEmpty(),
                 qPrintable(e.value("type").toString() + QStringLiteral(": ") + modelsApartFromViews(f.rc(), probe)));
    }
}

void EventAreasTest::badgeMovesTheProgress()
{
    ScriptedTestKit::Fixture f({{"два", method}});
    RunControllerProbe probe(f.rc());
    QString id;
    QVERIFY(startedAndSaved(f, probe, &id));
    const int before = f.rc().progress();
    QSignalSpy status(&f.rc(), &RunController::statusLineChanged);
    QSignalSpy diagram(&f.rc(), &RunController::diagramChanged);
    probe.takeEvent(id, ev("badge", {{"node", "класация"}, {"badge", "3 хипотези"}}));
    // Asked for at once, before the event loop turns.
    QVERIFY(probe.store().savePending());
    // The refresh comes later, from the event loop, so the test lets the loop run for up to two
    // seconds until nothing is pending.
    QTRY_VERIFY_WITH_TIMEOUT(!probe.views().pending(), 2000);
    // Exactly one signal for each of the two areas: the badge must reach both the diagram and the
    // progress, and in a single refresh.
    QCOMPARE(diagram.size(), 1);
    QCOMPARE(status.size(), 1);
    // Two of the three nodes visited: the scientist and the badged one.
    QCOMPARE(f.rc().progress(), 66);
    // The 66 above is 2 × 100 / 3 cut to a whole number. The comparison with the earlier value
    // shows that progress rose after the badge and had not stood there already.
    QVERIFY(f.rc().progress() > before);
}

void EventAreasTest::onlyWhatTheFileKeepsIsSaved()
{
    ScriptedTestKit::Fixture f({{"два", method}});
    RunControllerProbe probe(f.rc());
    QString id;
    QVERIFY(startedAndSaved(f, probe, &id));
    // Shown, never saved: a question, progress, the log, a view, the cap.
    const Events shownOnly{ev("ask", {{"node", "учен"}, {"text", "Кое?"}}),
                           ev("progress", {{"node", "идеи"}, {"percent", 40}}),
                           ev("log", {{"line", 3}, {"text", "2"}}), ev("view", {{"view", "schema"}}),
                           ev("limit", {{"calls", 50}, {"limit", 50}})};
    // The events pile up on one session, and a pending save would stay visible to the next check.
    // The first failure therefore names the type that asked for it.
    for (const QVariantMap& e : shownOnly) {
        probe.takeEvent(id, e);
        QVERIFY2(!probe.store().savePending(), qPrintable(e.value("type").toString()));
    }
    // The question did reach the session, so the quiet store above does not come from events that
    // were ignored.
    QVERIFY(!f.session(id).ask.isEmpty());
    // The counterpart: an answered question asks for a save at once, which also shows that
    // savePending() can turn true in this setup.
    probe.takeEvent(id, ev("asked", {{"node", "учен"}, {"answer", "Първото"}}));
    QVERIFY(probe.store().savePending());
}

void EventAreasTest::areasSignalOnlyWhenTheyReadDifferently()
{
    ScriptedTestKit::Fixture f({{"два", method}});
    RunControllerProbe probe(f.rc());
    const QString id = f.create("два");
    // Sent before the spies exist, so the signals of the start do not mix with those of the usage
    // event.
    probe.onEngineEvent(id, ev("status", {{"state", "running"}}));
    AreaSpies spies(f.rc());
    QSignalSpy state(&f.rc(), &RunController::stateChanged);
    // The same usage twice: the second changes nothing anyone reads.
    probe.onEngineEvent(id, ev("usage", {{"calls", 3}}));
    // Compares the whole set, so a signal from another area fails here just as a missing one from
    // the status line does.
    QCOMPARE(spies.fired(), ViewArea::Areas(ViewArea::StatusLine));
    QCOMPARE(f.rc().usageText(), QStringLiteral("3 заявки към модела · 0 търсения в OpenAlex"));
    // New spies, because the first ones keep the signal they have already counted.
    AreaSpies again(f.rc());
    probe.onEngineEvent(id, ev("usage", {{"calls", 3}}));
    QCOMPARE(again.fired(), ViewArea::Areas());
    // The log lines come as rows of a list model, appended in place.
    probe.onEngineEvent(id, ev("log", {{"line", 3}, {"text", "2"}}));
    probe.onEngineEvent(id, ev("log", {{"line", 3}, {"text", "5"}}));
    const RowModel* logs = f.rc().logs();
    QCOMPARE(logs->count(), 2);
    QCOMPARE(logs->get(1).value("text").toString(), QStringLiteral("5"));
    QCOMPARE(logs->get(1).value("line").toInt(), 3);
}

QTEST_MAIN(EventAreasTest)
#include "tst_eventareas.moc"
