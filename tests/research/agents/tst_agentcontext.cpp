#include "research/agents/AgentContext.h"
#include "research/agents/StopWords.h"
#include "services/llm/Cancelled.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <atomic>

class AgentContextTest : public QObject
{
    Q_OBJECT

private slots:
    void stopWordTable();
    void terms_data();
    void terms();
    void relevant_data();
    void relevant();
    void sharedDirectionTermsMarkTheDomain();
    void findWorksFiltersOnePage();
    void findWorksPageSize_data();
    void findWorksPageSize();
    void findWorksKeepsRetractedWhenAllowed();
    void findWorksPassesOnStop();
    void goalBlock();
    void worksText();
};

namespace {

using Terms = QSet<QString>;

Work work(const QString& title, const QString& abstract = {}, const QString& topic = {})
{
    Work w;
    w.title = title;
    w.abstract = abstract;
    w.topic = topic;
    return w;
}

QByteArray workJson(const QString& id, const QString& title, bool retracted = false)
{
    return QJsonDocument(QJsonObject{{"id", "https://openalex.org/" + id},
                                     {"display_name", title},
                                     {"is_retracted", retracted}})
        .toJson(QJsonDocument::Compact);
}

QByteArray page(int total, const QList<QByteArray>& works)
{
    QByteArray body = "{\"meta\":{\"count\":" + QByteArray::number(total) + "},\"results\":[";
    for (int i = 0; i < works.size(); ++i)
        body += (i ? "," : "") + works[i];
    return body + "]}";
}

} // namespace

void AgentContextTest::stopWordTable()
{
    QCOMPARE(Agents::stopWords().size(), 53);
    for (const QString& word : Agents::stopWords())
        QCOMPARE(word, word.toLower());
}

void AgentContextTest::terms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Terms>("expected");

    QTest::newRow("stop words, short words, numbers")
        << "The new model of Construction Projects, 2024" << Terms{"constr", "projec"};
    QTest::newRow("stems") << "scheduling schedules scheduled costs bus gas"
                           << Terms{"schedu", "cost", "bus", "gas"};
    QTest::newRow("eleven digits are cut like a word") << "12345678901" << Terms{"123456"};
    QTest::newRow("stop word tested before the cut") << "analysis analyses" << Terms{"analys"};
    QTest::newRow("Cyrillic letters are letters") << "Строителни проекти—график" << Terms{"строит", "проект", "график"};
    // 𝛼 is a letter of two UTF-16 units: the cut keeps it whole or drops it.
    QTest::newRow("cut before a pair") << QString::fromUtf8("fiveL𝛼ngth") << Terms{"fivel"};
    QTest::newRow("empty") << "" << Terms{};
}

void AgentContextTest::terms()
{
    QFETCH(QString, text);
    QFETCH(Terms, expected);
    QCOMPARE(AgentContext::terms(text), expected);
}

void AgentContextTest::relevant_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("anchors");
    QTest::addColumn<bool>("expected");

    QTest::newRow("only stop words filter nothing") << "the new model" << "Unrelated" << QStringList{} << true;
    QTest::newRow("one term present") << "cranes" << "Tower crane failures" << QStringList{} << true;
    QTest::newRow("one term absent") << "cranes" << "Bridge decks" << QStringList{} << false;
    QTest::newRow("two of three") << "project schedule delay" << "Project scheduling" << QStringList{} << true;
    QTest::newRow("two of four, no domain") << "project schedule delay cost"
                                            << "Project scheduling" << QStringList{} << false;
    QTest::newRow("two of four, anchor in work") << "project schedule delay cost"
                                                 << "Construction project scheduling"
                                                 << QStringList{"construction"} << true;
    QTest::newRow("anchor but one of four") << "project schedule delay cost"
                                            << "Construction projects" << QStringList{"construction"} << false;
    QTest::newRow("anchors without terms") << "project schedule delay cost"
                                           << "Construction project scheduling" << QStringList{"the", "of"} << false;
}

void AgentContextTest::relevant()
{
    QFETCH(QString, query);
    QFETCH(QString, title);
    QFETCH(QStringList, anchors);
    QFETCH(bool, expected);

    ContextMemory memory;
    memory.anchors = anchors;
    // Directions would give the domain term "construction" if anchors did not
    // take precedence.
    Direction a, b;
    a.query = "construction labor";
    b.query = "construction cost";
    if (!anchors.isEmpty())
        memory.directions = {a, b};
    const RunParams params;
    const AgentContext context{nullptr, nullptr, &params, &memory};
    QCOMPARE(context.relevant(query, work(title)), expected);
}

void AgentContextTest::sharedDirectionTermsMarkTheDomain()
{
    ContextMemory memory;
    Direction a, b, c;
    a.query = "labor productivity";
    b.query = "labor shortage";
    c.query = "crane safety";
    memory.directions = {a, b, c};
    const AgentContext context{nullptr, nullptr, nullptr, &memory};
    // Two of four query terms: relevant only through the shared term "labor".
    QVERIFY(context.relevant("productivity shortage crane delay",
                             work("Labor productivity and shortage")));
    QVERIFY(!context.relevant("productivity shortage crane delay",
                              work("Productivity and shortage")));
    // Abstract and topic count as the work's text too.
    QVERIFY(context.relevant("productivity shortage crane delay",
                             work("Productivity", "shortage", "Labor economics")));
}

void AgentContextTest::findWorksFiltersOnePage()
{
    TempHome home;
    LoopbackServer server;
    home.setEnv("QX_BASE_OPENALEX", server.baseUrl().toUtf8());
    server.enqueueJson(200, page(940, {workJson("W1", "Crane safety rules"),
                                       workJson("W2", "Crane safety retracted", true),
                                       workJson("W3", "Bridge decks"),
                                       workJson("W4", "Crane safety culture"),
                                       workJson("W5", "Safety of cranes at night"),
                                       workJson("W6", "Poetry")}));
    OpenAlexUsage usage;
    const OpenAlex openAlex({}, &usage, nullptr);
    RunParams params = RunParams::from({{"year", 2019}});
    ContextMemory memory;
    const AgentContext context{nullptr, &openAlex, &params, &memory};

    const AgentContext::FoundWorks found = context.findWorks("crane safety", 2);
    QCOMPARE(found.total, 940);
    QCOMPARE(found.works.size(), 2);
    QCOMPARE(found.works[0].id, QString("W1"));
    QCOMPARE(found.works[1].id, QString("W4")); // W5 is relevant but beyond n, not counted
    QCOMPARE(found.retracted, 1);
    QCOMPARE(found.irrelevant, 2);

    const auto req = server.request(0);
    QCOMPARE(req.queryValue("search"), QString("crane safety"));
    QCOMPARE(req.queryValue("per-page"), QString("4"));
    QCOMPARE(req.queryValue("filter"), QString("from_publication_date:2019-01-01"));
    QCOMPARE(context.worksFilter(), QString("from_publication_date:2019-01-01"));
}

void AgentContextTest::findWorksPageSize_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("perPage");
    QTest::newRow("24") << 24 << "48";
    QTest::newRow("25") << 25 << "50";
    QTest::newRow("30") << 30 << "50";
    QTest::newRow("huge") << 2000000000 << "50";
}

void AgentContextTest::findWorksPageSize()
{
    QFETCH(int, n);
    QFETCH(QString, perPage);
    TempHome home;
    LoopbackServer server;
    home.setEnv("QX_BASE_OPENALEX", server.baseUrl().toUtf8());
    server.enqueueJson(200, page(0, {}));
    OpenAlexUsage usage;
    const OpenAlex openAlex({}, &usage, nullptr);
    const RunParams params;
    ContextMemory memory;
    const AgentContext context{nullptr, &openAlex, &params, &memory};
    QCOMPARE(context.findWorks("q", n).works.size(), 0);
    QCOMPARE(server.request(0).queryValue("per-page"), perPage);
}

void AgentContextTest::findWorksKeepsRetractedWhenAllowed()
{
    TempHome home;
    LoopbackServer server;
    home.setEnv("QX_BASE_OPENALEX", server.baseUrl().toUtf8());
    server.enqueueJson(200, page(2, {workJson("W1", "Crane safety", true),
                                     workJson("W2", "Poetry", true)}));
    OpenAlexUsage usage;
    const OpenAlex openAlex({}, &usage, nullptr);
    const RunParams params = RunParams::from({{"noRetr", false}});
    ContextMemory memory;
    const AgentContext context{nullptr, &openAlex, &params, &memory};
    const AgentContext::FoundWorks found = context.findWorks("crane safety", 5);
    QCOMPARE(found.retracted, 0);
    QCOMPARE(found.works.size(), 1);
    QCOMPARE(found.irrelevant, 1);
}

void AgentContextTest::findWorksPassesOnStop()
{
    TempHome home;
    LoopbackServer server;
    home.setEnv("QX_BASE_OPENALEX", server.baseUrl().toUtf8());
    server.enqueueJson(200, page(1, {workJson("W1", "Crane safety")}));
    OpenAlexUsage usage;
    const std::atomic<bool> stop{true};
    const OpenAlex openAlex({}, &usage, &stop);
    const RunParams params;
    ContextMemory memory;
    const AgentContext context{nullptr, &openAlex, &params, &memory};
    QVERIFY_THROWS_EXCEPTION(Cancelled, context.findWorks("crane", 3));
}

void AgentContextTest::goalBlock()
{
    ContextMemory memory;
    memory.goal = "Да намалим закъсненията";
    const RunParams params;
    const AgentContext context{nullptr, nullptr, &params, &memory};
    QCOMPARE(context.goalBlock(),
             QString("Изследователска цел: Да намалим закъсненията\n"
                     "Критерии за оценка и тегла: новост 30%, проверимост 30%, приложимост 25%, цена 15%\n"));

    memory.constraints = {"бюджет", "срок"};
    memory.preferences = {"евтино"};
    memory.guidance = {"повече за кранове"};
    memory.metaFeedback = "Generation: по-конкретно\nЧеста слабост: общо";
    QCOMPARE(context.goalBlock(),
             QString("Изследователска цел: Да намалим закъсненията\n"
                     "Ограничения:\n- бюджет\n- срок\n"
                     "Предпочитания от конфигурацията:\n- евтино\n"
                     "Критерии за оценка и тегла: новост 30%, проверимост 30%, приложимост 25%, цена 15%\n"
                     "Насоки от учения (с предимство):\n- повече за кранове\n"
                     "Обратна връзка от Мета-прегледа:\nGeneration: по-конкретно\nЧеста слабост: общо\n"));
}

void AgentContextTest::worksText()
{
    QCOMPARE(Agents::worksText({}, 400), QString("(няма намерени трудове)\n"));
    Work a = work("A", "abcdef");
    a.id = "W1";
    Work b = work("B");
    b.id = "W2";
    QCOMPARE(Agents::worksText({a, b}, 3),
             QString("[W1] A (0, 0 цитата)\n  Резюме: abc…\n[W2] B (0, 0 цитата)\n"));
}

QTEST_GUILESS_MAIN(AgentContextTest)
#include "tst_agentcontext.moc"
