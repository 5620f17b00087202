// The methods that draw ideas from the literature, learn hypotheses from data
// and graphs, and reason about decisions (Agent za idei, Chain of Ideas,
// MOOSE-Chem, PaperQA2, ResearchAgent, SciMON, SciAgents, HypoGeniC, DeLLMa)
// run to their end under the sample model against the loopback literature
// index, within their request caps; the literature methods cite only works
// the index returned, even when the model names others; a stopped run
// resumes from its journal without asking the model again.

#include "BuiltinRunKit.h"
#include "script/library/DataTable.h"
#include "script/runtime/ReplySchema.h"
#include "script/runtime/WorkRows.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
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

// The work ids in the results a journal recorded for the literature calls:
// the works the index returned to the run.
QSet<QString> returnedWorks(const QString& path)
{
    QFile file(path);
    QSet<QString> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString key = QJsonDocument::fromJson(line).object().value(QStringLiteral("k")).toString();
        for (const char* call : {"ТЪРСИ:", "ТРУД:", "ТРУДОВЕ:", "ЦИТИРАЩИ:"}) {
            if (key.contains(QString::fromUtf8(call)))
                out += workIds(QString::fromUtf8(line));
        }
    }
    return out;
}

// The attached report of the DeLLMa run: a farm's planting decision.
const QString farmReport = QStringLiteral(
    "Стопанството има 40 декара поливна земя край Пловдив и трябва да реши какво да засади през пролетта: "
    "праскови, ябълки или череши. Цената на прасковите през последните пет години е между 0,80 и 1,60 лв/кг, "
    "на ябълките между 0,60 и 1,10 лв/кг, на черешите между 2,00 и 4,50 лв/кг. Черешите са най-чувствителни "
    "към късна слана през април; при слана добивът им пада наполовина. Добивът на прасковите е около 1800 "
    "кг/дка, на ябълките 2500 кг/дка, на черешите 700 кг/дка. Стопанинът не иска да рискува загуба повече от "
    "една година.");

// The run's services with the scientist's attached files served as the app
// serves them: a file row with the file's text.
class AttachingServices : public CountingServices
{
public:
    using CountingServices::CountingServices;

    bool call(const QString& name, const std::vector<Script::Value>& args, Script::Value* result) override
    {
        if (name != u"ПРИКАЧЕН")
            return CountingServices::call(name, args, result);
        Script::Bridge::WorkFields work;
        work.title = QStringLiteral("Решение за засаждане 2026");
        *result = Script::Bridge::fileRow(work, QStringLiteral("reshenie.txt"), farmReport);
        return true;
    }
};

// Triples a model would read from the abstracts of the loopback corpus, by
// work: "from|relation|to", one triple a line.
const QHash<QString, QString>& corpusTriples()
{
    static const QHash<QString, QString> triples = {
        {"W4101000001", "stay-green|delays|leaf senescence\nstay-green|sustains|grain filling\n"
                        "terminal drought|shortens|grain filling"},
        {"W4101000002", "root depth|increases|deep water uptake\ndeep water uptake|sustains|grain filling\n"
                        "drought tolerance|depends on|root depth"},
        {"W4101000003", "heat stress|reduces|pollen viability\nterminal drought|reduces|pollen viability\n"
                        "pollen viability|determines|grain number"},
        {"W4101000004", "stem carbohydrates|buffer|grain filling\nremobilisation efficiency|determines|yield stability"},
        {"W4101000005", "canopy temperature|indicates|stomatal conductance\nstomatal conductance|predicts|grain yield"},
        {"W4101000006", "water deficit|raises|abscisic acid\nabscisic acid|causes|floret abortion\n"
                        "floret abortion|reduces|grain number"},
        {"W4101000007", "yield stability|is linked to|root depth\nyield stability|is linked to|stay-green"},
        {"W4101000008", "rhizobacteria|improve|leaf water content\nleaf water content|sustains|grain yield"},
        {"W4101000009", "osmotic adjustment|maintains|turgor\nosmotic adjustment|costs|grain yield"},
        {"W4101000010", "early flowering|avoids|terminal drought\nearly flowering|costs|grain yield"},
        {"W4101000011", "leaf wax|increases|transpiration efficiency\nleaf wax|cools|canopy temperature"},
        {"W4101000012", "rain-out shelter|controls|drought timing\ndrought timing|determines|grain yield"},
    };
    return triples;
}

// The reply to SciAgents' question for the triples of one abstract: the
// triples of that corpus work, each concept written through `named`; any
// other question gets the sample reply (an empty object).
QJsonObject triplesReply(const ModelQuestion& question, const std::function<QString(const QString&)>& named)
{
    if (!question.prompt.contains(QStringLiteral("тройки понятие – връзка – понятие, които описват")))
        return QJsonObject();
    QString lines;
    for (const CorpusWork& work : corpus()) {
        if (question.prompt.contains(QString::fromUtf8(work.title)))
            lines = corpusTriples().value(QString::fromUtf8(work.id));
    }
    // The reply's one list, its fields found by their descriptions; the
    // other fields as the sample mode answers them.
    const QJsonObject properties = question.schema.value(QStringLiteral("properties")).toObject();
    QString list;
    for (auto it = properties.begin(); it != properties.end(); ++it)
        if (it.value().toObject().value(QStringLiteral("type")).toString() == u"array")
            list = it.key();
    const QJsonObject fields =
        properties.value(list).toObject().value(QStringLiteral("items")).toObject().value(QStringLiteral("properties")).toObject();
    QStringList order(3);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString description = it.value().toObject().value(QStringLiteral("description")).toString();
        const int at = description.startsWith(u"от:") ? 0 : description.startsWith(u"връзка:") ? 1 : 2;
        order[at] = it.key();
    }
    QJsonArray items;
    for (const QString& line : lines.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u'|');
        items.append(QJsonObject{{order[0], named(parts[0])}, {order[1], parts[1]}, {order[2], named(parts[2])}});
    }
    QJsonObject reply = LlmClient::fakeValue(question.schema, 0, question.prompt).toObject();
    reply.insert(list, items);
    return reply;
}

// An id no search returns.
const QString inventedWork = QStringLiteral("W4999999999");

// The results recorded in a journal file for the model's questions.
int recordedQuestions(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (QJsonDocument::fromJson(line).object().value(QStringLiteral("k")).toString().contains(u"ПОПИТАЙ:"))
            ++n;
    }
    return n;
}

} // namespace

class TestBuiltinRunsII : public QObject
{
    Q_OBJECT

private slots:
    void runsUnderTheSampleModel_data();
    void runsUnderTheSampleModel();
    void citesOnlyWorksTheIndexReturned_data();
    void citesOnlyWorksTheIndexReturned();
    void resumesFromItsJournal_data();
    void resumesFromItsJournal();
    void decidesFromAnAttachedText();
    void sciAgentsWalksAGraphOfRealConcepts();
    void sciAgentsSearchesWithShortQueries();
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

void TestBuiltinRunsII::citesOnlyWorksTheIndexReturned_data()
{
    QTest::addColumn<QString>("base");
    for (const char* base :
         {"agent-za-idei", "chain-of-ideas", "moose-chem", "paperqa2", "researchagent", "scimon", "sciagents"})
        QTest::newRow(base) << base;
}

void TestBuiltinRunsII::citesOnlyWorksTheIndexReturned()
{
    QFETCH(QString, base);
    // The model answers as the sample mode does, except that its free texts
    // cite the first work of the prompt and one that no search returned.
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([](const ModelQuestion& question) {
        QStringList inPrompt;
        for (const CorpusWork& work : corpus()) {
            if (question.prompt.contains(QString::fromUtf8(work.id)))
                inPrompt.append(QString::fromUtf8(work.id));
        }
        const QString citation = inPrompt.isEmpty() ? QStringLiteral(" [%1].").arg(inventedWork)
                                                    : QStringLiteral(" [%1; %2].").arg(inPrompt.first(), inventedWork);
        return QJsonObject(citingFreeTexts(question.schema, LlmClient::fakeValue(question.schema, 0, question.prompt),
                                           citation)
                               .toObject());
    });
    QString error;
    Script::RunSetup setup = setupFor(base, &error);
    setup.journalPath = env.journalPath();
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QSet<QString> returned = returnedWorks(setup.journalPath);
    QVERIFY(!returned.contains(inventedWork));
    QVERIFY(!returned.isEmpty());
    const QStringList documents = run.texts(QStringLiteral("document"));
    QVERIFY(!documents.isEmpty());
    QSet<QString> cited;
    for (const QString& document : documents)
        cited += workIds(document);
    QVERIFY2(!cited.isEmpty(), qUtf8Printable(documents.join(u'\n').left(3000)));
    for (const QString& id : cited)
        QVERIFY2(returned.contains(id), qUtf8Printable(id + u'\n' + documents.join(u'\n').left(6000)));
}

// Stopped halfway through its model requests and started again with the same
// journal, a method asks the model only what the journal does not hold: the
// second run's requests are exactly the questions it added to the journal.
void TestBuiltinRunsII::resumesFromItsJournal_data()
{
    runsUnderTheSampleModel_data();
}

void TestBuiltinRunsII::resumesFromItsJournal()
{
    QFETCH(QString, base);
    Environment env;
    QString error;
    int whole = 0;
    {
        Run run(setupFor(base, &error), env.services());
        QVERIFY(run.finish());
        QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
        whole = run.services->modelRequests();
    }
    QVERIFY(whole >= 2);
    Script::RunSetup setup = setupFor(base, &error);
    setup.journalPath = env.journalPath();
    {
        Run first(setup, env.services());
        first.stopAtRequest(qMax(2, whole / 2));
        QVERIFY(first.finish());
        QVERIFY(!first.finished());
    }
    const int recorded = recordedQuestions(setup.journalPath);
    QVERIFY2(recorded > 0, qPrintable(QString::number(recorded)));
    Run second(setup, env.services());
    QVERIFY(second.finish());
    QVERIFY2(second.finished(), qUtf8Printable(second.errors()));
    const int recordedAtEnd = recordedQuestions(setup.journalPath);
    QVERIFY(recordedAtEnd > recorded);
    QCOMPARE(second.services->modelRequests(), recordedAtEnd - recorded);
}

// DeLLMa with no goal text: the decision comes from the attached report,
// which reaches the model's questions.
void TestBuiltinRunsII::decidesFromAnAttachedText()
{
    Environment env(Environment::Model::Loopback);
    QString error;
    Script::RunSetup setup = setupOf(QStringLiteral("dellma"), &error, QString());
    QVERIFY2(!setup.script.text.isEmpty(), qUtf8Printable(error));
    setup.attachments = {env.home.filePath(QStringLiteral("reshenie.txt"))};
    Run run(setup, std::make_shared<AttachingServices>(ScriptServices::Config{
                       QStringLiteral("claude"), QStringLiteral("claude-test"), QStringLiteral("test-key-0000"),
                       QString(), QString()}));
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors() + u'\n' + run.transcript().right(3000)));
    const QList<ModelQuestion> questions = env.server->questions();
    QVERIFY(!questions.isEmpty());
    QVERIFY2(questions.first().prompt.contains(QStringLiteral("късна слана през април")),
             qUtf8Printable(questions.first().prompt));
    QVERIFY(run.services->modelRequests() <= requestCapOf(QStringLiteral("dellma")));
    if (qEnvironmentVariable("VELMORA_SHOW_RUN") == u"dellma-attached")
        qInfo("%s", qUtf8Printable(run.transcript()));
}

// SciAgents on triples read from the abstracts: the proposals follow paths
// of the graph those triples make, every step along a triple of one work or
// between concepts of one abstract.
void TestBuiltinRunsII::sciAgentsWalksAGraphOfRealConcepts()
{
    Environment env(Environment::Model::Loopback);
    env.server->setResponder(
        [](const ModelQuestion& question) { return triplesReply(question, [](const QString& c) { return c; }); });
    QString error;
    Run run(setupOf(QStringLiteral("sciagents"), &error), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors() + u'\n' + run.transcript().right(3000)));

    // Which concepts a triple or an abstract joins.
    QSet<QString> concepts;
    QSet<QString> joined;
    for (const QString& lines : corpusTriples()) {
        QStringList here;
        for (const QString& line : lines.split(u'\n')) {
            const QStringList parts = line.split(u'|');
            concepts << parts[0] << parts[2];
            joined << parts[0] + u'|' + parts[2] << parts[2] + u'|' + parts[0];
            here << parts[0] << parts[2];
        }
        for (const QString& a : here)
            for (const QString& b : here)
                joined << a + u'|' + b;
    }
    const QString document = run.texts(QStringLiteral("document")).value(0);
    int paths = 0;
    for (const QString& line : document.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("## P")))
            continue;
        const QStringList path = line.section(QStringLiteral(" · "), 1).split(QStringLiteral(" → "));
        QVERIFY2(path.size() >= 2, qUtf8Printable(line));
        for (qsizetype i = 0; i < path.size(); ++i) {
            QVERIFY2(concepts.contains(path[i]), qUtf8Printable(line));
            if (i > 0)
                QVERIFY2(joined.contains(path[i - 1] + u'|' + path[i]), qUtf8Printable(line));
        }
        QCOMPARE(QSet<QString>(path.begin(), path.end()).size(), path.size());
        ++paths;
    }
    QVERIFY2(paths > 0, qUtf8Printable(document.left(3000)));
    if (qEnvironmentVariable("VELMORA_SHOW_RUN") == u"sciagents-real")
        qInfo("%s", qUtf8Printable(run.transcript()));
}

// A model that writes whole sentences where a query or a concept belongs:
// every search SciAgents sends is still a short query, of at most 8 words
// and 80 characters, as the other methods' queries are.
void TestBuiltinRunsII::sciAgentsSearchesWithShortQueries()
{
    const QString sentence = QStringLiteral(
        "според резюмето това понятие описва сложна връзка между сорта, почвата и времето по време на цъфтежа");
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([&](const ModelQuestion& question) {
        const QJsonObject triples = triplesReply(question, [&](const QString& c) { return c + u' ' + sentence; });
        if (!triples.isEmpty())
            return triples;
        QJsonObject reply = LlmClient::fakeValue(question.schema, 0, question.prompt).toObject();
        const QString queries = Script::Bridge::latinName(QStringLiteral("заявки"));
        const QString query = Script::Bridge::latinName(QStringLiteral("заявка"));
        if (reply.contains(queries))
            reply.insert(queries, QJsonArray{sentence, QStringLiteral("Второ дълго изречение: ") + sentence});
        if (reply.contains(query))
            reply.insert(query, QStringLiteral("Заявката е: ") + sentence);
        return reply;
    });
    QString error;
    Run run(setupOf(QStringLiteral("sciagents"), &error), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors() + u'\n' + run.transcript().right(3000)));

    QStringList searches;
    for (const LoopbackServer::Request& request : env.literature.requests())
        if (request.path == u"/works" && !request.queryValue(QStringLiteral("search")).isEmpty())
            searches.append(request.queryValue(QStringLiteral("search")));
    // The first searches and one for each proposal's novelty.
    QVERIFY2(searches.size() > 2, qUtf8Printable(searches.join(u'\n')));
    for (const QString& query : searches) {
        QVERIFY2(query.size() <= 80, qUtf8Printable(query));
        QVERIFY2(query.split(u' ', Qt::SkipEmptyParts).size() <= 8, qUtf8Printable(query));
    }
}

QTEST_GUILESS_MAIN(TestBuiltinRunsII)
#include "tst_builtinruns_ii.moc"
