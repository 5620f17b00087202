// The experiment and data methods (HypoGeniC, DeLLMa, CodeScientist,
// data-to-paper, Agent Laboratory, AI-Researcher, The AI Scientist and its
// second version, DeepScientist, InternAgent) under a model whose replies
// are awkward as real models' are (AwkwardReplies.h) and an index that mixes
// an off-topic work into every search: each run ends in review, and its
// documents hold up: decisions agree with their scores, listed works are
// cited or judged, tables are consistent, and no hypothesis or action is
// counted twice. Then the single behaviours one by one: HypoGeniC's answer
// column, DeLLMa's repeated actions and CodeScientist's free-text choice.

#include "AwkwardReplies.h"
#include "BuiltinRunKit.h"
#include "DocumentChecks.h"

#include "script/interpreter/ValueOps.h"
#include "script/library/DataTable.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace BuiltinRunKit;
using DocumentChecks::unjudgedReferences;

namespace {

// Every text the scientist reads: chat answers, documents, steps, badges and
// the detail panels with their tables.
QStringList shownTexts(const Run& run)
{
    QStringList out = run.texts(QStringLiteral("answer"));
    out += run.texts(QStringLiteral("document"));
    out += run.texts(QStringLiteral("step"));
    out += run.texts(QStringLiteral("badge"), QStringLiteral("badge"));
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("detail")))
        out.append(QString::fromUtf8(
            QJsonDocument::fromVariant(e.value(QStringLiteral("sections"))).toJson(QJsonDocument::Compact)));
    return out;
}

// The decision a score gives: acceptance from 6 up, the rule the documents state.
QString decisionFor(double score)
{
    return score >= 6 ? QStringLiteral("Приемане") : QStringLiteral("Отхвърляне");
}

double decimal(const QString& text)
{
    return QString(text).replace(u',', u'.').toDouble();
}

// Every review decision in a document next to its score; the number of
// decisions checked, or -1 with `*fault` set on the first that disagrees.
int checkDecisions(const QString& document, QString* fault)
{
    static const QRegularExpression reviewer(
        QStringLiteral("### Рецензент (\\d+): (\\d+)/10, (Приемане|Отхвърляне)"));
    static const QRegularExpression chair(QStringLiteral(
        "\\*\\*(?:Решение на председателя на секцията|Мета-рецензия): (Приемане|Отхвърляне)\\.\\*\\* "
        "Средна обща оценка: (\\d+,\\d) от 10"));
    static const QRegularExpression tableRow(
        QStringLiteral("^\\| \\d+ \\|(?: \\d+ \\|){7} (\\d+) \\| \\d+ \\| (Приемане|Отхвърляне) \\|$"),
        QRegularExpression::MultilineOption);
    int checked = 0;
    for (auto it = reviewer.globalMatch(document); it.hasNext(); ++checked) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(3) != decisionFor(m.captured(2).toInt())) {
            *fault = m.captured();
            return -1;
        }
    }
    for (auto it = tableRow.globalMatch(document); it.hasNext(); ++checked) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(2) != decisionFor(m.captured(1).toInt())) {
            *fault = m.captured();
            return -1;
        }
    }
    for (auto it = chair.globalMatch(document); it.hasNext(); ++checked) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1) != decisionFor(decimal(m.captured(2)))) {
            *fault = m.captured();
            return -1;
        }
    }
    return checked;
}

// The Markdown tables of a document: rows of cells, header first, without
// the rule under the header.
QList<QList<QStringList>> tablesOf(const QString& document)
{
    QList<QList<QStringList>> tables;
    QList<QStringList> current;
    bool inCode = false;
    for (const QString& line : document.split(u'\n')) {
        if (line.startsWith(QStringLiteral("```")))
            inCode = !inCode;
        if (!inCode && line.startsWith(u'|') && line.endsWith(u'|')) {
            if (!line.startsWith(QStringLiteral("|---")))
                current.append(line.mid(1, line.size() - 2).split(u'|'));
            continue;
        }
        if (!current.isEmpty())
            tables.append(current);
        current.clear();
    }
    if (!current.isEmpty())
        tables.append(current);
    return tables;
}

// A fault of a table column: a number with a hyphen for its minus sign, or
// numbers with different counts of decimals; empty when there is none.
QString columnFault(const QList<QStringList>& table)
{
    static const QRegularExpression number(QStringLiteral("^[−-]?\\d+(,(\\d+))?$"));
    for (qsizetype c = 0; c < table.value(0).size(); ++c) {
        QSet<int> decimals;
        for (qsizetype r = 1; r < table.size(); ++r) {
            const QString cell = table[r].value(c).trimmed();
            const QRegularExpressionMatch m = number.match(cell);
            if (!m.hasMatch())
                continue;
            if (cell.startsWith(u'-'))
                return QStringLiteral("hyphen for minus: ") + table[r].join(u'|');
            decimals.insert(int(m.captured(2).size()));
        }
        if (decimals.size() > 1)
            return QStringLiteral("mixed decimals in column „%1“").arg(table[0].value(c).trimmed());
    }
    return {};
}

// The run's model requests, asserted under the method's cap.
bool underCap(const Run& run, const QString& base)
{
    return run.services->modelRequests() > 0 && run.services->modelRequests() < requestCapOf(base);
}

const QStringList awkwardMethods{"hypogenic",  "dellma",           "codescientist", "data-to-paper",
                                 "agent-laboratory", "ai-researcher", "ai-scientist", "ai-scientist-v2",
                                 "deepscientist", "internagent"};

// The methods that end with reviews of a manuscript.
const QStringList reviewingMethods{"agent-laboratory", "ai-scientist", "ai-scientist-v2"};

} // namespace

class TestAwkwardRunsA : public QObject
{
    Q_OBJECT

private slots:
    void methodEndsInReview_data();
    void methodEndsInReview();
    void hypoGenicStopsBeforeAskingWithoutAnAnswerColumn();
    void hypoGenicOffersOnlyAnswerColumns();
    void hypoGenicCountsWhatItsBankShows();
    void dellmaAsksAgainNamingTheRepeatedAction_data();
    void dellmaAsksAgainNamingTheRepeatedAction();
    void codeScientistSaysWhichIdeaAFreeAnswerTook_data();
    void codeScientistSaysWhichIdeaAFreeAnswerTook();
    void testTableScoresUseTheMinusSign();
};

void TestAwkwardRunsA::methodEndsInReview_data()
{
    QTest::addColumn<QString>("base");
    for (const QString& base : awkwardMethods)
        QTest::newRow(qPrintable(base)) << base;
}

void TestAwkwardRunsA::methodEndsInReview()
{
    QFETCH(QString, base);
    Environment env(Environment::Model::Loopback);
    env.server->setResponder(AwkwardReplies::reply);
    env.literature.offTopic = true;
    QString error;
    Script::RunSetup setup = setupWithData(base, &error);
    QVERIFY2(error.isEmpty(), qUtf8Printable(error));
    Run run(std::move(setup), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors() + u'\n' + run.transcript().right(4000)));
    QVERIFY2(underCap(run, base), qPrintable(QString::number(run.services->modelRequests())));

    const QStringList documents = run.texts(QStringLiteral("document"));
    QVERIFY(!documents.isEmpty());
    int decisions = 0;
    for (const QString& document : documents) {
        QString fault;
        const int checked = checkDecisions(document, &fault);
        QVERIFY2(checked >= 0, qUtf8Printable(fault));
        decisions += checked;
        const QStringList unjudged = unjudgedReferences(document);
        QVERIFY2(unjudged.isEmpty(), qUtf8Printable(unjudged.join(u' ') + u'\n' + document.left(4000)));
        for (const QList<QStringList>& table : tablesOf(document)) {
            const QString columns = columnFault(table);
            QVERIFY2(columns.isEmpty(), qUtf8Printable(columns));
        }
        QVERIFY2(!document.contains(QStringLiteral(".:**")), qUtf8Printable(document.left(3000)));
        QVERIFY2(!document.contains(QStringLiteral("(—,")), qUtf8Printable(document.left(3000)));
    }
    // Every reviewer and chair decision was found and checked.
    if (reviewingMethods.contains(base))
        QVERIFY2(decisions >= 3, qPrintable(QString::number(decisions)));

    for (const QString& text : shownTexts(run)) {
        for (const char* word : {"ИСТИНА", "ЛЪЖА", "НИЩО", "null"})
            QVERIFY2(!text.contains(QString::fromUtf8(word)), qUtf8Printable(QString::fromUtf8(word) + u'\n' + text.left(800)));
    }

    // A hypothesis the model repeated is in HypoGeniC's bank once.
    if (base == u"hypogenic") {
        QStringList hypotheses;
        for (const QList<QStringList>& table : tablesOf(documents.first())) {
            if (table[0].value(1).trimmed() != u"хипотеза")
                continue;
            // Equal but for the case or a final period is the same hypothesis.
            for (qsizetype r = 1; r < table.size(); ++r) {
                QString text = table[r].value(1).section(QStringLiteral(": "), 1).trimmed().toLower();
                while (text.endsWith(u'.'))
                    text.chop(1);
                hypotheses.append(text);
            }
        }
        QVERIFY(hypotheses.size() >= 2);
        QCOMPARE(QSet<QString>(hypotheses.begin(), hypotheses.end()).size(), hypotheses.size());
    }
}

void TestAwkwardRunsA::hypoGenicStopsBeforeAskingWithoutAnAnswerColumn()
{
    // An id in every row, a measurement with a value per row, one constant.
    QString csv = QStringLiteral("id,mass,site\n");
    for (int i = 1; i <= 40; ++i)
        csv += QStringLiteral("%1,%2.%3,A\n").arg(i).arg(100 + i).arg(i % 10);
    QString problem;
    Environment env(Environment::Model::Loopback);
    QString error;
    Script::RunSetup setup = setupOf(QStringLiteral("hypogenic"), &error);
    setup.data = Script::DataTable::parse(csv, &problem);
    setup.dataName = QStringLiteral("ids.csv");
    QVERIFY2(setup.data.isList(), qUtf8Printable(problem));
    Run run(std::move(setup), env.services());
    QVERIFY(run.finish());
    QVERIFY(!run.finished());
    QCOMPARE(run.services->modelRequests(), 0);
    QVERIFY2(run.errors().contains(QStringLiteral("Нито една колона на таблицата няма от 2 до 12 различни стойности")),
             qUtf8Printable(run.errors()));
}

void TestAwkwardRunsA::hypoGenicOffersOnlyAnswerColumns()
{
    Environment env(Environment::Model::Loopback);
    env.server->setResponder(AwkwardReplies::reply);
    QString error;
    Run run(setupWithData(QStringLiteral("hypogenic"), &error), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));

    // Both column questions offer exactly the penguins' columns with 2 to 12
    // values; the second tells the model its first answer was not offered.
    QList<ModelQuestion> asked;
    for (const ModelQuestion& q : env.server->questions())
        if (q.prompt.contains(QStringLiteral("Коя колона")))
            asked.append(q);
    QCOMPARE(asked.size(), 2);
    const QJsonArray offered = asked[0].schema.value(QStringLiteral("properties")).toObject()
                                   .value(AwkwardReplies::field("колона")).toObject().value(QStringLiteral("enum")).toArray();
    QCOMPARE(offered, QJsonArray({"species", "island", "sex", "year"}));
    QVERIFY(asked[1].prompt.contains(QStringLiteral("Предишният отговор „%1“ не е сред тези колони").arg(AwkwardReplies::poorColumn)));
    const QString document = run.texts(QStringLiteral("document")).value(0);
    QVERIFY2(document.contains(QStringLiteral("**Отговор:** колоната „year“")), qUtf8Printable(document.left(600)));
}

// A model that proposes a hypothesis never seen before every time it is
// asked: the bank outgrows its size and its weakest leave it. The document
// says how many entered, how many left, and its table shows the rest.
void TestAwkwardRunsA::hypoGenicCountsWhatItsBankShows()
{
    std::atomic<int> proposed{0};
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([&](const ModelQuestion& q) {
        const QString hypotheses = AwkwardReplies::field("хипотези");
        if (!q.schema.value(QStringLiteral("properties")).toObject().contains(hypotheses))
            return QJsonObject();
        QJsonObject object = LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
        QJsonArray fresh;
        for (int i = 0; i < 5; ++i)
            fresh.append(QStringLiteral("Пингвините с маса над %1 g са от вида Gentoo.").arg(3000 + 25 * proposed.fetch_add(1)));
        object.insert(hypotheses, fresh);
        return object;
    });
    QString error;
    Run run(setupWithData(QStringLiteral("hypogenic"), &error), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString document = run.texts(QStringLiteral("document")).value(0);

    static const QRegularExpression entered(QStringLiteral("хипотези, влезли в банката: (\\d+)"));
    static const QRegularExpression left(QStringLiteral("От влезлите (\\d+) хипотез\\S+ отпадна"));
    const QRegularExpressionMatch e = entered.match(document);
    const QRegularExpressionMatch l = left.match(document);
    QVERIFY2(e.hasMatch() && l.hasMatch(), qUtf8Printable(document));
    int shown = 0;
    for (const QList<QStringList>& table : tablesOf(document))
        if (table[0].value(1).trimmed() == u"хипотеза")
            shown += int(table.size()) - 1;
    QVERIFY(l.captured(1).toInt() > 0);
    QCOMPARE(e.captured(1).toInt() - l.captured(1).toInt(), shown);
}

void TestAwkwardRunsA::dellmaAsksAgainNamingTheRepeatedAction_data()
{
    QTest::addColumn<bool>("learns");
    QTest::newRow("the model corrects itself when told") << true;
    QTest::newRow("the model keeps repeating") << false;
}

void TestAwkwardRunsA::dellmaAsksAgainNamingTheRepeatedAction()
{
    QFETCH(bool, learns);
    const QString repeated = QStringLiteral("Засаждане на череши");
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([&](const ModelQuestion& q) {
        const QString actions = AwkwardReplies::field("действия");
        if (!q.schema.value(QStringLiteral("properties")).toObject().contains(actions))
            return QJsonObject();
        QJsonObject object = LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
        const bool told = q.prompt.contains(QStringLiteral("повтаряше"));
        object.insert(actions, learns && told ? QJsonArray{repeated, "Засаждане на ябълки", "Засаждане на праскови"}
                                              : QJsonArray{repeated, repeated + u'.', QStringLiteral("  засаждане на  череши ")});
        return object;
    });
    QString error;
    Run run(setupOf(QStringLiteral("dellma"), &error), env.services());
    QVERIFY(run.finish());

    QStringList actionPrompts;
    for (const ModelQuestion& q : env.server->questions())
        if (q.schema.value(QStringLiteral("properties")).toObject().contains(AwkwardReplies::field("действия")))
            actionPrompts.append(q.prompt);
    QCOMPARE(actionPrompts.size(), learns ? 2 : 3);
    // The schema asks for distinct actions too, in the items' description:
    // no provider rejects a description, while uniqueItems and minItems
    // above 1 are not accepted by every provider's structured output.
    for (const ModelQuestion& q : env.server->questions()) {
        const QJsonObject actions =
            q.schema.value(QStringLiteral("properties")).toObject().value(AwkwardReplies::field("действия")).toObject();
        if (actions.isEmpty())
            continue;
        const QString description =
            actions.value(QStringLiteral("items")).toObject().value(QStringLiteral("description")).toString();
        QVERIFY2(description.contains(QStringLiteral("различно от другите")) && description.contains(QStringLiteral("поне две")),
                 qUtf8Printable(description));
        const QByteArray sent = QJsonDocument(q.schema).toJson(QJsonDocument::Compact);
        QVERIFY(!sent.contains("uniqueItems") && !sent.contains("minItems"));
    }
    for (qsizetype i = 1; i < actionPrompts.size(); ++i)
        QVERIFY2(actionPrompts[i].contains(QStringLiteral("повтаряше едно и също действие: „%1“").arg(repeated)),
                 qUtf8Printable(actionPrompts[i].right(400)));
    if (learns) {
        QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
        const QString document = run.texts(QStringLiteral("document")).value(0);
        for (const char* action : {"Засаждане на череши", "Засаждане на ябълки", "Засаждане на праскови"})
            QVERIFY2(document.contains(QStringLiteral("| %1 |").arg(QString::fromUtf8(action))), qUtf8Printable(document));
    } else {
        QVERIFY(!run.finished());
        QVERIFY2(run.errors().contains(QStringLiteral("За решение трябват поне две действия, а моделът и след 3 опита")),
                 qUtf8Printable(run.errors()));
    }
}

void TestAwkwardRunsA::codeScientistSaysWhichIdeaAFreeAnswerTook_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("modelTakes"); // what the model makes of it; empty: it is not asked
    QTest::addColumn<QString>("idea");
    QTest::addColumn<QString>("said");
    QTest::newRow("an idea's id") << "i2" << "" << "I2" << "";
    QTest::newRow("an idea's number") << " 3 " << "" << "I3" << "";
    QTest::newRow("free text the model reads as an idea")
        << "тази с бандита, моля" << "I2" << "I2" << "Отговорът „тази с бандита, моля“ не назовава идея дословно; разбирам го като I2";
    QTest::newRow("free text that names no idea")
        << "не знам, изненадай ме" << "никоя" << "I1"
        << "Отговорът „не знам, изненадай ме“ не сочи нито една от идеите, затова изпълнявам I1";
}

void TestAwkwardRunsA::codeScientistSaysWhichIdeaAFreeAnswerTook()
{
    QFETCH(QString, answer);
    QFETCH(QString, modelTakes);
    QFETCH(QString, idea);
    QFETCH(QString, said);
    Environment env(Environment::Model::Loopback);
    // Each crossing's idea is titled by its number, so the document shows
    // which one ran.
    env.server->setResponder([&](const ModelQuestion& q) {
        static const QRegularExpression crossing(QStringLiteral("Кръстосване (\\d+)\\."));
        if (const QRegularExpressionMatch m = crossing.match(q.prompt); m.hasMatch()) {
            QJsonObject object = LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
            object.insert(AwkwardReplies::field("заглавие"), QStringLiteral("Идея от кръстосване %1").arg(m.captured(1)));
            return object;
        }
        if (!q.prompt.contains(QStringLiteral("Коя идея има предвид")))
            return QJsonObject();
        return QJsonObject{{AwkwardReplies::field("идея"), modelTakes},
                           {AwkwardReplies::field("защо"), QStringLiteral("бандитът е блокът на втората идея.")}};
    });
    QString error;
    Script::RunSetup setup = setupOf(QStringLiteral("codescientist"), &error);
    setup.interactive = true;
    Run run(std::move(setup), env.services());
    // The first question picks the idea, the second asks for a comment.
    int asks = 0;
    QObject::connect(&run.runner, &Script::MethodRunner::event, &run.runner,
                     [&](const QVariantMap& e) {
                         if (e.value(QStringLiteral("type")).toString() == u"ask")
                             run.runner.answer(asks++ == 0 ? answer : QStringLiteral("Без коментар"));
                     },
                     Qt::DirectConnection);
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors() + u'\n' + run.transcript().right(3000)));
    QCOMPARE(asks, 2);

    bool modelAsked = false;
    for (const ModelQuestion& q : env.server->questions())
        modelAsked = modelAsked || q.prompt.contains(QStringLiteral("Коя идея има предвид"));
    QCOMPARE(modelAsked, !modelTakes.isEmpty());
    // The comment question names the idea taken.
    const QStringList asked = run.texts(QStringLiteral("ask"));
    QVERIFY2(asked.value(1).contains(QStringLiteral("Коментар към идеята")), qUtf8Printable(asked.join(u'\n')));
    const QString document = run.texts(QStringLiteral("document")).value(0);
    const QString answers = run.texts(QStringLiteral("answer")).join(u'\n');
    if (said.isEmpty()) {
        QVERIFY2(!answers.contains(QStringLiteral("Отговорът „")), qUtf8Printable(answers));
    } else {
        QVERIFY2(answers.contains(said), qUtf8Printable(answers));
        QVERIFY2(document.contains(said), qUtf8Printable(document.left(2000)));
    }
    // The plan and the document are of the idea taken.
    const QString title = QStringLiteral("Идея от кръстосване %1").arg(idea.mid(1));
    bool planned = false;
    for (const ModelQuestion& q : env.server->questions())
        planned = planned || (q.prompt.contains(QStringLiteral("Направи план на експеримента"))
                              && q.prompt.contains(QStringLiteral("Идея: ") + title));
    QVERIFY(planned);
    QVERIFY2(document.startsWith(QStringLiteral("# ") + title), qUtf8Printable(document.left(300)));
}

void TestAwkwardRunsA::testTableScoresUseTheMinusSign()
{
    const LibraryRun run =
        callLibrary({QStringLiteral("sravnenie")},
                    QStringLiteral("р = [оц(-3,456); оц(-0,001); оц(2); разлика_текст({разлика: -0,5; грешка: 0,25})]"));
    QVERIFY2(run.ok, qUtf8Printable(run.error));
    // −0,001 shows as 0,00: a minus before zero would mean nothing.
    QCOMPARE(Script::ValueOps::toText(run[QStringLiteral("р")]), QStringLiteral("[−3,46; 0,00; 2,00; −0,50 ± 0,25]"));
}

QTEST_GUILESS_MAIN(TestAwkwardRunsA)
#include "tst_awkwardruns_a.moc"
