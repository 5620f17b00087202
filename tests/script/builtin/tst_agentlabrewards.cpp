// Agent Laboratory under reward replies that leave programs unscored: the
// chat, the programs' table and the ranking show „—“ and why, unscored
// programs follow the scored ones, and the paper stands on the program its
// rule picks and says which rule that was. Every program runs and gives a
// metric of its own, so the best metric is known: P3 with 12,006.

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

// The programs a reward question shows, by their number in it.
QList<QPair<int, QString>> programsShown(const QString& prompt)
{
    QList<QPair<int, QString>> out;
    const QRegularExpression shown(QStringLiteral("^Програма (\\d+) \\((P\\d+)\\):$"), QRegularExpression::MultilineOption);
    for (auto it = shown.globalMatch(prompt); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append({m.captured(1).toInt(), m.captured(2)});
    }
    return out;
}

// The reward reply: `rewards` for the programs it names by their number,
// and a high reward for each number in `absent`, which no program has.
QJsonObject rewardReply(const ModelQuestion& q, const QVariantMap& rewards, const QVariantList& absent)
{
    const QList<QPair<int, QString>> shown = programsShown(q.prompt);
    QJsonArray scores;
    for (const auto& [number, id] : shown)
        if (rewards.contains(id))
            scores.append(QJsonObject{{latin("програма"), number},
                                      {latin("награда"), rewards.value(id).toDouble()},
                                      {latin("защо"), QStringLiteral("Следва плана.")}});
    for (const QVariant& number : absent)
        scores.append(QJsonObject{{latin("програма"), number.toInt()},
                                  {latin("награда"), 0.99},
                                  {latin("защо"), QStringLiteral("Най-добрата досега.")}});
    const int first = shown.isEmpty() ? 1 : shown.first().second.mid(1).toInt();
    const int next = first == 1 ? 1 : (first - 2) / 2 + 2;
    return QJsonObject{{latin("оценки"), scores}, {latin("отражение"), QStringLiteral("Следва стъпка %1.").arg(next)}};
}

QString bulgarian(double value, const char* format = "%.2f")
{
    return QString::asprintf(format, value).replace(u'.', u',');
}

} // namespace

class TestAgentLabRewards : public QObject
{
    Q_OBJECT

private slots:
    void unscoredProgramsStayUnscored_data();
    void unscoredProgramsStayUnscored();
};

void TestAgentLabRewards::unscoredProgramsStayUnscored_data()
{
    QTest::addColumn<QVariantMap>("rewards");
    QTest::addColumn<QVariantList>("absent");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("basis");
    QTest::addColumn<QString>("rule");

    QTest::newRow("skips the best metric")
        << QVariantMap{{"P1", 0.4}, {"P2", 0.6}, {"P4", 0.5}, {"P6", 0.3}, {"P7", 0.2}} << QVariantList()
        << QStringList{"P2", "P4", "P1", "P6", "P7", "P3", "P5"} << QStringLiteral("P2")
        << QStringLiteral("Основа на доклада е P2: от програмите, които дадоха показател, тя има най-високата награда от "
                          "модела за награда (0,60). Без награда останаха P3 и P5: моделът за награда не ги оцени, затова "
                          "в класацията те са след оценените, с „—“ вместо награда.");
    QTest::newRow("names programs that do not exist")
        << QVariantMap{{"P1", 0.5}, {"P2", 0.7}, {"P4", 0.4}, {"P5", 0.6}, {"P6", 0.3}, {"P7", 0.2}}
        << QVariantList{3, 7} << QStringList{"P2", "P5", "P1", "P4", "P6", "P7", "P3"} << QStringLiteral("P2")
        << QStringLiteral("Основа на доклада е P2: от програмите, които дадоха показател, тя има най-високата награда от "
                          "модела за награда (0,70). Без награда остана P3: моделът за награда не я оцени, затова в "
                          "класацията тя е след оценените, с „—“ вместо награда.");
    QTest::newRow("tie at the top")
        << QVariantMap{{"P1", 0.5}, {"P2", 0.9}, {"P3", 0.9}, {"P4", 0.4}, {"P5", 0.6}, {"P6", 0.3}, {"P7", 0.2}}
        << QVariantList() << QStringList{"P3", "P2", "P5", "P1", "P4", "P6", "P7"} << QStringLiteral("P3")
        << QStringLiteral("Основа на доклада е P3: наградата ѝ (0,90) е най-високата, но е равна с тази на P2, затова "
                          "реши по-големият показател – 12,006 при P3 срещу 11 при P2.");
    QTest::newRow("every reward equal")
        << QVariantMap{{"P1", 0.8}, {"P2", 0.8}, {"P3", 0.8}, {"P4", 0.8}, {"P5", 0.8}, {"P6", 0.8}, {"P7", 0.8}}
        << QVariantList() << QStringList{"P3", "P5", "P2", "P7", "P1", "P4", "P6"} << QStringLiteral("P3")
        << QStringLiteral("Основа на доклада е P3: наградата ѝ (0,80) е най-високата, но е равна с тази на P5, P2, P7, "
                          "P1, P4 и P6, затова реши по-големият показател – 12,006 при P3 срещу 11,5 при P5, 11 при P2, "
                          "10,5 при P7, 10 при P1, 9 при P4 и 8 при P6.");
    QTest::newRow("no reward at all")
        << QVariantMap() << QVariantList() << QStringList{"P3", "P5", "P2", "P7", "P1", "P4", "P6"}
        << QStringLiteral("P3")
        << QStringLiteral("Основа на доклада е P3 – програмата с най-голям показател (12,006): моделът за награда не "
                          "оцени нито една програма, затова и класацията е по показателя, с „—“ вместо награда.");
}

void TestAgentLabRewards::unscoredProgramsStayUnscored()
{
    QFETCH(QVariantMap, rewards);
    QFETCH(QVariantList, absent);
    QFETCH(QStringList, order);
    QFETCH(QString, basis);
    QFETCH(QString, rule);

    Environment env(Environment::Model::Loopback);
    env.server->setResponder([&rewards, &absent](const ModelQuestion& q) {
        const QJsonObject properties = q.schema.value(QStringLiteral("properties")).toObject();
        if (asks(q, "оценки") && asks(q, "отражение"))
            return rewardReply(q, rewards, absent);
        if (!asks(q, "програма") || !properties.value(latin("програма")).toObject().value(QStringLiteral("description"))
                                          .toString().startsWith(SampleReplies::programDescription))
            return QJsonObject();
        QJsonObject reply = LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
        reply.insert(latin("програма"), q.prompt.contains(QStringLiteral("Направи данните"))
                                            ? QStringLiteral("резултат = {данни: [{х: 1}; {х: 2}]; описание: „два реда“}")
                                            : QStringLiteral("резултат = {показател: %1}").arg(metrics().value(programAskedFor(q))));
        return reply;
    });
    Script::RunSetup setup = setupOf(QStringLiteral("agent-laboratory"));
    setParameters(&setup, {{"редакции", 0}, {"ревизии", 0}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));

    // The ranking: scored by reward, then the rest; no reward, no number.
    QStringList ranked;
    for (const QVariant& row : run.log.ofType(QStringLiteral("live")).last().value(QStringLiteral("hyps")).toList()) {
        const QVariantMap r = row.toMap();
        const QString id = r.value(QStringLiteral("ид")).toString();
        ranked.append(id);
        QCOMPARE(r.value(QStringLiteral("показател")).toDouble(), metrics().value(id).replace(u',', u'.').toDouble());
        if (rewards.contains(id))
            QCOMPARE(r.value(QStringLiteral("награда")).toDouble(), rewards.value(id).toDouble());
        else
            QVERIFY2(r.value(QStringLiteral("награда")).isNull(), qUtf8Printable(id));
    }
    QCOMPARE(ranked, order);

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
    QStringList said;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("step")))
        if (e.value(QStringLiteral("node")).toString() == u"награда" && !e.value(QStringLiteral("working")).toBool())
            said.append(e.value(QStringLiteral("text")).toString());
    const QString chat = said.join(u'\n');
    for (const QString& id : metrics().keys()) {
        const QString shown = QStringLiteral("%1: %2").arg(
            id, rewards.contains(id) ? bulgarian(rewards.value(id).toDouble()) : QStringLiteral("—"));
        const QStringList lines = said.filter(QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(shown) + QStringLiteral("[,. ]")));
        QVERIFY2(lines.size() == 1, qUtf8Printable(shown + u'\n' + chat));
        QVERIFY2(lines.first().startsWith(QStringLiteral("Награда на ")), qUtf8Printable(lines.first()));
        if (!rewards.contains(id))
            QVERIFY2(QRegularExpression(QStringLiteral("— \\(моделът за награда не (я|ги) оцени\\)\\.")).match(lines.first()).hasMatch(),
                     qUtf8Printable(lines.first()));
    }
    if (!absent.isEmpty()) {
        QCOMPARE(chat.count(QStringLiteral("Оценките за № 3 и 7 не са взети: такива програми на стъпката няма.")), 4);
        QVERIFY2(!chat.contains(QStringLiteral("0,99")), qUtf8Printable(chat));
    }

    // The paper: its numbers come from the basis, and it says why that one.
    QString interpretation;
    for (const ModelQuestion& q : env.server->questions())
        if (q.prompt.contains(QStringLiteral("Като докторант кажи какво според теб показват числата")))
            interpretation = q.prompt;
    QVERIFY2(interpretation.contains(QStringLiteral("- показател: %1\n").arg(metrics().value(basis))),
             qUtf8Printable(interpretation.right(1500)));
    QString paper;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("document")))
        if (!e.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("Рецензии")))
            paper = e.value(QStringLiteral("text")).toString();
    QVERIFY2(paper.contains(u'*' + rule + QStringLiteral("*\n")),
             qUtf8Printable(paper.mid(paper.indexOf(QStringLiteral("*Основа")), 1200)));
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
    QVERIFY2(answer.contains(QStringLiteral("(най-добра %1, ").arg(basis)), qUtf8Printable(answer));
}

QTEST_MAIN(TestAgentLabRewards)
#include "tst_agentlabrewards.moc"
