// The autonomous-scientist methods and data-to-paper run to their end under
// the sample model with a loopback literature index, stay under their
// request caps, resume from a journal without asking again, and
// data-to-paper's manuscript on a small real table matches a golden file.
//
// Regenerating the golden manuscript: run this test with
// VELMORA_UPDATE_GOLDEN=1 set; it rewrites
// tests/script/builtin/fixtures/data-to-paper.golden.md and fails once so that
// the change is read before it is committed.

#include "BuiltinRunKit.h"

#include "script/library/DataTable.h"
#include "services/llm/SampleReplies.h"

#include <QFile>
#include <QtTest>

using namespace BuiltinRunKit;

namespace {

const QString fixtureDir = QStringLiteral(VELMORA_SOURCE_DIR "/tests/script/builtin/fixtures/");

// The goal of the data method: the crime table's own question.
const QString dataGoal = QStringLiteral(
    "Да се провери с данните за щатите на САЩ кои социални показатели (бедност, дял на домакинствата с един "
    "родител, завършено средно образование, градско население) са свързани с честотата на насилствените "
    "престъпления.");

// The run setup of `base`; data-to-paper gets the committed crime table.
Script::RunSetup setupFor(const QString& base, QString* error)
{
    if (base != u"data-to-paper")
        return setupOf(base, error);
    Script::RunSetup setup = setupOf(base, error, dataGoal);
    QFile file(fixtureDir + QStringLiteral("statecrime.csv"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no fixture statecrime.csv");
        setup.script = {};
        return setup;
    }
    setup.data = Script::DataTable::parse(QString::fromUtf8(file.readAll()), error);
    setup.dataName = QStringLiteral("statecrime.csv");
    return setup;
}

// Every text the scientist reads: chat answers, documents, steps on the
// diagram and the points of their detail panels.
QStringList shownTexts(const Run& run)
{
    QStringList out = run.texts(QStringLiteral("answer"));
    out += run.texts(QStringLiteral("document"));
    out += run.texts(QStringLiteral("document"), QStringLiteral("name"));
    out += run.texts(QStringLiteral("step"));
    out += run.texts(QStringLiteral("step"), QStringLiteral("badge"));
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("detail")))
        out.append(QString::fromUtf8(
            QJsonDocument::fromVariant(e.value(QStringLiteral("sections"))).toJson(QJsonDocument::Compact)));
    return out;
}

// A sample reply whose programs are always one that runs, so that a run's
// course does not depend on the sample mode's shared rotation of programs.
QJsonObject steadyReply(const ModelQuestion& question)
{
    QJsonObject object = LlmClient::fakeValue(question.schema, 0, question.prompt).toObject();
    const QJsonObject properties = question.schema.value(QStringLiteral("properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QString description = it.value().toObject().value(QStringLiteral("description")).toString();
        if (description.startsWith(SampleReplies::programDescription))
            object.insert(it.key(), QStringLiteral("с = 0\nЗА к ОТ 1 ДО 50\n  с = с + к\nКРАЙ\n"
                                                   "резултат = {показател: с / 50; средно: с / 50; опити: 50}"));
    }
    return object;
}

} // namespace

class TestBuiltinRunsIII : public QObject
{
    Q_OBJECT

private slots:
    void methodRunsToItsEnd_data();
    void methodRunsToItsEnd();
    void dataToPaperManuscriptMatchesGolden();
    void resumedRunAsksNothingRecorded();
};

void TestBuiltinRunsIII::methodRunsToItsEnd_data()
{
    QTest::addColumn<QString>("base");
    for (const char* base : {"agent-laboratory", "ai-researcher", "ai-scientist", "ai-scientist-v2", "codescientist",
                             "data-to-paper", "deepscientist", "internagent"})
        QTest::newRow(base) << QString::fromUtf8(base);
}

void TestBuiltinRunsIII::methodRunsToItsEnd()
{
    QFETCH(QString, base);
    Environment environment;
    QString error;
    Script::RunSetup setup = setupFor(base, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    Run run(std::move(setup), environment.services());
    QVERIFY(run.finish());
    QVERIFY2(run.errors().isEmpty(), qPrintable(run.errors() + u'\n' + run.transcript().right(4000)));
    QVERIFY2(run.finished(), qPrintable(run.transcript().right(4000)));
    const int cap = requestCapOf(base);
    QVERIFY(cap > 0);
    QVERIFY2(run.services->modelRequests() < cap,
             qPrintable(QStringLiteral("%1 requests, cap %2").arg(run.services->modelRequests()).arg(cap)));
    QVERIFY(run.services->modelRequests() > 0);
    QVERIFY(environment.literature.requestCount() > 0);
    // The result reaches the scientist, in words and without empty values.
    QVERIFY(!run.texts(QStringLiteral("document")).isEmpty());
    for (const QString& text : shownTexts(run)) {
        QVERIFY2(!text.contains(QStringLiteral("НИЩО")), qPrintable(text.left(600)));
        QVERIFY2(!text.contains(QStringLiteral("null")), qPrintable(text.left(600)));
    }
}

void TestBuiltinRunsIII::dataToPaperManuscriptMatchesGolden()
{
    Environment environment;
    QString error;
    Script::RunSetup setup = setupFor(QStringLiteral("data-to-paper"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    setup.parallelism = 1;
    Run run(std::move(setup), environment.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qPrintable(run.errors() + u'\n' + run.transcript().right(4000)));
    const QStringList documents = run.texts(QStringLiteral("document"));
    QCOMPARE(documents.size(), 1);
    const QString manuscript = documents.first();

    // The paper carries the tables the method computed from the data.
    QVERIFY(manuscript.contains(QStringLiteral("**Таблица 1.**")));
    QVERIFY(manuscript.contains(QStringLiteral("| колона | n | средно | стандартно отклонение | минимум | максимум |")));
    QVERIFY(manuscript.contains(QStringLiteral("| murder | 51 | ")));

    const QString goldenPath = fixtureDir + QStringLiteral("data-to-paper.golden.md");
    if (qEnvironmentVariableIsSet("VELMORA_UPDATE_GOLDEN")) {
        QFile out(goldenPath);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(manuscript.toUtf8());
        QFAIL("golden manuscript rewritten: read it, then run again without VELMORA_UPDATE_GOLDEN");
    }
    QFile golden(goldenPath);
    QVERIFY2(golden.open(QIODevice::ReadOnly), "no golden manuscript: run once with VELMORA_UPDATE_GOLDEN=1");
    const QStringList expected = QString::fromUtf8(golden.readAll()).split(u'\n');
    const QStringList actual = manuscript.split(u'\n');
    for (int i = 0; i < std::min(expected.size(), actual.size()); ++i)
        QVERIFY2(actual.at(i) == expected.at(i),
                 qPrintable(QStringLiteral("line %1:\n  got  %2\n  want %3").arg(i + 1).arg(actual.at(i), expected.at(i))));
    QCOMPARE(actual.size(), expected.size());
}

void TestBuiltinRunsIII::resumedRunAsksNothingRecorded()
{
    const QString base = QStringLiteral("ai-scientist");
    Environment environment(Environment::Model::Loopback);
    environment.server->setResponder(steadyReply);
    QString error;

    // The whole run once, for its number of requests.
    int whole = 0;
    {
        Run full(setupFor(base, &error), environment.services());
        QVERIFY(full.finish());
        QVERIFY2(full.finished(), qPrintable(full.errors()));
        whole = full.services->modelRequests();
    }
    QVERIFY(whole > 10);

    // Stopped halfway with a journal, then started again on the same journal.
    const int stopAt = whole / 2;
    const QString journal = environment.journalPath(QStringLiteral("resume.journal"));
    {
        Script::RunSetup setup = setupFor(base, &error);
        setup.journalPath = journal;
        Run first(std::move(setup), environment.services());
        first.stopAtRequest(stopAt);
        QVERIFY(first.finish());
        QVERIFY(!first.finished());
        QCOMPARE(first.services->modelRequests(), stopAt - 1);
    }
    const int asked = int(environment.server->questions().size());
    {
        Script::RunSetup setup = setupFor(base, &error);
        setup.journalPath = journal;
        Run resumed(std::move(setup), environment.services());
        QVERIFY(resumed.finish());
        QVERIFY2(resumed.finished(), qPrintable(resumed.errors()));
        // Only the calls after the stop reach the model.
        QCOMPARE(resumed.services->modelRequests(), whole - (stopAt - 1));
        QCOMPARE(int(environment.server->questions().size()) - asked, whole - (stopAt - 1));
    }
}

QTEST_GUILESS_MAIN(TestBuiltinRunsIII)
#include "tst_builtinruns_iii.moc"
