// Agent Laboratory under reward replies that name programs as the scientist
// sees them (P4), leave programs unscored or name programs outside the step:
// the chat, the programs' table and the ranking show „—“ and why, unscored
// programs follow the scored ones, ties and the unscored go by the plan's
// direction of the metric, and the paper stands on the program its rule
// picks and says which rule that was. Every program runs and gives a metric
// of its own, P3 the largest (12,006) and P6 the smallest (8), or in one case
// all the same.

#include "BuiltinRunKit.h"

#include "script/runtime/ReplySchema.h"

#include <QtTest>

using namespace BuiltinRunKit;

namespace {

// Seven programs by default: P1, then two variants on each of three steps.
const QMap<QString, QString>& metrics()
{
    static const QMap<QString, QString> m{{"P1", "10"},  {"P2", "11"}, {"P3", "12,006"}, {"P4", "9"},
                                          {"P5", "11,5"}, {"P6", "8"},  {"P7", "10,5"}};
    return m;
}

// The program a question asks for, told by its prompt: the reward replies
// name the next step in their reflection, and each variant says its number.
QString programAskedFor(const ModelQuestion& q)
{
    const QRegularExpressionMatch step = QRegularExpression(QStringLiteral("Следва стъпка (\\d+)\\.")).match(q.prompt);
    const QRegularExpressionMatch variant = QRegularExpression(QStringLiteral("вариант (\\d+) пробва")).match(q.prompt);
    if (!step.hasMatch() || !variant.hasMatch())
        return QStringLiteral("P1");
    return QStringLiteral("P%1").arg(1 + (step.captured(1).toInt() - 1) * 2 + variant.captured(1).toInt());
}

// The programs a reward question shows, by the names they have there.
QStringList programsShown(const QString& prompt)
{
    QStringList out;
    const QRegularExpression shown(QStringLiteral("^Програма (P\\d+):$"), QRegularExpression::MultilineOption);
    for (auto it = shown.globalMatch(prompt); it.hasNext();)
        out.append(it.next().captured(1));
    return out;
}

// The names a reward question's schema lets the model choose from.
QStringList programsOffered(const ModelQuestion& q)
{
    const QJsonObject scores = q.schema.value(QStringLiteral("properties")).toObject().value(latin("оценки")).toObject();
    const QJsonObject program = scores.value(QStringLiteral("items"))
                                    .toObject()
                                    .value(QStringLiteral("properties"))
                                    .toObject()
                                    .value(latin("програма"))
                                    .toObject();
    QStringList out;
    for (const QJsonValue& v : program.value(QStringLiteral("enum")).toArray())
        out.append(v.toString());
    return out;
}

// The reward reply: `rewards` for the programs it shows, each named by
// `naming` with # for its number („P#“, „#“), and on every step after the
// first a high reward for each of `strays`, which no program of the step has.
QJsonObject rewardReply(const ModelQuestion& q, const QVariantMap& rewards, const QString& naming,
                        const QStringList& strays)
{
    const QStringList shown = programsShown(q.prompt);
    QJsonArray scores;
    for (const QString& id : shown)
        if (rewards.contains(id))
            scores.append(QJsonObject{{latin("програма"), QString(naming).replace(u'#', id.mid(1))},
                                      {latin("награда"), rewards.value(id).toDouble()},
                                      {latin("защо"), QStringLiteral("Следва плана.")}});
    const int first = shown.isEmpty() ? 1 : shown.first().mid(1).toInt();
    if (first > 1)
        for (const QString& stray : strays)
            scores.append(QJsonObject{{latin("програма"), stray},
                                      {latin("награда"), 0.99},
                                      {latin("защо"), QStringLiteral("Най-добрата досега.")}});
    const int next = first == 1 ? 1 : (first - 2) / 2 + 2;
    return QJsonObject{{latin("оценки"), scores}, {latin("отражение"), QStringLiteral("Следва стъпка %1.").arg(next)}};
}

// The programs a chat line of the reward model gives a figure: „P4: 0,60“
// or „P4: —“.
QStringList programsWithFigures(const QString& line)
{
    static const QRegularExpression figure(QStringLiteral("\\b(P\\d+): (—|\\d)"));
    QStringList out;
    for (auto it = figure.globalMatch(line); it.hasNext();)
        out.append(it.next().captured(1));
    return out;
}

QString bulgarian(double value, const char* format = "%.2f")
{
    return QString::asprintf(format, value).replace(u'.', u',');
}

// The plan's reply: the sample plan with the metric and its direction as
// the test gives them.
QJsonObject planReply(const ModelQuestion& q, const QString& metric, const QString& direction)
{
    QJsonObject reply = LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
    reply.insert(latin("показател"), metric);
    reply.insert(latin("посока"), direction);
    return reply;
}

const QString higher = QStringLiteral("по-голямото е по-добро");
const QString lower = QStringLiteral("по-малкото е по-добро");

} // namespace

class TestAgentLabRewards : public QObject
{
    Q_OBJECT

private slots:
    void rewardsAndRankingFollowThePlan_data();
    void rewardsAndRankingFollowThePlan();
};

void TestAgentLabRewards::rewardsAndRankingFollowThePlan_data()
{
    QTest::addColumn<QVariantMap>("rewards");
    QTest::addColumn<QString>("naming");
    QTest::addColumn<QStringList>("strays");
    QTest::addColumn<QStringList>("notTaken");
    QTest::addColumn<QString>("metric");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("smallerBetter");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("parents");
    QTest::addColumn<QString>("basis");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("said");

    const QString accuracy = QStringLiteral("дял на верните прогнози");
    const QString rmse = QStringLiteral("RMSE на прогнозата на добива");

    QTest::newRow("skips the best metric")
        << QVariantMap{{"P1", 0.4}, {"P2", 0.6}, {"P4", 0.5}, {"P6", 0.3}, {"P7", 0.2}} << QStringLiteral("P#")
        << QStringList() << QStringList() << accuracy << higher << false << false
        << QStringList{"P2", "P4", "P1", "P6", "P7", "P3", "P5"} << QStringList{"P4<P2", "P5<P1", "P6<P2", "P7<P4"}
        << QStringLiteral("P2")
        << QStringLiteral("Основа на доклада е P2: от програмите, които дадоха показател, тя има най-високата награда от "
                          "модела за награда (0,60). Без награда останаха P3 и P5: моделът за награда не ги оцени, затова "
                          "в класацията те са след оценените, с „—“ вместо награда.")
        << QStringLiteral("награда 0,60");
    QTest::newRow("names programs outside the step by bare numbers")
        << QVariantMap{{"P1", 0.5}, {"P2", 0.7}, {"P4", 0.4}, {"P5", 0.6}, {"P6", 0.3}, {"P7", 0.2}} << QStringLiteral("#")
        << QStringList{"P1", "12"}
        << QStringList{"Оценката за P1 не е взета: програмата е от по-ранна стъпка, а моделът за награда оценяваше %1.",
                       "Оценката за „12“ не е взета: такава програма няма, а моделът за награда оценяваше %1."}
        << accuracy << higher << false << false << QStringList{"P2", "P5", "P1", "P4", "P6", "P7", "P3"}
        << QStringList{"P4<P2", "P5<P1", "P6<P2", "P7<P5"} << QStringLiteral("P2")
        << QStringLiteral("Основа на доклада е P2: от програмите, които дадоха показател, тя има най-високата награда от "
                          "модела за награда (0,70). Без награда остана P3: моделът за награда не я оцени, затова в "
                          "класацията тя е след оценените, с „—“ вместо награда.")
        << QStringLiteral("награда 0,70");
    QTest::newRow("tie at the top")
        << QVariantMap{{"P1", 0.5}, {"P2", 0.9}, {"P3", 0.9}, {"P4", 0.4}, {"P5", 0.6}, {"P6", 0.3}, {"P7", 0.2}}
        << QStringLiteral("p#") << QStringList() << QStringList() << accuracy << higher << false << false
        << QStringList{"P3", "P2", "P5", "P1", "P4", "P6", "P7"} << QStringList{"P4<P3", "P5<P2", "P6<P3", "P7<P2"}
        << QStringLiteral("P3")
        << QStringLiteral("Основа на доклада е P3: наградата ѝ (0,90) е най-високата, но е равна с тази на P2, затова "
                          "реши по-големият показател (по плана по-голямото е по-добро) – 12,006 при P3 срещу 11 при P2.")
        << QStringLiteral("награда 0,90 – равна с P2, затова е избрана по по-големия показател, 12,006");
    QTest::newRow("every reward equal")
        << QVariantMap{{"P1", 0.8}, {"P2", 0.8}, {"P3", 0.8}, {"P4", 0.8}, {"P5", 0.8}, {"P6", 0.8}, {"P7", 0.8}}
        << QStringLiteral("Програма P#") << QStringList() << QStringList() << accuracy << higher << false << false
        << QStringList{"P3", "P5", "P2", "P7", "P1", "P4", "P6"} << QStringList{"P4<P3", "P5<P2", "P6<P3", "P7<P5"}
        << QStringLiteral("P3")
        << QStringLiteral("Основа на доклада е P3: наградата ѝ (0,80) е най-високата, но е равна с тази на P5, P2, P7, "
                          "P1, P4 и P6, затова реши по-големият показател (по плана по-голямото е по-добро) – 12,006 при "
                          "P3 срещу 11,5 при P5, 11 при P2, 10,5 при P7, 10 при P1, 9 при P4 и 8 при P6.")
        << QStringLiteral("награда 0,80 – равна с P5, P2, P7, P1, P4 и P6, затова е избрана по по-големия показател, 12,006");
    QTest::newRow("every reward and every metric equal")
        << QVariantMap{{"P1", 0.8}, {"P2", 0.8}, {"P3", 0.8}, {"P4", 0.8}, {"P5", 0.8}, {"P6", 0.8}, {"P7", 0.8}}
        << QStringLiteral("P#") << QStringList() << QStringList() << accuracy << higher << true << false
        << QStringList{"P1", "P2", "P3", "P4", "P5", "P6", "P7"} << QStringList{"P4<P1", "P5<P2", "P6<P1", "P7<P2"}
        << QStringLiteral("P1")
        << QStringLiteral("Основа на доклада е P1: наградата ѝ (0,80) е най-високата, но е равна с тази на P2, P3, P4, "
                          "P5, P6 и P7, а показателят им е същият (10), затова реши по-ранната програма.")
        << QStringLiteral("награда 0,80 – равна с P2, P3, P4, P5, P6 и P7 по награда и по показател, затова е избрана "
                          "по-ранната програма");
    QTest::newRow("no reward at all")
        << QVariantMap() << QStringLiteral("P#") << QStringList() << QStringList() << accuracy << higher << false << false
        << QStringList{"P3", "P5", "P2", "P7", "P1", "P4", "P6"} << QStringList{"P4<P3", "P5<P2", "P6<P3", "P7<P5"}
        << QStringLiteral("P3")
        << QStringLiteral("Основа на доклада е P3 – програмата с най-голям показател (12,006; по плана по-голямото е "
                          "по-добро): моделът за награда не оцени нито една програма, затова и класацията е по "
                          "показателя, от най-големия към най-малкия, с „—“ вместо награда.")
        << QStringLiteral("без награда – моделът за награда не оцени нито една програма, затова е избрана по най-големия "
                          "показател, 12,006");
    QTest::newRow("smaller is better, no reward at all")
        << QVariantMap() << QStringLiteral("P#") << QStringList() << QStringList() << rmse << lower << false << true
        << QStringList{"P6", "P4", "P1", "P7", "P2", "P5", "P3"} << QStringList{"P4<P1", "P5<P2", "P6<P4", "P7<P1"}
        << QStringLiteral("P6")
        << QStringLiteral("Основа на доклада е P6 – програмата с най-малък показател (8; по плана по-малкото е "
                          "по-добро): моделът за награда не оцени нито една програма, затова и класацията е по "
                          "показателя, от най-малкия към най-големия, с „—“ вместо награда.")
        << QStringLiteral("без награда – моделът за награда не оцени нито една програма, затова е избрана по най-малкия "
                          "показател, 8");
    QTest::newRow("smaller is better, tie at the top")
        << QVariantMap{{"P1", 0.5}, {"P2", 0.9}, {"P3", 0.9}, {"P4", 0.4}, {"P5", 0.6}, {"P6", 0.3}, {"P7", 0.2}}
        << QStringLiteral("P#") << QStringList() << QStringList() << rmse << lower << false << true
        << QStringList{"P2", "P3", "P5", "P1", "P4", "P6", "P7"} << QStringList{"P4<P2", "P5<P3", "P6<P2", "P7<P3"}
        << QStringLiteral("P2")
        << QStringLiteral("Основа на доклада е P2: наградата ѝ (0,90) е най-високата, но е равна с тази на P3, затова "
                          "реши по-малкият показател (по плана по-малкото е по-добро) – 11 при P2 срещу 12,006 при P3.")
        << QStringLiteral("награда 0,90 – равна с P3, затова е избрана по по-малкия показател, 11");
    // A direction outside the two choices: the metric's name decides.
    QTest::newRow("an error metric without a direction")
        << QVariantMap() << QStringLiteral("P#") << QStringList() << QStringList()
        << QStringLiteral("средна абсолютна грешка на прогнозата") << QStringLiteral("—") << false << true
        << QStringList{"P6", "P4", "P1", "P7", "P2", "P5", "P3"} << QStringList{"P4<P1", "P5<P2", "P6<P4", "P7<P1"}
        << QStringLiteral("P6")
        << QStringLiteral("Основа на доклада е P6 – програмата с най-малък показател (8; по плана по-малкото е "
                          "по-добро): моделът за награда не оцени нито една програма, затова и класацията е по "
                          "показателя, от най-малкия към най-големия, с „—“ вместо награда.")
        << QStringLiteral("без награда – моделът за награда не оцени нито една програма, затова е избрана по най-малкия "
                          "показател, 8");
}

// Seven programs, each with a metric of its own, under reward replies that
// name programs by the names the scientist sees, leave some unscored or
// name programs outside the step; the plan says which way the metric goes.
// The scores are taken by those names, the chat says what was not taken
// and why, and the ranking, the parents of the variants and the paper's
// basis follow the reward and then the plan's direction.
void TestAgentLabRewards::rewardsAndRankingFollowThePlan()
{
    QFETCH(QVariantMap, rewards);
    QFETCH(QString, naming);
    QFETCH(QStringList, strays);
    QFETCH(QStringList, notTaken);
    QFETCH(QString, metric);
    QFETCH(QString, direction);
    QFETCH(bool, flat);
    QFETCH(bool, smallerBetter);
    // Every program's metric: its own, or one for all.
    const auto metricOf = [flat](const QString& id) { return flat ? QStringLiteral("10") : metrics().value(id); };
    QFETCH(QStringList, order);
    QFETCH(QStringList, parents);
    QFETCH(QString, basis);
    QFETCH(QString, rule);
    QFETCH(QString, said);

    QMutex mutex;
    QStringList numberings; // reward questions whose prompt and schema name different programs
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([&](const ModelQuestion& q) {
        const QJsonObject properties = q.schema.value(QStringLiteral("properties")).toObject();
        if (asks(q, "оценки") && asks(q, "отражение")) {
            if (programsOffered(q) != programsShown(q.prompt)) {
                QMutexLocker lock(&mutex);
                numberings.append(programsShown(q.prompt).join(u' ') + QStringLiteral(" / ")
                                  + programsOffered(q).join(u' '));
            }
            return rewardReply(q, rewards, naming, strays);
        }
        if (asks(q, "посока") && asks(q, "база"))
            return planReply(q, metric, direction);
        if (!asks(q, "програма") || !properties.value(latin("програма")).toObject().value(QStringLiteral("description"))
                                          .toString().startsWith(SampleReplies::programDescription))
            return QJsonObject();
        QJsonObject reply = LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
        reply.insert(latin("програма"), q.prompt.contains(QStringLiteral("Направи данните"))
                                            ? QStringLiteral("резултат = {данни: [{х: 1}; {х: 2}]; описание: „два реда“}")
                                            : QStringLiteral("резултат = {показател: %1}").arg(metricOf(programAskedFor(q))));
        return reply;
    });
    Script::RunSetup setup = setupOf(QStringLiteral("agent-laboratory"));
    setParameters(&setup, {{"редакции", 0}, {"ревизии", 0}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    QVERIFY2(numberings.isEmpty(), qUtf8Printable(numberings.join(u'\n')));
    const QString way = smallerBetter ? lower : higher;

    // The ranking: scored by reward, then the rest; no reward, no number;
    // each variant grown from the parent the ranking of its step put first.
    QStringList ranked;
    QStringList grown;
    for (const QVariant& row : run.log.ofType(QStringLiteral("live")).last().value(QStringLiteral("hyps")).toList()) {
        const QVariantMap r = row.toMap();
        const QString id = r.value(QStringLiteral("ид")).toString();
        ranked.append(id);
        QCOMPARE(r.value(QStringLiteral("показател")).toDouble(), metricOf(id).replace(u',', u'.').toDouble());
        if (rewards.contains(id))
            QCOMPARE(r.value(QStringLiteral("награда")).toDouble(), rewards.value(id).toDouble());
        else
            QVERIFY2(r.value(QStringLiteral("награда")).isNull(), qUtf8Printable(id));
        if (id.mid(1).toInt() >= 4)
            grown.append(id + u'<' + r.value(QStringLiteral("родител")).toString());
    }
    QCOMPARE(ranked, order);
    grown.sort();
    QCOMPARE(grown, parents);

    // The programs' table in the diagram: the same order, „—“ without a reward.
    QVariantMap table;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("detail")))
        if (e.value(QStringLiteral("node")).toString() == u"програми")
            table = e.value(QStringLiteral("sections")).toList().value(0).toMap().value(QStringLiteral("table")).toMap();
    const QStringList columns = table.value(QStringLiteral("columns")).toStringList();
    QStringList tabled;
    for (const QVariant& row : table.value(QStringLiteral("rows")).toList()) {
        const QStringList cells = row.toStringList();
        const QString id = cells.value(columns.indexOf(QStringLiteral("програма")));
        tabled.append(id);
        QCOMPARE(cells.value(columns.indexOf(QStringLiteral("награда"))),
                 rewards.contains(id) ? bulgarian(rewards.value(id).toDouble()) : QStringLiteral("—"));
    }
    QCOMPARE(tabled, order);

    // The chat: each program's reward as it came, or „—“ with the reason.
    QStringList rewardLines;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("step")))
        if (e.value(QStringLiteral("node")).toString() == u"награда" && !e.value(QStringLiteral("working")).toBool())
            rewardLines.append(e.value(QStringLiteral("text")).toString());
    const QString chat = rewardLines.join(u'\n');
    QCOMPARE(rewardLines.size(), 4);
    for (const QString& id : metrics().keys()) {
        const QString shown = QStringLiteral("%1: %2").arg(
            id, rewards.contains(id) ? bulgarian(rewards.value(id).toDouble()) : QStringLiteral("—"));
        const QStringList lines = rewardLines.filter(QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(shown) + QStringLiteral("[,. ]")));
        QVERIFY2(lines.size() == 1, qUtf8Printable(shown + u'\n' + chat));
        QVERIFY2(lines.first().startsWith(QStringLiteral("Награда на ")), qUtf8Printable(lines.first()));
        if (!rewards.contains(id))
            QVERIFY2(QRegularExpression(QStringLiteral("— \\(моделът за награда не (я|ги) оцени\\)\\.")).match(lines.first()).hasMatch(),
                     qUtf8Printable(lines.first()));
    }
    // A score not taken is said once on the line of its step, naming the
    // programs that step scored, and never a program the line gives a figure.
    static const QRegularExpression notTakenSentence(QStringLiteral("Оценк\\w+ за ([^:]+) не (е взета|са взети)"),
                                                     QRegularExpression::UseUnicodePropertiesOption);
    for (qsizetype step = 0; step < rewardLines.size(); ++step) {
        const QString& line = rewardLines.at(step);
        const QStringList figures = programsWithFigures(line);
        for (auto it = notTakenSentence.globalMatch(line); it.hasNext();) {
            const QString named = it.next().captured(1);
            for (const QString& id : figures)
                QVERIFY2(!QRegularExpression(QStringLiteral("\\b%1\\b").arg(id)).match(named).hasMatch(), qUtf8Printable(line));
        }
        const QString scored = figures.size() == 2 ? figures.join(QStringLiteral(" и ")) : figures.join(QString());
        for (const QString& sentence : notTaken)
            QCOMPARE(line.count(sentence.arg(scored)), step == 0 ? 0 : 1);
        if (notTaken.isEmpty())
            QVERIFY2(!notTakenSentence.match(line).hasMatch(), qUtf8Printable(line));
    }
    QVERIFY2(!chat.contains(QStringLiteral("0,99")), qUtf8Printable(chat));
    if (rewards.isEmpty())
        QVERIFY2(rewardLines.last().endsWith(QStringLiteral("по показателя (%1) води %2 (%3).").arg(way, basis, metricOf(basis))),
                 qUtf8Printable(rewardLines.last()));

    // The plan states its direction where the scientist reads it.
    bool planSaysWay = false;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("detail")))
        if (e.value(QStringLiteral("node")).toString() == u"постдок")
            for (const QVariant& section : e.value(QStringLiteral("sections")).toList())
                for (const QVariant& item : section.toMap().value(QStringLiteral("items")).toList())
                    planSaysWay = planSaysWay || item.toMap().value(QStringLiteral("t")).toString() == QStringLiteral("Показател: ") + way;
    QVERIFY(planSaysWay);

    // The paper: its numbers come from the basis, and it says why that one.
    QString interpretation;
    for (const ModelQuestion& q : env.server->questions())
        if (q.prompt.contains(QStringLiteral("Като докторант кажи какво според теб показват числата")))
            interpretation = q.prompt;
    QVERIFY2(interpretation.contains(QStringLiteral("- показател: %1\n").arg(metricOf(basis))),
             qUtf8Printable(interpretation.right(1500)));
    QVERIFY2(interpretation.contains(QStringLiteral("Посока на показателя: %1\n").arg(way)), qUtf8Printable(interpretation.left(1500)));
    QString paper;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("document")))
        if (!e.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("Рецензии")))
            paper = e.value(QStringLiteral("text")).toString();
    QVERIFY2(paper.contains(u'*' + rule + QStringLiteral("*\n")),
             qUtf8Printable(paper.mid(paper.indexOf(QStringLiteral("*Основа")), 1200)));
    const QString ranking = smallerBetter ? QStringLiteral("от най-малкия към най-големия") : QStringLiteral("от най-големия към най-малкия");
    QVERIFY2(paper.endsWith(QStringLiteral("по наградата, а при равна или липсваща награда по показателя, %1 (по плана %2).").arg(ranking, way)),
             qUtf8Printable(paper.right(400)));
    const qsizetype appendix = paper.indexOf(QStringLiteral("## Приложение"));
    QVERIFY(appendix >= 0);
    const QRegularExpressionMatch first =
        QRegularExpression(QStringLiteral("^### .*?Програма (P\\d+) \\(([^)]*)\\)(.*)$"), QRegularExpression::MultilineOption)
            .match(paper, appendix);
    QVERIFY2(first.hasMatch(), qUtf8Printable(paper.mid(appendix, 600)));
    QCOMPARE(first.captured(1), basis);
    QCOMPARE(first.captured(2), rewards.contains(basis) ? QStringLiteral("награда ") + bulgarian(rewards.value(basis).toDouble())
                                                        : QStringLiteral("без награда"));
    QCOMPARE(first.captured(3), QStringLiteral(" – основа на доклада"));
    const QString answer = run.texts(QStringLiteral("answer")).join(u'\n');
    QVERIFY2(answer.contains(QStringLiteral("(най-добра %1, %2), ").arg(basis, said)), qUtf8Printable(answer));
}

QTEST_MAIN(TestAgentLabRewards)
#include "tst_agentlabrewards.moc"
