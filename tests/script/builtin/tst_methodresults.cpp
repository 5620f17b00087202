// The built-in methods' results agree with what the run did: scores stay on
// their scale, the documents show the numbers the ranking used and count
// what they list, an inspiration is a work that was found, a chain and its
// trends follow the years, an untested hypothesis has no accuracy. Each case
// drives one method with a model that answers the way that exposed the fault.

#include "AwkwardReplies.h"
#include "BuiltinRunKit.h"
#include "DocumentChecks.h"

#include "script/runtime/ReplySchema.h"
#include "services/llm/SampleReplies.h"

#include <QtTest>

using namespace BuiltinRunKit;

namespace {

QJsonObject sample(const ModelQuestion& q)
{
    return LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
}

// The text of the last document named `name`, or of the last one at all.
QString document(const Run& run, const QString& name = {})
{
    QString out;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("document")))
        if (name.isEmpty() || e.value(QStringLiteral("name")).toString() == name)
            out = e.value(QStringLiteral("text")).toString();
    return out;
}

// The rows of the method's last ranking.
QVariantList ranking(const Run& run)
{
    const QList<QVariantMap> rankings = run.log.ofType(QStringLiteral("live"));
    return rankings.isEmpty() ? QVariantList() : rankings.last().value(QStringLiteral("hyps")).toList();
}

QStringList captured(const QString& pattern, const QString& text, int group = 1)
{
    QStringList out;
    const QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(text); it.hasNext();)
        out.append(it.next().captured(group));
    return out;
}

double bulgarianNumber(const QString& text)
{
    return QString(text).replace(u'−', u'-').replace(u',', u'.').toDouble();
}

// The decimals a number is shown with: „12,045“ has 3.
int decimalsOf(const QString& number)
{
    const qsizetype comma = number.indexOf(u',');
    return comma < 0 ? 0 : int(number.size() - comma - 1);
}

// What the run showed the scientist outside its documents: steps, badges,
// node details and chat answers.
QStringList shownTexts(const Run& run)
{
    QStringList out;
    for (const char* type : {"step", "badge", "detail", "answer"})
        for (const QVariantMap& e : run.log.ofType(QString::fromUtf8(type)))
            DocumentChecks::collectTexts(e, &out);
    return out;
}

// A program whose metric is `value`, as the sandbox runs it.
QString programGiving(const QString& value)
{
    return QStringLiteral("резултат = {показател: %1}").arg(value);
}

// True when the question asks for an experiment program.
bool asksForProgram(const ModelQuestion& q)
{
    const QJsonObject properties = q.schema.value(QStringLiteral("properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it)
        if (it.value().toObject().value(QStringLiteral("description")).toString().startsWith(SampleReplies::programDescription))
            return true;
    return false;
}

// The sample reply with `program` as its experiment program.
QJsonObject withProgram(const ModelQuestion& q, const QString& program)
{
    QJsonObject reply = sample(q);
    const QJsonObject properties = q.schema.value(QStringLiteral("properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it)
        if (it.value().toObject().value(QStringLiteral("description")).toString().startsWith(SampleReplies::programDescription))
            reply.insert(it.key(), program);
    return reply;
}

} // namespace

class TestMethodResults : public QObject
{
    Q_OBJECT

private slots:
    void reviewScoresStayOnTheirScale_data();
    void reviewScoresStayOnTheirScale();
    void deepScientistShowsWhatItCompared();
    void deepScientistSurrogateThatNamesNoHypothesis();
    void mooseChemCountsWhatItLists();
    void sciMonInspirationIsAFoundWork_data();
    void sciMonInspirationIsAFoundWork();
    void chainOfIdeasTrendsFollowTheChain();
    void hypoGenicUntestedHasNoAccuracy();
    void coScientistSaysWhichHypothesesItRanks();
    void singleRunsAreSaidToBeSingle();
    void paperMethodsAttachTheirPrograms_data();
    void paperMethodsAttachTheirPrograms();
    void internAgentLeavesUnscoredIdeasUnscored();
    void aiScientistV2PaperReportsItsSeedRuns();
    void deepScientistConfirmsOnlyAboveTheSpread();
    void aiResearcherDevelopsTheBestScoredDirection();
    void dataToPaperSaysWhichRulesFailed();
    void agentLaboratorySaysWhatBecameOfDataAndTitle();
    void sciMonCountsOneSetOfSimilarProblems();
    void chainOfIdeasSaysHowATieWasBroken();
    void hypoGenicComparesWithTheStrongerBaseline();
    void aiScientistReviewListsItsPoints();
    void sciAgentsPathUsesOneDash();
    void sciAgentsClosingWordsAreSentences_data();
    void sciAgentsClosingWordsAreSentences();
    void agentForIdeasSaysWhatTheNoveltyCheckDropped_data();
    void agentForIdeasSaysWhatTheNoveltyCheckDropped();
    void dellmaUncomparedActionHasNoUtility();
    void dataToPaperCountsTheWorksItCites_data();
    void dataToPaperCountsTheWorksItCites();
    void sciMonJudgesTheWorksItSaysItFound();
    void dataToPaperSaysWhenItFoundNoWorks();
    void alphaEvolveCountsTheRequestsItMade_data();
    void alphaEvolveCountsTheRequestsItMade();
    void deepScientistSaysTheCycleLimitWasReached();
};

void TestMethodResults::reviewScoresStayOnTheirScale_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("its own reviewer") << QStringLiteral("ai-scientist");
    QTest::newRow("the shared reviewer") << QStringLiteral("ai-scientist-v2");
}

// A reviewer that gives 5 on the 1–4 criteria, 12 of 10 and 9 of 5: the
// review shows each score at the top of its scale.
void TestMethodResults::reviewScoresStayOnTheirScale()
{
    QFETCH(QString, base);
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([](const ModelQuestion& q) {
        if (!asks(q, "принос"))
            return QJsonObject();
        QJsonObject reply = sample(q);
        for (const char* criterion :
             {"оригиналност", "качество", "яснота", "значимост", "обоснованост", "представяне", "принос"})
            reply.insert(latin(criterion), 5);
        reply.insert(latin("обща_оценка"), 12);
        reply.insert(latin("увереност"), 9);
        return reply;
    });
    Run run(setupOf(base), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    QString reviews;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("document")))
        if (e.value(QStringLiteral("name")).toString().contains(QStringLiteral("ецензии")))
            reviews += e.value(QStringLiteral("text")).toString();
    QVERIFY(!reviews.isEmpty());
    const QStringList ofFour = captured(QStringLiteral("(\\d+)/4\\b"), reviews);
    const QStringList ofTen = captured(QStringLiteral("(\\d+)/10\\b"), reviews);
    QVERIFY(!ofFour.isEmpty() && !ofTen.isEmpty());
    for (const QString& score : ofFour)
        QVERIFY2(score.toInt() >= 1 && score.toInt() <= 4, qUtf8Printable(reviews.left(3000)));
    for (const QString& score : ofTen)
        QVERIFY2(score.toInt() >= 1 && score.toInt() <= 10, qUtf8Printable(reviews.left(3000)));
    QVERIFY2(!reviews.contains(QStringLiteral("5/4")) && !reviews.contains(QStringLiteral("9/5")),
             qUtf8Printable(reviews.left(3000)));
}

// The ranking compares two-run means; the document's appendix shows both
// runs of each program and the mean the comparison used, which is the best
// value of the ranking, with no more decimals than the runs beside it.
void TestMethodResults::deepScientistShowsWhatItCompared()
{
    Environment env;
    Run run(setupOf(QStringLiteral("deepscientist")), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString text = document(run);
    const qsizetype appendix = text.indexOf(QStringLiteral("## Приложение: програмите на експериментите"));
    QVERIFY2(appendix >= 0, qUtf8Printable(text.right(3000)));
    const QString shown = text.mid(appendix);
    QVERIFY2(shown.contains(QStringLiteral("Пускане 2:")), qUtf8Printable(shown));
    const QStringList means =
        captured(QStringLiteral("при второто; средното (−?[\\d,]+) е стойността, с която се сравнява"), shown);
    QVERIFY2(!means.isEmpty(), qUtf8Printable(shown));
    const QRegularExpression pair(QStringLiteral("(−?[\\d,]+) при първото пускане и (−?[\\d,]+) при второто; средното (−?[\\d,]+) е"));
    for (auto it = pair.globalMatch(shown); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QVERIFY2(decimalsOf(m.captured(3)) <= std::max(decimalsOf(m.captured(1)), decimalsOf(m.captured(2))),
                 qUtf8Printable(m.captured(0)));
    }
    double best = -1e300;
    for (const QVariant& row : ranking(run))
        best = std::max(best, row.toMap().value(QStringLiteral("показател")).toDouble());
    bool found = false;
    for (const QString& mean : means)
        found = found || qFuzzyCompare(bulgarianNumber(mean) + 1e6, best + 1e6);
    QVERIFY2(found, qUtf8Printable(QString::number(best) + u'\n' + shown));
}

// A surrogate reply that scores no listed hypothesis leaves UCB nothing to
// choose by: the step says so and names the hypothesis tried instead, and
// no hypothesis is said to be chosen with a score it never got.
void TestMethodResults::deepScientistSurrogateThatNamesNoHypothesis()
{
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([](const ModelQuestion& q) {
        if (!q.prompt.contains(QStringLiteral("Ти си сурогатният модел")))
            return QJsonObject();
        const QJsonObject score{{latin("хипотеза"), 99}, {latin("полза"), 9}, {latin("качество"), 9}, {latin("новост"), 9}};
        return QJsonObject{{latin("оценки"), QJsonArray{score}}};
    });
    Script::RunSetup setup = setupOf(QStringLiteral("deepscientist"));
    setParameters(&setup, {{"цикли", 1}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString steps = run.texts(QStringLiteral("step")).join(u'\n');
    QVERIFY2(!steps.contains(QStringLiteral("Избрана по UCB")), qUtf8Printable(run.transcript().right(4000)));
    QVERIFY2(steps.contains(QStringLiteral("Сурогатът не оцени нито една от изброените хипотези, затова UCB няма по какво "
                                           "да избере; изпитвам най-старата неизпитана, H1.")),
             qUtf8Printable(run.transcript().right(4000)));
}

// The document says how many inspirations the screening kept and how many
// the hypotheses use, and the second is the count of distinct works listed
// under the hypotheses; the chat's count is the document's.
void TestMethodResults::mooseChemCountsWhatItLists()
{
    Environment env;
    Run run(setupOf(QStringLiteral("moose-chem")), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString text = document(run);
    const QStringList kept = captured(QStringLiteral("Вдъхновения след пресяването: (\\d+)"), text);
    const QStringList used = captured(QStringLiteral("всички хипотези заедно стъпват на (\\d+) от тях"), text);
    QVERIFY2(kept.size() == 1 && used.size() == 1, qUtf8Printable(text.left(3000)));
    QSet<QString> inspirations;
    const QRegularExpression block(QStringLiteral("\\*\\*Вдъхновения:\\*\\*\\n((?:- .*\\n?)+)"));
    for (auto it = block.globalMatch(text); it.hasNext();)
        for (const QString& id : captured(QStringLiteral("\\[(W\\d+)\\]"), it.next().captured(1)))
            inspirations.insert(id);
    QVERIFY(!inspirations.isEmpty());
    QVERIFY(used.first().toInt() <= kept.first().toInt());
    // Only the top hypotheses are written out: the document says how many and
    // counts the works those use.
    const QStringList hypotheses = captured(QStringLiteral("Хипотези: (\\d+) в "), text);
    const QStringList shown = captured(QStringLiteral("Тук са най-високо оценените (\\d+) .*?; те стъпват на (\\d+) вдъхновени"), text, 0);
    QVERIFY2(hypotheses.size() == 1 && shown.size() == 1, qUtf8Printable(text.left(3000)));
    const QStringList shownCounts = captured(QStringLiteral("(\\d+)"), shown.first());
    QCOMPARE(int(captured(QStringLiteral("^## \\d+\\. H"), text, 0).size()), shownCounts.first().toInt());
    QVERIFY(shownCounts.first().toInt() < hypotheses.first().toInt());
    QCOMPARE(int(inspirations.size()), shownCounts.last().toInt());
    const QString chat = run.texts(QStringLiteral("answer")).join(u'\n');
    QVERIFY2(chat.contains(QStringLiteral("%1 хипотези в ").arg(hypotheses.first())), qUtf8Printable(chat));
    QVERIFY2(chat.contains(QStringLiteral("на %1 от %2 вдъхновени").arg(used.first(), kept.first())), qUtf8Printable(chat));
}

void TestMethodResults::sciMonInspirationIsAFoundWork_data()
{
    QTest::addColumn<bool>("found");
    QTest::newRow("works found") << true;
    QTest::newRow("nothing found") << false;
}

// An idea's inspiration is a work the run found, named with its id, or the
// idea has none: never the model's free text.
void TestMethodResults::sciMonInspirationIsAFoundWork()
{
    QFETCH(bool, found);
    Environment env;
    env.literature.empty = !found;
    Run run(setupOf(QStringLiteral("scimon")), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString text = document(run);
    const QStringList lines = captured(QStringLiteral("^\\*Вдъхновение:\\*(.*)$"), text);
    if (!found) {
        QVERIFY2(lines.isEmpty(), qUtf8Printable(text.left(3000)));
        return;
    }
    QVERIFY2(!lines.isEmpty(), qUtf8Printable(text.mid(text.indexOf(QStringLiteral("## N1")), 1500)));
    const QString literature = text.mid(text.indexOf(QStringLiteral("## Литература")));
    for (const QString& line : lines) {
        const QStringList ids = captured(QStringLiteral("\\[(W\\d+)\\]\\.$"), line);
        QVERIFY2(ids.size() == 1 && literature.contains(u'[' + ids.first() + u']'), qUtf8Printable(line));
    }
}

// Trends that pair a work with itself, run backwards or point outside the
// chain are left out, and the document says how many; the rest name both
// works by title, older first; the chain is listed by year.
void TestMethodResults::chainOfIdeasTrendsFollowTheChain()
{
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([](const ModelQuestion& q) {
        if (!asks(q, "тенденции"))
            return QJsonObject();
        QJsonObject reply = sample(q);
        QJsonArray trends;
        for (const auto& [from, to] : {std::pair{1, 1}, {2, 1}, {1, 9}, {1, 2}})
            trends.append(QJsonObject{{latin("от"), from}, {latin("към"), to},
                                      {latin("тенденция"), QStringLiteral("По-новият труд мери същото в поле.")}});
        reply.insert(latin("тенденции"), trends);
        return reply;
    });
    Script::RunSetup setup = setupOf(QStringLiteral("chain-of-ideas"));
    setParameters(&setup, {{"клонове", 1}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString text = document(run);
    const QStringList trends =
        captured(QStringLiteral("^- „([^“]+)“ \\((\\d{4})\\) \\[W\\d+\\] → „([^“]+)“ \\((\\d{4})\\) \\[W\\d+\\]: (.*)$"), text, 0);
    QVERIFY2(trends.size() == 1, qUtf8Printable(text.mid(text.indexOf(QStringLiteral("**Тенденции")), 1500)));
    const QRegularExpression trend(QStringLiteral("\\((\\d{4})\\) \\[(W\\d+)\\] → „[^“]+“ \\((\\d{4})\\) \\[(W\\d+)\\]"));
    const QRegularExpressionMatch m = trend.match(trends.first());
    QVERIFY(m.hasMatch());
    QVERIFY(m.captured(2) != m.captured(4));
    QVERIFY(m.captured(1).toInt() <= m.captured(3).toInt());
    QVERIFY2(text.contains(QStringLiteral("- Изпуснати са 3 тенденции от отговора на модела: сочат един и същ труд")), qUtf8Printable(text.left(4000)));
    QVERIFY2(!text.contains(QStringLiteral("трудове 1 → 1")) && !text.contains(QStringLiteral("→ 9")),
             qUtf8Printable(text.left(4000)));
    int last = 0;
    for (const QString& year : captured(QStringLiteral("^- (\\d{4}): "), text)) {
        QVERIFY2(year.toInt() >= last, qUtf8Printable(text.left(4000)));
        last = year.toInt();
    }
    QVERIFY(last > 0);
}

// A hypothesis no example tested has no accuracy in the ranking (the panel
// shows „—“), and every tested one has its accuracy in percent, the same
// number the document's table shows.
void TestMethodResults::hypoGenicUntestedHasNoAccuracy()
{
    Environment env;
    QString error;
    Script::RunSetup setup = setupWithData(QStringLiteral("hypogenic"), &error);
    QVERIFY2(error.isEmpty(), qUtf8Printable(error));
    // A bank larger than the few hypotheses a group tests leaves some untested.
    setParameters(&setup, {{"брой_обучение", 10}, {"банка_размер", 10}, {"най_добри_к", 1}, {"група", 10}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString text = document(run);
    int untested = 0;
    int tested = 0;
    for (const QVariant& r : ranking(run)) {
        const QVariantMap row = r.toMap();
        const int trials = row.value(QStringLiteral("опити")).toInt();
        const QVariant accuracy = row.value(QStringLiteral("точност"));
        if (trials == 0) {
            ++untested;
            QVERIFY2(accuracy.isNull(), qUtf8Printable(accuracy.toString()));
            continue;
        }
        ++tested;
        const double percent = 100.0 * row.value(QStringLiteral("верни")).toInt() / trials;
        QCOMPARE(accuracy.toDouble(), std::round(percent * 10) / 10);
        const QString shown = QString::number(std::round(percent * 10) / 10, 'f', 1).replace(u'.', u',') + QStringLiteral(" %");
        QVERIFY2(text.contains(QStringLiteral("| ") + row.value(QStringLiteral("ид")).toString() + u':') && text.contains(shown),
                 qUtf8Printable(shown + u'\n' + text.left(3000)));
    }
    QVERIFY(untested > 0 && tested > 0);
}

// The document counts every hypothesis the run made; when its ranking holds
// fewer, it says where the others went.
void TestMethodResults::coScientistSaysWhichHypothesesItRanks()
{
    Environment env(Environment::Model::Loopback);
    std::atomic<int> reviews{0};
    env.server->setResponder([&reviews](const ModelQuestion& q) {
        if (!asks(q, "присъда") || !asks(q, "свързани"))
            return QJsonObject();
        QJsonObject reply = sample(q);
        if (reviews++ % 2 == 1)
            reply.insert(latin("присъда"), QStringLiteral("отхвърли"));
        return reply;
    });
    Script::RunSetup setup = setupOf(QStringLiteral("ai-co-scientist"));
    setParameters(&setup, {{"цикли", 1}, {"брой_хипотези", 4}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    QVERIFY(reviews > 1);
    const QString text = document(run, QStringLiteral("Изследователски обзор"));
    const QStringList made = captured(QStringLiteral("хипотези: (\\d+) \\(в класацията (\\d+); отхвърлени от рецензията (\\d+)"), text, 0);
    QVERIFY2(made.size() == 1, qUtf8Printable(text.right(1500)));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("хипотези: (\\d+) \\(в класацията (\\d+); отхвърлени от рецензията (\\d+)")).match(made.first());
    QCOMPARE(m.captured(2).toInt(), int(ranking(run).size()));
    QVERIFY(m.captured(3).toInt() > 0);
    QVERIFY(m.captured(1).toInt() >= m.captured(2).toInt() + m.captured(3).toInt());
    // The evolved variants are reviewed before the tournament: the steps say
    // how many of them play, never that all enter.
    const QString steps = run.texts(QStringLiteral("step")).join(u'\n');
    const QRegularExpressionMatch evolved =
        QRegularExpression(QStringLiteral("(\\d+) нови? варианта? (отиват|отива|влизат)")).match(steps);
    QVERIFY2(evolved.hasMatch(), qUtf8Printable(steps));
    QVERIFY2(evolved.captured(2) != u"влизат", qUtf8Printable(evolved.captured(0)));
    const QRegularExpressionMatch reviewed = QRegularExpression(QStringLiteral("Рецензирани: (\\d+), отхвърлени: (\\d+)"))
                                                 .match(steps, evolved.capturedEnd());
    QVERIFY(reviewed.hasMatch());
    const int variants = evolved.captured(1).toInt();
    const int rejected = reviewed.captured(2).toInt();
    QCOMPARE(reviewed.captured(1).toInt(), variants);
    QVERIFY(rejected > 0);
    QVERIFY2(steps.contains(QStringLiteral("срещи на %1 от %2 ").arg(variants - rejected).arg(variants)), qUtf8Printable(steps));
}

// Methods that run each program once say so rather than claim an improvement
// over noise they never measured; the tree search's repeats are counted as
// runs, not as seeds.
void TestMethodResults::singleRunsAreSaidToBeSingle()
{
    Environment env;
    {
        Run run(setupOf(QStringLiteral("internagent")), env.services());
        QVERIFY(run.finish());
        QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
        const QString text = document(run);
        QVERIFY2(!text.contains(QStringLiteral("методът подобрява базата с")), qUtf8Printable(text.left(3000)));
        QVERIFY2(text.contains(QStringLiteral("Всяка програма е пусната веднъж")), qUtf8Printable(text.left(3000)));
    }
    {
        Run run(setupOf(QStringLiteral("ai-scientist-v2")), env.services());
        QVERIFY(run.finish());
        QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
        const QString said = run.texts(QStringLiteral("answer")).join(u'\n') + run.texts(QStringLiteral("step")).join(u'\n');
        QVERIFY2(!said.contains(QStringLiteral("зърна")), qUtf8Printable(said));
    }
}

void TestMethodResults::paperMethodsAttachTheirPrograms_data()
{
    QTest::addColumn<QString>("base");
    for (const char* base : {"agent-laboratory", "ai-researcher", "ai-scientist-v2", "deepscientist"})
        QTest::newRow(base) << QString::fromUtf8(base);
}

// Every method that writes a report from programs it ran attaches them with
// their output, so each number can be traced to its program.
void TestMethodResults::paperMethodsAttachTheirPrograms()
{
    QFETCH(QString, base);
    Environment env;
    Run run(setupOf(base), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    QString report;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("document")))
        if (!e.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("Рецензии")))
            report = e.value(QStringLiteral("text")).toString();
    QVERIFY2(report.contains(QStringLiteral("## Приложение: програмите на експериментите\n\n### П1. ")),
             qUtf8Printable(report.right(2000)));
    QVERIFY(report.contains(QStringLiteral("Състояние: ")));
}

// Ideas the scorer left out have no score (not 0 on the 1–10 scale); the
// metric is written in one form in the report and with the minus sign in
// every badge.
void TestMethodResults::internAgentLeavesUnscoredIdeasUnscored()
{
    Environment env(Environment::Model::Loopback);
    std::atomic<int> programs{0};
    env.server->setResponder([&programs](const ModelQuestion& q) {
        if (asksForProgram(q))
            return withProgram(q, programGiving(programs++ == 0 ? QStringLiteral("12") : QStringLiteral("11,934")));
        if (!asks(q, "оценки") || !q.prompt.contains(QStringLiteral("по критериите")))
            return QJsonObject();
        // Only the first idea of a list gets its scores.
        QJsonObject reply = sample(q);
        QJsonObject first = reply.value(latin("оценки")).toArray().first().toObject();
        first.insert(latin("идея"), 1);
        reply.insert(latin("оценки"), QJsonArray{first});
        return reply;
    });
    Run run(setupOf(QStringLiteral("internagent")), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    int unscored = 0;
    for (const QVariant& r : ranking(run)) {
        const QVariant score = r.toMap().value(QStringLiteral("оценка"));
        if (score.isNull())
            ++unscored;
        else
            QVERIFY2(score.toDouble() >= 1 && score.toDouble() <= 10, qUtf8Printable(score.toString()));
    }
    QVERIFY2(unscored > 0, qUtf8Printable(run.transcript().right(3000)));
    const QString text = document(run);
    for (const QString& shown : shownTexts(run) + QStringList{text}) {
        const QStringList hyphens = DocumentChecks::hyphensAsDashes(shown);
        QVERIFY2(hyphens.isEmpty(), qUtf8Printable(hyphens.join(QStringLiteral(" | "))));
    }
    // The base metric: in the report's sentences as in its table.
    const QStringList forms = captured(QStringLiteral("\\*\\*Базова програма:\\*\\* показател ([−\\d,]+)\\."), text)
        + captured(QStringLiteral("^\\| база \\| базова програма \\| ([−\\d,]+) \\|"), text)
        + captured(QStringLiteral("срещу ([−\\d,]+) на базата"), text);
    QVERIFY2(forms.size() >= 2, qUtf8Printable(text.left(3000)));
    QVERIFY2(QSet<QString>(forms.cbegin(), forms.cend()).size() == 1, qUtf8Printable(forms.join(u' ')));
}

// The paper reports the reruns of the best node with other seeds, as the
// chat does: the same mean and deviation, with no more decimals than the
// runs beside them, and each rerun's output.
void TestMethodResults::aiScientistV2PaperReportsItsSeedRuns()
{
    Environment env;
    Run run(setupOf(QStringLiteral("ai-scientist-v2")), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString chat = run.texts(QStringLiteral("answer")).join(u'\n');
    const QRegularExpression seeds(QStringLiteral("от (\\d+) независими пускания: средно ([−\\d,]+), стандартно отклонение "
                                                  "([\\d,]+) \\(поотделно: ([^)]+)\\)"));
    const QRegularExpressionMatch said = seeds.match(chat);
    QVERIFY2(said.hasMatch(), qUtf8Printable(chat));
    int runDecimals = 0;
    for (const QString& value : said.captured(4).split(QStringLiteral("; ")))
        runDecimals = std::max(runDecimals, decimalsOf(value));
    QVERIFY2(decimalsOf(said.captured(2)) <= runDecimals && decimalsOf(said.captured(3)) <= runDecimals,
             qUtf8Printable(said.captured(0)));
    QString paper;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("document")))
        if (!e.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("Рецензии")))
            paper = e.value(QStringLiteral("text")).toString();
    QVERIFY2(paper.contains(said.captured(0)), qUtf8Printable(said.captured(0) + u'\n' + paper.right(3000)));
    const QString appendix = paper.mid(paper.indexOf(QStringLiteral("## Приложение")));
    QCOMPARE(appendix.count(QRegularExpression(QStringLiteral("^Пускане \\d+:$"), QRegularExpression::MultilineOption)),
             said.captured(1).toInt() - 1);
}

// Programs whose two runs differ by more than the hypothesis gains: every
// finding stays unconfirmed, says both figures, and the report's table of
// findings shows them.
void TestMethodResults::deepScientistConfirmsOnlyAboveTheSpread()
{
    Environment env(Environment::Model::Loopback);
    std::atomic<int> programs{0};
    env.server->setResponder([&programs](const ModelQuestion& q) {
        if (!asksForProgram(q))
            return QJsonObject();
        // The mean of 50 draws: the two seeds' runs differ by far more than 0,0005.
        return withProgram(q, QStringLiteral("с = 0\nЗА к ОТ 1 ДО 50\n  с = с + СЛУЧАЙНО()\nКРАЙ\n")
                                  + programGiving((programs++ == 0 ? QStringLiteral("0,5") : QStringLiteral("0,5005"))
                                                  + QStringLiteral(" + 0,1 * с / 50")));
    });
    Script::RunSetup setup = setupOf(QStringLiteral("deepscientist"));
    setParameters(&setup, {{"цикли", 2}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString steps = run.texts(QStringLiteral("step")).join(u'\n');
    QVERIFY2(!steps.contains(QStringLiteral(": потвърдена")), qUtf8Printable(steps));
    const QStringList verdicts = captured(
        QStringLiteral("непотвърдена: прирастът \\+0,0005 не надхвърля разсейването между пусканията ([\\d,]+)"), steps);
    QVERIFY2(verdicts.size() == 2, qUtf8Printable(steps));
    QVERIFY(bulgarianNumber(verdicts.first()) > 0.0005);
    const QString text = document(run);
    const QStringList rows = captured(QStringLiteral("^\\| (H\\d+) \\| \\d+ \\| [\\d,]+ \\| [\\d,]+ \\| [\\d,]+ \\| база \\| "
                                                     "\\+[\\d,]+ \\| ([\\d,]+) \\| непотвърдена \\|$"),
                                      text, 2);
    QVERIFY2(rows.size() == 2, qUtf8Printable(text.left(4000)));
    QCOMPARE(bulgarianNumber(rows.first()), bulgarianNumber(verdicts.first()));
}

// The model picks a direction it scored lower than another: the best scored
// is developed, first in the ranking, and the document says why.
void TestMethodResults::aiResearcherDevelopsTheBestScoredDirection()
{
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([](const ModelQuestion& q) {
        if (asks(q, "направления")) {
            QJsonArray directions;
            for (const char* title : {"Корени в дълбочина", "Запаси в стъблото", "Прашец при суша"})
                directions.append(QJsonObject{{latin("заглавие"), QString::fromUtf8(title)},
                                              {latin("описание"), QStringLiteral("Проверимо с програма.")}});
            return QJsonObject{{latin("направления"), directions}};
        }
        if (!asks(q, "избрано"))
            return QJsonObject();
        const auto score = [](int n, int a, int b, int c) {
            return QJsonObject{{latin("направление"), n}, {latin("новост"), a}, {latin("изпълнимост"), b}, {latin("значимост"), c}};
        };
        return QJsonObject{{latin("оценки"), QJsonArray{score(1, 3, 2, 2), score(2, 4, 3, 3), score(3, 2, 2, 2)}},
                           {latin("избрано"), 1},
                           {latin("защо"), QStringLiteral("Най-лесно се проверява.")}};
    });
    Run run(setupOf(QStringLiteral("ai-researcher")), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString steps = run.texts(QStringLiteral("step")).join(u'\n');
    QVERIFY2(steps.contains(QStringLiteral("Избрано направление: Запаси в стъблото")), qUtf8Printable(steps));
    const QVariantList rows = ranking(run);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows.first().toMap().value(QStringLiteral("ид")).toString(), QStringLiteral("D2"));
    const QString text = document(run);
    QVERIFY2(text.contains(QStringLiteral("моделът посочи D1 (7 от 30), но по собствените му оценки най-високо е D2 (10 от 30)")),
             qUtf8Printable(text.mid(text.indexOf(QStringLiteral("## Избор")), 1500)));
}

// An analysis whose output breaks a rule after every repair: the paper says
// so under its title and in the appendix, with each repair.
void TestMethodResults::dataToPaperSaysWhichRulesFailed()
{
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([](const ModelQuestion& q) {
        if (!asksForProgram(q) || !q.prompt.contains(QStringLiteral("План на анализа")))
            return QJsonObject();
        return withProgram(q, QStringLiteral("резултат = {таблици: [{име: „Таблица 1“; заглавие: „Проба“; колони: [„величина“; „p“]; "
                                             "редове: [[„x“; 2]]}]; числа: {наблюдения: 3}}"));
    });
    QString error;
    Script::RunSetup setup = setupWithData(QStringLiteral("data-to-paper"), &error);
    QVERIFY2(error.isEmpty(), qUtf8Printable(error));
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString text = document(run);
    const qsizetype analysis = text.indexOf(QStringLiteral("Анализ на данните\n\nСъстояние: "));
    QVERIFY2(analysis >= 0, qUtf8Printable(text.right(3000)));
    const QString block = text.mid(analysis, text.indexOf(QStringLiteral("\n### "), analysis) - analysis);
    QVERIFY2(block.contains(QStringLiteral("Състояние: програмата мина, но изходът нарушава правилата.")), qUtf8Printable(block));
    QVERIFY2(block.contains(QStringLiteral("Проверки по правилата: 3 поправки – поправка 1: изходът нарушаваше правилата "
                                           "(в таблица „Таблица 1“ p-стойността 2 не е между 0 и 1)")),
             qUtf8Printable(block));
    QVERIFY2(block.contains(QStringLiteral("Накрая изходът пак нарушава правилата")), qUtf8Printable(block));
    QVERIFY2(text.left(text.indexOf(QStringLiteral("\n## "))).contains(QStringLiteral("**Анализът не мина проверките.**")),
             qUtf8Printable(text.left(2000)));
}

// A data program that runs but makes no data, and a report renamed by its
// revision: the chat, the steps and the appendix say the same.
void TestMethodResults::agentLaboratorySaysWhatBecameOfDataAndTitle()
{
    Environment env(Environment::Model::Loopback);
    std::atomic<int> titles{0};
    env.server->setResponder([&titles](const ModelQuestion& q) {
        if (asksForProgram(q) && q.prompt.contains(QStringLiteral("Направи данните")))
            return withProgram(q, QStringLiteral("резултат = {описание: „таблица“}"));
        if (asks(q, "решение") && q.prompt.contains(QStringLiteral("Реши дали да преработиш")))
            return QJsonObject{{latin("решение"), QStringLiteral("преработи")}, {latin("защо"), QStringLiteral("Има поправими слабости.")}};
        if (asks(q, "заглавие") && asks(q, "резюме")) {
            QJsonObject reply = sample(q);
            reply.insert(latin("заглавие"), QStringLiteral("Доклад номер %1").arg(++titles));
            return reply;
        }
        return QJsonObject();
    });
    Script::RunSetup setup = setupOf(QStringLiteral("agent-laboratory"));
    setParameters(&setup, {{"ревизии", 1}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString steps = run.texts(QStringLiteral("step")).join(u'\n');
    QVERIFY2(!steps.contains(QStringLiteral("Данните не станаха")), qUtf8Printable(steps));
    QString report;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("document")))
        if (!e.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("Рецензии")))
            report = e.value(QStringLiteral("text")).toString();
    const qsizetype data = report.indexOf(QStringLiteral("Програмата за данните\n\nСъстояние: "));
    QVERIFY2(data >= 0, qUtf8Printable(report.right(3000)));
    QVERIFY2(!report.mid(data).startsWith(QStringLiteral("Програмата за данните\n\nСъстояние: мина.")),
             qUtf8Printable(report.mid(data, 300)));
    const QStringList written = captured(QStringLiteral("Докладът „([^“]+)“ е написан"), steps);
    QVERIFY(written.size() == 1);
    const QString chat = run.texts(QStringLiteral("answer")).join(u'\n');
    const QStringList announced = captured(QStringLiteral("доклад „([^“]+)“"), chat);
    QVERIFY2(announced.size() == 1 && announced.first() != written.first(), qUtf8Printable(chat));
    QVERIFY2(chat.contains(QStringLiteral("преименуван от „%1“").arg(written.first())), qUtf8Printable(chat));
}

// Every count of works on similar problems, in the steps and the document,
// is one count.
void TestMethodResults::sciMonCountsOneSetOfSimilarProblems()
{
    Environment env;
    Run run(setupOf(QStringLiteral("scimon")), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString all = shownTexts(run).join(u'\n') + u'\n' + document(run);
    const QStringList counts =
        captured(QStringLiteral("(\\d+) труда? с резюме по сходни проблеми|[Тт]рудове по сходни проблеми(?::| –) (\\d+)"), all, 0);
    QVERIFY2(counts.size() >= 2, qUtf8Printable(all.left(3000)));
    QSet<QString> numbers;
    for (const QString& c : counts)
        numbers.insert(captured(QStringLiteral("(\\d+)"), c).first());
    QVERIFY2(numbers.size() == 1, qUtf8Printable(counts.join(QStringLiteral(" | "))));
}

// Three ideas that beat each other in a circle: the tie at the top is said,
// with how it was broken, and the chosen idea leads the ranking.
void TestMethodResults::chainOfIdeasSaysHowATieWasBroken()
{
    Environment env(Environment::Model::Loopback);
    std::atomic<int> ideas{0};
    env.server->setResponder([&ideas](const ModelQuestion& q) {
        if (asks(q, "тенденции")) {
            QJsonObject reply = sample(q);
            reply.insert(latin("заглавие"), QStringLiteral("Клон-%1 идея").arg(++ideas));
            return reply;
        }
        if (asks(q, "заявка") && q.prompt.contains(QStringLiteral("Преработи идеята"))) {
            QJsonObject reply = sample(q);
            reply.insert(latin("заглавие"), captured(QStringLiteral("Идеята „([^“]+)“ вече е описана"), q.prompt).value(0));
            return reply;
        }
        if (!asks(q, "победител"))
            return QJsonObject();
        const int a = captured(QStringLiteral("Идея A:[\\s\\S]*?Клон-(\\d+)"), q.prompt).value(0).toInt();
        const int b = captured(QStringLiteral("Идея B:[\\s\\S]*?Клон-(\\d+)"), q.prompt).value(0).toInt();
        return QJsonObject{{latin("победител"), (a - b + 3) % 3 == 1 ? QStringLiteral("A") : QStringLiteral("B")},
                           {latin("защо"), QStringLiteral("По-ясна е.")}};
    });
    Run run(setupOf(QStringLiteral("chain-of-ideas")), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QVariantList rows = ranking(run);
    QVERIFY(rows.size() == 3);
    for (const QVariant& r : rows)
        QCOMPARE(r.toMap().value(QStringLiteral("победи")).toInt(), 1);
    const QString text = document(run);
    QVERIFY2(text.contains(QStringLiteral("*Равни победи: ")), qUtf8Printable(text.left(2000)));
    const QString chat = run.texts(QStringLiteral("answer")).join(u'\n');
    QVERIFY2(chat.contains(QStringLiteral("са с равни победи")), qUtf8Printable(chat));
    QVERIFY2(chat.contains(rows.first().toMap().value(QStringLiteral("заглавие")).toString()), qUtf8Printable(chat));
}

// The test compares the hypothesis with the stronger of its two baselines:
// prediction without hypotheses and always the most frequent answer.
void TestMethodResults::hypoGenicComparesWithTheStrongerBaseline()
{
    Environment env;
    QString error;
    Script::RunSetup setup = setupWithData(QStringLiteral("hypogenic"), &error);
    QVERIFY2(error.isEmpty(), qUtf8Printable(error));
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString text = document(run);
    const QRegularExpression found(QStringLiteral(
        "предсказва на теста ([\\d,]+) % верни .*? Без хипотези моделът познава ([\\d,]+) %, а ако се отговаря винаги с "
        "най-честия отговор, верни са ([\\d,]+) %\\. Спрямо по-силната от двете основи – (.+?) – хипотезата се справя "
        "(по-добре от|по-зле от|колкото) нея"));
    const QRegularExpressionMatch m = found.match(text);
    QVERIFY2(m.hasMatch(), qUtf8Printable(text.left(3000)));
    const double with = bulgarianNumber(m.captured(1));
    const double without = bulgarianNumber(m.captured(2));
    const double majority = bulgarianNumber(m.captured(3));
    QCOMPARE(m.captured(4), majority > without ? QStringLiteral("винаги най-честия отговор") : QStringLiteral("предсказването без хипотези"));
    const double stronger = std::max(without, majority);
    QCOMPARE(m.captured(5), with > stronger + 0.05 ? QStringLiteral("по-добре от")
                            : with < stronger - 0.05 ? QStringLiteral("по-зле от") : QStringLiteral("колкото"));
}

// Reviewers' points that are whole sentences are listed one a line, never
// run together as „….; …“.
void TestMethodResults::aiScientistReviewListsItsPoints()
{
    Environment env(Environment::Model::Loopback);
    env.server->setResponder(AwkwardReplies::reply);
    Run run(setupOf(QStringLiteral("ai-scientist")), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    QString reviews;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("document")))
        if (e.value(QStringLiteral("name")).toString().endsWith(QStringLiteral(": рецензии")))
            reviews += e.value(QStringLiteral("text")).toString();
    QVERIFY(reviews.contains(QStringLiteral("Слабости")));
    QVERIFY2(!reviews.contains(QStringLiteral(".; ")), qUtf8Printable(reviews.left(3000)));
}

// A line of the proposal's path writes the relation with one kind of dash.
void TestMethodResults::sciAgentsPathUsesOneDash()
{
    Environment env;
    Run run(setupOf(QStringLiteral("sciagents")), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    int relations = 0;
    for (const QString& line : document(run).split(u'\n')) {
        if (!line.contains(QStringLiteral(" — ")))
            continue;
        ++relations;
        QVERIFY2(!line.contains(QStringLiteral(" – ")), qUtf8Printable(line));
    }
    QVERIFY(relations > 0);
}

// Which ideas Агент за идеи's novelty check finds in the literature: none,
// another than the leader of the tournament, the leader alone, the leader
// and another, or every one.
enum class Known { None, Other, Leader, LeaderAndOther, Every };

void TestMethodResults::agentForIdeasSaysWhatTheNoveltyCheckDropped_data()
{
    QTest::addColumn<int>("known");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<bool>("leaderDropped");
    // The closing words on the novelty check: %1 the leader shown live, %2
    // its title, %3 its points, %4 how many ideas were dropped; empty when
    // they say nothing of it.
    QTest::addColumn<QString>("said");
    QTest::newRow("none is known") << int(Known::None) << 0 << false << QString();
    QTest::newRow("another idea is known")
        << int(Known::Other) << 1 << false
        << QStringLiteral(" Проверката за новост махна от класацията 1 идея, която вече е описана в литературата.");
    QTest::newRow("the leader is known")
        << int(Known::Leader) << 1 << true
        << QStringLiteral(" Проверката за новост махна от класацията %1 „%2“, която водеше след турнира с %3: такава "
                          "идея вече е описана в литературата.");
    QTest::newRow("the leader and another are known")
        << int(Known::LeaderAndOther) << 2 << true
        << QStringLiteral(" Проверката за новост махна от класацията %4 идеи, които вече са описани в литературата, сред тях и "
                          "%1 „%2“, която водеше след турнира с %3.");
    QTest::newRow("every idea is known")
        << int(Known::Every) << 3 << true
        << QStringLiteral("Проверката за новост намери вече публикуван труд със същата основна идея за всички %4 "
                          "проверени идеи, сред тях и %1 „%2“, която водеше след турнира с %3, затова класацията е празна;");
}

// Ideas the novelty check finds already published leave the ranking: the
// closing words say how many, by the run's own count, and whether the leader
// the chat showed after the tournament was among them, and name the idea
// that really is first.
void TestMethodResults::agentForIdeasSaysWhatTheNoveltyCheckDropped()
{
    QFETCH(int, known);
    QFETCH(int, dropped);
    QFETCH(bool, leaderDropped);
    QFETCH(QString, said);

    static const QRegularExpression leads(QStringLiteral("води (I\\d+) „(.+)“ с (\\d+ точк[аи])\\.$"));
    Environment env(Environment::Model::Loopback);
    std::atomic<Run*> running{nullptr};
    std::atomic<int> titles{0};
    QMutex mutex;
    bool otherTaken = false;
    env.server->setResponder([&](const ModelQuestion& q) {
        if (asks(q, "резервен_план")) {
            QJsonObject reply = sample(q);
            reply.insert(latin("заглавие"), QStringLiteral("Предложение %1").arg(++titles));
            return reply;
        }
        if (!asks(q, "вече_има"))
            return QJsonObject();
        // The leader the chat shows after the last round.
        QString leader;
        for (const QVariantMap& e : running.load()->log.on(QStringLiteral("step"), QStringLiteral("турнир"))) {
            const QRegularExpressionMatch m = leads.match(e.value(QStringLiteral("text")).toString());
            if (m.hasMatch())
                leader = m.captured(2);
        }
        const bool isLeader = q.prompt.contains(QStringLiteral("Заглавие: %1\n").arg(leader));
        bool found = Known(known) == Known::Every || (isLeader && (Known(known) == Known::Leader || Known(known) == Known::LeaderAndOther));
        if (!isLeader && (Known(known) == Known::Other || Known(known) == Known::LeaderAndOther)) {
            QMutexLocker lock(&mutex);
            found = !otherTaken;
            otherTaken = true;
        }
        return QJsonObject{{latin("вече_има"), found}, {latin("труд"), found ? 1 : 0},
                           {latin("защо"), QStringLiteral("Същият метод за същия проблем.")}};
    });
    Run run(setupOf(QStringLiteral("agent-za-idei")), env.services());
    running = &run;
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));

    // The run's own data: the leader shown live and the ideas dropped.
    QStringList leader;
    for (const QVariantMap& e : run.log.on(QStringLiteral("step"), QStringLiteral("турнир"))) {
        const QRegularExpressionMatch m = leads.match(e.value(QStringLiteral("text")).toString());
        if (m.hasMatch())
            leader = {m.captured(1), m.captured(2), m.captured(3)};
    }
    QVERIFY2(leader.size() == 3, qUtf8Printable(run.transcript().right(3000)));
    const QString text = document(run);
    const qsizetype known_ = text.indexOf(QStringLiteral("## Идеи, които вече са описани в литературата"));
    const QStringList droppedIds = known_ < 0 ? QStringList() : captured(QStringLiteral("^- (I\\d+) · "), text.mid(known_));
    QCOMPARE(droppedIds.size(), dropped);
    QCOMPARE(droppedIds.contains(leader[0]), leaderDropped);

    const QString answer = run.texts(QStringLiteral("answer")).join(u'\n');
    if (said.isEmpty())
        QVERIFY2(!answer.contains(QStringLiteral("Проверката за новост")), qUtf8Printable(answer));
    else
        QVERIFY2(answer.contains(said.arg(leader[0], leader[1], leader[2]).arg(droppedIds.size())),
                 qUtf8Printable(answer + QStringLiteral("\n≠ ") + said.arg(leader[0], leader[1], leader[2]).arg(droppedIds.size())));
    // The novelty step's own line counts the new ideas in words.
    QStringList novelty;
    for (const QVariantMap& e : run.log.on(QStringLiteral("step"), QStringLiteral("новост")))
        novelty << e.value(QStringLiteral("text")).toString();
    const QString checked = QStringLiteral("Проверени са 3 идеи; ");
    QVERIFY2(novelty.contains(checked + (dropped == 3 ? QStringLiteral("нито една от тях не е нова.")
                                                        : QStringLiteral("%1 от тях %2.").arg(3 - dropped).arg(3 - dropped == 1 ? QStringLiteral("е нова") : QStringLiteral("са нови")))),
             qUtf8Printable(novelty.join(u'\n')));
    const QVariantList ranked = ranking(run);
    if (dropped == 3) {
        QVERIFY(ranked.isEmpty());
    } else {
        QVERIFY(!ranked.isEmpty());
        const QVariantMap first = ranked.first().toMap();
        QVERIFY2(answer.contains(QStringLiteral("Първа в класацията е „%1“").arg(first.value(QStringLiteral("заглавие")).toString())),
                 qUtf8Printable(answer));
        QCOMPARE(first.value(QStringLiteral("ид")).toString() == leader[0], !leaderDropped);
    }
}

void TestMethodResults::sciAgentsClosingWordsAreSentences_data()
{
    QTest::addColumn<bool>("awkward");
    QTest::newRow("sample replies") << false;
    QTest::newRow("concepts and texts ending with a period") << true;
}

// The closing words name the best proposal, its scores and its path by its
// two ends, as sentences: concepts that are whole sentences are not strung
// together with arrows, and no sentence ends twice.
void TestMethodResults::sciAgentsClosingWordsAreSentences()
{
    QFETCH(bool, awkward);
    Environment env(Environment::Model::Loopback);
    if (awkward)
        env.server->setResponder(AwkwardReplies::reply);
    Run run(setupOf(QStringLiteral("sciagents")), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString answer = run.texts(QStringLiteral("answer")).join(u'\n');
    for (const char* bad : {"→", ".;", "…;", "..", ". .", ".“."})
        QVERIFY2(!answer.contains(QString::fromUtf8(bad)), qUtf8Printable(answer));
    const QVariantMap best = ranking(run).value(0).toMap();
    const QStringList path = best.value(QStringLiteral("път")).toString().split(QStringLiteral(" → "));
    QVERIFY(path.size() >= 2);
    for (const QString& node : path)
        QVERIFY2(!node.endsWith(u'.'), qUtf8Printable(best.value(QStringLiteral("път")).toString()));
    // Proposals scored as high as the best are named beside it.
    QStringList level;
    for (const QVariant& row : ranking(run).mid(1))
        if (row.toMap().value(QStringLiteral("оценка")) == best.value(QStringLiteral("оценка")))
            level.append(row.toMap().value(QStringLiteral("ид")).toString());
    const QString beside = level.isEmpty() ? QString()
        : QStringLiteral(", наравно с ") + (level.size() == 1 ? level.first() : level.mid(0, level.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" и ") + level.last());
    const QString named = QStringLiteral("Най-високо оценено е %1 (новост %2 и изпълнимост %3 от 10)%4; пътят му от „%5“ до „%6“ има %7 понятия.")
                              .arg(best.value(QStringLiteral("ид")).toString(), best.value(QStringLiteral("новост")).toString(),
                                   best.value(QStringLiteral("изпълнимост")).toString(), beside, path.first(), path.last())
                              .arg(path.size());
    QVERIFY2(answer.contains(named), qUtf8Printable(answer + QStringLiteral("\n≠ ") + named));
}

// An action the model never ranked against another has no utility: the
// document says it was not compared and the ranking leaves its value empty.
void TestMethodResults::dellmaUncomparedActionHasNoUtility()
{
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([](const ModelQuestion& q) {
        if (!asks(q, "подредба"))
            return QJsonObject();
        QJsonArray order;
        for (const QString& line : q.prompt.split(u'\n')) {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+)\\. Състояние: .*Действие: (.*)\\.$")).match(line);
            if (m.hasMatch() && m.captured(2) != u"Без сеитба")
                order.append(m.captured(1).toInt());
        }
        return QJsonObject{{latin("подредба"), order}, {latin("защо"), QStringLiteral("Водата решава.")}};
    });
    Script::RunSetup setup = setupOf(QStringLiteral("dellma"));
    setParameters(&setup, {{"действия_текст", QStringLiteral("Сеитба през март; Сеитба през април; Без сеитба")}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QStringList rows = captured(QStringLiteral("^\\| \\d+ \\| Без сеитба \\| (.*)$"), document(run));
    QVERIFY2(rows.size() == 1, qUtf8Printable(document(run).left(3000)));
    QVERIFY2(rows.first().startsWith(QStringLiteral("— (не е сравнявано) |")), qUtf8Printable(rows.first()));
    bool ranked = false;
    for (const QVariant& r : ranking(run))
        if (r.toMap().value(QStringLiteral("заглавие")).toString() == u"Без сеитба") {
            ranked = true;
            QVERIFY(r.toMap().value(QStringLiteral("очаквана_полезност")).isNull());
        }
    QVERIFY(ranked);
}

void TestMethodResults::dataToPaperCountsTheWorksItCites_data()
{
    QTest::addColumn<int>("cited"); // works each section cites
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

// The paper cites some of the works the search found, or none: the chat
// counts the works the paper's reference list holds, in agreeing forms, and
// no step counts the found works as if they were the paper's.
void TestMethodResults::dataToPaperCountsTheWorksItCites()
{
    QFETCH(int, cited);
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([cited](const ModelQuestion& q) {
        const QString marker = QStringLiteral("Трудове, които статията може да цитира:");
        if (cited == 0 || !asks(q, "текст") || !q.prompt.contains(marker))
            return QJsonObject();
        QStringList ids = captured(QStringLiteral("\\b(W\\d{10})\\b"), q.prompt.mid(q.prompt.indexOf(marker)));
        ids.removeDuplicates();
        QJsonObject reply = sample(q);
        const QString citation = QStringLiteral(" [%1].").arg(ids.mid(0, cited).join(QStringLiteral("; ")));
        reply.insert(latin("текст"), reply.value(latin("текст")).toString() + citation);
        return reply;
    });
    QString error;
    Script::RunSetup setup = setupWithData(QStringLiteral("data-to-paper"), &error);
    QVERIFY2(error.isEmpty(), qUtf8Printable(error));
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString text = document(run);
    const qsizetype at = text.indexOf(QStringLiteral("\n## Литература\n"));
    const QString references = at < 0 ? QString() : text.mid(at, text.indexOf(QStringLiteral("\n## Приложение"), at) - at);
    const int listed = int(captured(QStringLiteral("^- \\[(W\\d+)\\]"), references).size());
    QCOMPARE(listed, cited);
    const QString chat = run.texts(QStringLiteral("answer")).join(u'\n');
    const QStringList found = captured(QStringLiteral("\\b(не )?цитира (нито един|\\d+) от (\\d+) труда, намерени в OpenAlex"), chat, 0);
    QVERIFY2(found.size() == 1, qUtf8Printable(chat));
    const QStringList count = captured(QStringLiteral("цитира (\\d+) от"), found.first());
    QCOMPARE(count.isEmpty() ? 0 : count.first().toInt(), listed);
    QVERIFY2(DocumentChecks::numberDisagreements(chat).isEmpty(), qUtf8Printable(chat));
    // The steps in the chat agree: the search counts what it found, the
    // writing what the paper cites, in the words of the closing answer.
    const QString steps = run.texts(QStringLiteral("step")).join(u'\n');
    QVERIFY2(!steps.contains(QStringLiteral("Трудове: ")), qUtf8Printable(steps));
    QCOMPARE(captured(QStringLiteral("\\b(не )?цитира (нито един|\\d+) от (\\d+) труда, намерени в OpenAlex"), steps, 0), found);
    QVERIFY2(DocumentChecks::numberDisagreements(steps).isEmpty(), qUtf8Printable(steps));
}

// The topics bring a work the search on the problem did not return: the
// count of judged works is the search's count and the topics' together,
// and the step says so.
void TestMethodResults::sciMonJudgesTheWorksItSaysItFound()
{
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([](const ModelQuestion& q) {
        if (!asks(q, "понятие_en"))
            return QJsonObject();
        // Queries the loopback index answers with different leading works.
        QJsonObject reply = sample(q);
        reply.insert(latin("заявка"), QStringLiteral("wheat drought flowering yield"));
        reply.insert(latin("понятие_en"), QStringLiteral("pollen viability"));
        return reply;
    });
    // Half the corpus per search, so the topics can bring a new work.
    Script::RunSetup setup = setupOf(QStringLiteral("scimon"));
    setParameters(&setup, {{"от_източник", 3}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString steps = run.texts(QStringLiteral("step")).join(u'\n');
    const QStringList found = captured(QStringLiteral("Търсенето по проблема намери (\\d+) труда"), steps);
    const QStringList judged = captured(QStringLiteral("^По проблема (?:е|са) \\d+ от (\\d+) преценени труда"), steps);
    QVERIFY2(found.size() == 1 && judged.size() == 1, qUtf8Printable(steps));
    QVERIFY2(judged.first().toInt() > found.first().toInt(), qUtf8Printable(steps));
    const QRegularExpressionMatch parts =
        QRegularExpression(QStringLiteral("преценени труда \\((\\d+) от търсенето по проблема и (\\d+) от темите\\)")).match(steps);
    QVERIFY2(parts.hasMatch(), qUtf8Printable(steps));
    QCOMPARE(parts.captured(1), found.first());
    QCOMPARE(parts.captured(1).toInt() + parts.captured(2).toInt(), judged.first().toInt());
}

// OpenAlex finds nothing for any of the four queries: no novelty is judged
// against no works, and the step says that it could not be checked.
void TestMethodResults::dataToPaperSaysWhenItFoundNoWorks()
{
    Environment env(Environment::Model::Loopback);
    env.literature.empty = true;
    QString error;
    Script::RunSetup setup = setupWithData(QStringLiteral("data-to-paper"), &error);
    QVERIFY2(error.isEmpty(), qUtf8Printable(error));
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    QStringList lines;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("step")))
        if (e.value(QStringLiteral("node")).toString() == u"литература" && !e.value(QStringLiteral("working")).toBool())
            lines.append(e.value(QStringLiteral("text")).toString());
    QCOMPARE(lines, QStringList{QStringLiteral("В OpenAlex не намерих нито един труд по четирите заявки, затова не можах да "
                                               "проверя новостта на целта.")});
    for (const ModelQuestion& q : env.server->questions())
        QVERIFY2(!q.prompt.contains(QStringLiteral("Прецени дали целта е нова")), qUtf8Printable(q.prompt.left(600)));
}

void TestMethodResults::alphaEvolveCountsTheRequestsItMade_data()
{
    QTest::addColumn<bool>("offSchema"); // the first change request is answered off the schema once
    QTest::addColumn<QString>("counted");
    QTest::newRow("every reply fits") << false << QStringLiteral("9 заявки към модела (8 за промени и 1 за насоките)");
    QTest::newRow("a reply asked again")
        << true << QStringLiteral("10 заявки към модела (8 за промени, 1 за насоките и 1 повторен опит)");
}

// Four rounds of two islands make eight change requests, the guidance is
// rewritten once after round 2, and a reply off the schema is asked again:
// the closing words count the requests as the usage does and say what they
// were for.
void TestMethodResults::alphaEvolveCountsTheRequestsItMade()
{
    QFETCH(bool, offSchema);
    QFETCH(QString, counted);
    Environment env(Environment::Model::Loopback);
    std::atomic<bool> spoilt{false};
    env.server->setResponder([&](const ModelQuestion& q) {
        if (offSchema && asks(q, "версии") && !spoilt.exchange(true))
            return QJsonObject{{QStringLiteral("nothing"), 1}};
        return QJsonObject();
    });
    Script::RunSetup setup = setupOf(QStringLiteral("alphaevolve"));
    setParameters(&setup, {{"брой_острови", 2}, {"заявки", 8}, {"насоки_на", 2}, {"миграция_на", 0}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QList<QVariantMap> usage = run.log.ofType(QStringLiteral("usage"));
    QVERIFY(!usage.isEmpty());
    const int calls = usage.last().value(QStringLiteral("calls")).toInt();
    QCOMPARE(calls, int(env.server->questions().size()));
    const QString answer = run.texts(QStringLiteral("answer")).join(u'\n');
    QVERIFY2(answer.startsWith(QStringLiteral("AlphaEvolve свърши след ") + counted), qUtf8Printable(answer));
    QVERIFY2(counted.startsWith(QString::number(calls) + u' '), qUtf8Printable(QString::number(calls)));
}

// The run goes through every cycle the card allows: the closing words say
// that the limit stopped it.
void TestMethodResults::deepScientistSaysTheCycleLimitWasReached()
{
    Environment env;
    Script::RunSetup setup = setupOf(QStringLiteral("deepscientist"));
    setParameters(&setup, {{"цикли", 2}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString answer = run.texts(QStringLiteral("answer")).join(u'\n');
    QVERIFY2(answer.contains(QStringLiteral("След 2 цикъла показателят е ")), qUtf8Printable(answer));
    QVERIFY2(answer.contains(QStringLiteral(". Спрях след цикъл 2: достигнах границата от 2 цикъла. Докладът е „")),
             qUtf8Printable(answer));
}

QTEST_MAIN(TestMethodResults)
#include "tst_methodresults.moc"
