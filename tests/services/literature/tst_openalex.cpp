/*
 * Exercises the OpenAlex client against a local HTTP server that stands in for the service, and
 * calls its static parsers directly on small JSON samples. A server-backed test queues replies,
 * calls the client, then compares the parsed result with the requests the server recorded, the
 * usage counters and the status of the last call. The client finds the server through an
 * environment variable, so a test that swaps the server must set that variable again before
 * calling. Counters, stop flag and recorded pauses are members handed to or filled by the client's
 * calls, and they are reset before every test function and data row.
 */
#include "services/literature/OpenAlex.h"
#include "services/llm/Cancelled.h"
#include "services/llm/RunPause.h"
#include "support/GzipBomb.h"
#include "support/LoopbackServer.h"
#include "support/OneProcessor.h"
#include "support/PeakMemory.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using Items = QList<std::pair<QString, QString>>;

class OpenAlexTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each test function, and once per row where a test
    // has data, so no row inherits counters, queued replies or pauses from the one before.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the slot of the same name plus _data by name alone; renaming one
    // without the other leaves the test without its rows.
    void searchWorksQueryItems_data();
    void searchWorksQueryItems();
    void searchWorksParsesReply();
    void openAccess_data();
    void openAccess();
    void reconstructAbstract_data();
    void reconstructAbstract();
    void searchTopics();
    void worksInOneBatchOfFifty();
    void workIdIsOnePathSegment();
    void idThatWouldNameAnotherPathIsRefused_data();
    void idThatWouldNameAnotherPathIsRefused();
    void batchIdsStayValuesOfOneFilter();
    void workNotFound();
    void tooManyRequestsLatchesForEveryThread();
    void retryableFailureIsRetriedAfterPause();
    void threeFailuresGiveUp();
    void otherStatusIsNotRetried();
    void connectionFailureGivesStatusZero();
    void bodyThatIsNoObjectStillCounts();
    void stopDuringPauseEndsWithinOneSlice();
    void stopBeforeRequestThrows();
    void freshThreadReportsOk();
    void hugeReplyIsRefusedOnce_data();
    void hugeReplyIsRefusedOnce();
    void compressedReplyIsInflatedOrRefused();
    void brokenHeadIsTriedAgain_data();
    void brokenHeadIsTriedAgain();

private:
    QString base() const { return m_server->baseUrl(); }
    // Every client made here points at the same counters and stop flag, so a test may use a new
    // temporary client for each call and still read running totals. An empty key means no api_key
    // item is sent.
    OpenAlex client(const QString& key = {}) { return OpenAlex(key, &m_usage, &m_stop); }

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<LoopbackServer> m_server;
    OpenAlexUsage m_usage;
    std::atomic<bool> m_stop{false};
    // Holds one entry per slice of a pause, not per pause: a pause of one second appears as five
    // entries of 200.
    QList<int> m_slept;
};

namespace {

// The sample makes each parsing choice visible: a word at two positions, an author with two
// institutions, one with no name, one with no institution, and three different open-access
// addresses of which one must win.
const char* fullWork = R"({
  "id": "https://openalex.org/W2741809807",
  "doi": "https://doi.org/10.7717/peerj.4375",
  "display_name": "The state of OA",
  "publication_year": 2018,
  "cited_by_count": 1024,
  "abstract_inverted_index": {"Despite": [0], "growing": [1], "interest": [2, 4], "in": [3]},
  "primary_topic": {
    "display_name": "Open Access",
    "subfield": {"display_name": "Library Science"},
    "field": {"display_name": "Social Sciences"},
    "domain": {"display_name": "Social"}
  },
  "referenced_works": ["https://openalex.org/W1", "https://openalex.org/W2"],
  "related_works": ["https://openalex.org/W3"],
  "authorships": [
    {"author": {"display_name": "Heather Piwowar"}, "institutions": [{"display_name": "Impactstory"}, {"display_name": "Other"}]},
    {"author": {"display_name": ""}, "institutions": []},
    {"author": {"display_name": "Jason Priem"}, "institutions": []}
  ],
  "is_retracted": false,
  "open_access": {"is_oa": true, "oa_url": "https://oa.example/a"},
  "best_oa_location": {"pdf_url": "https://peerj.com/a.pdf", "landing_page_url": "https://peerj.com/a"}
})";

// Builds the envelope of a list reply. The count is passed apart from the works so that a test can
// tell the reported total from the number of works on the page.
QByteArray page(int count, const QList<QByteArray>& works)
{
    QByteArray body = "{\"meta\":{\"count\":" + QByteArray::number(count) + "},\"results\":[";
    // The comma goes before each work but the first, which keeps the array valid JSON for zero,
    // one or more works.
    for (int i = 0; i < works.size(); ++i)
        body += (i ? "," : "") + works[i];
    return body + "]}";
}

} // namespace

void OpenAlexTest::init()
{
    m_home = std::make_unique<TempHome>();
    m_server = std::make_unique<LoopbackServer>();
    // The server has to exist by now, since its address is only known once it has been
    // constructed.
    m_home->setEnv("QX_BASE_OPENALEX", m_server->baseUrl().toUtf8());
    m_usage.searches = 0;
    m_usage.batches = 0;
    m_usage.singles = 0;
    m_usage.limited = false;
    m_stop = false;
    m_slept.clear();
    // The hook captures this and writes to m_slept, so it must not outlive the test object;
    // cleanup removes it.
    RunPause::setHook([this](int ms) { m_slept.append(ms); });
}

void OpenAlexTest::cleanup()
{
    // The hook goes first, before the objects a test relies on are torn down, and the rest follows
    // in the reverse order of init.
    RunPause::setHook({});
    m_server.reset();
    m_home.reset();
}

void OpenAlexTest::searchWorksQueryItems_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("key");
    QTest::addColumn<Items>("expected");

    // Taken from the client's own constant, so these rows pin where the field list stands in the
    // query and not which fields it names.
    const QString select = OpenAlex::selectFields;
    // An empty query, filter and key each leave their item out entirely instead of sending it with
    // an empty value, so only two items remain.
    QTest::newRow("bare") << "" << "" << ""
                          << Items{{"per-page", "20"}, {"select", select}};
    // The values hold characters that mean something in a query string: an unescaped & would start
    // a new item, = would split a name from a value, and + can be read back as a space. They must
    // arrive unchanged after decoding.
    QTest::newRow("all items, key last")
        << "C++ & a=b" << "from_publication_date:2015-01-01" << "k+y&z=1"
        << Items{{"search", "C++ & a=b"}, {"per-page", "20"}, {"select", select},
                 {"filter", "from_publication_date:2015-01-01"}, {"api_key", "k+y&z=1"}};
    QTest::newRow("Cyrillic query") << "строителство" << "" << ""
                                    << Items{{"search", "строителство"}, {"per-page", "20"}, {"select", select}};
}

void OpenAlexTest::searchWorksQueryItems()
{
    QFETCH(QString, query);
    QFETCH(QString, filter);
    QFETCH(QString, key);
    QFETCH(Items, expected);

    // An empty page will do, because only the request is examined.
    m_server->enqueueJson(200, page(0, {}));
    client(key).searchWorks(query, 20, filter);
    const auto req = m_server->request(0);
    QCOMPARE(req.method, QByteArray("GET"));
    QCOMPARE(req.path, QString("/works"));
    // Compares a list of pairs, so the order of the items is checked along with their names and
    // values.
    QCOMPARE(req.query, expected);
    QCOMPARE(req.header("accept"), QByteArray("application/json"));
    if (!key.isEmpty()) {
        // The key travels in the query only.
        for (const auto& [name, value] : req.headers)
            QVERIFY2(!value.contains(key.toUtf8()), name.constData());
    }
}

void OpenAlexTest::searchWorksParsesReply()
{
    m_server->enqueueJson(200, page(321, {fullWork, R"({"id":"https://openalex.org/W5"})"}));
    const OpenAlex::WorksPage result = client().searchWorks("oa", 2, {});
    // The total comes from meta.count, 321 here, although the page holds only two works.
    QCOMPARE(result.total, 321);
    QCOMPARE(result.works.size(), 2);
    QCOMPARE(m_usage.searches.load(), 1);
    QCOMPARE(OpenAlex::lastStatus(), 200);

    const Work& w = result.works[0];
    // The address prefix is cut from work ids, here and in the referenced and related lists, while
    // the DOI below keeps its full address.
    QCOMPARE(w.id, QString("W2741809807"));
    QCOMPARE(w.doi, QString("https://doi.org/10.7717/peerj.4375"));
    QCOMPARE(w.title, QString("The state of OA"));
    QCOMPARE(w.year, 2018);
    QCOMPARE(w.cited, 1024);
    // The index gives Despite 0, growing 1, interest 2 and 4, in 3; ordered by position, interest
    // appears twice.
    QCOMPARE(w.abstract, QString("Despite growing interest in interest"));
    // The path runs from the broadest level to the narrowest: domain, field, subfield, then the
    // topic's own name.
    QCOMPARE(w.topic, QString("Social → Social Sciences → Library Science → Open Access"));
    QCOMPARE(w.referenced, (QStringList{"W1", "W2"}));
    QCOMPARE(w.related, (QStringList{"W3"}));
    // Only the first institution is shown, so Other is absent. The author with an empty name is
    // dropped, and one without institutions gets no parentheses.
    QCOMPARE(w.authors, (QStringList{"Heather Piwowar (Impactstory)", "Jason Priem"}));
    QCOMPARE(w.retracted, false);
    // The PDF address wins over both the landing page and oa_url, and it is what makes oaPdf true.
    QCOMPARE(w.oaUrl, QString("https://peerj.com/a.pdf"));
    QCOMPARE(w.oaPdf, true);

    // A work with nothing but an id still parses; missing objects leave the derived fields empty.
    const Work& bare = result.works[1];
    QCOMPARE(bare.id, QString("W5"));
    QVERIFY(bare.topic.isEmpty());
    QVERIFY(bare.oaUrl.isEmpty());
}

void OpenAlexTest::openAccess_data()
{
    QTest::addColumn<QByteArray>("work");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("pdf");

    QTest::newRow("landing page only")
        << QByteArray(R"({"best_oa_location":{"landing_page_url":"https://l"}})") << "https://l" << false;
    // With is_oa false and no best location, oa_url is not used even though it is present.
    QTest::newRow("not open and no best location")
        << QByteArray(R"({"open_access":{"is_oa":false,"oa_url":"https://o"},"best_oa_location":null})") << "" << false;
    QTest::newRow("open, best location empty")
        << QByteArray(R"({"open_access":{"is_oa":true,"oa_url":"https://o"}})") << "https://o" << false;
    // Here is_oa is false too, yet oa_url is taken: a best location that has some content opens
    // the fallback, where null in the row above did not.
    QTest::newRow("best location without addresses")
        << QByteArray(R"({"open_access":{"is_oa":false,"oa_url":"https://o"},"best_oa_location":{"x":1}})") << "https://o" << false;
}

void OpenAlexTest::openAccess()
{
    QFETCH(QByteArray, work);
    QFETCH(QString, url);
    QFETCH(bool, pdf);
    const Work w = OpenAlex::parseWork(QJsonDocument::fromJson(work).object());
    QCOMPARE(w.oaUrl, url);
    QCOMPARE(w.oaPdf, pdf);
}

void OpenAlexTest::reconstructAbstract_data()
{
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<QString>("expected");

    // Both b and c claim position 1. QJsonObject keeps its keys sorted, so c is visited after b
    // and replaces it.
    QTest::newRow("later word wins a shared position") << QByteArray(R"({"a":[0],"b":[1],"c":[1]})") << "a c";
    // Positions 3 and 10 only set the order; the words are joined by one space, whatever lies
    // between them.
    QTest::newRow("gaps leave no gap") << QByteArray(R"({"x":[10],"y":[3]})") << "y x";
    QTest::newRow("empty") << QByteArray("{}") << "";
    // The position "?" reads as 0, which puts odd ahead of late at 5.
    QTest::newRow("not a number counts as 0") << QByteArray(R"({"late":[5],"odd":["?"]})") << "odd late";
}

void OpenAlexTest::reconstructAbstract()
{
    QFETCH(QByteArray, index);
    QFETCH(QString, expected);
    QCOMPARE(OpenAlex::reconstructAbstract(QJsonDocument::fromJson(index).object()), expected);
}

void OpenAlexTest::searchTopics()
{
    m_server->enqueueJson(200, R"({"results":[{"id":"https://openalex.org/T10001",
        "display_name":"Construction Safety","subfield":{"display_name":"Civil"},
        "field":{"display_name":"Engineering"},"domain":{"display_name":"Physical Sciences"},
        "works_count":4321},{"id":"T2"}]})");
    const QList<Topic> topics = client().searchTopics("", 5);
    const auto req = m_server->request(0);
    QCOMPARE(req.path, QString("/topics"));
    // An empty topic query is still sent as an empty search item, unlike in searchWorks, which
    // leaves it out.
    QCOMPARE(req.query, (Items{{"search", ""}, {"per-page", "5"},
                               {"select", "id,display_name,subfield,field,domain,works_count"}}));
    QCOMPARE(topics.size(), 2);
    QCOMPARE(topics[0].id, QString("T10001"));
    QCOMPARE(topics[0].name, QString("Construction Safety"));
    QCOMPARE(topics[0].subfield, QString("Civil"));
    QCOMPARE(topics[0].field, QString("Engineering"));
    QCOMPARE(topics[0].domain, QString("Physical Sciences"));
    QCOMPARE(topics[0].works, 4321);
    QCOMPARE(topics[1].works, 0);
    // Topic searches add to the same counter as work searches.
    QCOMPARE(m_usage.searches.load(), 1);
}

void OpenAlexTest::worksInOneBatchOfFifty()
{
    // An empty list returns at once without a request.
    QVERIFY(client().works({}).isEmpty());
    QCOMPARE(m_server->requestCount(), 0);

    QList<QString> ids;
    // 120 ids are more than two batches, so the single request below shows that a call sends the
    // first 50 and leaves out the other 70. A caller with more ids must split them itself.
    for (int i = 1; i <= 120; ++i)
        ids.append("W" + QString::number(i));
    m_server->enqueueJson(200, page(2, {R"({"id":"https://openalex.org/W9"})",
                                        R"({"id":"https://openalex.org/W3"})"}));
    const QList<Work> works = client("key").works(ids);
    QCOMPARE(works.size(), 2);
    QCOMPARE(works[0].id, QString("W9")); // the service's order stands
    QCOMPARE(m_server->requestCount(), 1);

    const auto req = m_server->request(0);
    QCOMPARE(req.path, QString("/works"));
    QCOMPARE(req.query.size(), 4);
    QCOMPARE(req.query[0].first, QString("filter"));
    QCOMPARE(req.query[0].second, "openalex:" + QStringList(ids.mid(0, 50)).join('|'));
    QCOMPARE(req.query[1], (std::pair<QString, QString>("per-page", "50")));
    QCOMPARE(req.query[2], (std::pair<QString, QString>("select", OpenAlex::selectFields)));
    QCOMPARE(req.query[3], (std::pair<QString, QString>("api_key", "key")));
    QCOMPARE(m_usage.batches.load(), 1);
    QCOMPARE(m_usage.searches.load(), 0);
}

void OpenAlexTest::workIdIsOnePathSegment()
{
    m_server->enqueueJson(200, fullWork);
    QCOMPARE(client().work("W2741809807").id, QString("W2741809807"));
    QCOMPARE(m_server->request(0).path, QString("/works/W2741809807"));
    // Without a key, select is the only query item.
    QCOMPARE(m_server->request(0).query, (Items{{"select", OpenAlex::selectFields}}));
    QCOMPARE(m_usage.singles.load(), 1);

    // An id from a reply cannot add query items or a fragment.
    m_server->enqueueJson(200, "{}");
    // In this id ? would begin the query, # the fragment and & another item. Encoded as %3F, %23
    // and %26 they stay inside the path segment, and the query keeps its two items.
    client("secret").work("W1?x=1#f&y");
    const auto req = m_server->request(1);
    QCOMPARE(req.path, QString("/works/W1%3Fx%3D1%23f%26y"));
    QCOMPARE(req.query, (Items{{"select", OpenAlex::selectFields}, {"api_key", "secret"}}));
}

void OpenAlexTest::idThatWouldNameAnotherPathIsRefused_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("empty: the list of works") << "";
    // Percent-encoding is no help for dot segments, since a dot is an unreserved character and its
    // encoded form means the same; such ids have to be refused outright.
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot: the parent") << "..";
    QTest::newRow("a slash: another path once decoded") << "../authors/A1";
    QTest::newRow("a slash inside") << "W1/ancestors";
    QTest::newRow("a trailing slash") << "W1/";
    QTest::newRow("a backslash") << "..\\authors";
}

void OpenAlexTest::idThatWouldNameAnotherPathIsRefused()
{
    QFETCH(QString, id);
    // A good reply is waiting, so a request that did go out would return a work with an id and
    // fail the checks below.
    m_server->enqueueJson(200, fullWork);
    QVERIFY(client("secret").work(id).id.isEmpty());
    QCOMPARE(m_server->requestCount(), 0);
    // The client sets 400 itself here, as no request was made, and the call is not counted.
    QCOMPARE(OpenAlex::lastStatus(), 400);
    QCOMPARE(m_usage.singles.load(), 0);
}

void OpenAlexTest::batchIdsStayValuesOfOneFilter()
{
    m_server->enqueueJson(200, page(1, {R"({"id":"https://openalex.org/W1"})"}));
    const QList<Work> works =
        client().works({"W1", "W2,publication_year:2020", "W3|W4", "", "W5"});
    QCOMPARE(works.size(), 1);
    QCOMPARE(m_server->requestCount(), 1);
    const auto req = m_server->request(0);
    QCOMPARE(req.query[0], (std::pair<QString, QString>("filter", "openalex:W1|W5")));
    QCOMPARE(req.query[1], (std::pair<QString, QString>("per-page", "2")));

    // Nothing left to ask for: no request.
    QVERIFY(client().works({"W6,is_oa:true", "W7|W8"}).isEmpty());
    QCOMPARE(m_server->requestCount(), 1);
}

void OpenAlexTest::workNotFound()
{
    m_server->enqueueJson(404, R"({"error":"not found"})");
    const Work w = client().work("W0");
    QVERIFY(w.id.isEmpty());
    QCOMPARE(OpenAlex::lastStatus(), 404);
    // A 404 is not counted and not retried.
    QCOMPARE(m_usage.singles.load(), 0);
    QCOMPARE(m_server->requestCount(), 1);

    m_server->enqueueJson(200, "{}");
    QVERIFY(client().work("W0").id.isEmpty());
    // An empty object gives the same empty work as the 404 did, but it came with status 200 and is
    // counted. Callers tell the two apart by lastStatus.
    QCOMPARE(m_usage.singles.load(), 1);
}

void OpenAlexTest::tooManyRequestsLatchesForEveryThread()
{
    m_server->enqueueJson(429, "{}", {{"retry-after", "1"}});
    m_server->enqueueJson(200, page(5, {fullWork})); // must never be asked for
    // One client is kept for the whole test and also used from a second thread; the refusal itself
    // is latched in m_usage.limited, which clients on the same usage share.
    const OpenAlex oa = client();
    QCOMPARE(oa.searchWorks("a", 5, {}).total, 0);
    QVERIFY(m_usage.limited.load());
    QCOMPARE(OpenAlex::lastStatus(), 429);
    QCOMPARE(m_server->requestCount(), 1);
    QVERIFY(m_slept.isEmpty()); // a refusal is never retried

    int otherStatus = -1;
    int otherTotal = -1;
    // A new thread's last status starts at 200, so reading 429 there shows that a latched call
    // sets the status on its own thread even though it sends nothing.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        otherTotal = oa.searchWorks("b", 5, {}).total;
        otherStatus = OpenAlex::lastStatus();
    }));
    thread->start();
    // The two results are plain ints written by the thread, so they may be read only once wait has
    // returned.
    QVERIFY(thread->wait(5000));
    QCOMPARE(otherTotal, 0);
    QCOMPARE(otherStatus, 429);
    QVERIFY(oa.work("W1").id.isEmpty());
    QVERIFY(oa.works({"W1"}).isEmpty());
    QVERIFY(oa.searchTopics("x", 3).isEmpty());
    // Still the one request from the start: searches, single works, batches and topics all stop at
    // the latch.
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(m_usage.searches.load(), 0);
}

void OpenAlexTest::retryableFailureIsRetriedAfterPause()
{
    m_server->enqueueJson(503, "{}");
    m_server->enqueueJson(200, page(1, {fullWork}));
    const OpenAlex::WorksPage result = client().searchWorks("a", 5, {});
    QCOMPARE(result.works.size(), 1);
    QCOMPARE(m_server->requestCount(), 2);
    QCOMPARE(m_slept, (QList<int>{200, 200, 200, 200, 200})); // one second, in slices
    QCOMPARE(m_usage.searches.load(), 1);
    QCOMPARE(OpenAlex::lastStatus(), 200);
}

void OpenAlexTest::threeFailuresGiveUp()
{
    for (int i = 0; i < 3; ++i)
        m_server->enqueueJson(500, "{}");
    // A fourth try would receive this good page, so the empty result shows that the client stops
    // after three.
    m_server->enqueueJson(200, page(1, {fullWork}));
    QCOMPARE(client().searchWorks("a", 5, {}).works.size(), 0);
    QCOMPARE(m_server->requestCount(), 3);
    int total = 0;
    for (int ms : m_slept)
        total += ms;
    QCOMPARE(total, 3000); // 1 s, then 2 s, none after the last try
    QCOMPARE(OpenAlex::lastStatus(), 500);
    QCOMPARE(m_usage.searches.load(), 0);
}

void OpenAlexTest::otherStatusIsNotRetried()
{
    m_server->enqueueJson(400, R"({"error":"bad filter"})");
    QCOMPARE(client().searchWorks("a", 5, "bad").total, 0);
    QCOMPARE(m_server->requestCount(), 1);
    // A 400 is final at once: no pause and no second request, in contrast to 500 and 503.
    QVERIFY(m_slept.isEmpty());
    QCOMPARE(OpenAlex::lastStatus(), 400);
}

void OpenAlexTest::connectionFailureGivesStatusZero()
{
    QString closedBase;
    {
        // The server lives just long enough to give an address; once it is gone, nothing listens
        // there and the connection fails.
        LoopbackServer gone;
        closedBase = gone.baseUrl();
    }
    m_home->setEnv("QX_BASE_OPENALEX", closedBase.toUtf8());
    QVERIFY(client().work("W1").id.isEmpty());
    QCOMPARE(OpenAlex::lastStatus(), 0);
    // In slices of 200 ms that is 5 for the first pause and 10 for the second.
    QCOMPARE(m_slept.size(), 15); // pauses of 1 s and 2 s between three tries
}

void OpenAlexTest::bodyThatIsNoObjectStillCounts()
{
    m_server->enqueue({200, {}, "[1,2]"});
    QCOMPARE(client().searchWorks("a", 5, {}).works.size(), 0);
    // The counter follows the status 200, not whether the body could be used.
    QCOMPARE(m_usage.searches.load(), 1);
    QCOMPARE(OpenAlex::lastStatus(), 200);
}

void OpenAlexTest::stopDuringPauseEndsWithinOneSlice()
{
    // Replaces the recording hook from init for this test only; the next init installs that one
    // again.
    RunPause::setHook([this](int ms) {
        m_slept.append(ms);
        m_stop = true; // the stop arrives during the first slice
    });
    m_server->enqueueJson(503, "{}");
    m_server->enqueueJson(200, page(1, {fullWork}));
    QVERIFY_THROWS_EXCEPTION(Cancelled, client().searchWorks("a", 5, {}));
    // The flag is checked again after a slice, so the other 800 ms are not waited for and the good
    // reply stays unasked for.
    QCOMPARE(m_slept, (QList<int>{200}));
    QCOMPARE(m_server->requestCount(), 1);
}

void OpenAlexTest::stopBeforeRequestThrows()
{
    m_stop = true;
    m_server->enqueueJson(200, page(1, {fullWork}));
    // With the recording hook gone, the exception cannot depend on it.
    RunPause::setHook({});
    QVERIFY_THROWS_EXCEPTION(Cancelled, client().searchWorks("a", 5, {}));
    QCOMPARE(m_usage.searches.load(), 0);
}

void OpenAlexTest::freshThreadReportsOk()
{
    m_server->enqueueJson(404, "{}");
    client().work("W1");
    QCOMPARE(OpenAlex::lastStatus(), 404);
    int status = -1;
    // The 404 belongs to the thread that made the call; a thread that has made none reads 200.
    std::unique_ptr<QThread> thread(QThread::create([&] { status = OpenAlex::lastStatus(); }));
    thread->start();
    QVERIFY(thread->wait(5000));
    QCOMPARE(status, 200);
}

void OpenAlexTest::hugeReplyIsRefusedOnce_data()
{
    QTest::addColumn<LoopbackServer::Transport>("transport");
    QTest::newRow("300 MB of blanks") << LoopbackServer::Transport::Plain;
    QTest::newRow("300 MB of blanks over TLS") << LoopbackServer::Transport::Tls;
}

void OpenAlexTest::hugeReplyIsRefusedOnce()
{
    QFETCH(LoopbackServer::Transport, transport);
    // The new server replaces the one from init and has another address, so the variable must be
    // set again before the client is used.
    m_server = std::make_unique<LoopbackServer>(transport);
    m_home->setEnv("QX_BASE_OPENALEX", m_server->baseUrl().toUtf8());
    LoopbackServer::Reply reply;
    reply.body = page(1, {fullWork});
    // 300 shifted left by 20 is 314,572,800 bytes, added to a body that would otherwise parse, so
    // size alone is the reason for the refusal.
    reply.padding = 300ll << 20;
    m_server->enqueue(reply);
    // This variable hides the helper function page from here on, so the reply body has to be built
    // above it.
    const OpenAlex::WorksPage page = client().searchWorks("a", 5, {});
    QCOMPARE(page.works.size(), 0);
    // The status is the client's own marker for an oversized reply and not the 200 of the HTTP
    // answer. The refusal is final: one request, no pause, nothing counted.
    QCOMPARE(OpenAlex::lastStatus(), OpenAlex::replyTooLarge);
    QCOMPARE(m_server->requestCount(), 1);
    QVERIFY(m_slept.isEmpty());
    QCOMPARE(m_usage.searches.load(), 0);
}

// Only the body as stored is asked for; a page compressed all the same is
// read as the page it is, while 256 KB that inflate to 256 MB are refused at
// the bound, once, and never held past it.
void OpenAlexTest::compressedReplyIsInflatedOrRefused()
{
    LoopbackServer::Reply zipped;
    zipped.body = GzipBomb::gzip(page(1, {fullWork}));
    zipped.headers = {{"content-encoding", "gzip"}};
    m_server->enqueue(zipped);
    QCOMPARE(client().searchWorks("a", 5, {}).works.size(), 1);
    QCOMPARE(OpenAlex::lastStatus(), 200);

    LoopbackServer::Reply bomb;
    bomb.body = GzipBomb::ofZeros(256);
    bomb.headers = {{"content-encoding", "gzip"}};
    m_server->enqueue(bomb);
    // Taken after the compressed body has been built, so the cost of making it is not counted as
    // the client's.
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    QCOMPARE(client().searchWorks("a", 5, {}).works.size(), 0);
    const double rise = PeakMemory::riseMb(before);
    QCOMPARE(OpenAlex::lastStatus(), OpenAlex::replyTooLarge);
    // One request for each half of the test, which shows that the refused reply was not asked for
    // again.
    QCOMPARE(m_server->requestCount(), 2);
    QVERIFY(m_slept.isEmpty());
    for (const LoopbackServer::Request& request : m_server->requests())
        QCOMPARE(request.header("accept-encoding"), QByteArray("identity"));
    // The bound lies well below the 256 MB the body inflates to, so inflating it whole in memory
    // would fail here.
    QVERIFY2(rise < 100, qPrintable(QString::number(rise)));
}

void OpenAlexTest::brokenHeadIsTriedAgain_data()
{
    using Endless = LoopbackServer::Reply::Endless;
    QTest::addColumn<LoopbackServer::Transport>("transport");
    // Carried as an int and cast back to Endless in the handler.
    QTest::addColumn<int>("endless");
    QTest::addColumn<bool>("redirected"); // each try first redirected within the server
    QTest::addColumn<bool>("busy");       // beside a busy processor, else only held to one
    // Two transports with three rows each give six rows.
    for (const auto transport : {LoopbackServer::Transport::Plain, LoopbackServer::Transport::Tls}) {
        const char* over = transport == LoopbackServer::Transport::Plain ? "plain" : "tls";
        QTest::addRow("%s: endless headers after a redirect, busy", over)
            << transport << int(Endless::HeaderLines) << true << true;
        QTest::addRow("%s: one endless header line", over) << transport << int(Endless::HeaderLine) << false << false;
        QTest::addRow("%s: an endless chunk-size line, busy", over)
            << transport << int(Endless::ChunkSizeLine) << false << true;
    }
}

// A head, or a chunk's size line, that never ends ends each try soon, holding
// little, as a connection that broke, over plain HTTP as over TLS: three
// tries, then an empty result, and no connection left open.
void OpenAlexTest::brokenHeadIsTriedAgain()
{
    QFETCH(LoopbackServer::Transport, transport);
    QFETCH(int, endless);
    QFETCH(bool, redirected);
    QFETCH(bool, busy);
    m_server = std::make_unique<LoopbackServer>(transport);
    m_home->setEnv("QX_BASE_OPENALEX", m_server->baseUrl().toUtf8());
    // A handler answers however many requests the client makes, which suits a test that counts
    // tries. It captures its two values by copy and so does not depend on this function's locals.
    m_server->setHandler([endless, redirected](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply;
        // Only /works redirects. The follow-up to /mirror/works falls through to the endless
        // reply; without the path check the redirects would never end.
        if (redirected && request.path == u"/works") {
            reply.status = 307;
            reply.headers = {{"location", "/mirror/works"}};
            return reply;
        }
        reply.endless = LoopbackServer::Reply::Endless(endless);
        // Far past the bounds: a try the bounds miss fails the row soon.
        reply.ceiling = 64ll << 20;
        return reply;
    });
    // Named so that it lives until the end of the function and covers the call being measured; a
    // temporary would be gone at once. The same holds for cap below.
    const OneProcessor held(busy, 50, 100);
    QVERIFY(held.ok());
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    QCOMPARE(client().searchWorks("a", 5, {}).works.size(), 0);
    const double rise = PeakMemory::riseMb(before);
    // Each try costs two requests when redirected, the redirect and its target, so three tries
    // make 6.
    QCOMPARE(m_server->requestCount(), redirected ? 6 : 3);
    int slept = 0;
    for (int ms : m_slept)
        slept += ms;
    QCOMPARE(slept, 3000); // 1 s, then 2 s, none after the last try
    // The same 0 as for a connection that could not be made, and retried on the same schedule.
    QCOMPARE(OpenAlex::lastStatus(), 0);
    QCOMPARE(m_usage.searches.load(), 0);
    QVERIFY(!m_server->ceilingReached());
    // The limit of 24 is far below the 64 MB the server is ready to send, so reading on up to the
    // ceiling would show here as well.
    QVERIFY2(rise < 24, qPrintable(QString::number(rise)));
    // The server may notice a closed connection a little later, so the count is polled for up to
    // two seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 2000);
    // Chunk-size lines and textual header lines exist only in HTTP/1.x; had HTTP/2 been agreed
    // over TLS, the row would not have tested them.
    QVERIFY(!m_server->http2Agreed());
}

// Runs the tests under a QCoreApplication, with no display needed. The moc include after it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(OpenAlexTest)
#include "tst_openalex.moc"
