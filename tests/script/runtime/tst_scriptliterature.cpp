/*
 * Runs ТЪРСИ, ТРУД, ТРУДОВЕ, ЦИТИРАЩИ and ТЕМИ through ScriptServices and checks both ends: the
 * path and query the index receives, and the value or error the script gets back. Fixture::call
 * builds new services for each call, while the recorded requests pile up in the fixture, which is
 * why tests with several calls look at the last one. The canned status and body apply to whatever
 * is asked next, so a test changes them between calls. Bad arguments have to fail before anything
 * is sent.
 */
#include "RuntimeValues.h"
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"
#include "script/runtime/RuntimeMessages.h"
#include "script/runtime/ScriptServices.h"
#include "services/llm/RunPause.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QMutex>
#include <QTest>

using Script::Value;
namespace M = Script::Messages;

Q_DECLARE_METATYPE(Script::Value)
Q_DECLARE_METATYPE(std::vector<Script::Value>)

// The literature functions against a loopback index speaking OpenAlex's format.
class TestScriptLiterature : public QObject
{
    Q_OBJECT

private slots:
    void searchFilters_data();
    void searchFilters();
    void argumentErrors_data();
    void argumentErrors();
    void worksComeInBatches();
    void workIdsAreTheLastSegment();
    void failuresByStatus_data();
    void failuresByStatus();
    void citingAndTopicsCounts();
};

namespace {

using RuntimeValues::list;
using RuntimeValues::record;

// The count of 42 differs from the two works listed, so „общо“ can be traced to the index's total
// and not to the table's length. The second work has no year, for the check on missing values.
const QByteArray twoWorks = R"({"meta":{"count":42},"results":[)"
                            R"({"id":"https://openalex.org/W1","display_name":"Почви","publication_year":2021,"cited_by_count":3},)"
                            R"({"id":"https://openalex.org/W2","display_name":"Без година"}]})";

struct Fixture {
    Fixture()
    {
        home.setEnv("QX_BASE_OPENALEX", server.baseUrl().toUtf8());
        server.setHandler([this](const LoopbackServer::Request& request) {
            QMutexLocker lock(&mutex);
            requests.append(request);
            LoopbackServer::Reply reply;
            reply.status = status;
            // Failing statuses carry an empty object, so the tests on them rest on the status
            // alone.
            reply.body = status == 200 ? body : QByteArray("{}");
            return reply;
        });
    }
    ScriptServices services()
    {
        return ScriptServices(ScriptServices::Config{QStringLiteral("claude"), QStringLiteral("m"), QStringLiteral("k"),
                                                     QString(), QString()});
    }
    // A name that is not served comes back as a marker text, which no test expects. A HostError
    // passes through to the caller; errorOf is there to catch it.
    Value call(const QString& name, const std::vector<Value>& args)
    {
        ScriptServices s = services();
        Value out;
        if (!s.call(name, args, &out))
            return Value(QStringLiteral("не е обслужено"));
        return out;
    }

    LoopbackServer server;
    TempHome home;
    QMutex mutex;
    QList<LoopbackServer::Request> requests;
    int status = 200;
    QByteArray body = twoWorks;
};

// Returns the message of a HostError, or a marker when nothing was thrown. `limit` is written only
// when an error was caught, and other exceptions go on to the caller.
QString errorOf(const std::function<void()>& work, bool* limit = nullptr)
{
    try {
        work();
    } catch (const Script::HostError& error) {
        if (limit)
            *limit = error.limit;
        return error.message;
    }
    return QStringLiteral("(no error)");
}

} // namespace

// The answer has two works in all rows; what varies is the filter and the page size sent for a
// given settings record.
void TestScriptLiterature::searchFilters_data()
{
    QTest::addColumn<Value>("settings");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("perPage");
    QTest::newRow("defaults") << Value() << "is_retracted:false" << "10";
    // The year loses its fraction and becomes the first of January: 2019.7 gives 2019-01-01.
    // Allowing retracted works removes the clause instead of sending it as true.
    QTest::newRow("year, retracted allowed") << record({{"без_оттеглени", false}, {"от_година", 2019.7}})
                                             << "from_publication_date:2019-01-01" << "10";
    // The caller's filter is trimmed and joined after the built-in one with a comma.
    QTest::newRow("extra filter") << record({{"филтър", QStringLiteral(" primary_topic.id:T123 ")}})
                                  << "is_retracted:false,primary_topic.id:T123" << "10";
    // The fraction is dropped, not rounded: 1.9 asks for 1. The next row shows the upper bound,
    // where 5000 becomes 200.
    QTest::newRow("count cut and capped") << record({{"брой", 1.9}}) << "is_retracted:false" << "1";
    QTest::newRow("count capped") << record({{"брой", 5000}}) << "is_retracted:false" << "200";
    // A number written as text is accepted for the count.
    QTest::newRow("count as text") << record({{"брой", QStringLiteral("7")}}) << "is_retracted:false" << "7";
}

void TestScriptLiterature::searchFilters()
{
    QFETCH(Value, settings);
    QFETCH(QString, filter);
    QFETCH(QString, perPage);
    Fixture f;
    // The outer blanks go and the inner run shrinks to one space before the query is sent, as the
    // check on "search" below shows.
    std::vector<Value> args{QStringLiteral("  азотни   торове ")};
    // For the defaults row the settings argument is left out altogether, not passed as nothing.
    if (!settings.isNothing())
        args.push_back(settings);
    const Value result = f.call(QStringLiteral("ТЪРСИ"), args);
    QCOMPARE(f.requests.size(), 1);
    QCOMPARE(f.requests.first().queryValue("filter"), filter);
    QCOMPARE(f.requests.first().queryValue("per-page"), perPage);
    QCOMPARE(f.requests.first().queryValue("search"), QStringLiteral("азотни торове"));
    QVERIFY(result.isRecord());
    QCOMPARE(result.record()->find(QStringLiteral("общо"))->number(), 42.0);
    const Value table = *result.record()->find(QStringLiteral("трудове"));
    QVERIFY(table.list()->isTable);
    QCOMPARE(table.list()->columns.size(), 13);
    // Two rows whatever page size was asked for, since the loopback index ignores it.
    QCOMPARE(table.list()->items.size(), size_t(2));
    const Script::RecordData& first = *table.list()->items[0].record();
    QVERIFY(first.isRow);
    QCOMPARE(first.find(QStringLiteral("ИД"))->text(), QStringLiteral("W1"));
    QCOMPARE(first.find(QStringLiteral("ГОДИНА"))->number(), 2021.0);
    // A year the index does not give becomes nothing, so a script can tell it from a number such
    // as 0.
    QVERIFY(table.list()->items[1].record()->find(QStringLiteral("ГОДИНА"))->isNothing());
}

void TestScriptLiterature::argumentErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::vector<Value>>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank query") << "ТЪРСИ" << std::vector<Value>{QStringLiteral("   ")} << M::searchEmpty;
    QTest::newRow("year not a number") << "ТЪРСИ"
                                       << std::vector<Value>{QStringLiteral("а"), record({{"от_година", QStringLiteral("скоро")}})}
                                       << M::searchYear;
    // Too small a count is an error, while too large a one is quietly capped, as in searchFilters.
    QTest::newRow("count zero") << "ТЪРСИ" << std::vector<Value>{QStringLiteral("а"), record({{"брой", 0}})}
                                << M::countError.arg("ТЪРСИ");
    QTest::newRow("settings a text") << "ТЪРСИ" << std::vector<Value>{QStringLiteral("а"), QStringLiteral("б")}
                                     << M::optionsRecord.arg("ТЪРСИ", "брой");
    // Setting names are matched by case: „Брой“ is unknown although „брой“ is valid. The message
    // lists the accepted names, so a new setting for ТЪРСИ changes this text.
    QTest::newRow("unknown setting") << "ТЪРСИ" << std::vector<Value>{QStringLiteral("а"), record({{"Брой", 5}})}
                                     << M::optionsUnknown.arg("ТЪРСИ", "Брой", "брой, от_година, без_оттеглени, филтър");
    QTest::newRow("blank work id") << "ТРУД" << std::vector<Value>{QStringLiteral("  ")} << M::workIdError.arg("ТРУД");
    QTest::newRow("works of a text") << "ТРУДОВЕ" << std::vector<Value>{QStringLiteral("W1")} << M::worksUsage;
    QTest::newRow("citing count") << "ЦИТИРАЩИ" << std::vector<Value>{} << M::citingUsage;
}

void TestScriptLiterature::argumentErrors()
{
    QFETCH(QString, name);
    QFETCH(std::vector<Value>, args);
    QFETCH(QString, message);
    Fixture f;
    QCOMPARE(errorOf([&] { f.call(name, args); }), message);
    // The error has to come from checking the arguments, so the index must not have been asked.
    QCOMPARE(f.requests.size(), 0);
}

void TestScriptLiterature::worksComeInBatches()
{
    Fixture f;
    auto ids = Script::makeList(0);
    // 120 entries, 110 of them different: the last ten repeat W0 to W9. Repeats are dropped before
    // the batches are cut, which gives 50, 50 and 10; with them kept the last batch would hold 20.
    for (int i = 0; i < 120; ++i)
        ids->items.emplace_back(QStringLiteral("W%1").arg(i < 110 ? i : i - 110));
    const Value table = f.call(QStringLiteral("ТРУДОВЕ"), {Value(ids)});
    QCOMPARE(f.requests.size(), 3);
    QList<int> sizes;
    // A batch travels as one filter with its ids joined by bars, so the number of ids is the
    // number of bars plus one.
    for (const LoopbackServer::Request& request : f.requests)
        sizes.append(int(request.queryValue("filter").count(u'|')) + 1);
    QCOMPARE(sizes, QList<int>({50, 50, 10}));
    // Each of the three batches is answered with the same two works. The six rows show that the
    // answers are appended in full, without merging works that come back twice.
    QCOMPARE(table.list()->items.size(), size_t(6));

    // A second fixture starts its request list from zero. An empty list of ids still gives a
    // table, just without rows, and costs no request.
    Fixture empty;
    const Value none = empty.call(QStringLiteral("ТРУДОВЕ"), {Value(Script::makeList(0))});
    QVERIFY(none.list()->items.empty() && none.list()->isTable);
    QCOMPARE(empty.requests.size(), 0);
}

void TestScriptLiterature::workIdsAreTheLastSegment()
{
    Fixture f;
    // A single work is answered as a bare object, not inside a results array.
    f.body = R"({"id":"https://openalex.org/W7","display_name":"Един"})";
    const Value row = f.call(QStringLiteral("ТРУД"), {QStringLiteral("https://openalex.org/W7")});
    QCOMPARE(f.requests.last().path, QStringLiteral("/works/W7"));
    QCOMPARE(row.record()->find(QStringLiteral("ЗАГЛАВИЕ"))->text(), QStringLiteral("Един"));
    // A record is accepted in place of an id and its ИД is used, so a row from an earlier search
    // can be passed on. The body still describes W7; what matters here is the path.
    f.call(QStringLiteral("ТРУД"), {record({{"ИД", QStringLiteral("W8")}})});
    QCOMPARE(f.requests.last().path, QStringLiteral("/works/W8"));

    // An unknown work is a normal outcome for a script: nothing, and no error.
    f.status = 404;
    QVERIFY(f.call(QStringLiteral("ТРУД"), {QStringLiteral("W9")}).isNothing());
}

// Both statuses raise an error, but just the refusal is marked as a limit; a server error names
// its status instead.
void TestScriptLiterature::failuresByStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("limit");
    QTest::newRow("refused") << 429 << M::openAlexLimited.arg("ТЪРСИ") << true;
    QTest::newRow("server error") << 500 << M::openAlexStatus.arg("ТЪРСИ").arg(500) << false;
}

void TestScriptLiterature::failuresByStatus()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, limit);
    Fixture f;
    f.status = status;
    // The client's waits between tries pass at once.
    RunPause::setHook([](int) {});
    // Starts as the opposite of what is expected, so the last check fails if errorOf never wrote
    // to it.
    bool isLimit = !limit;
    QCOMPARE(errorOf([&] { f.call(QStringLiteral("ТЪРСИ"), {QStringLiteral("а")}); }, &isLimit), message);
    RunPause::setHook({});
    QCOMPARE(isLimit, limit);
}

void TestScriptLiterature::citingAndTopicsCounts()
{
    Fixture f;
    // Without a count ЦИТИРАЩИ asks for 20, twice the default of ТЪРСИ, and its filter has no
    // clause on retracted works. The cap of 200 is the same.
    f.call(QStringLiteral("ЦИТИРАЩИ"), {QStringLiteral("W5")});
    QCOMPARE(f.requests.last().queryValue("filter"), QStringLiteral("cites:W5"));
    QCOMPARE(f.requests.last().queryValue("per-page"), QStringLiteral("20"));
    f.call(QStringLiteral("ЦИТИРАЩИ"), {QStringLiteral("W5"), 500});
    QCOMPARE(f.requests.last().queryValue("per-page"), QStringLiteral("200"));

    // The topic has no parent levels and the answer no total. The table must still have its six
    // columns.
    f.body = R"({"results":[{"id":"https://openalex.org/T1","display_name":"Почвознание","works_count":12}]})";
    const Value topics = f.call(QStringLiteral("ТЕМИ"), {QString()});
    QCOMPARE(f.requests.last().path, QStringLiteral("/topics"));
    QCOMPARE(topics.list()->columns, QStringList({"ИД", "ИМЕ", "ПОДОБЛАСТ", "ОБЛАСТ", "ДЯЛ", "ТРУДОВЕ"}));
    QCOMPARE(topics.list()->items.size(), size_t(1));
    QCOMPARE(topics.list()->items[0].record()->find(QStringLiteral("ТРУДОВЕ"))->number(), 12.0);
}

QTEST_GUILESS_MAIN(TestScriptLiterature)
#include "tst_scriptliterature.moc"
