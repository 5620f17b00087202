/*
 * Checks how Agents::literature gathers works for a direction, with the index answered by a local
 * handler. The agent first runs up to three searches, whose hits are filtered and interleaved, and
 * then sends one batch request for works those hits refer to. The handler tells the two kinds of
 * request apart by their filter and has to be set before the agent runs. Result order, drop counts
 * and request filters together show both stages.
 */
#include "research/agents/Literature.h"
#include "research/records/Direction.h"

#include "AgentTestKit.h"

#include <QTest>

using namespace AgentTestKit;

class LiteratureAgentTest : public QObject
{
    Q_OBJECT

private slots:
    void gathersDirectHitsAndCitations_data();
    void gathersDirectHitsAndCitations();
    void directionWithoutQueriesSearchesNothing();
    void fetchesOnlyTheFiftyHeaviestCandidates();
};

namespace {

// Ids are full addresses, as the index returns them, while the agent's results carry just the last
// part, such as W1. The second stage collects its candidates from `referenced` and `related`.
QJsonObject work(const QString& id, const QString& title, int cited = 0,
                 const QStringList& referenced = {}, const QStringList& related = {}, bool retracted = false)
{
    QJsonArray references, relations;
    for (const QString& r : referenced)
        references.append("https://openalex.org/" + r);
    for (const QString& r : related)
        relations.append("https://openalex.org/" + r);
    return {{"id", "https://openalex.org/" + id}, {"display_name", title}, {"publication_year", 2020},
            {"cited_by_count", cited}, {"referenced_works", references}, {"related_works", relations},
            {"is_retracted", retracted}};
}

// The index: searches by query, batches by the ids of the filter.
void serveWorks(Bench& bench, const QHash<QString, QJsonArray>& searches, const QList<QJsonObject>& library)
{
    // Both collections are captured by value, because the handler runs after this function has
    // returned and the caller's temporaries are gone.
    bench.index.setHandler([searches, library](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply;
        const QString filter = request.queryValue("filter");
        // "openalex:" is nine characters long, hence mid(9); the ids after it are separated by |.
        if (filter.startsWith("openalex:")) {
            const QStringList ids = filter.mid(9).split('|');
            QJsonArray found;
            // Works come back in library order and unknown ids are left out, so the order of the
            // result cannot come from the request.
            for (const QJsonObject& w : library) {
                if (ids.contains(w.value("id").toString().section('/', -1)))
                    found.append(w);
            }
            reply.body = resultsPage(found);
        } else {
            // An unlisted query gives an empty page. The main query reports 321 and the others 10,
            // so a sum over three searches would show up as 341.
            const QString query = request.queryValue("search");
            reply.body = resultsPage(searches.value(query), query == "crane safety" ? 321 : 10);
        }
        return reply;
    });
}

QStringList ids(const QList<Work>& works)
{
    QStringList list;
    for (const Work& w : works)
        list.append(w.id);
    return list;
}

} // namespace

void LiteratureAgentTest::gathersDirectHitsAndCitations_data()
{
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QString>("perPage");
    QTest::addColumn<QStringList>("works");
    QTest::addColumn<QStringList>("cited");
    QTest::addColumn<bool>("batch");

    // Hits are taken in turns: W1, W4 and W6 lead their queries, then comes W2, as the second
    // query's W1 is already taken, then W3 and W5.
    const QStringList direct = {"W1", "W4", "W6", "W2", "W3", "W5"};
    // The page size is twice the number per direction: 8 for four, 4 for two, and 2 for the zero
    // that counts as one.
    QTest::newRow("defaults: direct hits, then citations")
        << QVariantMap{} << "20" << direct + QStringList{"C2", "C1"} << QStringList{"C2", "C1"} << true;
    // One of the four places goes to a citation, so W2 gives way to C2.
    QTest::newRow("four per direction: one place for citations")
        << QVariantMap{{"perDir", 4}} << "8" << QStringList{"W1", "W4", "W6", "C2"} << QStringList{"C2"} << true;
    QTest::newRow("citations off") << QVariantMap{{"cite", false}} << "20" << direct << QStringList{} << false;
    // Direct hits fill both places, and with no share for citations the batch request is not sent
    // at all.
    QTest::newRow("two per direction: no citation share")
        << QVariantMap{{"perDir", 2}} << "4" << QStringList{"W1", "W4"} << QStringList{} << false;
    QTest::newRow("zero per direction counts as one")
        << QVariantMap{{"perDir", 0}} << "2" << QStringList{"W1"} << QStringList{} << false;
}

void LiteratureAgentTest::gathersDirectHitsAndCitations()
{
    QFETCH(QVariantMap, parameters);
    QFETCH(QString, perPage);
    QFETCH(QStringList, works);
    QFETCH(QStringList, cited);
    QFETCH(bool, batch);

    Bench bench(parameters);
    // W1 and W4 both refer to C2, which makes it the heaviest. W1 also refers to W4, but that is a
    // direct hit already and so no candidate.
    const QJsonObject w1 = work("W1", "Crane safety and labor productivity on sites", 5, {"C1", "C2", "W4"}, {"C3"});
    const QJsonObject w4 = work("W4", "Labor productivity trends", 3, {"C2"});
    // C9 comes from W5 alone. It is fetched even with four per direction, where W5 itself misses
    // the result: candidates are collected before the direct hits are cut.
    const QJsonObject w5 = work("W5", "Labor productivity abroad", 1, {}, {"C9"});
    serveWorks(bench,
               {{"crane safety", {w1, work("W7", "Crane safety retracted", 0, {}, {}, true),
                                  work("W2", "Crane safety rules"), work("W3", "Crane safety audits")}},
                {"labor productivity", {w4, work("W8", "Unrelated topic"), w1, w5}},
                {"schedule delay", {work("W6", "Schedule delay causes")}}},
               {work("C1", "Crane safety culture", 40), work("C3", "Crane safety retracted", 90, {}, {}, true),
                work("C9", "Something else entirely", 5), work("C2", "Crane safety cost", 2)});
    Direction direction;
    direction.title = "Безопасност";
    direction.query = "crane safety";
    // The second entry repeats the main query apart from case and spacing. It uses up no place, so
    // "schedule delay" is still searched, while the fourth distinct query is not.
    direction.moreQueries = {"labor productivity", "CRANE  SAFETY", "schedule delay", "tower cranes"};

    const Agents::Literature result = Agents::literature(bench.context(), direction);

    QCOMPARE(result.queries, (QStringList{"crane safety", "labor productivity", "schedule delay"}));
    QCOMPARE(result.total, 321); // the first query's count alone
    // C2 stands before C1 although C1 is cited 40 times against 2: the weight decides, not the
    // citation count.
    QCOMPARE(ids(result.works), works);
    const QStringList citedIds(cited.cbegin(), cited.cend());
    // Compared as sets, so the order of `ids` is left open.
    QCOMPARE(QSet<QString>(result.ids.cbegin(), result.ids.cend()), QSet<QString>(citedIds.cbegin(), citedIds.cend()));

    const QList<LoopbackServer::Request> requests = bench.index.requests();
    QCOMPARE(requests.size(), batch ? 4 : 3);
    QCOMPARE(requests[0].queryValue("per-page"), perPage);
    QCOMPARE(requests[0].queryValue("filter"), QStringLiteral("from_publication_date:2015-01-01"));
    if (batch) {
        // Heaviest first, ties by id; works already found are never fetched.
        QCOMPARE(requests[3].queryValue("filter"), QStringLiteral("openalex:C2|C1|C3|C9"));
        QCOMPARE(result.retracted, 2);  // W7 in a search, C3 among the citations
        QCOMPARE(result.irrelevant, 2); // W8 in a search, C9 among the citations
    }
}

void LiteratureAgentTest::directionWithoutQueriesSearchesNothing()
{
    // The direction has no query at all, so not a single request may go out and no handler is set.
    Bench bench;
    const Agents::Literature result = Agents::literature(bench.context(), Direction{});
    QVERIFY(result.queries.isEmpty());
    QCOMPARE(result.total, 0);
    QVERIFY(result.works.isEmpty());
    QCOMPARE(bench.index.requestCount(), 0);
}

void LiteratureAgentTest::fetchesOnlyTheFiftyHeaviestCandidates()
{
    Bench bench;
    QStringList references;
    // Makes 60 candidates for 50 places. The numbers start at 10 so that text order and number
    // order agree.
    for (int i = 10; i < 70; ++i)
        references.append(QStringLiteral("C%1").arg(i));
    // C69 is also related, so it outweighs the rest.
    serveWorks(bench, {{"crane safety", {work("W1", "Crane safety", 0, references, {"C69"})}}}, {});
    Direction direction;
    direction.query = "crane safety";
    Agents::Literature result = Agents::literature(bench.context(), direction);

    QCOMPARE(bench.index.requestCount(), 2);
    const QStringList fetched = bench.index.request(1).queryValue("filter").mid(9).split('|');
    // C69 leads and C10 to C58 fill the other 49 places by id; C59 to C68 are left out.
    QCOMPARE(fetched.size(), 50);
    QCOMPARE(fetched.first(), QStringLiteral("C69"));
    QCOMPARE(fetched[1], QStringLiteral("C10"));
    QCOMPARE(fetched.last(), QStringLiteral("C58"));
    // The page has to hold the whole batch, or works at its end would be missing from the reply.
    QCOMPARE(bench.index.request(1).queryValue("per-page"), QStringLiteral("50"));
    // The library is empty, so the batch finds nothing and the direct hit is returned alone.
    QCOMPARE(ids(result.works), QStringList{"W1"});
}

QTEST_GUILESS_MAIN(LiteratureAgentTest)
#include "tst_literatureagent.moc"
