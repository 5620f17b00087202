/*
 * Drives a real RunController through sessions and reads back what the interface binds to: labels,
 * list model rows, the detail map, the results and the overview text. The session tests change the
 * stored session through the probe, or its memory file on disk, and then call rebuild() or switch
 * sessions, since the new state is expected only after that. The results signal is counted to tell
 * a rebuild that altered the results from one that did not. The link test needs no session of its
 * own and asks the controller directly.
 */
#include "app/models/RowModel.h"
#include "app/views/ResultsMap.h"
#include "app/ControllerProbe.h"
#include "app/RunController.h"
#include "app/VariantListModel.h"
#include "app/sessions/SessionFiles.h"
#include "support/TempHome.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrl>

// The controller's view properties and list models, as the interface binds
// to them, after a rebuild of the current session.
class ControllerViewsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void demoAtRankingAndAfter();
    void builtInSessionFromItsMemory();
    void linksFromModelText_data();
    void linksFromModelText();

private:
    RunController& rc() { return *m_controller; }
    RunControllerProbe probe() { return RunControllerProbe(*m_controller); }
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<RunController> m_controller;
};

namespace {

// Either kind of list model the controller hands out.
template <typename Model>
QStringList column(const Model* model, const QString& role)
{
    QStringList out;
    for (int i = 0; i < model->count(); ++i)
        out.append(model->get(i).value(role).toString());
    return out;
}

} // namespace

void ControllerViewsTest::initTestCase()
{
    // Qt derives its standard data and settings paths from these two names, so they are set once,
    // before a controller exists.
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
}

void ControllerViewsTest::init()
{
    // The temporary home is in place and the variable unset before the controller is constructed,
    // so its constructor already runs in the test's own environment.
    m_home = std::make_unique<TempHome>();
    m_home->unsetEnv("QX_FAKE_LLM");
    m_controller = std::make_unique<RunController>(nullptr);
}

void ControllerViewsTest::cleanup()
{
    // Reverse of init(): the controller is destroyed while the home it was built in still exists.
    m_controller.reset();
    m_home.reset();
}

void ControllerViewsTest::demoAtRankingAndAfter()
{
    QVERIFY(rc().demo());
    // The stored step counts from 0 and the label from 1, so step 8 reads as step 9.
    probe().store().current().step = 8;
    rc().rebuild();
    const int n = int(rc().scenario().steps.size());
    QCOMPARE(rc().stepLabel(), QStringLiteral("Стъпка 9 / %1 · Класиране").arg(n));
    QCOMPARE(rc().activeNode(), "rank");
    QCOMPARE(rc().detail().value("title").toString(), "Класиране");
    QCOMPARE(rc().detail().value("status").toString(), "Агентът работи тук");
    QCOMPARE(rc().answers()->count(), 1);
    // The results stay empty while the ranking is still at work; the five rows arrive one step
    // later.
    QCOMPARE(ResultsMap::of(rc()).value("rows").toList().size(), 0);
    QCOMPARE(rc().nodes()->count(), int(rc().scenario().nodes.size()));
    QCOMPARE(rc().edges()->count(), int(rc().scenario().edges.size()));
    QCOMPARE(rc().strip()->count(), 11);
    // The 4 is what a new session also shows; the 9 stands for steps 0 to 8.
    QCOMPARE(rc().messages()->count(), 4 + 9);
    QCOMPARE(column(rc().messages(), "key").first(), "scientist");
    QVERIFY(column(rc().nodes(), "phase").contains("active"));
    // One day's heading and the demo under it.
    QCOMPARE(column(rc().sessions(), "sessionId"), QStringList({"", "demo"}));
    // The heading at row 0 has an empty sessionId, so the demo itself is row 1.
    QVERIFY(rc().sessions()->get(1).value("current").toBool());

    // Attached after the first rebuild, so the count starts at 0 and covers only the rebuilds
    // below.
    QSignalSpy results(&rc(), &RunController::resultsChanged);
    probe().store().current().step = 9;
    rc().rebuild();
    QCOMPARE(results.count(), 1);
    const QVariantList rows = ResultsMap::of(rc()).value("rows").toList();
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.first().toMap().value("id").toString(), "H9");
    QCOMPARE(rc().hypothesis("H9").value("demo").toBool(), true);
    rc().rebuild();
    QCOMPARE(results.count(), 1); // nothing changed: no reload of the reader
    // The last valid index: here the progress is full and no node is left at work.
    probe().store().current().step = n - 1;
    rc().rebuild();
    QCOMPARE(rc().progress(), 100);
    QCOMPARE(rc().runState(), "review");
    QVERIFY(!column(rc().nodes(), "phase").contains("active"));
}

void ControllerViewsTest::builtInSessionFromItsMemory()
{
    // createSession() also makes the new session the current one; the checks below read it without
    // a selectSession() call.
    const QString id = rc().createSession("Проба", "Да ускорим строежа", "", {}, true);
    QVERIFY(!id.isEmpty());
    QCOMPARE(rc().sessionId(), id);
    QCOMPARE(rc().runState(), "waiting");
    QCOMPARE(rc().messages()->count(), 4);
    QCOMPARE(rc().detailNode(), "goal");
    QCOMPARE(rc().detail().value("metrics").toList().size(), 3);

    // The memory goes to the session's own file and is not handed to the controller, so the
    // rebuild has to pick it up from disk.
    ContextMemory memory;
    memory.cycle = 1;
    Hypothesis h;
    h.id = "H1";
    h.title = "Буфер";
    h.status = "reviewed";
    memory.hyps = {h};
    memory.overview = "# Обзор\nТекст";
    QVERIFY(memory.save(SessionFiles::memoryPath(id)));
    QSignalSpy results(&rc(), &RunController::resultsChanged);
    rc().rebuild();
    QCOMPARE(results.count(), 1);
    QCOMPARE(ResultsMap::of(rc()).value("rows").toList().size(), 1);
    QCOMPARE(rc().hypothesis("H1").value("title").toString(), "Буфер");
    // The heading line of the saved overview is left out, and only the text under it is returned.
    QCOMPARE(rc().overview(), "Текст");

    // The demo in between drops the memory; back on the session it is read again.
    rc().selectSession("demo");
    QCOMPARE(rc().overview(), QString());
    rc().selectSession(id);
    QCOMPARE(rc().overview(), "Текст");
}

void ControllerViewsTest::linksFromModelText_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("kept");
    QTest::newRow("https") << "https://openalex.org/W1" << true;
    QTest::newRow("file of no session") << "file:///etc/hosts" << false;
    QTest::newRow("script") << "javascript:void(0)" << false;
    QTest::newRow("ftp") << "ftp://example.org/a" << false;
}

void ControllerViewsTest::linksFromModelText()
{
    QFETCH(QString, url);
    QFETCH(bool, kept);
    // A kept link comes back unchanged, a refused one as an empty string.
    QCOMPARE(rc().safeLink(url), kept ? url : QString());
}

QTEST_MAIN(ControllerViewsTest)
#include "tst_controllerviews.moc"
