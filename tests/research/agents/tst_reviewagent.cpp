/*
 * Runs Agents::reflect from start to end against a scripted model and a local index server, both
 * held by a Bench, and checks the result and the prompts sent. Model replies are queued before the
 * call and used up in order, so a test must queue them as reflect asks: initial review, ordering
 * or decomposition of the assumptions, one verdict per assumption, full review. Adding, dropping
 * or moving a model call in reflect shifts the replies after it, which is why the tests also count
 * requests.
 */
#include "research/agents/Review.h"
#include "services/llm/Cancelled.h"

#include "AgentTestKit.h"

#include <QTest>

using namespace AgentTestKit;

namespace {

// Ids and related ids go out as full OpenAlex addresses, while callers pass the short form such as
// W1. Results are expected to hold the short form again.
QJsonObject workObject(const QString& id, const QString& title, const QStringList& related = {},
                       bool retracted = false)
{
    QJsonArray relatedIds;
    for (const QString& other : related)
        relatedIds.append("https://openalex.org/" + other);
    return {{"id", "https://openalex.org/" + id}, {"display_name", title}, {"publication_year", 2022},
            {"related_works", relatedIds}, {"is_retracted", retracted}};
}

// The index: a search returns `hits` with `total`; single works by id from
// `singles`, any other id is not found.
void serveIndex(Bench& bench, const QJsonArray& hits, int total, const QMap<QString, QJsonObject>& singles)
{
    // The handler captures copies, so it stays valid after serveIndex has returned.
    bench.index.setHandler([hits, total, singles](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply;
        // The search text is not looked at: any search gets the same hits. A test that cares about
        // the text reads the recorded request.
        if (request.path == QStringLiteral("/works")) {
            reply.body = resultsPage(hits, total);
        } else {
            // The last path segment is the id, so a path ending in /W7 looks up W7.
            const QString id = request.path.section(u'/', -1);
            if (singles.contains(id))
                reply.body = QJsonDocument(singles.value(id)).toJson(QJsonDocument::Compact);
            else
                reply.status = 404, reply.body = "{}";
        }
        return reply;
    });
}

// Leaves test and effect unset, so brief() gives just the title line and the statement. The number
// of assumptions decides which model calls follow: none asks for a decomposition, one skips the
// ordering.
Hypothesis hypothesis(const QStringList& assumptions)
{
    Hypothesis h;
    h.id = QStringLiteral("H3");
    h.title = QStringLiteral("Буфер на крана");
    h.statement = QStringLiteral("Буферът по графика на крана съкращава закъсненията.");
    h.rationale = QStringLiteral("Кранът е тясното място.");
    h.query = QStringLiteral("crane schedule buffer");
    h.assumptions = assumptions;
    return h;
}

const QStringList four = {"първо", "второ", "трето", "четвърто"};

// The note goes into the JSON text as it is, so it must hold no quote, backslash or line break.
// One arg() call fills in all three values, so a percent sign with a digit inside the note is not
// taken for a placeholder.
QString verdictReply(bool valid, bool fundamental, const QString& note)
{
    return QStringLiteral(R"({"valid":%1,"fundamental":%2,"note":"%3"})")
        .arg(valid ? "true" : "false", fundamental ? "true" : "false", note);
}

} // namespace

// Qt Test runs the private slots as tests in declared order; a slot ending in _data is no test but
// fills the table for the slot of the same name.
class ReviewAgentTest : public QObject
{
    Q_OBJECT

private slots:
    void screenedOutAfterOneCall();
    void fullReviewWithDependencyOrder();
    void deepVerification_data();
    void deepVerification();
    void noAssumptionsNoHitsSearchedByTitle();
    void stopPassesThrough();
};

// A `pass` of false ends the review before the literature search: one model call and no index
// request.
void ReviewAgentTest::screenedOutAfterOneCall()
{
    Bench bench;
    bench.reply(R"j({"pass":false,"issues":["нарушено ограничение",7],"summary":"Не."})j");
    const Hypothesis h = hypothesis(four);
    const Agents::ReviewResult result = Agents::reflect(bench.context(), h);

    QVERIFY(result.screenedOut);
    QCOMPARE(result.verdict, QStringLiteral("reject"));
    QCOMPARE(result.summary, QStringLiteral("Не."));
    // Entries that are no strings are not dropped: the 7 becomes an empty string and the list
    // keeps its length.
    QCOMPARE(result.weaknesses, (QStringList{"нарушено ограничение", ""}));
    // -1 marks a total that was not asked for; a search that ran gives the count reported by the
    // index.
    QCOMPARE(result.similarTotal, -1);
    QCOMPARE(result.stoppedAt, -1);
    QCOMPARE(result.score, 0.0);
    QVERIFY(result.rows.isEmpty());
    QCOMPARE(bench.model.requestCount(), 1);
    QCOMPARE(bench.index.requestCount(), 0);

    const ModelCall call = bench.call(0);
    QVERIFY(call.system.startsWith(QStringLiteral("Ти си агентът Рефлексия (рецензент)")));
    QCOMPARE(call.effort, QStringLiteral("low"));
    // The whole prompt is compared, so a change of wording or line breaks in reflect has to be
    // made here too.
    QCOMPARE(call.prompt, bench.context().goalBlock() + "\nХипотеза:\n" + h.brief()
                 + "\nОбосновка: Кранът е тясното място.\n"
                 + QStringLiteral("\nНачална рецензия без литература: коректност, качество, новост, безопасност "
                                  "и съответствие с ограниченията. pass=false само при явна основна грешка или "
                                  "нарушено ограничение."));
    // Both sides are parsed JSON: key order and spacing do not matter, but the order inside
    // `required` does.
    QCOMPARE(call.schema, parse(R"j({"type":"object","additionalProperties":false,"required":["pass","issues","summary"],
      "properties":{"pass":{"type":"boolean"},"issues":{"type":"array","items":{"type":"string"}},
                    "summary":{"type":"string"}}})j"));
}

// Takes the longest path: 1 initial review, 1 ordering, 4 verdicts and 1 full review make 7 model
// calls.
void ReviewAgentTest::fullReviewWithDependencyOrder()
{
    // Equal weights make the score a plain mean of the four marks.
    Bench bench({{"wNov", 1}, {"wTest", 1}, {"wApp", 1}, {"wCost", 1}});
    // The first hit names three related works: only the first two are looked
    // up, and the one that is not found is skipped.
    serveIndex(bench,
               {workObject("W1", "Crane schedule buffer", {"W7", "W8", "W9"}),
                workObject("W2", "Buffer for crane schedule delays")},
               33, {{"W7", workObject("W7", "Crane buffer schedule in high rise")}});
    bench.reply(R"j({"issues":[],"summary":""})j"); // no `pass`: goes on
    // Numbers count from 1. The second 3 is a repeat and 0 and 7 lie outside 1 to 4, so 3 and 1
    // remain; the unnamed 2 and 4 follow in their own order.
    bench.reply(R"j({"order":[3,3,0,7,1]})j");
    // Verdicts are used in verification order: this one answers the third assumption, the next one
    // the first.
    bench.reply(parse(verdictReply(true, false, "ок").toUtf8().constData()));
    bench.reply(parse(verdictReply(false, false, "съмнява се").toUtf8().constData()));
    // `fundamental` counts only together with a false `valid`, so this assumption still passes and
    // the review goes on.
    bench.reply(parse(verdictReply(true, true, "валидно").toUtf8().constData()));
    // A `valid` that is no boolean does not count against the assumption: its row comes out as
    // true.
    bench.reply(R"j({"valid":"да","note":"без флаг"})j");
    bench.reply(R"j({"novelty":8,"testability":12,"applicability":"x","cost":4,"verdict":"revise",
                     "summary":"Добра.","weaknesses":["скъпа"]})j");
    const Hypothesis h = hypothesis(four);
    const Agents::ReviewResult result = Agents::reflect(bench.context(), h);

    QCOMPARE(bench.model.requestCount(), 7);
    // The total is the index's own count and does not depend on how many works are kept: 33
    // against 3.
    QCOMPARE(result.similarTotal, 33);
    QStringList ids;
    for (const Work& work : result.similarWorks)
        ids.append(work.id);
    // Hits keep the order of the index, and related works follow them.
    QCOMPARE(ids, (QStringList{"W1", "W2", "W7"}));

    const QString block = bench.context().goalBlock() + "\nХипотеза:\n" + h.brief()
        + "\nОбосновка: Кранът е тясното място.\n";
    // The ordering prompt carries no literature. It numbers the assumptions from 1, the numbering
    // in which the reply is read.
    QCOMPARE(bench.call(1).prompt, block + QStringLiteral("\nДопускания:\n1. първо\n2. второ\n3. трето\n4. четвърто\n"
                                                          "\nПодреди ги за проверка: първо тези, от които зависят "
                                                          "останалите (ако паднат, падa цялата хипотеза)."));
    QCOMPARE(bench.call(1).schema.value("properties").toObject().value("order").toObject(),
             parse(R"j({"type":"array","items":{"type":"integer","description":"номер на допускане"}})j"));

    // Verification order 3, 1, 2, 4.
    QString literature = QStringLiteral("\nЛитература от OpenAlex (33 сходни труда общо):\n");
    // Built from the result itself, so the works shown to the model must be the ones handed back
    // to the caller.
    for (const Work& work : result.similarWorks)
        literature += work.brief(400) + "\n";
    QCOMPARE(bench.call(2).prompt, block + literature
                 + QStringLiteral("\nПровери това допускане спрямо литературата и общите знания:\n„трето“\n"
                                  "fundamental=true, ако грешката в него обезсмисля цялата хипотеза."));
    // The call above pins the full wording; for the rest the quoted assumption is enough to prove
    // the order.
    QVERIFY(bench.call(3).prompt.contains(QStringLiteral("„първо“")));
    QVERIFY(bench.call(4).prompt.contains(QStringLiteral("„второ“")));
    QVERIFY(bench.call(5).prompt.contains(QStringLiteral("„четвърто“")));

    QCOMPARE(result.rows.size(), 4);
    const QStringList texts{"трето", "първо", "второ", "четвърто"};
    // A false verdict without the fundamental flag is merely doubtful: it warns and does not stop
    // the review.
    const QStringList tags{"вярно", "съмнително", "вярно", "вярно"};
    const QStringList tones{"ok", "warn", "ok", "ok"};
    for (int i = 0; i < 4; ++i) {
        const QVariantMap row = result.rows[i].toMap();
        QCOMPARE(row.value("t").toString(), texts[i]);
        QCOMPARE(row.value("tag").toString(), tags[i]);
        QCOMPARE(row.value("tone").toString(), tones[i]);
        QCOMPARE(row.value("cut").toBool(), false);
    }
    // Rows stand in verification order, so row 1 is the first assumption, checked second.
    QCOMPARE(result.rows[1].toMap().value("sub").toString(), QStringLiteral("съмнява се"));

    const ModelCall review = bench.call(6);
    QCOMPARE(review.effort, QStringLiteral("medium"));
    // The prompt states verdicts as plain true or false, so the first assumption reads „невярно“
    // here although its row is tagged „съмнително“.
    QCOMPARE(review.prompt, block + literature
                 + QStringLiteral("\nРезултат от дълбоката верификация:\n- трето — вярно: ок\n"
                                  "- първо — невярно: съмнява се\n- второ — вярно: валидно\n- четвърто — вярно: без флаг"
                                  "\n\nПълна рецензия. Оценки 0–10: новост (по-малко сходни трудове = по-ново), "
                                  "проверимост (може ли да се провери на обект), приложимост (при ограниченията), "
                                  "цена (10 = евтино, в рамките на бюджета). Присъда: accept, revise или reject."));
    QCOMPARE(review.schema.value("required").toArray(),
             QJsonArray({"novelty", "testability", "applicability", "cost", "verdict", "summary", "weaknesses"}));

    // Scores are kept as returned, out of range too.
    QCOMPARE(result.novelty, 8.0);
    QCOMPARE(result.testability, 12.0);
    QCOMPARE(result.applicability, 0.0);
    QCOMPARE(result.cost, 4.0);
    // (8 + 12 + 0 + 4) / 4 = 6: the text given for applicability counts as 0 and still takes part
    // in the mean.
    QCOMPARE(result.score, 6.0);
    QCOMPARE(result.verdict, QStringLiteral("revise"));
    QCOMPARE(result.summary, QStringLiteral("Добра."));
    QCOMPARE(result.weaknesses, QStringList{"скъпа"});
    QCOMPARE(result.stoppedAt, -1);
    QCOMPARE(result.savedCalls, 0);
    QVERIFY(!result.screenedOut);
}

// Each row lists its replies in call order. Their number also gives the expected number of calls,
// so a row must hold exactly the replies that get used.
void ReviewAgentTest::deepVerification_data()
{
    QTest::addColumn<bool>("t3");
    QTest::addColumn<QStringList>("assumptions");
    QTest::addColumn<QStringList>("replies"); // after the initial review
    QTest::addColumn<QStringList>("rows");    // "text:tag:tone"
    // Place in the verification order counted from 0, or -1 when the review ran through.
    QTest::addColumn<int>("stoppedAt");
    // Calls spared by a stop: the unverified assumptions plus the full review.
    QTest::addColumn<int>("savedCalls");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("fullReview");

    // Says accept, so a row that expects reject proves that the fundamental error overrides the
    // model's verdict.
    const QString fullReply = QStringLiteral(
        R"({"novelty":5,"testability":5,"applicability":5,"cost":5,"verdict":"accept","summary":"Рецензия.","weaknesses":[]})");
    // An empty order leaves the assumptions as given. The second, at place 1, fails; two
    // assumptions and the full review are skipped, so 3 calls are saved. The summary counts from 1
    // and says 2.
    QTest::newRow("t3 stops at the first fundamental error")
        << true << four
        << QStringList{R"({"order":[]})", verdictReply(true, false, "ок"), verdictReply(false, true, "пада")}
        << QStringList{"първо:вярно:ok", "второ:основна грешка:cut", "трето:не е проверено:muted",
                       "четвърто:не е проверено:muted"}
        << 1 << 3 << "reject" << "Спряна на допускане 2: пада" << false;
    // With t3 off no ordering is asked, so the first reply is already a verdict, and the error
    // does not keep the other assumptions from being checked.
    QTest::newRow("t3 off verifies all and rejects")
        << false << QStringList{"първо", "второ", "трето"}
        << QStringList{verdictReply(false, true, "пада"), verdictReply(true, false, "ок"),
                       verdictReply(true, false, "ок"), fullReply}
        << QStringList{"първо:основна грешка:cut", "второ:вярно:ok", "трето:вярно:ok"}
        << -1 << 0 << "reject" << "Рецензия." << true;
    // A single assumption needs no ordering even with t3 on.
    QTest::newRow("one assumption asks no order")
        << true << QStringList{"само"}
        << QStringList{verdictReply(true, false, "ок"), fullReply}
        << QStringList{"само:вярно:ok"} << -1 << 0 << "accept" << "Рецензия." << true;
    // The order [2] puts the second assumption at place 0. It fails at once, which saves one
    // verdict and the full review, 2 calls. The 1 in the summary is its place in the order, not
    // its own number.
    QTest::newRow("t3 stops at the last place")
        << true << QStringList{"първо", "второ"}
        << QStringList{R"({"order":[2]})", verdictReply(false, true, "пада")}
        << QStringList{"второ:основна грешка:cut", "първо:не е проверено:muted"}
        << 0 << 2 << "reject" << "Спряна на допускане 1: пада" << false;
}

void ReviewAgentTest::deepVerification()
{
    QFETCH(bool, t3);
    QFETCH(QStringList, assumptions);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, rows);
    QFETCH(int, stoppedAt);
    QFETCH(int, savedCalls);
    QFETCH(QString, verdict);
    QFETCH(QString, summary);
    QFETCH(bool, fullReview);

    Bench bench({{"t3", t3}});
    serveIndex(bench, {}, 0, {});
    bench.reply(R"j({"pass":true,"issues":[],"summary":""})j");
    for (const QString& reply : replies)
        bench.reply(parse(reply.toUtf8().constData()));
    const Agents::ReviewResult result = Agents::reflect(bench.context(), hypothesis(assumptions));

    // The extra call is the initial review.
    QCOMPARE(bench.model.requestCount(), int(replies.size()) + 1);
    QStringList seen;
    // Skipped assumptions have rows too, so the list is as long as the assumptions even after a
    // stop.
    for (const QVariant& row : result.rows) {
        const QVariantMap map = row.toMap();
        seen.append(map.value("t").toString() + ":" + map.value("tag").toString() + ":" + map.value("tone").toString());
    }
    QCOMPARE(seen, rows);
    QCOMPARE(result.stoppedAt, stoppedAt);
    QCOMPARE(result.savedCalls, savedCalls);
    QCOMPARE(result.verdict, verdict);
    QCOMPARE(result.summary, summary);
    if (fullReview) {
        QCOMPARE(result.score, 5.0);
        const QString prompt = bench.calls().constLast().prompt;
        // The prompt mentions a fundamental error exactly when one was found, which in these rows
        // goes with the reject verdict.
        QCOMPARE(prompt.contains(QStringLiteral("\nИма основна грешка в допусканията.\n\nПълна рецензия.")),
                 verdict == QStringLiteral("reject"));
    } else {
        // A stopped review has not reached the scoring: the marks stay 0 and the summary doubles
        // as the sole weakness.
        QCOMPARE(result.weaknesses, QStringList{summary});
        QCOMPARE(result.score, 0.0);
        QCOMPARE(result.novelty, 0.0);
    }
}

// Covers the fallbacks: an empty query is replaced by the title, and a hypothesis without
// assumptions costs one decomposition call.
void ReviewAgentTest::noAssumptionsNoHitsSearchedByTitle()
{
    Bench bench;
    // The index reports matches, but none passes the relevance test.
    serveIndex(bench, {workObject("W1", "Poetry of the sea", {"W2"})}, 12, {});
    bench.reply(R"j({"pass":true,"issues":[],"summary":""})j");
    // An empty decomposition is accepted. There is nothing to verify, so the next reply already
    // belongs to the full review.
    bench.reply(R"j({"assumptions":[]})j");
    bench.reply(R"j({"novelty":1,"testability":2,"applicability":3,"cost":4,"verdict":"accept","summary":"",
                     "weaknesses":[]})j");
    Hypothesis h = hypothesis({});
    h.query.clear();
    h.title = QStringLiteral("crane schedule buffer");
    const Agents::ReviewResult result = Agents::reflect(bench.context(), h);

    // One request only: W2 is not looked up, because the hit that names it was itself dropped.
    QCOMPARE(bench.index.requestCount(), 1);
    QCOMPARE(bench.index.request(0).queryValue("search"), QStringLiteral("crane schedule buffer"));
    QCOMPARE(result.similarTotal, 12);
    QVERIFY(result.similarWorks.isEmpty());
    QCOMPARE(bench.model.requestCount(), 3);
    QVERIFY(bench.call(1).prompt.endsWith(QStringLiteral("\nРазложи хипотезата на 3–5 основни допускания и под-допускания.")));
    // Without verdicts the section keeps its heading and a bare dash.
    QVERIFY(bench.call(2).prompt.contains(QStringLiteral(
        "\nЛитература от OpenAlex (12 сходни труда общо):\n(няма намерени трудове)\n"
        "\nРезултат от дълбоката верификация:\n- \n\nПълна рецензия.")));
    QVERIFY(result.rows.isEmpty());
    QCOMPARE(result.verdict, QStringLiteral("accept"));
}

// A stop raised during the review must leave reflect as the Cancelled exception and not be folded
// into an ordinary result.
void ReviewAgentTest::stopPassesThrough()
{
    Bench bench;
    serveIndex(bench, {}, 0, {});
    bench.reply(R"j({"pass":true,"issues":[],"summary":""})j");
    std::atomic<bool>* stop = &bench.stop;
    // The flag goes up while a request is being answered. The answer is valid, so the exception
    // cannot stem from a bad reply.
    bench.model.setHandler([stop](const LoopbackServer::Request&) {
        stop->store(true);
        LoopbackServer::Reply reply;
        reply.body = chatCompletion(parse(R"j({"valid":true,"fundamental":false,"note":""})j"));
        return reply;
    });
    QVERIFY_THROWS_EXCEPTION(Cancelled, Agents::reflect(bench.context(), hypothesis({"само", "друго"})));
    // A full run with two assumptions needs at least 4 calls: the initial review, two verdicts and
    // the full review.
    QCOMPARE(bench.model.requestCount(), 2);
}

// Starts the tests without a GUI application. The moc file is included after it because a Q_OBJECT
// class declared in a source file needs its generated code in the same translation unit.
QTEST_GUILESS_MAIN(ReviewAgentTest)
#include "tst_reviewagent.moc"
