/*
 * Checks the texts a research conversation is built from and the answer it gives.
 * ConversationState turns a session into the state text, a sentence on the current step and a
 * short history, while ResearchSummary turns the saved memory into counts, a ranking and details
 * of the hypotheses a question names. Conversation::answer takes such texts and the path of the
 * memory in a Request. It is run without a model, and then against a loopback server that replies,
 * fails or stalls. The helpers build fixed data, so expected strings can be written out in full.
 */
#include "app/chat/Conversation.h"
#include "app/chat/ConversationState.h"
#include "app/chat/ResearchSummary.h"
#include "app/sessions/Scenario.h"
#include "research/records/ContextMemory.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

// What the research conversation tells the model, read from the session and
// from the saved memory, and how it answers with and without a model.
class ConversationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stateTextSaysWhatTheRunIs();
    void statusLineFollowsTheRun_data();
    void statusLineFollowsTheRun();
    void emptyPartsLeaveNoLine();
    void nowSaysWhatTheRunDoes_data();
    void nowSaysWhatTheRunDoes();
    void historyTakesTheTenBeforeTheQuestion();
    void summaryCountsAndRanksTheMemory();
    void summaryDetailsTheNamedHypotheses_data();
    void summaryDetailsTheNamedHypotheses();
    void answerWithoutAModelIsTheRuleReply();
    void answerTakesTheModelsReply();
    void failedOrEmptyModelFallsBackToRules_data();
    void failedOrEmptyModelFallsBackToRules();
    void cancelledCallEndsWithoutWaitingForTheModel();

private:
    // Gives the default parameters and the node labels the expected texts show, such as
    // "Генериране" for the node "gen".
    Sessions::Scenario m_scenario;
};

namespace {

// Leaves constraints, steps, guidance and usage empty; emptyPartsLeaveNoLine relies on this, and
// the other tests add only the parts they check.
Sessions::Session builtIn(const Sessions::Scenario& scenario)
{
    Sessions::Session s;
    s.id = QStringLiteral("3f0c9a52-2d4b-4f11-9a3e-0b7c51d0e001");
    s.goal = QStringLiteral("Да се намали шумът в парка");
    s.params = scenario.defaults;
    s.runStatus = RunStatus::Running;
    return s;
}

Sessions::LiveEntry step(const QString& node, const QString& text, const QString& time, bool working = false)
{
    Sessions::LiveEntry e;
    e.node = node;
    e.text = text;
    e.time = time;
    e.working = working;
    return e;
}

// Each text carries the number, so a test can compose the expected details from the id alone.
// Wins, matches and score stay at their defaults, which the ranking shows as "0/0" and "—".
Hypothesis hyp(int n, double elo, const QString& status = QStringLiteral("reviewed"))
{
    Hypothesis h;
    h.id = QStringLiteral("H%1").arg(n);
    h.title = QStringLiteral("Мярка %1").arg(n);
    h.statement = QStringLiteral("Твърдение %1").arg(n);
    h.rationale = QStringLiteral("Обосновка %1").arg(n);
    h.review = QStringLiteral("Рецензия %1").arg(n);
    h.elo = elo;
    h.status = status;
    return h;
}

// Ten active hypotheses H1..H10 ranked by number, one rejected, one merged.
ContextMemory memoryOfTwelve()
{
    ContextMemory m;
    m.cycle = 2;
    // Elo falls by 20 a step, from 1380 for H1 to 1200 for H10, so the order by number is also the
    // order by Elo.
    for (int n = 1; n <= 10; ++n)
        m.hyps << hyp(n, 1400.0 - 20 * n);
    m.hyps[0].elo = 1380.5; // rounds away from zero
    m.hyps[0].wins = 5;
    m.hyps[0].matches = 7;
    m.hyps[0].score = 7.8;
    // Longer than the 300 characters the ranking keeps of a statement, so the cut can be seen.
    m.hyps[0].statement = QString(400, QChar(u'д'));
    // Still ranked, but not counted as reviewed: this makes 9 reviewed and active out of ten
    // active.
    m.hyps[1].status = QStringLiteral("new");
    // Their Elo of 1500 is above all the others, so either would head the ranking if its status
    // did not keep it out.
    m.hyps << hyp(11, 1500, QStringLiteral("rejected")) << hyp(12, 1500, QStringLiteral("merged"));
    m.matches.resize(3);
    Direction a, b;
    a.title = QStringLiteral("Растителни бариери");
    b.title = QStringLiteral("Настилки");
    m.directions = {a, b};
    m.guidance = {QStringLiteral("без бетонни стени")};
    return m;
}

// The answer is turned into a string first and then placed in a text block of the outer body, as a
// model sends it. A reader has to parse twice: the body, and then the text within it.
QString modelReply(const QJsonObject& answer)
{
    const QJsonObject body{{"content", QJsonArray{QJsonObject{
                                           {"type", "text"},
                                           {"text", QString::fromUtf8(QJsonDocument(answer).toJson())}}}},
                           {"stop_reason", "end_turn"},
                           {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}};
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Leaves mayAsk and the model's config unset, so answer() replies by the rules; tests that want
// the model set both. The state is a ready text here, which keeps these tests apart from how
// ConversationState words it.
Conversation::Request request(const QString& question, const QString& memoryPath)
{
    Conversation::Request r;
    r.state = QStringLiteral("Цел: Да се намали шумът в парка\n");
    r.memoryPath = memoryPath;
    r.question = question;
    r.runStatus = RunStatus::Running;
    r.now = QStringLiteral("Последна стъпка: 10:05 · Класиране: 6 мача.");
    r.history = QStringLiteral("Учен: по-тихо\nАсистент: добре");
    return r;
}

} // namespace

void ConversationTest::initTestCase()
{
    m_scenario = Sessions::loadScenario();
    // A failure here keeps the other tests from running, as they would otherwise fail on labels
    // rather than on what they check.
    QVERIFY(m_scenario.nodeIndex.contains("gen"));
}

void ConversationTest::stateTextSaysWhatTheRunIs()
{
    Sessions::Session s = builtIn(m_scenario);
    s.constraints = {QStringLiteral("без нови стени"), QStringLiteral("до 2 месеца")};
    s.loop = false;
    // Minutes are padded to two digits, 10:01 to 10:10, and the number in the text tells which
    // steps were kept.
    for (int i = 1; i <= 10; ++i)
        s.live << step("gen", QStringLiteral("стъпка №%1.").arg(i), QStringLiteral("10:%1").arg(i, 2, 10, QChar('0')));
    s.live.last().working = true;
    s.pendingGuidance = {QStringLiteral("първо"), QStringLiteral("второ")};
    // The count of calls does not fit in 32 bits, so it must stay a 64-bit integer and be printed
    // in plain digits, without an exponent.
    s.usage = {{"type", "usage"}, {"calls", qint64(5000000000)}, {"openAlexSearches", 7}};

    const QString text = ConversationState::stateText(s, m_scenario);
    QVERIFY(text.startsWith("Цел: Да се намали шумът в парка\nОграничения: без нови стени; до 2 месеца\nСтатус: "));
    QVERIFY(text.contains(
        "\nУчен в контура: изключен (агентите не питат). Параметри: до 3 цикъла, критерий за спиране „Бюджет“, "
        "ToT k=3 b=2 d=3 (режим „Бърз“), тегла: новост 30%, проверимост 30%, приложимост 25%, цена 15%.\n"
        "Как работи системата: "));
    // These pin the numbers quoted in the explanation of how the system works, so a change to them
    // must be made here as well.
    QVERIFY(text.contains("до 10 статии на посока"));
    QVERIFY(text.contains("топ 4 водят многоходов дебат"));
    QVERIFY(text.contains("Всяка хипотеза започва с Elo 1200;"));
    QVERIFY(text.contains("K = 32, S = 1"));
    // Only the last eight steps, oldest first, the working one marked.
    QVERIFY(!text.contains("стъпка №2."));
    // Ten steps less the last eight leaves out 1 and 2, so the heading must be followed directly
    // by step 3.
    QVERIFY(text.contains("Последни стъпки на агентите:\n- 10:03 · Генериране: стъпка №3.\n"));
    // One string spans the last step, the guidance and the usage, so it checks their order and
    // that no line comes between them.
    QVERIFY(text.contains("- 10:10 · Генериране: стъпка №10. (тече в момента)\n"
                          "Насоки, чакащи следващото пускане: първо; второ\n"
                          "Заявки към модела: 5000000000, търсения в OpenAlex: 7\n"));
    QVERIFY(text.endsWith("OpenAlex: 7\n"));
}

void ConversationTest::statusLineFollowsTheRun_data()
{
    QTest::addColumn<RunStatus>("status");
    QTest::addColumn<QString>("suffix");
    // Every line ends with an empty suffix, so this row checks just where the status line stands
    // and how it starts.
    QTest::newRow("running") << RunStatus::Running << "";
    QTest::newRow("review") << RunStatus::Review << " (изследването приключи, обзорът е готов)";
    QTest::newRow("error") << RunStatus::Error << " (Няма API ключ)";
    QTest::newRow("stopped") << RunStatus::Stopped
                             << " (агентите не работят; насоките ще се отчетат при следващото пускане)";
    QTest::newRow("idle") << RunStatus::Idle << " (агентите не работят; насоките ще се отчетат при следващото пускане)";
}

void ConversationTest::statusLineFollowsTheRun()
{
    QFETCH(RunStatus, status);
    QFETCH(QString, suffix);
    Sessions::Session s = builtIn(m_scenario);
    s.runStatus = status;
    // Set for each status, though only the error row expects it at the end of the line.
    s.error = QStringLiteral("Няма API ключ");
    const QStringList lines = ConversationState::stateText(s, m_scenario).split('\n');
    // Without constraints the status is the second line and the parameters the third; the count is
    // checked first because at() must not go past the end.
    QCOMPARE(lines.size() > 2, true);
    QVERIFY(lines.at(1).startsWith("Статус: "));
    QVERIFY2(lines.at(1).endsWith(suffix), qPrintable(lines.at(1)));
    QVERIFY(lines.at(2).startsWith("Учен в контура: включен. "));
}

void ConversationTest::emptyPartsLeaveNoLine()
{
    const QString text = ConversationState::stateText(builtIn(m_scenario), m_scenario);
    for (const char* absent : {"Ограничения:", "Последни стъпки", "Насоки, чакащи", "Заявки към модела"})
        QVERIFY2(!text.contains(QString::fromUtf8(absent)), absent);
    // The four lines left are goal, status, parameters and the explanation of the system, each
    // with its own newline.
    QCOMPARE(text.count('\n'), 4);
}

void ConversationTest::nowSaysWhatTheRunDoes_data()
{
    QTest::addColumn<QStringList>("earlier"); // a resumed run's earlier steps, "node text"
    QTest::addColumn<QStringList>("live");    // "node text", "*node text" at work
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("stateLine"); // in the state text; empty for none to check

    QTest::newRow("no step yet") << QStringList() << QStringList() << QString() << QString();
    // A step's text without a closing mark gets a full stop, while the one ending in "…" in the
    // next row is left as it is.
    QTest::newRow("the last step") << QStringList() << QStringList{"goal Разчетох целта.", "config Три посоки"}
                                   << "Последна стъпка: 10:00 · Конфигурация: Три посоки." << QString();
    QTest::newRow("a step at work") << QStringList() << QStringList{"goal Разчетох целта.", "*gen Генерирам…"}
                                    << "Текуща стъпка: 10:00 · Генериране: Генерирам…" << QString();
    // One finished step matches the first of the two earlier ones, which gives 1 of 2. The step at
    // work is not counted, though its node is that of the second.
    QTest::newRow("a resumed run replays")
        << QStringList{"goal Разчетох целта.", "config Три посоки."} << QStringList{"goal Разчетох целта.", "*config Посоки…"}
        << "Възстановявам от записа стъпките на предишното пускане (1 от 2), без да повтарям заявките им."
        << "Пускането започна отначало и възстановява от записа стъпките на предишното (1 от 2), без да повтаря "
           "заявките им.";
    // The only earlier step has been met again, so the replay is over and the new step is reported
    // as the current one.
    QTest::newRow("replayed, at work anew")
        << QStringList{"goal Разчетох целта."} << QStringList{"goal Разчетох целта.", "*config Посоки…"}
        << "Текуща стъпка: 10:00 · Конфигурация: Посоки…" << QString();
}

// What a running built-in run is doing, as the rule reply and the model are
// told it: the replay of the earlier run's steps, the step at work, or the
// last step.
void ConversationTest::nowSaysWhatTheRunDoes()
{
    QFETCH(QStringList, earlier);
    QFETCH(QStringList, live);
    QFETCH(QString, stateLine);
    // Turns "*gen Генерирам…" into a working step of node "gen": the star is cut off first, then
    // the first space parts the node from the text, which may hold further spaces.
    const auto steps = [](const QStringList& specs) {
        QList<Sessions::LiveEntry> out;
        for (QString spec : specs) {
            const bool working = spec.startsWith('*');
            if (working)
                spec.remove(0, 1);
            out << step(spec.section(' ', 0, 0), spec.section(' ', 1), QStringLiteral("10:00"), working);
        }
        return out;
    };
    Sessions::Session s = builtIn(m_scenario);
    s.earlierSteps = steps(earlier);
    s.live = steps(live);
    // QTEST compares with the "now" column itself, which is why that column is not fetched above.
    QTEST(ConversationState::now(s, m_scenario), "now");
    const QString text = ConversationState::stateText(s, m_scenario);
    // Rows without a state line end here, having shown that the state text does not speak of a
    // replay.
    if (stateLine.isEmpty()) {
        QVERIFY(!text.contains("възстановява от записа"));
        return;
    }
    // With the steps the chat shows: the earlier run's, until the replay meets them.
    QVERIFY2(text.contains("\n" + stateLine + "\nПоследни стъпки на агентите:\n- 10:00 · Изследователска цел: Разчетох целта.\n"
                           "- 10:00 · Конфигурация: Три посоки.\n"),
             qPrintable(text));
}

// Thirteen entries are made, 0 to 11 and then the question. The question is left out and the ten
// before it are 2 to 11; of these, 5 is pending and 6 is empty, so eight lines remain. Entries 0
// and 1 do not move up to fill the gaps.
void ConversationTest::historyTakesTheTenBeforeTheQuestion()
{
    QList<Sessions::ChatEntry> chat;
    for (int i = 0; i < 12; ++i) {
        Sessions::ChatEntry e;
        e.user = i % 2 == 0;
        e.text = QStringLiteral("реплика %1").arg(i);
        chat << e;
    }
    chat[5].pending = 3; // an unanswered earlier question's placeholder
    chat[6].text.clear();
    // The history keeps 600 of these 700 characters.
    chat[11].text = QString(700, QChar(u'ъ'));
    Sessions::ChatEntry question;
    question.user = true;
    question.text = QStringLiteral("въпросът");
    chat << question;

    const QStringList lines = ConversationState::history(chat).split('\n');
    const QStringList expected = {"Учен: реплика 2",  "Асистент: реплика 3", "Учен: реплика 4",
                                  "Асистент: реплика 7", "Учен: реплика 8",   "Асистент: реплика 9",
                                  "Учен: реплика 10", "Асистент: " + QString(600, QChar(u'ъ'))};
    QCOMPARE(lines, expected);
    // A question with nothing before it gives an empty history, not a line of its own.
    QVERIFY(ConversationState::history({question}).isEmpty());
}

void ConversationTest::summaryCountsAndRanksTheMemory()
{
    // The question names no hypothesis, so the summary must come without a part of details.
    const ResearchSummary::Part part = ResearchSummary::fromMemory(memoryOfTwelve(), QStringLiteral("как върви?"));
    const QString& t = part.text;
    QVERIFY(t.startsWith("Цикъл: 2. Хипотези: 12 общо, 9 рецензирани и активни, 1 отхвърлени, 1 слети. "
                         "Мачове: 3.\nПосоки: Растителни бариери; Настилки\n"
                         "Отчетени насоки от учения: без бетонни стени\nКласация (по Elo):\n"));
    // H1 has the statement cut to 300 characters and its Elo of 1380.5 shown as 1381; H2 has no
    // score and shows a dash.
    QVERIFY(t.contains("1. H1 „Мярка 1“ · Elo 1381 · 5/7 победи · оценка 7.8 · reviewed\n   " + QString(300, QChar(u'д'))
                       + "\n2. H2 „Мярка 2“ · Elo 1360 · 0/0 победи · оценка — · new\n   Твърдение 2\n"));
    // The ranking stops after eight, though ten hypotheses are active.
    QVERIFY(t.contains("8. H8 „Мярка 8“"));
    QVERIFY(!t.contains("H9 „"));
    QVERIFY(!t.contains("H11 „")); // rejected: not ranked
    QVERIFY(!t.contains("Подробно"));
    // The leaders are the first three of the ranking, in the form the rule reply puts after
    // "Водят:".
    QCOMPARE(part.leaders, "H1 „Мярка 1“ (Elo 1381), H2 „Мярка 2“ (Elo 1360), H3 „Мярка 3“ (Elo 1340)");

    // An empty memory still heads the ranking, and has no leaders.
    const ResearchSummary::Part none = ResearchSummary::fromMemory(ContextMemory(), {});
    // Directions and guidance leave no line when there are none, unlike the heading of the
    // ranking.
    QCOMPARE(none.text, "Цикъл: 0. Хипотези: 0 общо, 0 рецензирани и активни, 0 отхвърлени, 0 слети. Мачове: 0.\n"
                        "Класация (по Elo):\n");
    QVERIFY(none.leaders.isEmpty());
}

void ConversationTest::summaryDetailsTheNamedHypotheses_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("detailed");
    QTest::newRow("латинско H") << "Защо H3 е трета?" << QStringList{"H3"};
    QTest::newRow("кирилско н") << "а н3?" << QStringList{"H3"};
    // The details follow the order of the memory and not of the question: H5 is named first, yet
    // H3 comes first.
    QTest::newRow("кирилско Н и h, по реда в паметта") << "Сравни Н5 с h3" << QStringList{"H3", "H5"};
    // H11 is kept out of the ranking, but a question that names it still gets its details.
    QTest::newRow("отхвърлена също") << "Какво стана с H11?" << QStringList{"H11"};
    QTest::newRow("няма я в паметта") << "А H99?" << QStringList{};
    // A letter right before or after the name, Latin or Cyrillic, keeps it from being taken as a
    // hypothesis.
    QTest::newRow("част от дума") << "AH3 и H3x и ЯН3" << QStringList{};
}

void ConversationTest::summaryDetailsTheNamedHypotheses()
{
    QFETCH(QString, question);
    QFETCH(QStringList, detailed);
    const QString text = ResearchSummary::fromMemory(memoryOfTwelve(), question).text;
    // The details end the summary, so everything from the first heading on is compared at once,
    // and a block too many would fail as well as a missing one.
    const qsizetype start = text.indexOf("\nПодробно за ");
    QStringList found;
    QString expected;
    for (const QString& id : detailed) {
        const QString n = id.mid(1);
        const QString status = id == u"H11" ? "rejected" : "reviewed";
        expected += "\nПодробно за " + id + " (" + status + "):\n" + id + " · Мярка " + n + "\nТвърдение " + n
            + "\nОбосновка: Обосновка " + n + "\nРецензия: Рецензия " + n + "\n";
    }
    QCOMPARE(start < 0 ? QString() : text.mid(start), expected);
}

void ConversationTest::answerWithoutAModelIsTheRuleReply()
{
    TempHome home;
    const ContextMemory memory = memoryOfTwelve();
    // The request carries a path and not the memory itself, so the memory has to be on disk before
    // answer() runs.
    QVERIFY(memory.save(home.filePath("memory.json")));

    const Agents::ChatReply withMemory =
        Conversation::answer(request(QStringLiteral("колко остава"), home.filePath("memory.json")));
    // The reply joins three parts: a phrase for the running status, the request's now text
    // unchanged, and the leaders from the memory.
    QCOMPARE(withMemory.reply, "Изследването още работи. Последна стъпка: 10:05 · Класиране: 6 мача. Водят: "
                               "H1 „Мярка 1“ (Elo 1381), H2 „Мярка 2“ (Elo 1360), H3 „Мярка 3“ (Elo 1340).");
    QCOMPARE(withMemory.action, "none");

    // A missing or damaged memory file: the state alone, no leaders.
    QFile damaged(home.filePath("damaged.json"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"hyps\": [");
    // Closing writes out the buffered bytes, so the broken JSON is in the file when the summary
    // reads it.
    damaged.close();
    for (const QString& path : {home.filePath("missing.json"), home.filePath("damaged.json"), QString()}) {
        QString leaders = "x";
        const Conversation::Request r = request(QStringLiteral("колко остава"), path);
        // With no memory to add, the summary is exactly the state, without even the heading of an
        // empty ranking.
        QCOMPARE(Conversation::summary(r, &leaders), r.state);
        QCOMPARE(Conversation::answer(r).reply, "Изследването още работи. Последна стъпка: 10:05 · Класиране: 6 мача.");
    }
}

void ConversationTest::answerTakesTheModelsReply()
{
    TempHome home;
    home.unsetEnv("QX_FAKE_LLM");
    LoopbackServer server;
    // Must be set before answer() is called, so that the question goes to the loopback server,
    // whose requests are counted below.
    home.setEnv("QX_BASE_CLAUDE", server.baseUrl().toUtf8());
    server.enqueueJson(200, modelReply({{"reply", "Ще наблегна на H3."}, {"action", "guidance"},
                                        {"payload", "Наблегни на H3"}})
                                .toUtf8());
    QVERIFY(memoryOfTwelve().save(home.filePath("memory.json")));

    Conversation::Request r = request(QStringLiteral("Наблегни на H3"), home.filePath("memory.json"));
    // The model is asked only with this permission, and the config names the provider, the model
    // and the key.
    r.mayAsk = true;
    r.config = {QStringLiteral("claude"), QStringLiteral("claude-test"), QStringLiteral("k")};
    const Agents::ChatReply reply = Conversation::answer(r);
    QCOMPARE(reply.reply, "Ще наблегна на H3.");
    QCOMPARE(reply.action, "guidance");
    QCOMPARE(reply.payload, "Наблегни на H3");

    // The model read the state, the memory with the named hypothesis, and the history.
    QCOMPARE(server.requestCount(), 1);
    // The whole request is searched as one text, so the test does not depend on which field holds
    // which part. Cyrillic is written unescaped, but line breaks are escaped, so each part
    // searched for lies within one line.
    const QString sent = QString::fromUtf8(QJsonDocument(server.requests().first().json()).toJson());
    for (const char* part : {"Цел: Да се намали шумът в парка", "Класация (по Elo)", "Подробно за H3",
                             "Учен: по-тихо", "Наблегни на H3"})
        QVERIFY2(sent.contains(QString::fromUtf8(part)), part);
}

void ConversationTest::failedOrEmptyModelFallsBackToRules_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::newRow("отказан ключ") << 401 << R"({"error": {"type": "authentication_error", "message": "bad key"}})";
    // The call succeeds here, but its reply is only spaces. The action is the same as the rules
    // give, so the payload tells the two apart: empty from the model, "Спри" from the rules.
    QTest::newRow("празен отговор") << 200 << modelReply({{"reply", "  "}, {"action", "finish"}, {"payload", ""}});
}

void ConversationTest::failedOrEmptyModelFallsBackToRules()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    TempHome home;
    home.unsetEnv("QX_FAKE_LLM");
    LoopbackServer server;
    home.setEnv("QX_BASE_CLAUDE", server.baseUrl().toUtf8());
    // A handler gives the same answer to any number of requests, so the test holds whether or not
    // the client tries again; below it asks for at least one.
    server.setHandler([&](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.status = status;
        reply.body = body.toUtf8();
        return reply;
    });
    Conversation::Request r = request(QStringLiteral("Спри"), home.filePath("missing.json"));
    r.mayAsk = true;
    r.config = {QStringLiteral("claude"), QStringLiteral("claude-test"), QStringLiteral("k")};
    const Agents::ChatReply reply = Conversation::answer(r);
    QVERIFY(server.requestCount() >= 1);
    // The rules read "Спри" as a wish to finish and pass the question on as the payload.
    QCOMPARE(reply.reply, "Добре — довършвам текущата фаза и пиша обзора.");
    QCOMPARE(reply.action, "finish");
    QCOMPARE(reply.payload, "Спри");
}

void ConversationTest::cancelledCallEndsWithoutWaitingForTheModel()
{
    TempHome home;
    home.unsetEnv("QX_FAKE_LLM");
    LoopbackServer server; // takes the question and never answers
    server.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.stall = true;
        return reply;
    });
    home.setEnv("QX_BASE_CLAUDE", server.baseUrl().toUtf8());
    Conversation::Request r = request(QStringLiteral("Какво следва?"), home.filePath("missing.json"));
    r.mayAsk = true;
    r.config = {QStringLiteral("claude"), QStringLiteral("claude-test"), QStringLiteral("k")};
    // The flag is shared between the request, which the worker thread reads, and this thread,
    // which sets it.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    r.cancel = cancel;

    // Atomic because this thread reads it while the worker may still be running; the plain reply
    // is read only after the wait for the worker has succeeded.
    std::atomic<bool> answered{false};
    Agents::ChatReply reply;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        reply = Conversation::answer(r);
        answered = true;
    }));
    worker->start();
    // Cancelling must meet a call already under way, so the test first waits until the server has
    // the question.
    QVERIFY(server.waitForRequests(1, 10000));
    // Gives a call that does not really wait for the model the time to end, which the next check
    // would then notice.
    QTest::qWait(100);
    QVERIFY(!answered); // the client would wait for minutes
    cancel->store(true);
    // The time limit is the point of the test: the server never replies, so only the cancel flag
    // can end the call this soon.
    QVERIFY(worker->wait(QDeadlineTimer(5000)));
    QVERIFY(answered);
    // A cancelled call must not be sent again.
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(reply.action, "none");
}

QTEST_GUILESS_MAIN(ConversationTest)
#include "tst_conversation.moc"
