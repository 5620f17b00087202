// The built-in methods' results agree with what the run did: scores stay on
// their scale, the documents show the numbers the ranking used and count
// what they list, an inspiration is a work that was found, a chain and its
// trends follow the years, an untested hypothesis has no accuracy. Each case
// drives one method with a model that answers the way that exposed the fault.

#include "BuiltinRunKit.h"

#include "script/runtime/ReplySchema.h"

#include <QtTest>

using namespace BuiltinRunKit;

namespace {

QString latin(const char* name)
{
    return Script::Bridge::latinName(QString::fromUtf8(name));
}

bool asks(const ModelQuestion& q, const char* field)
{
    return q.schema.value(QStringLiteral("properties")).toObject().contains(latin(field));
}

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
// value of the ranking.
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
    const QStringList used = captured(QStringLiteral("хипотезите стъпват на (\\d+) от тях"), text);
    QVERIFY2(kept.size() == 1 && used.size() == 1, qUtf8Printable(text.left(3000)));
    QSet<QString> inspirations;
    const QRegularExpression block(QStringLiteral("\\*\\*Вдъхновения:\\*\\*\\n((?:- .*\\n?)+)"));
    for (auto it = block.globalMatch(text); it.hasNext();)
        for (const QString& id : captured(QStringLiteral("\\[(W\\d+)\\]"), it.next().captured(1)))
            inspirations.insert(id);
    QVERIFY(!inspirations.isEmpty());
    // Only the top hypotheses are written out, so they use at most as many.
    QVERIFY2(inspirations.size() <= used.first().toInt(), qUtf8Printable(text.left(3000)));
    QVERIFY(used.first().toInt() <= kept.first().toInt());
    const QString chat = run.texts(QStringLiteral("answer")).join(u'\n');
    QVERIFY2(chat.contains(QStringLiteral(" от %1 вдъхновени").arg(kept.first())), qUtf8Printable(chat));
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

QTEST_MAIN(TestMethodResults)
#include "tst_methodresults.moc"
