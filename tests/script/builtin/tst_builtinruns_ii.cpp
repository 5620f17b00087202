// The methods that draw ideas from the literature, learn hypotheses from data
// and graphs, and reason about decisions (Agent za idei, Chain of Ideas,
// MOOSE-Chem, PaperQA2, ResearchAgent, SciMON, SciAgents, HypoGeniC, DeLLMa)
// run to their end under the sample model against the loopback literature
// index, within their request caps.

#include "BuiltinRunKit.h"
#include "script/library/DataTable.h"

#include <QFile>
#include <QtTest>

using namespace BuiltinRunKit;

namespace {

// The penguins table of the fixtures (its source is in fixtures/README.md).
Script::Value penguins()
{
    QFile file(QStringLiteral(VELMORA_TEST_DIR "/fixtures/penguins.csv"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString error;
    return Script::DataTable::parse(QString::fromUtf8(file.readAll()), &error);
}

// The setup of a method with what it needs beyond the goal: HypoGeniC gets
// the penguins table.
Script::RunSetup setupFor(const QString& base, QString* error)
{
    Script::RunSetup setup = setupOf(base, error);
    if (base == u"hypogenic") {
        setup.data = penguins();
        setup.dataName = QStringLiteral("penguins.csv");
    }
    return setup;
}

} // namespace

class TestBuiltinRunsII : public QObject
{
    Q_OBJECT

private slots:
    void runsUnderTheSampleModel_data();
    void runsUnderTheSampleModel();
};

void TestBuiltinRunsII::runsUnderTheSampleModel_data()
{
    QTest::addColumn<QString>("base");
    for (const char* base : {"agent-za-idei", "chain-of-ideas", "moose-chem", "paperqa2", "researchagent", "scimon",
                             "sciagents", "hypogenic", "dellma"})
        QTest::newRow(base) << base;
}

void TestBuiltinRunsII::runsUnderTheSampleModel()
{
    QFETCH(QString, base);
    Environment env;
    QString error;
    const Script::RunSetup setup = setupFor(base, &error);
    QVERIFY2(!setup.script.text.isEmpty(), qUtf8Printable(error));
    QVERIFY(base != u"hypogenic" || setup.data.isList());
    const int cap = requestCapOf(base);
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors() + u'\n' + run.transcript().right(3000)));
    QVERIFY2(run.errors().isEmpty(), qUtf8Printable(run.errors()));
    QVERIFY(run.services->modelRequests() > 0);
    QVERIFY2(run.services->modelRequests() <= cap, qPrintable(QString::number(run.services->modelRequests())));
    qInfo("%s: %d model requests (cap %d), %d literature calls", qPrintable(base), run.services->modelRequests(), cap,
          run.services->literatureCalls());
    // For reading a finished run by eye: VELMORA_SHOW_RUN=<base>.
    if (qEnvironmentVariable("VELMORA_SHOW_RUN") == base)
        qInfo("%s", qUtf8Printable(run.transcript()));
}

QTEST_GUILESS_MAIN(TestBuiltinRunsII)
#include "tst_builtinruns_ii.moc"
