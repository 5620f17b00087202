// Agent Laboratory's finished session as the scientist finds it: the paper is
// the document the results panel opens and the closing chat row names, and
// the reviews of that paper are read in the reviewers' node, beside the paper
// rather than in its place.

#include "BuiltinSessionKit.h"
#include "app/views/ChatRow.h"
#include "app/views/DetailPanel.h"
#include "app/views/ScriptedMessages.h"

#include <QtTest>

#include <algorithm>

using namespace BuiltinSessionKit;

Q_DECLARE_METATYPE(BuiltinSessionKit::Condition)

namespace {

ChatRow makeRow(const QString& key, const QString& kind, const QString& node)
{
    ChatRow row;
    row.key = key;
    row.kind = kind;
    row.node = node;
    return row;
}

} // namespace

class TestAgentLabSession : public QObject
{
    Q_OBJECT

private slots:
    void paperIsTheMainDocument_data();
    void paperIsTheMainDocument();
    void panelRanksAsThePlanSays();
};

void TestAgentLabSession::paperIsTheMainDocument_data()
{
    QTest::addColumn<Condition>("condition");
    for (const Condition condition : {Condition::Clean, Condition::Worded})
        QTest::newRow(conditionName(condition)) << condition;
}

void TestAgentLabSession::paperIsTheMainDocument()
{
    QFETCH(Condition, condition);
    const MethodSession run = runMethod(QStringLiteral("agent-laboratory"), condition);
    QVERIFY2(run.finished, qUtf8Printable(run.errors + u'\n' + run.transcript.right(3000)));

    // The paper's title, as the method's closing word names it.
    QString said;
    for (const QVariant& answer : run.session.answers.value(QString()))
        said += answer.toMap().value(QStringLiteral("text")).toString();
    const QRegularExpressionMatch named = QRegularExpression(QStringLiteral("доклад „([^“]+)“")).match(said);
    QVERIFY2(named.hasMatch(), qUtf8Printable(said));
    const QString paper = named.captured(1);

    QStringList names;
    for (const QVariant& d : run.session.documents)
        names.append(d.toMap().value(QStringLiteral("name")).toString());
    const QString reviewsName = QStringLiteral("Рецензии: ") + paper;
    QCOMPARE(names, (QStringList{reviewsName, paper}));
    QVERIFY(run.document(paper).contains(QStringLiteral("## Приложение: програмите на експериментите")));

    // The card under „Резултати“ and the chat's closing row name the paper.
    QCOMPARE(run.results.value(QStringLiteral("overviewTitle")).toString(), paper);
    QVERIFY(run.results.value(QStringLiteral("hasOverview")).toBool());
    ScriptedViewsKit::Fixture views;
    QList<ChatRow> rows;
    views.views.endMessages(views.context(run.session), rows, makeRow);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows.last().text, ScriptedMessages::doneDocumentRanking.arg(paper));

    // The reviewers' node: each review's decision and score on its result
    // tab, the whole reviews with the meta-review among its answers.
    Sessions::Session shown = run.session;
    shown.selectedNode = QStringLiteral("рецензенти");
    const QVariantMap detail = DetailPanel::detail(views.context(shown));
    QStringList reviewed;
    for (const QVariant& section : detail.value(QStringLiteral("sections")).toList()) {
        const QVariantMap s = section.toMap();
        if (s.value(QStringLiteral("h")).toString() != QStringLiteral("Рецензии на „%1“").arg(paper))
            continue;
        for (const QVariant& item : s.value(QStringLiteral("items")).toList()) {
            const QVariantMap i = item.toMap();
            reviewed.append(i.value(QStringLiteral("t")).toString().section(u':', 0, 0));
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d+(,\\d)?/10$")).match(i.value(QStringLiteral("val")).toString()).hasMatch(),
                     qUtf8Printable(i.value(QStringLiteral("val")).toString()));
            QVERIFY(!i.value(QStringLiteral("sub")).toString().isEmpty());
        }
    }
    QCOMPARE(reviewed, (QStringList{"Рецензент 1", "Рецензент 2", "Рецензент 3", "Мета-рецензия"}));
    const QList<AnswerRow> answers = DetailPanel::answers(views.context(shown));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().text, run.document(reviewsName));
}

// A plan whose metric is an error, and a reward model that scores nothing:
// the panel lists the programs as the method ranked them, the smallest error
// first, each without a reward.
void TestAgentLabSession::panelRanksAsThePlanSays()
{
    using BuiltinRunKit::asks;
    using BuiltinRunKit::latin;
    const MethodSession run = runMethod(
        QStringLiteral("agent-laboratory"), Condition::Clean, [](const BuiltinRunKit::ModelQuestion& q) {
            if (asks(q, "оценки") && asks(q, "отражение"))
                return QJsonObject{{latin("оценки"), QJsonArray()}, {latin("отражение"), QStringLiteral("Нищо ново.")}};
            if (!asks(q, "посока") || !asks(q, "база"))
                return QJsonObject();
            QJsonObject plan = LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
            plan.insert(latin("показател"), QStringLiteral("RMSE на прогнозата"));
            plan.insert(latin("посока"), QStringLiteral("по-малкото е по-добро"));
            return plan;
        });
    QVERIFY2(run.finished, qUtf8Printable(run.errors + u'\n' + run.transcript.right(3000)));

    QStringList ranked;
    QList<double> metrics;
    for (const QVariant& row : run.session.ranking.value(QStringLiteral("rows")).toList()) {
        const QVariantMap r = row.toMap();
        ranked.append(r.value(QStringLiteral("ид")).toString());
        if (r.value(QStringLiteral("показател")).isValid() && !r.value(QStringLiteral("показател")).isNull())
            metrics.append(r.value(QStringLiteral("показател")).toDouble());
    }
    QVERIFY2(metrics.size() >= 2, qUtf8Printable(ranked.join(u' ')));
    QVERIFY2(std::is_sorted(metrics.begin(), metrics.end()), qUtf8Printable(ranked.join(u' ')));
    QStringList shown;
    for (const QVariant& row : run.rows()) {
        shown.append(row.toMap().value(QStringLiteral("id")).toString());
        QVERIFY(!row.toMap().value(QStringLiteral("elo")).isValid() || row.toMap().value(QStringLiteral("elo")).isNull());
    }
    QCOMPARE(shown, ranked);
}

QTEST_MAIN(TestAgentLabSession)
#include "tst_agentlabsession.moc"
