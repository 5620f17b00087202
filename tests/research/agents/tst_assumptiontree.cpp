/*
 * Drives the tree-of-assumptions search of the hypothesis generator against a scripted model and
 * checks the prompts it sends, the states it keeps and the hypotheses it returns. The unit tests
 * queue literal replies on a Bench and call one search step directly; the others let ScriptedTree
 * answer whatever prompt arrives and run Agents::generate from end to end. Because a scripted
 * state is named by its path, a result row or a chain's last assumption is enough to identify the
 * branch. A script has to be filled in before it is served, and the recorded calls are read after
 * the search has ended.
 */
#include "research/agents/Generation.h"
#include "research/agents/TreeSearch.h"
#include "research/records/Direction.h"
#include "services/llm/Cancelled.h"

#include "AgentTestKit.h"

#include <QRegularExpression>
#include <QTest>

#include <atomic>

using namespace AgentTestKit;

namespace {

// A model that answers the tree search by what each prompt asks. States are
// named by their path: the root proposes "A", "B", "C"; a state whose last
// assumption is "A" proposes "AA", "AB", "AC" (as many as k).
struct ScriptedTree {
    // Evaluation of a state by its last assumption: "label:score". A name
    // missing here falls back to the entry "#<length>"; a name with neither
    // is left out of the reply.
    QMap<QString, QString> scores;
    // States the voters prefer, best first.
    QStringList preferred;
    // Number of proposals per reply. It is separate from the "k" setting given to Bench, so a test
    // that changes one sets the other too, or the reply would not have the size the prompt asks
    // for.
    int k = 3;
    // Letters the root of a tree with an angle starts from after "A".
    int angledShift = 0;

    // Scans all lines and lets the last numbered one win, so "1. A\n2. AB" gives "AB". Text
    // without a numbered line, such as the placeholder for an empty chain, gives an empty string,
    // which answer() takes as the root.
    static QString lastAssumption(const QString& chainText)
    {
        static const QRegularExpression line(QStringLiteral("^\\d+\\. (.*)$"));
        QString last;
        for (const QString& text : chainText.split(u'\n')) {
            const QRegularExpressionMatch match = line.match(text);
            if (match.hasMatch())
                last = match.captured(1);
        }
        return last;
    }

    // The last assumption of each numbered section ("Състояние 1:", "Избор 2:").
    static QStringList sections(const QString& prompt, const QString& marker)
    {
        // The heading is matched together with its line break and number, so the pieces after the
        // split hold just the numbered chain lines. The marker is escaped because it is pasted
        // into a pattern.
        const QStringList parts = prompt.split(QRegularExpression(
            QStringLiteral("(^|\\n)%1 \\d+:\\n").arg(QRegularExpression::escape(marker))));
        QStringList names;
        // Piece 0 is the text before the first heading and no section, so the names start at piece
        // 1. The resulting index i stands for section number i + 1 in the prompt.
        for (qsizetype i = 1; i < parts.size(); ++i)
            names.append(lastAssumption(parts.at(i)));
        return names;
    }

    // Picks the reply by a phrase that occurs in one kind of prompt: propose, evaluate, vote or
    // assemble. The reply depends on nothing but the prompt and the script's fields, so repeated
    // requests with the same prompt get the same answer. An unknown prompt gets an empty object.
    QJsonObject answer(const QString& prompt) const
    {
        if (prompt.contains(QStringLiteral("Предложи "))) {
            // Cuts out just the current chain. Earlier parts of the prompt may list other chains,
            // and the text after it is the request itself; a numbered line from either would
            // otherwise be taken for the parent.
            const qsizetype from = prompt.indexOf(QStringLiteral("Текуща верига от допускания:\n"));
            const QString parent = lastAssumption(prompt.mid(from, prompt.indexOf(QStringLiteral("\nПредложи")) - from));
            // The shift applies at the root alone. With angledShift 1 and k 3 an angled root
            // proposes B, C, D, while a deeper state B still proposes BA, BB, BC.
            const int shift = parent.isEmpty() && prompt.contains(QStringLiteral("\nЪгъл на това дърво: "))
                ? angledShift : 0;
            QJsonArray thoughts;
            // Appending one letter to the parent keeps the path readable in the name: parent "A"
            // with i = 1 gives "AB". For the root the parent is empty and the name is the letter
            // alone.
            for (int i = 0; i < k; ++i)
                thoughts.append(QJsonObject{{"assumption", parent + QChar(u'A' + shift + i)}, {"why", "защото"}});
            return {{"thoughts", thoughts}};
        }
        if (prompt.contains(QStringLiteral("Оцени всяка верига"))) {
            QJsonArray evaluations;
            const QStringList names = sections(prompt, QStringLiteral("Състояние"));
            for (qsizetype i = 0; i < names.size(); ++i) {
                // The exact name goes first, then the length. With just "#2" in the table, "AB"
                // and "BA" share one entry, which lets a test score a whole level at once.
                QString entry = scores.value(names.at(i));
                if (entry.isEmpty())
                    entry = scores.value(QStringLiteral("#%1").arg(names.at(i).size()));
                // Leaving a state out does not renumber the others, since "state" is taken from
                // the position in the prompt. That is how a test gets a state that no reply names.
                if (entry.isEmpty())
                    continue;
                const QStringList parts = entry.split(u':');
                evaluations.append(QJsonObject{{"state", int(i + 1)}, {"label", parts.at(0)},
                                               {"score", parts.at(1).toDouble()}, {"reason", "r"}});
            }
            return {{"evaluations", evaluations}};
        }
        if (prompt.contains(QStringLiteral("Сравни веригите"))) {
            // The reply holds positions on the ballot, not ranks. With choices A, B and preferred
            // {"B", "A"} the result is [2, 1]. Preferred names that are not on the ballot are
            // passed over, and the list is not cut to the number asked for, so the counting side
            // has to do that.
            const QStringList names = sections(prompt, QStringLiteral("Избор"));
            QJsonArray best;
            for (const QString& name : preferred) {
                if (names.contains(name))
                    best.append(int(names.indexOf(name) + 1));
            }
            return {{"analysis", "..."}, {"best", best}};
        }
        if (prompt.contains(QStringLiteral("Сглоби всяка верига"))) {
            QJsonArray hypotheses;
            // The number of chains is read from the prompt by counting their headings, score
            // bracket included, so the reply fits however many chains the search kept.
            const int chains = int(prompt.count(QRegularExpression(QStringLiteral("\\nВерига \\d+ \\(оценка"))));
            // An item that names no chain and has no assumptions of its own is dropped.
            hypotheses.append(QJsonObject{{"title", "празна"}, {"chain", 0}});
            // Runs one past the last chain on purpose: two chains give items for chains 1, 2 and
            // 3, and the third names a chain that does not exist.
            for (int j = 1; j <= chains + 1; ++j)
                hypotheses.append(QJsonObject{{"title", QStringLiteral("Т%1").arg(j)}, {"chain", j}});
            return {{"hypotheses", hypotheses}};
        }
        return {};
    }

    // Installs answer() as the model's request handler. Call it after the fields are set, since
    // later changes to them do not reach the handler.
    void serve(Bench& bench) const
    {
        // The handler holds its own copy, so it does not depend on how long the caller's object
        // lives.
        const ScriptedTree script = *this;
        bench.model.setHandler([script](const LoopbackServer::Request& request) {
            LoopbackServer::Reply reply;
            reply.body = chatCompletion(script.answer(modelCall(request).prompt));
            return reply;
        });
    }
};

// One fixed direction for all tests. Its text goes into the literature block, so expected prompts
// have to be built from the same value, and its title is expected again in the finished
// hypotheses.
Direction direction()
{
    Direction d;
    d.title = QStringLiteral("Буфери в графика");
    d.rationale = QStringLiteral("Закъсненията се натрупват по критичния път");
    return d;
}

// Each state row as "level:text:+" (kept) or "level:text:-" (cut); other rows by their text.
QStringList rowSummary(const QVariantList& rows)
{
    QStringList summary;
    // Row 0 is skipped, so the first state or tree heading is at index 1 of the rows. Bold rows
    // are headings and appear in brackets; a cut state B of level 1 becomes "1:B:-".
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QVariantMap row = rows.at(i).toMap();
        if (row.value("bold").toBool())
            summary.append(QStringLiteral("[%1]").arg(row.value("t").toString()));
        else
            summary.append(QStringLiteral("%1:%2:%3").arg(row.value("lvl").toInt())
                               .arg(row.value("t").toString(), row.value("cut").toBool() ? "-" : "+"));
    }
    return summary;
}

// Counts the recorded requests whose prompt contains the marker. The markers used are the phrases
// ScriptedTree::answer() looks for, so the count is the number of requests of one kind.
int countCalls(const Bench& bench, const QString& marker)
{
    int n = 0;
    for (const ModelCall& call : bench.calls())
        n += call.prompt.contains(marker) ? 1 : 0;
    return n;
}

// Gives the first assembly prompt, or an empty string when no chain was assembled, in which case a
// contains() check on it fails.
QString assemblyPrompt(const Bench& bench)
{
    for (const ModelCall& call : bench.calls()) {
        if (call.prompt.contains(QStringLiteral("Сглоби всяка верига")))
            return call.prompt;
    }
    return {};
}

} // namespace

// Each test slot builds its own Bench, so no model state passes from one test to the next. A slot
// ending in _data fills the table for the slot of the same name, which Qt Test then runs once per
// row.
class AssumptionTreeTest : public QObject
{
    Q_OBJECT

private slots:
    void proposalPromptAndCut();
    void evaluationFolding_data();
    void evaluationFolding();
    void voteCountsDistinctPicks();
    void searchKeepsAndPrunes_data();
    void searchKeepsAndPrunes();
    void depthFirstBudget();
    void oneTreeAssemblyAndProgress();
    void ultraLongWithExpiredDeadlineBuildsOneTree();
    void ultraLongDeduplicatesAcrossTrees();
    void tenthTreeReusesSecondAngle();
    void stopFlagEndsSearchBetweenCalls();
    void treeBegunBeforeTheDeadlineIsFinished();
    void finishEndsALaterTreeAtItsNextState_data();
    void finishEndsALaterTreeAtItsNextState();
};

// Checks one proposal step alone: how the prompt is put together from angle, earlier chains and
// current chain, and how the reply is cut. The state has two assumptions, so the step asked for is
// 3 of 4.
void AssumptionTreeTest::proposalPromptAndCut()
{
    Bench bench({{"k", 2}, {"d", 4}});
    const Agents::Literature literature;
    const Direction dir = direction();
    Agents::GenerationRun run;
    const AgentContext ctx = bench.context();
    Agents::TreeSearch search{ctx, dir, literature, run};
    search.angle = QStringLiteral("аналогия");
    search.previousChains = {QStringLiteral("x → y"), QStringLiteral("z")};
    Agents::TreeNode state;
    state.chain = {QStringLiteral("първо"), QStringLiteral("второ")};

    bench.reply(R"j({"thoughts":[{"assumption":"п1","why":"a"},{"assumption":"","why":"b"},{"assumption":"п3","why":"c"}]})j");
    // Three thoughts come back and "k" is 2, so the first two are taken. The empty one counts as
    // one of them: it is neither dropped nor replaced by "п3".
    QCOMPARE(Agents::proposeAssumptions(search, state, 3), (QStringList{"п1", ""}));
    bench.reply(R"j({"other":1})j");
    // A reply without "thoughts" gives an empty list, not an exception.
    QVERIFY(Agents::proposeAssumptions(search, Agents::TreeNode{}, 1).isEmpty());

    const ModelCall call = bench.call(0);
    QVERIFY(call.system.startsWith(QStringLiteral("Ти си агентът Генериране")));
    QCOMPARE(call.effort, QStringLiteral("low"));
    // The whole prompt is compared, blank lines included. Angle and earlier chains stand between
    // the literature and the current chain, and ScriptedTree relies on the headings written here.
    QCOMPARE(call.prompt, Agents::literatureBlock(ctx, dir, literature)
                 + QStringLiteral("\nЪгъл на това дърво: аналогия\n"
                                  "\nВериги, намерени от предишните дървета (не ги повтаряй, търси другаде):\n"
                                  "- x → y\n- z\n"
                                  "\nТекуща верига от допускания:\n1. първо\n2. второ\n\n"
                                  "Предложи 2 различни следващи допускания (стъпка 3 от 4). Всяко надгражда "
                                  "веригата и я приближава до конкретна, проверима хипотеза. Едно изречение на допускане."));
    // The schema closes both objects to extra properties and requires both strings of each
    // thought.
    QCOMPARE(call.schema, parse(R"j({"type":"object","additionalProperties":false,"required":["thoughts"],
      "properties":{"thoughts":{"type":"array","items":{"type":"object","additionalProperties":false,
        "required":["assumption","why"],"properties":{"assumption":{"type":"string"},"why":{"type":"string"}}}}}})j"));
    // At the root a placeholder replaces the numbered list and no blank line follows it, unlike
    // after a real chain. ScriptedTree cuts at the line break before the request, which fits both
    // forms.
    QVERIFY(bench.call(1).prompt.endsWith(QStringLiteral("\nТекуща верига от допускания:\n(още няма допускания)\n"
                                                         "Предложи 2 различни следващи допускания (стъпка 1 от 4). "
                                                         "Всяко надгражда веригата и я приближава до конкретна, "
                                                         "проверима хипотеза. Едно изречение на допускане.")));
}

// Each row gives the raw replies for one evaluation of two states and the expected score and label
// of the first. The number of replies is also the expected number of requests: one in "Бърз",
// three in the other two modes.
void AssumptionTreeTest::evaluationFolding_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<double>("score");
    QTest::addColumn<QString>("label");

    const char* none = R"j({"evaluations":[]})j";
    // The mean is 0.9, but no reply gives another label than impossible, so the score is held down
    // to 0.2.
    QTest::newRow("only impossible is capped")
        << "Задълбочен"
        << QStringList{R"j({"evaluations":[{"state":1,"label":"impossible","score":0.9,"reason":""}]})j",
                       R"j({"evaluations":[{"state":1,"label":"impossible","score":0.9,"reason":""}]})j",
                       R"j({"evaluations":[{"state":1,"label":"impossible","score":0.9,"reason":""}]})j"}
        << 0.2 << "impossible";
    // One impossible among three neither caps the score nor sets the label: the mean stays 1.6 /
    // 3, about 0.53.
    QTest::newRow("one impossible of three")
        << "Задълбочен"
        << QStringList{R"j({"evaluations":[{"state":1,"label":"likely","score":0.8,"reason":""}]})j",
                       R"j({"evaluations":[{"state":1,"label":"impossible","score":0.1,"reason":""}]})j",
                       R"j({"evaluations":[{"state":1,"label":"sure","score":0.7,"reason":""}]})j"}
        << (0.8 + 0.1 + 0.7) / 3 << "sure";
    // Here the label does become impossible, yet the score stays the plain mean of 1.0 / 3, about
    // 0.33. The cap of 0.2 needs every judgement to be impossible, not just the resulting label.
    QTest::newRow("two impossible of three")
        << "Свръхдълъг"
        << QStringList{R"j({"evaluations":[{"state":1,"label":"likely","score":0.8,"reason":""}]})j",
                       R"j({"evaluations":[{"state":1,"label":"impossible","score":0.1,"reason":""}]})j",
                       R"j({"evaluations":[{"state":1,"label":"impossible","score":0.1,"reason":""}]})j"}
        << (0.8 + 0.1 + 0.1) / 3 << "impossible";
    // The mean is taken over judgements, not replies: (0.4 + 1.0) / 2 = 0.7, although three
    // replies came. States 0 and 3 do not exist among two states; counting their zeros would give
    // 0.35.
    QTest::newRow("several in one reply, out of range ignored")
        << "Задълбочен"
        << QStringList{R"j({"evaluations":[{"state":1,"label":"likely","score":0.4,"reason":""},
                                           {"state":1,"label":"sure","score":1.0,"reason":""},
                                           {"state":3,"label":"sure","score":0.0,"reason":""},
                                           {"state":0,"label":"sure","score":0.0,"reason":""}]})j",
                       none, none}
        << 0.7 << "sure";
    // Without a label the score stays 0.8. Reading the gap as impossible would have cut it to 0.2.
    QTest::newRow("a missing label is not impossible")
        << "Бърз" << QStringList{R"j({"evaluations":[{"state":1,"score":0.8}]})j"} << 0.8 << "";
    // Two empty lists and a reply without the "evaluations" key leave the state as it started:
    // score 1.0, no label.
    QTest::newRow("named by no reply keeps the top score")
        << "Задълбочен" << QStringList{none, R"j({"x":1})j", none} << 1.0 << "";
    QTest::newRow("fast mode asks once")
        << "Бърз" << QStringList{R"j({"evaluations":[{"state":1,"label":"likely","score":0.3,"reason":""}]})j"}
        << 0.3 << "likely";
}

// Runs evaluateStates() on two states with the row's replies and checks the folded result, the
// request count and the exact prompt.
void AssumptionTreeTest::evaluationFolding()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, replies);
    QFETCH(double, score);
    QFETCH(QString, label);

    Bench bench({{"mode", mode}, {"d", 5}});
    for (const QString& reply : replies)
        bench.reply(parse(reply.toUtf8().constData()));
    const Agents::Literature literature;
    const Direction dir = direction();
    const Agents::GenerationRun run;
    const AgentContext ctx = bench.context();
    Agents::TreeSearch search{ctx, dir, literature, run};
    // Starts from 4 so that the check for 6 below shows the counter grows by the number of states,
    // not by requests, and is added to rather than set anew.
    search.evaluated = 4;
    QList<Agents::TreeNode> states(2);
    states[0].chain = {QStringLiteral("а")};
    states[1].chain = {QStringLiteral("б"), QStringLiteral("в")};
    Agents::evaluateStates(search, states);

    QCOMPARE(bench.model.requestCount(), int(replies.size()));
    // QCOMPARE compares doubles with a tolerance, so means such as 1.6 / 3 need no exact bit
    // pattern.
    QCOMPARE(states[0].score, score);
    QCOMPARE(states[0].label, label);
    QCOMPARE(states[1].score, 1.0); // the second state is never named
    QCOMPARE(states[1].label, QString());
    QCOMPARE(search.evaluated, 6);

    const ModelCall call = bench.call(0);
    QVERIFY(call.system.startsWith(QStringLiteral("Ти си оценителят на състояния в Tree of Thoughts")));
    QCOMPARE(call.effort, QStringLiteral("low"));
    // The look-ahead sentence appears in each mode but "Бърз", and its step number is the "d"
    // setting of 5.
    const QString lookAhead = mode == QStringLiteral("Бърз")
        ? QString()
        : QStringLiteral("Преди оценката проиграй наум следващите стъпки: може ли веригата да се довърши до "
                         "проверима хипотеза за оставащите стъпки до 5? ");
    QCOMPARE(call.prompt, Agents::literatureBlock(ctx, dir, literature)
                 + QStringLiteral("\nОцени всяка верига: доколко води към вярна, нова и проверима хипотеза при "
                                  "ограниченията? Опри се на литературата: подкрепа (цитати) и колко сходни трудове има. ")
                 + lookAhead
                 + QStringLiteral("Етикет: sure, likely или impossible; оценка 0–1.\n\n"
                                  "Състояние 1:\n1. а\n\nСъстояние 2:\n1. б\n2. в\n\n"));
    // The enum limits the model to the three labels; a missing one is still handled, as the row
    // without a label shows.
    QCOMPARE(call.schema.value("properties").toObject().value("evaluations").toObject()
                 .value("items").toObject().value("properties").toObject().value("label").toObject(),
             parse(R"j({"type":"string","enum":["sure","likely","impossible"]})j"));

    // No states: no request.
    QList<Agents::TreeNode> empty;
    Agents::evaluateStates(search, empty);
    QCOMPARE(bench.model.requestCount(), int(replies.size()));
}

// Checks how votes are counted when the model repeats choices, names too many or names ones that
// do not exist, first with two winners wanted and then with one.
void AssumptionTreeTest::voteCountsDistinctPicks()
{
    Bench bench;
    // With two wanted, a reply counts for its first two distinct valid picks. [3,3,1,2] gives a
    // vote to 3 and 1 but not to 2, [0,4,3] to 3 alone, and [2,2] one vote to 2.
    for (const char* best : {"[3,3,1,2]", "[1]", "[0,4,3]", "[]", "[2,2]"})
        bench.reply(parse(QByteArray(R"j({"analysis":"","best":)j") + best + "}"));
    // These five replies are for the second vote below: one pick of choice 2, then four replies
    // without "best".
    bench.reply(R"j({"analysis":"","best":[2]})j");
    for (int i = 0; i < 4; ++i)
        bench.reply(R"j({"analysis":""})j");

    const Agents::Literature literature;
    const Direction dir = direction();
    const Agents::GenerationRun run;
    const AgentContext ctx = bench.context();
    Agents::TreeSearch search{ctx, dir, literature, run};
    QList<Agents::TreeNode> states(4);
    for (int i = 0; i < 4; ++i)
        states[i].chain = {QString::number(i)};
    // Choices 1, 2, 3 are states 3, 0, 2; state 1 takes no part.
    Agents::voteChains(search, states, {3, 0, 2}, 2);
    QCOMPARE(bench.model.requestCount(), 5);
    QCOMPARE(states[3].votes, 2); // choice 1: replies 1 and 2
    QCOMPARE(states[0].votes, 1); // choice 2: only reply 5
    QCOMPARE(states[2].votes, 2); // choice 3: replies 1 and 3
    // -1 means the state was in no vote, which differs from 0, a state that stood in a vote and
    // was not picked.
    QCOMPARE(states[1].votes, -1);
    QVERIFY(bench.call(0).prompt.endsWith(QStringLiteral(
        "\nСравни веригите от допускания. Анализирай накратко всяка и посочи 2-те най-обещаващи (номера), "
        "които най-вероятно водят до вярна, нова и проверима хипотеза при ограниченията.\n\n"
        "Избор 1:\n1. 3\n\nИзбор 2:\n1. 0\n\nИзбор 3:\n1. 2\n\n")));
    // The voters get identical prompts, so a difference between their picks comes from the model
    // alone.
    QCOMPARE(bench.call(4).prompt, bench.call(0).prompt);

    // Want 1; a reply without `best` gives nobody a vote.
    Agents::voteChains(search, states, {1, 2}, 1);
    QCOMPARE(states[1].votes, 0);
    // State 2 had two votes from the first round and now has 1: each vote counts from zero instead
    // of adding to the last.
    QCOMPARE(states[2].votes, 1);
    QVERIFY(bench.call(5).prompt.contains(QStringLiteral("посочи най-обещаващата (номер), които")));
}

// Each row is a whole search with k 3 and b 2. Scores are written "name=label:score"; the expected
// rows stand in the order shown to the user, and "pruned" equals the number of rows marked as cut.
void AssumptionTreeTest::searchKeepsAndPrunes_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("d");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("scores");
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("pruned");
    QTest::addColumn<QStringList>("chains"); // last assumption of each assembled chain

    const QStringList twoFromA = {"A=likely:0.9", "B=likely:0.8", "C=impossible:0.95",
                                  "AA=likely:0.92", "AB=sure:0.95", "AC=impossible:0.1",
                                  "BA=likely:0.6", "BB=likely:0.5", "BC=likely:0.3"};
    // C is capped from 0.95 to 0.2 and falls behind B. At level 2 the two best of all six children
    // stay, both from A. Cut are C and four children, five in all.
    QTest::newRow("breadth-first keeps the best")
        << "BFS" << "Бърз" << 2 << 2 << twoFromA << QStringList()
        << QStringList{"1:A:+", "1:B:+", "1:C:-",
                       "2:AB:+", "2:AA:+", "2:BA:-", "2:BB:-", "2:BC:-", "2:AC:-"}
        << 5 << QStringList{"AB", "AA"};
    // Same scores, but each kept parent first gets its best child: AB for A and BA for B. BA stays
    // with 0.6 while AA goes with 0.92.
    QTest::newRow("beam keeps one child per parent first")
        << "Beam" << "Бърз" << 2 << 2 << twoFromA << QStringList()
        << QStringList{"1:A:+", "1:B:+", "1:C:-",
                       "2:AB:+", "2:AA:-", "2:BA:+", "2:BB:-", "2:BC:-", "2:AC:-"}
        << 5 << QStringList{"AB", "BA"};

    const QStringList impossibleB = {"A=likely:0.9", "B=likely:0.8", "C=likely:0.1",
                                     "AA=likely:0.92", "AB=sure:0.95", "AC=likely:0.5",
                                     "BA=impossible:0.9", "BB=impossible:0.9", "BC=impossible:0.9"};
    // All of B's children are impossible, and BA still gets the place of its parent, ahead of AA
    // with 0.92.
    QTest::newRow("beam takes an impossible best child")
        << "Beam" << "Бърз" << 2 << 2 << impossibleB << QStringList()
        << QStringList{"1:A:+", "1:B:+", "1:C:-",
                       "2:AB:+", "2:AA:-", "2:AC:-", "2:BA:+", "2:BB:-", "2:BC:-"}
        << 5 << QStringList{"AB", "BA"};
    // With the same scores the breadth-first search has no place per parent, so B's branch ends
    // here and A supplies both chains.
    QTest::newRow("breadth-first skips impossible")
        << "BFS" << "Бърз" << 2 << 2 << impossibleB << QStringList()
        << QStringList{"1:A:+", "1:B:+", "1:C:-",
                       "2:AB:+", "2:AA:+", "2:AC:-", "2:BA:-", "2:BB:-", "2:BC:-"}
        << 5 << QStringList{"AB", "AA"};
    // The cap makes B (0.3) and C (0.2) equal at 0.2, and B, proposed first, leads; A keeps 0.1.
    // One state is kept even though count is 2, so the search does not end with nothing.
    QTest::newRow("all impossible keeps the first of the order")
        << "BFS" << "Бърз" << 1 << 2
        << QStringList{"A=impossible:0.1", "B=impossible:0.3", "C=impossible:0.2"} << QStringList()
        << QStringList{"1:B:+", "1:C:-", "1:A:-"} << 2 << QStringList{"B"};
    // B is named by no reply and keeps 1.0, above C with 0.95. The last level keeps count states,
    // here 1, although b is 2.
    QTest::newRow("unnamed state keeps 1.0 and sorts first")
        << "BFS" << "Бърз" << 1 << 1 << QStringList{"A=sure:0.9", "C=sure:0.95"} << QStringList()
        << QStringList{"1:B:+", "1:C:-", "1:A:-"} << 2 << QStringList{"B"};
    // Thorough: the vote reorders the candidates that are not impossible;
    // those outside the vote follow in score order.
    QTest::newRow("breadth-first with votes")
        << "BFS" << "Задълбочен" << 1 << 1
        << QStringList{"A=likely:0.9", "B=likely:0.8", "C=impossible:0.95"} << QStringList{"B", "A"}
        << QStringList{"1:B:+", "1:A:-", "1:C:-"} << 2 << QStringList{"B"};
    // Rows follow the tree, not the levels. A is opened first, and AB and AA complete the two
    // chains wanted, so B is cut with 0.8 without ever being expanded.
    QTest::newRow("depth-first stops at count")
        << "DFS" << "Бърз" << 2 << 2 << twoFromA << QStringList()
        << QStringList{"1:A:+", "2:AB:+", "2:AA:+", "2:AC:-", "1:B:-", "1:C:-"}
        << 3 << QStringList{"AB", "AA"};
    // The pass mark of 0.5 is inclusive. C has 0.9 but is impossible, so its capped 0.2 fails, and
    // one chain comes back where two were wanted.
    QTest::newRow("depth-first passes 0.5, cuts 0.49")
        << "DFS" << "Бърз" << 1 << 2
        << QStringList{"A=likely:0.5", "B=sure:0.49", "C=impossible:0.9"} << QStringList()
        << QStringList{"1:A:+", "1:B:-", "1:C:-"} << 2 << QStringList{"A"};
}

// Runs one row through Agents::generate() and compares rows, counters and the chains behind the
// hypotheses.
void AssumptionTreeTest::searchKeepsAndPrunes()
{
    QFETCH(QString, search);
    QFETCH(QString, mode);
    QFETCH(int, d);
    QFETCH(int, count);
    QFETCH(QStringList, scores);
    QFETCH(QStringList, preferred);
    QFETCH(QStringList, rows);
    QFETCH(int, pruned);
    QFETCH(QStringList, chains);

    Bench bench({{"search", search}, {"mode", mode}, {"d", d}, {"k", 3}, {"b", 2}});
    ScriptedTree script;
    // Splits at the first "=": "AB=sure:0.95" is stored as "AB" with "sure:0.95", which answer()
    // later splits at the colon.
    for (const QString& entry : scores)
        script.scores.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    script.preferred = preferred;
    script.serve(bench);

    const Agents::GenerationResult result =
        Agents::generate(bench.context(), direction(), Agents::Literature{}, count, Agents::GenerationRun{});

    QCOMPARE(rowSummary(result.rows), rows);
    QCOMPARE(result.pruned, pruned);
    QCOMPARE(result.trees, 1);
    QCOMPARE(result.levels, d);
    QStringList assembled;
    // The last assumption names the whole path, so it stands for the chain: "BA" can come only
    // from B.
    for (const Hypothesis& hypothesis : result.hypotheses)
        assembled.append(hypothesis.assumptions.constLast());
    QCOMPARE(assembled, chains);
    // Votes show in the tags only when a vote was held.
    const bool voted = countCalls(bench, QStringLiteral("Сравни веригите")) > 0;
    // A vote is expected exactly when the mode is not "Бърз" and the search is not depth-first.
    QCOMPARE(voted, mode != QStringLiteral("Бърз") && search != QStringLiteral("DFS"));
    if (voted) {
        // Row 1 is B with score 0.8, and all five voters put it first.
        QCOMPARE(result.rows[1].toMap().value("tag").toString(), QStringLiteral("0.80 · 5 гл."));
    } else {
        for (const QVariant& row : result.rows.mid(1))
            QVERIFY(!row.toMap().value("tag").toString().contains(QStringLiteral(" гл.")));
    }
}

// Covers a depth-first search that never finds a full chain and has to stop by its budget.
void AssumptionTreeTest::depthFirstBudget()
{
    // Every chain fails at the last level, so the search runs until its
    // budget of d × 2 × count expansions is used up.
    Bench bench({{"search", "DFS"}, {"d", 3}, {"k", 3}});
    ScriptedTree script;
    script.scores = {{"#1", "likely:0.7"}, {"#2", "likely:0.7"}, {"#3", "likely:0.4"}};
    script.serve(bench);
    const Agents::GenerationResult result =
        Agents::generate(bench.context(), direction(), Agents::Literature{}, 1, Agents::GenerationRun{});

    // The budget is 3 × 2 × 1 = 6. It goes to the root, A, AA, AB, AC and B.
    QCOMPARE(countCalls(bench, QStringLiteral("Предложи ")), 6);
    QCOMPARE(countCalls(bench, QStringLiteral("Сглоби всяка верига")), 0);
    QVERIFY(result.hypotheses.isEmpty());
    QCOMPARE(result.trees, 1);
    QCOMPARE(result.levels, 3);
    // Six expansions of three children make 18 evaluated states. The 9 pruned are the children of
    // AA, AB and AC, which score 0.4; C and B's children still wait when the budget ends and are
    // not counted.
    QCOMPARE(result.evaluated, 18);
    QCOMPARE(result.pruned, 9);
}

// Follows one ordinary tree from the progress reports through the result rows to the assembly
// prompt and the hypotheses.
void AssumptionTreeTest::oneTreeAssemblyAndProgress()
{
    // With b 1 and a count of 2, level 1 keeps one state while the last level keeps two, so both
    // chains share the parent A.
    Bench bench({{"d", 2}, {"k", 2}, {"b", 1}});
    ScriptedTree script;
    script.k = 2;
    script.scores = {{"A", "sure:0.9"}, {"B", "likely:0.4"}, {"AA", "likely:0.456"}, {"AB", "sure:0.8"}};
    script.serve(bench);
    QList<QList<int>> progress;
    Agents::GenerationRun run;
    run.progress = [&progress](int tree, int level, int evaluated) { progress.append({tree, level, evaluated}); };
    const Direction dir = direction();
    const Agents::GenerationResult result =
        Agents::generate(bench.context(), dir, Agents::Literature{}, 2, run);

    // Progress comes once per level, and its third number is a running total: two states at level
    // 1, four after level 2.
    QCOMPARE(progress, (QList<QList<int>>{{1, 1, 2}, {1, 2, 4}}));
    QCOMPARE(result.evaluated, 4);
    QCOMPARE(rowSummary(result.rows), (QStringList{"1:A:+", "1:B:-", "2:AB:+", "2:AA:+"}));
    QCOMPARE(result.rows[1].toMap().value("tag").toString(), QStringLiteral("0.90"));
    QCOMPARE(result.rows[1].toMap().value("tone").toString(), QStringLiteral("ok"));
    QCOMPARE(result.rows[2].toMap().value("tone").toString(), QStringLiteral("cut"));

    const AgentContext ctx = bench.context();
    const ModelCall assembly = bench.calls().constLast();
    QCOMPARE(assembly.effort, QStringLiteral("medium"));
    QVERIFY(assembly.system.startsWith(QStringLiteral("Ти си агентът Генериране")));
    QCOMPARE(assembly.schema, Agents::hypothesisSchema(true));
    // Chains are numbered in the order kept, with the score to two decimals, so 0.456 is printed
    // as 0.46.
    QCOMPARE(assembly.prompt, Agents::literatureBlock(ctx, dir, Agents::Literature{})
                 + QStringLiteral("\nЗапазени вериги от допускания:\n"
                                  "Верига 1 (оценка 0.80):\n1. A\n2. AB\n\n"
                                  "Верига 2 (оценка 0.46):\n1. A\n2. AA\n\n"
                                  "\nСглоби всяка верига в една пълна хипотеза."));
    // The item without a chain is dropped, and so is the one past the chains.
    QCOMPARE(result.hypotheses.size(), 2);
    QCOMPARE(result.hypotheses[0].title, QStringLiteral("Т1"));
    // The scripted items carry just a title and a chain number, so these assumptions are filled in
    // from the chain the item names.
    QCOMPARE(result.hypotheses[0].assumptions, (QStringList{"A", "AB"}));
    QCOMPARE(result.hypotheses[1].assumptions, (QStringList{"A", "AA"}));
    QCOMPARE(result.hypotheses[1].origin, QStringLiteral("generation"));
    QCOMPARE(result.hypotheses[1].direction, dir.title);
}

// Even a deadline that has already passed when the run starts leaves room for one full tree, so
// there is something to assemble.
void AssumptionTreeTest::ultraLongWithExpiredDeadlineBuildsOneTree()
{
    Bench bench({{"d", 1}, {"k", 2}});
    ScriptedTree script;
    script.k = 2;
    script.scores = {{"#1", "likely:0.7"}};
    script.serve(bench);
    int stopAsked = 0;
    Agents::GenerationRun run;
    run.ultraLong = true;
    run.deadline = QDeadlineTimer(0);
    run.stop = [&stopAsked] { ++stopAsked; return false; };
    const Agents::GenerationResult result =
        Agents::generate(bench.context(), direction(), Agents::Literature{}, 1, run);

    QCOMPARE(result.trees, 1);
    // A long run puts a heading above the tree, but with a single tree there is no final choice
    // section.
    QCOMPARE(rowSummary(result.rows), (QStringList{"[Дърво 1]", "1:A:+", "1:B:-"}));
    QCOMPARE(countCalls(bench, QStringLiteral("Предложи ")), 1);
    // With the time already up, the stop callback is not consulted at all.
    QCOMPARE(stopAsked, 0);
    QCOMPARE(result.hypotheses.size(), 1);
}

// Follows three trees whose chains overlap, from the angles in their prompts to the merged final
// choice.
void AssumptionTreeTest::ultraLongDeduplicatesAcrossTrees()
{
    // Trees with an angle propose B, C, D instead of A, B, C; trees 2 and 3
    // find the same chains, and tree 1 shares one with them.
    Bench bench({{"d", 1}, {"k", 3}, {"mode", "Задълбочен"}});
    ScriptedTree script;
    script.angledShift = 1;
    script.scores = {{"A", "likely:0.9"}, {"B", "likely:0.8"}, {"C", "likely:0.7"}, {"D", "sure:0.6"}};
    script.preferred = {"C", "D", "B"};
    script.serve(bench);
    int trees = 0;
    Agents::GenerationRun run;
    run.ultraLong = true;
    run.deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    // The callback is asked once after each tree, so counting the calls counts the trees; the
    // third answer ends the run.
    run.stop = [&trees] { return ++trees == 3; };
    const Agents::GenerationResult result =
        Agents::generate(bench.context(), direction(), Agents::Literature{}, 2, run);

    QCOMPARE(result.trees, 3);
    const QString angle2 = QStringLiteral("механизмът: какво причинява явлението и през какви междинни стъпки");
    const QString angle3 = QStringLiteral("тясното място: кое ограничение определя резултата и какво става, ако се отпусне");
    // Later trees show only their kept states; the final choice shows the
    // unique chains in score order, kept by the final vote.
    QCOMPARE(rowSummary(result.rows),
             (QStringList{"[Дърво 1]", "1:B:+", "1:C:+", "1:A:-",
                          "[Дърво 2 · " + angle2 + "]", "1:C:+", "1:D:+",
                          "[Дърво 3 · " + angle3 + "]", "1:C:+", "1:D:+",
                          "[Избор от 3 дървета]", "1:B:-", "1:C:+", "1:D:+"}));
    // Row 12 is B in the final choice. It had five votes in tree 1, but the final vote prefers C
    // and D, so it shows 0 here and is cut.
    QCOMPARE(result.rows.at(12).toMap().value("tag").toString(), QStringLiteral("0.80 · 0 гл."));
    QCOMPARE(result.rows.constLast().toMap().value("tag").toString(), QStringLiteral("0.60 · 5 гл."));
    // The pruned states are A in tree 1 and B in trees 2 and 3. The last two have no row, and B's
    // loss in the final choice is not added.
    QCOMPARE(result.pruned, 3);
    QCOMPARE(result.evaluated, 9);
    QCOMPARE(result.levels, 1);
    // One vote of five requests per tree, and five more for the final choice.
    QCOMPARE(countCalls(bench, QStringLiteral("Сравни веригите")), 20);

    QStringList proposals;
    for (const ModelCall& call : bench.calls()) {
        if (call.prompt.contains(QStringLiteral("Предложи ")))
            proposals.append(call.prompt);
    }
    QCOMPARE(proposals.size(), 3);
    // The first tree has neither an angle nor earlier chains to avoid.
    QVERIFY(!proposals[0].contains(QStringLiteral("Ъгъл на това дърво")));
    QVERIFY(!proposals[0].contains(QStringLiteral("предишните дървета")));
    QVERIFY(proposals[1].contains("\nЪгъл на това дърво: " + angle2 + "\n"));
    QVERIFY(proposals[1].contains(QStringLiteral("дървета (не ги повтаряй, търси другаде):\n- B\n- C\n\nТекуща")));
    // The list for tree 3 joins the chains of trees 1 and 2 as they were found, so C appears
    // twice; duplicates are merged for the final choice, not here.
    QVERIFY(proposals[2].contains(QStringLiteral("дървета (не ги повтаряй, търси другаде):\n- B\n- C\n- C\n- D\n\nТекуща")));

    QVERIFY(assemblyPrompt(bench).contains(QStringLiteral(
        "\nЗапазени вериги от допускания:\nВерига 1 (оценка 0.70):\n1. C\n\nВерига 2 (оценка 0.60):\n1. D\n\n\nСглоби")));
    QCOMPARE(result.hypotheses.size(), 2);
    QCOMPARE(result.hypotheses[0].assumptions, QStringList{"C"});
    QCOMPARE(result.hypotheses[1].assumptions, QStringList{"D"});
}

// Tree 1 has no angle, so trees 2 to 9 use eight turns and tree 10 starts over with the angle of
// tree 2.
void AssumptionTreeTest::tenthTreeReusesSecondAngle()
{
    Bench bench({{"d", 1}, {"k", 1}});
    ScriptedTree script;
    script.k = 1;
    script.scores = {{"A", "sure:0.9"}};
    script.serve(bench);
    int trees = 0;
    Agents::GenerationRun run;
    run.ultraLong = true;
    run.deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    run.stop = [&trees] { return ++trees == 10; };
    const Agents::GenerationResult result =
        Agents::generate(bench.context(), direction(), Agents::Literature{}, 1, run);

    QCOMPARE(result.trees, 10);
    const QStringList rows = rowSummary(result.rows);
    QVERIFY(rows.contains(QStringLiteral("[Дърво 9 · времето: как явлението се променя по етапи и кога намесата е най-евтина]")));
    QVERIFY(rows.contains(QStringLiteral("[Дърво 10 · механизмът: какво причинява явлението и през какви междинни стъпки]")));
    // The same chain from ten trees is one chain: no vote, one assembled.
    QCOMPARE(countCalls(bench, QStringLiteral("Сравни веригите")), 0);
    // Ten trees each found A, yet the final choice has one row for it.
    QCOMPARE(rows.mid(rows.size() - 2), (QStringList{"[Избор от 10 дървета]", "1:A:+"}));
    QCOMPARE(result.hypotheses.size(), 1);
}

// Checks that a stop ends generate() with Cancelled before the next request goes out, whether it
// comes from the flag or from a callback.
void AssumptionTreeTest::stopFlagEndsSearchBetweenCalls()
{
    // Requests alternate here between proposal and evaluation: 1 stops after the first proposal, 2
    // after the first evaluation, and 4 after the evaluation of level 2, just before the assembly.
    for (const int stopAfter : {1, 2, 4}) {
        Bench bench({{"d", 2}, {"k", 2}, {"b", 1}});
        ScriptedTree script;
        script.k = 2;
        script.scores = {{"#1", "likely:0.7"}, {"#2", "likely:0.7"}};
        std::atomic<int> answered{0};
        std::atomic<bool>* stop = &bench.stop;
        bench.model.setHandler([script, &answered, stop, stopAfter](const LoopbackServer::Request& request) {
            // The flag is raised while a request is being served, so that request is already
            // counted when the search sees it.
            if (++answered == stopAfter)
                stop->store(true);
            LoopbackServer::Reply reply;
            reply.body = chatCompletion(script.answer(modelCall(request).prompt));
            return reply;
        });
        Agents::GenerationResult result;
        // A marker value: as generate() throws, nothing is assigned and -7 must still be there
        // afterwards.
        result.trees = -7;
        QVERIFY_THROWS_EXCEPTION(Cancelled, result = Agents::generate(bench.context(), direction(),
                                                                      Agents::Literature{}, 1,
                                                                      Agents::GenerationRun{}));
        QCOMPARE(bench.model.requestCount(), stopAfter);
        QCOMPARE(result.trees, -7);
    }

    // A stop raised by the progress callback ends the search the same way.
    Bench bench({{"d", 3}, {"k", 1}});
    ScriptedTree script;
    script.k = 1;
    script.scores = {{"#1", "likely:0.7"}};
    script.serve(bench);
    Agents::GenerationRun run;
    run.progress = [](int, int level, int) {
        if (level == 1)
            throw Cancelled();
    };
    QVERIFY_THROWS_EXCEPTION(Cancelled, Agents::generate(bench.context(), direction(),
                                                         Agents::Literature{}, 1, run));
    // The two requests are the proposal and the evaluation of level 1; progress is reported after
    // both, so level 2 never begins.
    QCOMPARE(bench.model.requestCount(), 2);
}

// The deadline decides whether another tree starts, not whether the current one goes on.
void AssumptionTreeTest::treeBegunBeforeTheDeadlineIsFinished()
{
    // The deadline passes while tree 2 is at its first level: tree 2 still
    // runs to its last level, and no tree 3 follows.
    Bench bench({{"d", 2}, {"k", 1}});
    ScriptedTree script;
    script.k = 1;
    script.scores = {{"#1", "likely:0.7"}, {"#2", "likely:0.7"}};
    script.serve(bench);
    Agents::GenerationRun run;
    run.ultraLong = true;
    run.deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    QList<QList<int>> progress;
    // The callback changes the run while generate() is using it. This works as long as generate()
    // reads the deadline from the caller's object; with a copy made at the start the deadline
    // would stay at Forever and the trees would not end.
    Agents::GenerationRun* shared = &run;
    run.progress = [shared, &progress](int tree, int level, int evaluated) {
        progress.append({tree, level, evaluated});
        if (tree == 2 && level == 1)
            shared->deadline = QDeadlineTimer(0);
    };
    const Agents::GenerationResult result =
        Agents::generate(bench.context(), direction(), Agents::Literature{}, 1, run);

    QCOMPARE(result.trees, 2);
    // The evaluated total carries on across trees: tree 2 starts at 3, not at 1.
    QCOMPARE(progress, (QList<QList<int>>{{1, 1, 1}, {1, 2, 2}, {2, 1, 3}, {2, 2, 4}}));
    QCOMPARE(countCalls(bench, QStringLiteral("Предложи ")), 4);
}

// "askedInTree" is the tree during whose first level the finish request is raised. Three proposals
// are two for the complete first tree and one for the tree that is cut, which still counts in
// "trees".
void AssumptionTreeTest::finishEndsALaterTreeAtItsNextState_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("askedInTree");
    QTest::addColumn<int>("trees");
    QTest::addColumn<int>("proposals");

    // Asked at the first level of tree 2: the search ends there.
    QTest::newRow("breadth-first, tree 2") << QStringLiteral("BFS") << 2 << 2 << 3;
    QTest::newRow("depth-first, tree 2") << QStringLiteral("DFS") << 2 << 2 << 3;
    // The first tree is never cut: it is all there is to go on with.
    QTest::newRow("breadth-first, tree 1") << QStringLiteral("BFS") << 1 << 1 << 2;
}

// Unlike the deadline, a finish request cuts a later tree short, and the hypotheses then come from
// the trees completed before.
void AssumptionTreeTest::finishEndsALaterTreeAtItsNextState()
{
    QFETCH(QString, search);
    QFETCH(int, askedInTree);
    QFETCH(int, trees);
    QFETCH(int, proposals);
    Bench bench({{"d", 2}, {"k", 1}, {"search", search}});
    ScriptedTree script;
    script.k = 1;
    script.scores = {{"#1", "likely:0.7"}, {"#2", "likely:0.7"}};
    script.serve(bench);
    Agents::GenerationRun run;
    run.ultraLong = true;
    run.deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    bool finishing = false;
    // Once set, the flag stays set. Without the "finishing ||" part the next progress report, for
    // example level 2 of tree 1, would clear it again.
    run.progress = [&](int tree, int level, int) { finishing = finishing || (tree == askedInTree && level == 1); };
    run.finish = [&finishing] { return finishing; };
    const Agents::GenerationResult result =
        Agents::generate(bench.context(), direction(), Agents::Literature{}, 1, run);

    QCOMPARE(result.trees, trees);
    QCOMPARE(countCalls(bench, QStringLiteral("Предложи ")), proposals);
    QCOMPARE(result.hypotheses.size(), 1);
    // The chain is complete with both assumptions, so in the tree 2 rows it comes from tree 1, and
    // the half-built "A" of tree 2 adds no hypothesis.
    QCOMPARE(result.hypotheses.first().assumptions, (QStringList{"A", "AA"}));
}

// Provides main() with a QCoreApplication and no GUI. The moc output is included below because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(AssumptionTreeTest)
#include "tst_assumptiontree.moc"
