/*
 * Runs one whole method twice over the real ScriptServices, with a loopback server in place of the
 * network. The server's handler, answer, builds fixed replies from work, page and fill, so what a
 * run shows depends on the script alone. The first run sends its requests and writes the journal;
 * the second gets the same setup and journal but new services. Request and file-read counters must
 * then stand still, while story, which drops what may differ, must give the same events for both
 * runs.
 */
#include "RuntimeTestKit.h"
#include "script/runtime/ScriptServices.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace RuntimeTestKit;

// A small method that reaches every family of functions, run against a
// loopback server speaking the Messages API and OpenAlex, then run again on
// its journal: the second run sends nothing and tells the same story.
class TestScriptEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // The two runs share one slot because the second is meaningful only on the journal that the
    // first has just written.
    void runsAndResumesWithoutRequests();
};

namespace {

// The raw string ends at the first closing parenthesis followed by a straight quote; the script's
// own quotes are „ and “, so it can hold calls freely. Changing a call here changes the request
// counts checked in the test. Lists count from 1: намерени.трудове[1] is W1, which is why
// /works/W1 is asked for. ТРУДОВЕ names W2 twice and W3 once, and yields two works.
const QString method = QStringLiteral(R"(МЕТОД „край до край“
ИЗИСКВА МОДЕЛ; ЛИТЕРАТУРА
ТАВАН ЗАЯВКИ 30

СХЕМА
  ЧОВЕК учен „Учен“
  АГЕНТ търсач „Търсач“
  ДАННИ трудове „Трудове“
  РЕЗУЛТАТ идеи „Идеи“
КРАЙ

РОЛЯ „Ти си внимателен изследовател.“
КАЖИ „Започвам.“
РАБОТИ търсач „литература“
  заявка = ПОПИТАЙ(„Заявка за: “ & ЦЕЛ.ТЕКСТ; „текст“)
  намерени = ТЪРСИ(заявка; {брой: 4; от_година: 2015})
  ПОКАЗАТЕЛ „Намерени“; намерени.общо
  първи = ТРУД(намерени.трудове[1])
  двойка = ТРУДОВЕ([„W2“; „https://openalex.org/W3“; „W2“])
  цитиращи = ЦИТИРАЩИ(първи; 2)
  теми = ТЕМИ(„почвен азот“; 2)
  ТАБЛИЦА теми
  РАЗДЕЛ „Прочетено“
    ТОЧКА КРАТКО(първи; 60); {тон: „добре“}
  КРАЙ
КРАЙ
ОБНОВИ трудове; намерени.трудове + цитиращи
всички = намерени.трудове + двойка + цитиращи + ЦЕЛ.ПРИКАЧЕНИ
близки = НАЙ_БЛИЗКИ(„азот в почвата“; всички; 3; „ЗАГЛАВИЕ“)
различни = БЕЗ_СХОДНИ(всички; 0,9; „ЗАГЛАВИЕ“)
ЛОГ ДЪЛЖИНА(всички) & „ / “ & ДЪЛЖИНА(различни)
ЛОГ СХОДСТВО(първи.ЗАГЛАВИЕ; двойка[1].ЗАГЛАВИЕ)
оценки = ПАРАЛЕЛНО ЗА ВСЕКИ т В близки
  о = ПОПИТАЙ(„Оцени: “ & т.ЗАГЛАВИЕ; {оценка: „число“; защо: „текст“}; {модел: „бърз“})
  ВЪРНИ {име: т.ЗАГЛАВИЕ; точки: о.оценка}
КРАЙ
КРЪГ 1; 1
КЛАСАЦИЯ оценки; „точки“
ОБНОВИ идеи; оценки
ДОКУМЕНТ „обзор“; „Прикачени: “ & ЦЕЛ.ПРИКАЧЕНИ[1].ЗАГЛАВИЕ
НАПРЕДЪК 100; „готово“
ИЗГЛЕД СХЕМА
)");

// A work in the shape OpenAlex gives, derived wholly from its number, so W2 is the same whether it
// comes from a search or from a batch. The number must be at least 1, as it also picks the title:
// W1 takes the first, W6 the last, and W7 would start again. Abstract, author and topic are the
// same for each work, which leaves the title to tell them apart; the script compares by
// „ЗАГЛАВИЕ“.
QJsonObject work(int n)
{
    static const QStringList titles{"Soil nitrogen dynamics under winter wheat",
                                    "Nitrogen fixation by soil bacteria",
                                    "Cover crops and soil organic nitrogen",
                                    "Deep learning for protein folding",
                                    "Nitrogen losses from drained fields",
                                    "A survey of graph colouring heuristics"};
    const QString id = QStringLiteral("https://openalex.org/W%1").arg(n);
    return QJsonObject{
        {"id", id},
        {"doi", QStringLiteral("https://doi.org/10.1000/%1").arg(n)},
        {"display_name", titles.at((n - 1) % titles.size())},
        {"publication_year", 2015 + n},
        {"cited_by_count", 10 * n},
        {"abstract_inverted_index", QJsonObject{{"Nitrogen", QJsonArray{0}}, {"in", QJsonArray{1}}, {"soil", QJsonArray{2}}}},
        {"primary_topic", QJsonObject{{"display_name", "Soil nitrogen"},
                                      {"subfield", QJsonObject{{"display_name", "Soil Science"}}},
                                      {"field", QJsonObject{{"display_name", "Agricultural Sciences"}}},
                                      {"domain", QJsonObject{{"display_name", "Life Sciences"}}}}},
        {"authorships", QJsonArray{QJsonObject{{"author", QJsonObject{{"display_name", "Ana Petrova"}}},
                                               {"institutions", QJsonArray{QJsonObject{{"display_name", "БАН"}}}}}}},
        {"referenced_works", QJsonArray{"https://openalex.org/W1"}},
        {"related_works", QJsonArray{}},
        {"is_retracted", false},
        {"open_access", QJsonObject{{"is_oa", true}, {"oa_url", "https://example.org/" + QString::number(n)}}},
        {"best_oa_location", QJsonObject{{"pdf_url", "https://example.org/" + QString::number(n) + ".pdf"}}}};
}

// The total is given separately from the listed works, because a search reports how many it found
// in all, not how many are on the page: four works may come with a count of 812.
QByteArray page(const QList<int>& ids, int total)
{
    QJsonArray results;
    for (const int id : ids)
        results.append(work(id));
    return QJsonDocument(QJsonObject{{"meta", QJsonObject{{"count", total}}}, {"results", results}})
        .toJson(QJsonDocument::Compact);
}

// A reply that fits the schema it was asked with, as a model would give it.
QJsonValue fill(const QJsonObject& schema, const QString& name)
{
    // Walks the schema recursively and depends only on it and on the property name, so parallel
    // branches get the same reply whichever asks first.
    const QString type = schema.value("type").toString();
    if (type == u"object") {
        QJsonObject out;
        const QJsonObject properties = schema.value("properties").toObject();
        for (auto it = properties.begin(); it != properties.end(); ++it)
            out.insert(it.key(), fill(it.value().toObject(), it.key()));
        return out;
    }
    // Gives a number from 4 to 8 that depends on the length of the name: six letters give 4 + 6 %
    // 5 = 5.
    if (type == u"number" || type == u"integer")
        return 4 + name.size() % 5;
    if (type == u"array")
        return QJsonArray{fill(schema.value("items").toObject(), name)};
    if (type == u"boolean")
        return true;
    // Also reached when there is no type at all.
    return QStringLiteral("soil nitrogen");
}

// The server's handler: picks the reply by path, and for /works by the filter as well. It keeps no
// state between requests, so their order does not matter.
LoopbackServer::Reply answer(const LoopbackServer::Request& request)
{
    LoopbackServer::Reply reply;
    if (request.path == u"/v1/messages") {
        const QJsonObject body = request.json().object();
        // A missing key on the way gives an empty object, not an error. For a question without a
        // schema, fill then returns a plain string, toObject turns that into an empty object, and
        // the reply text is {}.
        const QJsonObject schema =
            body.value("output_config").toObject().value("format").toObject().value("schema").toObject();
        const QString text =
            QString::fromUtf8(QJsonDocument(fill(schema, {}).toObject()).toJson(QJsonDocument::Compact));
        reply.body = QJsonDocument(QJsonObject{{"type", "message"},
                                               {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}},
                                               {"stop_reason", "end_turn"},
                                               {"usage", QJsonObject{{"input_tokens", 120}, {"output_tokens", 30}}}})
                         .toJson(QJsonDocument::Compact);
    } else if (request.path.startsWith(u"/works/")) {
        // The number is what follows the last capital W: /works/W1 gives 1.
        reply.body = QJsonDocument(work(request.path.section(u'W', -1).toInt())).toJson(QJsonDocument::Compact);
    } else if (request.path == u"/works") {
        const QString filter = request.queryValue("filter");
        if (filter.startsWith(u"openalex:")) {
            // A batch asks for several works in one filter. The prefix "openalex:" is nine
            // characters long, so openalex:W2|W3 leaves W2 and W3, and dropping the letter gives 2
            // and 3.
            QList<int> ids;
            for (const QString& id : filter.mid(9).split(u'|'))
                ids.append(id.mid(1).toInt());
            reply.body = page(ids, int(ids.size()));
        } else if (filter.startsWith(u"cites:")) {
            reply.body = page({5, 6}, 2);
        } else {
            // Any other filter counts as a plain search. Works 1 to 4 are listed here and 5 and 6
            // as the citing ones, so only the batch brings works the script already has.
            reply.body = page({1, 2, 3, 4}, 812);
        }
    } else if (request.path == u"/topics") {
        QJsonArray topics;
        for (const int n : {1, 2})
            topics.append(QJsonObject{{"id", QStringLiteral("https://openalex.org/T%1").arg(n)},
                                      {"display_name", QStringLiteral("Тема %1").arg(n)},
                                      {"subfield", QJsonObject{{"display_name", "Soil Science"}}},
                                      {"field", QJsonObject{{"display_name", "Agricultural Sciences"}}},
                                      {"domain", QJsonObject{{"display_name", "Life Sciences"}}},
                                      {"works_count", 1000 * n}});
        reply.body = QJsonDocument(QJsonObject{{"meta", QJsonObject{{"count", 2}}}, {"results", topics}})
                         .toJson(QJsonDocument::Compact);
    } else {
        // An unexpected path gets an error reply and still shows up in the total of requests
        // checked by the test.
        reply.status = 404;
        reply.body = "{}";
    }
    return reply;
}

// What a run showed, without the figures that differ between a live and a
// replayed run (status and resume notes, usage and timing).
QStringList story(const EventLog& log)
{
    static const QStringList skipped{"status", "resume", "usage"};
    QStringList out;
    // Taken by value, because the elapsed time is removed from the event. The order of events is
    // kept, so two stories are equal only if the runs told the same things in the same sequence.
    for (QVariantMap e : log.all()) {
        if (skipped.contains(e.value("type").toString()))
            continue;
        e.remove("elapsed");
        out.append(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(e)).toJson(QJsonDocument::Compact)));
    }
    return out;
}

} // namespace

void TestScriptEndToEnd::runsAndResumesWithoutRequests()
{
    LoopbackServer server;
    TempHome home;
    // Both services are pointed at the loopback server before any of them is made. The two
    // variables unset below must not reach the run from the surrounding environment.
    home.setEnv("QX_BASE_CLAUDE", server.baseUrl().toUtf8());
    home.setEnv("QX_BASE_OPENALEX", server.baseUrl().toUtf8());
    home.unsetEnv("QX_FAKE_LLM");
    home.unsetEnv("QX_LLM_DUMP");
    server.setHandler(answer);

    const QString notes = home.filePath(QStringLiteral("Азотни_бележки.txt"));
    {
        // The inner scope closes the file, so its text is written out before a run reads it.
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Бележки за азота в почвата.\n");
    }
    int reads = 0;
    // Makes new services for each run, so nothing the first ones hold in memory can help the
    // second: what it knows without asking must come from the journal. The counter is shared by
    // reference and adds up the file reads of both.
    auto services = [&] {
        ScriptServices::Config config{QStringLiteral("claude"), QStringLiteral("main-model"), QStringLiteral("test-key"),
                                      QStringLiteral("fast-model"), QString()};
        config.readFile = [&reads](const QString& path, qint64 maxChars, const std::atomic<bool>*) {
            ++reads;
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            return Script::FileContent{QString::fromUtf8(file.read(maxChars)), {}, {}, false};
        };
        return std::make_shared<ScriptServices>(std::move(config));
    };
    const QString journal = home.filePath(QStringLiteral("run.jsonl"));
    // Both runs get the same script, goal, attachment and journal path; only the content of the
    // journal differs between them.
    auto setup = [&] {
        Script::RunSetup s = setupFor(method, journal);
        s.goal = QStringLiteral("Как се губи азот от почвата?");
        s.attachments = {notes};
        return s;
    };

    Run first(setup(), services());
    QVERIFY(first.finish());
    QCOMPARE(first.log.last().value("type").toString(), QStringLiteral("finished"));
    // Kept for the second run, which must leave the count at this number.
    const int sent = server.requestCount();
    QStringList paths;
    for (const LoopbackServer::Request& r : server.requests())
        paths.append(r.path);
    // One question, a search, a work, one batch, citing works, topics, and
    // three questions from the branches; the attached notes are no document.
    QCOMPARE(paths.count(QStringLiteral("/v1/messages")), 4);
    QCOMPARE(paths.count(QStringLiteral("/works")), 3);
    QCOMPARE(paths.count(QStringLiteral("/works/W1")), 1);
    QCOMPARE(paths.count(QStringLiteral("/topics")), 1);
    QCOMPARE(sent, 9);
    QCOMPARE(reads, 1);
    QCOMPARE(first.log.last().value("calls").toInt(), 4);
    // The script logs twice: the two counts and a similarity. The rows are four found, two from
    // the batch, two citing and one attachment, so 9; W2 and W3 occur twice, which leaves 7
    // different titles.
    const QStringList logs = logTexts(first.log);
    QCOMPARE(logs.size(), 2);
    QCOMPARE(logs.first(), QStringLiteral("9 / 7")); // nine rows, two of them the same works again
    // The check below makes sure that the story has events of these types, so the later comparison
    // cannot pass on two runs that showed next to nothing.
    const QStringList told = story(first.log);
    for (const char* type : {"\"type\":\"detail\"", "\"type\":\"live\"", "\"type\":\"round\"", "\"type\":\"document\"",
                             "\"type\":\"progress\"", "\"type\":\"view\"", "\"type\":\"answer\""})
        QVERIFY2(told.join(u'\n').contains(QLatin1String(type)), type);

    // Replays the journal to its end: no request, no file read, and a single resume event to show
    // that the journal was taken up.
    Run again(setup(), services());
    QVERIFY(again.finish());
    QCOMPARE(server.requestCount(), sent);
    QCOMPARE(reads, 1);
    QCOMPARE(again.log.ofType("resume").size(), 1);
    QCOMPARE(story(again.log), told);
    // The calls of the first run are counted here as well, though this run sent none.
    QCOMPARE(again.log.last().value("calls").toInt(), 4);
}

QTEST_GUILESS_MAIN(TestScriptEndToEnd)
#include "tst_scriptendtoend.moc"
