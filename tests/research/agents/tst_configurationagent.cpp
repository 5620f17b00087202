/*
 * Drives Agents::configure from the research goal to its starting directions, with scripted model
 * replies and a local topic index. A setup call yields preferences, queries and anchors; the
 * queries are searched in the index; the topics found then go into the next prompt. With "t4"
 * false one more call gives a single direction, with "t4" true a planning call offers several
 * plans and one or more voters pick among them. Replies are used up in order, so each test must
 * queue them in that sequence: setup, direction or plans, then votes.
 */
#include "research/agents/Configuration.h"

#include "AgentTestKit.h"

#include <QTest>

using namespace AgentTestKit;

class ConfigurationAgentTest : public QObject
{
    Q_OBJECT

private slots:
    void singleDirection();
    void pairSearchesAreCappedPerCall();
    void keepsFifteenTopics();
    void plansAndThreeVoters();
    void voteOutsideThePlans_data();
    void voteOutsideThePlans();
};

namespace {

// Builds one topic record as the index returns it. The id is a full URL, while the tests expect
// the bare "T2" in the result, and the parent levels are nested objects that hold their name in
// display_name.
QJsonObject topic(const QString& id, const QString& name, int works)
{
    const auto named = [](const QString& n) { return QJsonObject{{"display_name", n}}; };
    return {{"id", "https://openalex.org/" + id}, {"display_name", name},
            {"subfield", named("Sub " + name)}, {"field", named("Field")},
            {"domain", named("Domain")}, {"works_count", works}};
}

// The index answers topic searches from a table; anything else finds nothing.
void serveTopics(Bench& bench, const QHash<QString, QJsonArray>& table)
{
    // The table is captured by value because the handler runs later, during configure, when the
    // temporary passed by the caller is already gone. A search text that is not in the table gives
    // an empty page, not a failure.
    bench.index.setHandler([table](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply;
        reply.body = resultsPage(table.value(request.queryValue("search")));
        return reply;
    });
}

// Keeps the order in which the requests arrived, so the tests can check the sequence of searches
// as well as their texts. Requests to other paths are left out.
QStringList topicSearches(const Bench& bench)
{
    QStringList searches;
    for (const LoopbackServer::Request& request : bench.index.requests()) {
        if (request.path == "/topics")
            searches.append(request.queryValue("search"));
    }
    return searches;
}

// Used twice: as the whole schema of the single-direction call and as the item schema inside each
// plan. A change to the direction's fields must show up in both.
const char* directionSchemaJson = R"j({"type":"object","additionalProperties":false,
    "required":["title","rationale","topic","query","more_queries"],
    "properties":{"title":{"type":"string"},"rationale":{"type":"string"},
      "topic":{"type":"string","description":"тема от списъка или празно"},
      "query":{"type":"string","description":"заявка за OpenAlex на английски"},
      "more_queries":{"type":"array","items":{"type":"string",
         "description":"още 1–2 заявки на английски: синоними, по-широка или по-тясна формулировка"}}}})j";

} // namespace

void ConfigurationAgentTest::singleDirection()
{
    Bench bench({{"t4", false}});
    // Attached files go to the model by name: their paths name the user and folders.
    bench.memory.attachments = {QString::fromUtf8("/home/ана/Документи/Статия за графици.pdf"), "/tmp/b.pdf"};
    serveTopics(bench, {{"project scheduling", {topic("T1", "Scheduling", 1200), topic("T2", "Delays", 80)}},
                        {"construction labor", {topic("T2", "Delays", 80), topic("T3", "Labor", 45)}},
                        {"labor productivity", {topic("T4", "Productivity", 9)}}});
    // The queries hold three cases: inner runs of blanks are collapsed to one before the search, a
    // query of blanks is dropped, and so is the number 7. Two searches remain from four entries.
    bench.reply(R"j({"preferences":["p1"," p2 ",3,""],
                    "queries":["project   scheduling","construction labor productivity","  ",7],
                    "anchors":[" construction ","",5,"workforce"]})j");
    // Blanks are placed around the title and around one extra query on purpose: the first must
    // survive and the second must be trimmed.
    bench.reply(R"j({"title":" Буфери ","rationale":"Р","topic":"Scheduling","query":"schedule buffer",
                    "more_queries":[" float time ","",3]})j");
    // Four directions are asked for, but this mode gives one whatever the number.
    const Agents::Configuration result = Agents::configure(bench.context(), 4);

    QCOMPARE(bench.model.requestCount(), 2);
    const ModelCall setup = bench.call(0);
    QVERIFY(setup.system.startsWith(QStringLiteral(
        "Ти си агентът Supervisor, който разчита изследователската цел като конфигурация на план в системата")));
    // The two attachment paths appear as file names alone, "Статия за графици.pdf" and "b.pdf",
    // with no folder in the text.
    QCOMPARE(setup.prompt, bench.context().goalBlock()
                 + QStringLiteral("\nПрикачени статии: Статия за графици.pdf, b.pdf\n\nИзведи 3–5 предпочитания към "
                                  "хипотезите (какво прави една хипотеза добра за тази цел), 4–6 заявки на "
                                  "английски за научните теми в OpenAlex — всяка от 1 или 2 думи, напр. "
                                  "„project scheduling“ (търсенето в Topics не намира нищо при по-дълги "
                                  "заявки) — и 3–6 ключови думи на английски, които определят областта (напр. "
                                  "construction, workforce): по тях се отсяват статиите извън темата."));
    QCOMPARE(setup.effort, QStringLiteral("low"));
    QCOMPARE(setup.schema, parse(R"j({"type":"object","additionalProperties":false,
        "required":["preferences","queries","anchors"],
        "properties":{"preferences":{"type":"array","items":{"type":"string"}},
                      "queries":{"type":"array","items":{"type":"string"}},
                      "anchors":{"type":"array","items":{"type":"string"}}}})j"));

    // A query that finds nothing falls back to its word pairs.
    QCOMPARE(topicSearches(bench), (QStringList{"project scheduling", "construction labor productivity",
                                                "construction labor", "labor productivity"}));
    // At most five topics are requested per search.
    QCOMPARE(bench.index.request(0).queryValue("per-page"), QStringLiteral("5"));

    const ModelCall single = bench.call(1);
    QVERIFY(single.system.startsWith(QStringLiteral("Ти си агентът Supervisor в системата")));
    // T2 comes back from two searches but is listed once, at the place where it was first found.
    // The order is that of the searches, not of the work counts.
    QCOMPARE(single.prompt, bench.context().goalBlock()
                 + QStringLiteral("\nТеми от OpenAlex:\n"
                                  "- Domain → Field → Sub Scheduling → Scheduling (1200 труда)\n"
                                  "- Domain → Field → Sub Delays → Delays (80 труда)\n"
                                  "- Domain → Field → Sub Labor → Labor (45 труда)\n"
                                  "- Domain → Field → Sub Productivity → Productivity (9 труда)\n"
                                  "\nОпиши целта като една посока за генерирането: заглавие, обосновка, "
                                  "най-близка тема, основна заявка за литература и още 1–2 различни "
                                  "формулировки (синоними, по-широка или по-тясна), които намират статии, "
                                  "пропуснати от основната."));
    QCOMPARE(single.effort, QStringLiteral("low"));
    QCOMPARE(single.schema, parse(directionSchemaJson));

    // Preferences are taken entry by entry without trimming or filtering: the number 3 turns into
    // an empty string and the empty entry stays, so the list keeps its length of four.
    QCOMPARE(result.preferences, (QStringList{"p1", " p2 ", "", ""}));
    // Anchors, unlike preferences, are trimmed, and blank or mistyped entries are dropped: four
    // entries leave two.
    QCOMPARE(result.anchors, (QStringList{"construction", "workforce"}));
    // The searches return five records in all, 2 + 2 + 1, and the repeated T2 brings that down to
    // four.
    QCOMPARE(result.topics.size(), 4);
    QCOMPARE(result.topics[1].id, QStringLiteral("T2"));
    QCOMPARE(result.directions.size(), 1);
    const Direction& d = result.directions[0];
    QCOMPARE(d.title, QStringLiteral(" Буфери "));
    QCOMPARE(d.topic, QStringLiteral("Scheduling"));
    QCOMPARE(d.moreQueries, QStringList{"float time"});
    QCOMPARE(d.source, QStringLiteral("config"));
    // No vote takes place in this mode, so the direction gets the full value of 1.
    QCOMPARE(d.value, 1.0);
    QVERIFY(result.plans.isEmpty());
    // -1 stands for "no plan was chosen", as 0 is already a valid index into plans.
    QCOMPARE(result.chosen, -1);
}

void ConfigurationAgentTest::pairSearchesAreCappedPerCall()
{
    Bench bench({{"t4", false}});
    serveTopics(bench, {{"c d", {topic("T1", "CD", 1)}}});
    // Four words make three neighbouring pairs and three words make two, so without a limit these
    // queries would start 3 + 3 + 2 = 8 pair searches. The limit of six is shared by the whole
    // configure call, not counted per query.
    bench.reply(R"j({"preferences":[],"queries":["a b c d","e f g h","i j k","c d"],"anchors":[]})j");
    bench.reply(R"j({})j");
    const Agents::Configuration result = Agents::configure(bench.context(), 1);

    // Three pairs of the first query, then the sixth pair ends the fallback;
    // a query that finds topics (even known ones) starts no pair search.
    QCOMPARE(topicSearches(bench), (QStringList{"a b c d", "a b", "b c", "c d", "e f g h", "e f", "f g",
                                                "g h", "i j k", "c d"}));
    // T1 is found twice, by the pair "c d" and by the last query, and is kept once.
    QCOMPARE(result.topics.size(), 1);
    // An empty reply still gives one (empty) direction.
    QCOMPARE(result.directions.size(), 1);
    QCOMPARE(result.directions[0].title, QString());
}

void ConfigurationAgentTest::keepsFifteenTopics()
{
    Bench bench({{"t4", false}});
    QHash<QString, QJsonArray> table;
    // Four queries with five different topics each give T0 to T19. The id is q * 5 + t, so query
    // q3 holds T15 to T19, all of them past the limit.
    for (int q = 0; q < 4; ++q) {
        for (int t = 0; t < 5; ++t)
            table[QStringLiteral("q%1").arg(q)].append(topic(QStringLiteral("T%1").arg(q * 5 + t), "N", 1));
    }
    serveTopics(bench, table);
    bench.reply(R"j({"preferences":[],"queries":["q0","q1","q2","q3"],"anchors":[]})j");
    bench.reply(R"j({})j");
    const Agents::Configuration result = Agents::configure(bench.context(), 1);
    QCOMPARE(result.topics.size(), 15);
    // The first fifteen in search order are kept, so T14, the last topic of q2, closes the list.
    QCOMPARE(result.topics.last().id, QStringLiteral("T14"));
    QCOMPARE(topicSearches(bench).size(), 4); // skipped topics still count as found
}

void ConfigurationAgentTest::plansAndThreeVoters()
{
    // This mode brings three voters, so five replies are needed: setup, plans and three votes. The
    // other mode used below has one voter.
    Bench bench({{"t4", true}, {"mode", QStringLiteral("Задълбочен")}});
    serveTopics(bench, {});
    bench.reply(R"j({"preferences":["p"],"queries":[],"anchors":[]})j");
    // The second plan has "%1" and "%2" in its texts, which QString::arg would take for
    // placeholders if the prompt were filled in step by step. The third plan has no directions but
    // still takes part in the vote.
    bench.reply(R"j({"plans":[
        {"summary":"По фази","directions":[{"title":"Д1","rationale":"Р1","topic":"","query":"q1","more_queries":[]}]},
        {"summary":"Ръст 50%2 и %1","directions":[
             {"title":"A%2","rationale":"R","topic":"t","query":"crane","more_queries":["tower crane"]},
             {"title":"B","rationale":"R2","topic":"","query":"labor","more_queries":[]}]},
        {"summary":"По ресурси","directions":[]}]})j");
    // Best counts 1, 1, 1; score sums 0.5, 0.7, 0.7: the second plan wins, the
    // third only ties it.
    bench.reply(R"j({"votes":[{"plan":1,"score":0.5,"reason":""},{"plan":2,"score":0.7,"reason":""},
                             {"plan":3,"score":0.7,"reason":"r3"},{"plan":1,"score":0,"reason":"r1"}],"best":1})j");
    // Voters number the plans from 1, so 0 and 4 are outside the three plans. Their score of 9
    // would easily decide the result if it were moved to the nearest plan instead of ignored.
    bench.reply(R"j({"votes":[{"plan":1,"score":0.5,"reason":"late"},{"plan":2,"score":0.7,"reason":"r2"},
                             {"plan":3,"score":0.7,"reason":"x"},{"plan":0,"score":9,"reason":"no"},
                             {"plan":4,"score":9,"reason":"no"}],"best":2})j");
    bench.reply(R"j({"votes":[{"plan":1,"score":0.5},{"plan":2,"score":0.7},{"plan":3,"score":0.7}],"best":3})j");
    const Agents::Configuration result = Agents::configure(bench.context(), 4);

    // Index 0 is the setup call, 1 the planning call, and 2 to 4 are the voters.
    const QList<ModelCall> calls = bench.calls();
    QCOMPARE(calls.size(), 5);
    QVERIFY(calls[1].system.startsWith(QStringLiteral(
        "Ти си агентът Supervisor, който разклонява целта на подзадачи (Tree of Thoughts) в системата")));
    // The number of subtasks in the text is the second argument of configure. An index that finds
    // nothing leaves a placeholder line in place of the topic list.
    QCOMPARE(calls[1].prompt, bench.context().goalBlock()
                 + QStringLiteral("\nЙерархия Topics от OpenAlex (domain → field → subfield → topic):\n"
                                  "(няма намерени теми)\n"
                                  "\nПредложи 3 различни разлагания на целта, всяко на точно 4 подзадачи. "
                                  "Всяка подзадача е начална посока за генериране на хипотези и стъпва на "
                                  "тема от йерархията. Разлаганията трябва да се различават по логика, не "
                                  "само по думи. За всяка подзадача дай основна заявка за OpenAlex и още "
                                  "1–2 различни формулировки (синоними, по-широка или по-тясна), които "
                                  "намират статии, пропуснати от основната."));
    QCOMPARE(calls[1].effort, QStringLiteral("medium"));
    // Walks down to the schema of one plan. A missing step gives an empty object, so a changed
    // structure fails the comparisons below and does not crash.
    const QJsonObject plan = calls[1].schema.value("properties").toObject().value("plans").toObject()
                                 .value("items").toObject();
    QCOMPARE(plan.value("required").toArray(), QJsonArray({"summary", "directions"}));
    QCOMPARE(plan.value("properties").toObject().value("directions").toObject().value("items").toObject(),
             parse(directionSchemaJson));

    // Every voter sees the same prompt; "%2" in a model's text stays as written.
    for (int i = 2; i < 5; ++i) {
        QVERIFY(calls[i].system.startsWith(
            QStringLiteral("Ти си оценителят на състояния в Tree of Thoughts в системата")));
        QCOMPARE(calls[i].prompt, calls[2].prompt);
        QCOMPARE(calls[i].effort, QStringLiteral("low"));
    }
    // Voters see the title and rationale of each direction, but not its topic or queries. Plan 3
    // keeps its heading with no lines under it, so the numbers voters use still match the
    // positions in the list.
    QCOMPARE(calls[2].prompt, bench.context().goalBlock()
                 + QStringLiteral("\nКандидат-разлагания:\nПлан 1: По фази\n  - Д1: Р1\n"
                                  "План 2: Ръст 50%2 и %1\n  - A%2: R\n  - B: R2\nПлан 3: По ресурси\n"
                                  "\nСравни плановете: кой дава най-обещаващи, различни и проверими начални "
                                  "посоки при ограниченията? Дай оценка 0–1 на всеки и посочи най-добрия "
                                  "(номер от 1)."));
    QCOMPARE(calls[2].schema, parse(R"j({"type":"object","additionalProperties":false,
        "required":["votes","best"],
        "properties":{"votes":{"type":"array","items":{"type":"object","additionalProperties":false,
            "required":["plan","score","reason"],
            "properties":{"plan":{"type":"integer"},"score":{"type":"number"},"reason":{"type":"string"}}}},
          "best":{"type":"integer"}}})j"));

    // The index counts from 0, so the voters' plan 2 is 1 here. The three "best" picks are split
    // evenly, the average score then puts plan 1 behind, and the earlier of the two tied plans is
    // taken.
    QCOMPARE(result.chosen, 1);
    QCOMPARE(result.plans.size(), 3);
    // The first non-empty reason wins: plan 1 starts with an empty one, then gets "r1" from the
    // same voter, and "late" from the second voter comes too late.
    QCOMPARE(result.plans[0].value("reason").toString(), QStringLiteral("r1"));
    QCOMPARE(result.plans[1].value("summary").toString(), QStringLiteral("Ръст 50%2 и %1"));
    QCOMPARE(result.plans[1].value("reason").toString(), QStringLiteral("r2"));
    QCOMPARE(result.plans[2].value("reason").toString(), QStringLiteral("r3"));
    // The average is taken over voters, not over votes. Plan 1 has four votes, 0.5 + 0 + 0.5 + 0.5
    // = 1.5, and 1.5 / 3 is 0.5, whereas dividing by four would give 0.375. The tolerance allows
    // for rounding in the sums.
    QVERIFY(qAbs(result.plans[0].value("score").toDouble() - 0.5) < 1e-9);
    QVERIFY(qAbs(result.plans[1].value("score").toDouble() - 0.7) < 1e-9);
    QCOMPARE(result.plans[0].value("chosen").toBool(), false);
    QCOMPARE(result.plans[1].value("chosen").toBool(), true);
    QCOMPARE(result.plans[2].value("chosen").toBool(), false);

    // The directions are those of the chosen plan alone. It offered two where four were asked for,
    // and the list is not filled up from the other plans.
    QCOMPARE(result.directions.size(), 2);
    QCOMPARE(result.directions[0].title, QStringLiteral("A%2"));
    QCOMPARE(result.directions[0].moreQueries, QStringList{"tower crane"});
    QCOMPARE(result.directions[0].source, QStringLiteral("config"));
    // A direction takes over the average score of its plan as its starting value.
    QVERIFY(qAbs(result.directions[1].value - 0.7) < 1e-9);
    QCOMPARE(result.preferences, QStringList{"p"});
}

void ConfigurationAgentTest::voteOutsideThePlans_data()
{
    QTest::addColumn<QByteArray>("plans");
    QTest::addColumn<QByteArray>("vote");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QStringList>("directions");
    QTest::addColumn<double>("score");

    // Each plan has one direction with its own title, so the title in the result tells which plan
    // was used.
    const QByteArray two = R"j({"plans":[
        {"summary":"s1","directions":[{"title":"a","rationale":"","topic":"","query":"","more_queries":[]}]},
        {"summary":"s2","directions":[{"title":"b","rationale":"","topic":"","query":"","more_queries":[]}]}]})j";
    // "best" is turned into an index and kept within the list: 0 would become -1 and is raised to
    // 0.
    QTest::newRow("best 0 counts for plan 1") << two << QByteArray(R"j({"votes":[],"best":0})j") << 0
                                              << QStringList{"a"} << 0.0;
    // 99 would become index 98 and is lowered to 1, the last of the two plans.
    QTest::newRow("best past the end counts for the last plan")
        << two << QByteArray(R"j({"votes":[],"best":99})j") << 1 << QStringList{"b"} << 0.0;
    // Had either vote been moved to a neighbouring plan, that plan would show a score of 1 and a
    // reason; both rows must stay at 0 and empty.
    QTest::newRow("votes for plan 0 and past the end change nothing")
        << two << QByteArray(R"j({"votes":[{"plan":0,"score":1,"reason":"x"},{"plan":3,"score":1,"reason":"y"}],"best":1})j")
        << 0 << QStringList{"a"} << 0.0;
    // A missing "best" is read like 0, and a string in place of the votes array like an empty
    // array.
    QTest::newRow("missing best and mistyped votes count for plan 1")
        << two << QByteArray(R"j({"votes":"none"})j") << 0 << QStringList{"a"} << 0.0;
    // The chosen index is 0 even though there is no plan to point at, so -1 alone doesn't tell a
    // caller that plans is empty.
    QTest::newRow("no plans at all") << QByteArray(R"j({"plans":[]})j")
                                     << QByteArray(R"j({"votes":[{"plan":1,"score":1,"reason":"x"}],"best":1})j")
                                     << 0 << QStringList{} << 0.0;
    QTest::newRow("no plans member") << QByteArray(R"j({})j") << QByteArray(R"j({"best":5})j") << 0
                                     << QStringList{} << 0.0;
}

void ConfigurationAgentTest::voteOutsideThePlans()
{
    QFETCH(QByteArray, plans);
    QFETCH(QByteArray, vote);
    QFETCH(int, chosen);
    QFETCH(QStringList, directions);
    QFETCH(double, score);

    Bench bench({{"t4", true}, {"mode", QStringLiteral("Бърз")}});
    serveTopics(bench, {});
    bench.reply(R"j({"preferences":[],"queries":[],"anchors":[]})j");
    bench.reply(plans.constData());
    bench.reply(vote.constData());
    const Agents::Configuration result = Agents::configure(bench.context(), 2);

    QCOMPARE(bench.model.requestCount(), 3); // one voter in the fast mode
    QCOMPARE(result.chosen, chosen);
    QStringList titles;
    for (const Direction& d : result.directions)
        titles.append(d.title);
    QCOMPARE(titles, directions);
    // Rows of plans that were not chosen are checked too. With no plans the loop has nothing to
    // do, and the row's expectations rest on the checks above it.
    for (const QVariantMap& row : result.plans) {
        QCOMPARE(row.value("score").toDouble(), score);
        QCOMPARE(row.value("reason").toString(), QString());
    }
    // The rows without plans leave no direction, and indexing an empty list would be out of range.
    if (!result.directions.isEmpty())
        QCOMPARE(result.directions[0].value, score);
}

QTEST_GUILESS_MAIN(ConfigurationAgentTest)
#include "tst_configurationagent.moc"
