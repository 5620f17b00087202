// Every built-in research method run to its end under three conditions
// (BuiltinSessionKit.h) and read as the scientist reads the session it
// leaves: the ranking's rows are named, documents and their headings carry
// no final full stop, a document's title is its first line only, reference
// lists hold only works the text names or the method judged, and a search
// that found nothing is said plainly in the documents (and only then), a
// ranked title is never cut with an ellipsis, the panel's best value is a
// number the documents show, and all the method writes uses the dash, the
// minus sign and number agreement of Bulgarian text. Then SciMON's unknown
// novelty on the saved session, and the searching methods with no index to
// reach: a failed search is not reported as an empty one. The document the
// panel opens and the closing row names is the method's paper or its own
// result, and the reviews of a paper are read in the node that wrote them.

#include "BuiltinSessionKit.h"
#include "app/views/DetailPanel.h"
#include "script/builtin/DocumentChecks.h"

#include <QtTest>

#include <atomic>
#include <cmath>

using namespace BuiltinSessionKit;

Q_DECLARE_METATYPE(BuiltinSessionKit::Condition)

namespace {

// What every searching method's document says when the index found nothing.
const QString noWorksNote = QStringLiteral("Търсенето в OpenAlex не намери нито един труд");

// The methods whose material is the literature itself (seed ideas, chains of
// works, a corpus of inspirations, a core paper, a graph of abstracts): with
// nothing found they stop at once and say why, instead of spending requests.
const QStringList builtOnWorks{"agent-za-idei", "chain-of-ideas", "moose-chem", "researchagent", "sciagents"};
const QString noWorksStop = QStringLiteral("OpenAlex не намери нито един труд");

QString json(const QVariant& value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

// A program shown as a table cell or an item (its lines end in КРАЙ): the
// hyphens in it are the language's.
bool isProgram(const QString& text)
{
    static const QRegularExpression end(QStringLiteral("^\\s*КРАЙ(\\s|$)"), QRegularExpression::MultilineOption);
    return text.contains(u'\n') && end.match(text).hasMatch();
}

// Every text of a value but programs, at any depth.
void collectTexts(const QVariant& value, QStringList* out)
{
    DocumentChecks::collectTexts(value, out, isProgram);
}

// What the method itself wrote for the scientist to read: its documents,
// steps and badges, chat lines, node details and results panel.
QStringList methodTexts(const MethodSession& run)
{
    QStringList out = run.documents();
    for (const Sessions::LiveEntry& step : run.session.live)
        out << step.text << step.badge;
    for (const Sessions::ChatEntry& line : run.session.extra)
        out << line.text;
    out << run.session.nodeBadges.values();
    // Each node's details as its panel shows them.
    ScriptedViewsKit::Fixture views;
    for (auto it = run.session.details.cbegin(); it != run.session.details.cend(); ++it) {
        Sessions::Session shown = run.session;
        shown.selectedNode = it.key();
        collectTexts(DetailPanel::detail(views.context(shown)), &out);
    }
    collectTexts(run.results.value("tiles"), &out);
    for (const QVariant& row : run.rows())
        out << row.toMap().value("title").toString();
    out << run.results.value("unit").toString();
    return out;
}

// The numbers written in a text, in its Bulgarian form (decimal comma, the
// minus sign or a hyphen).
QList<double> numbersIn(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("(?<![\\w,])([−-]?)(\\d+)(?:,(\\d+))?(?![\\w])"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    QList<double> out;
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double magnitude = (m.captured(2) + u'.' + (m.captured(3).isEmpty() ? QStringLiteral("0") : m.captured(3))).toDouble();
        out.append(m.captured(1).isEmpty() ? magnitude : -magnitude);
    }
    return out;
}

} // namespace

class TestBuiltinSessions : public QObject
{
    Q_OBJECT

private slots:
    void methodLeavesAReadableSession_data();
    void methodLeavesAReadableSession();
    void sciMonRanksNothingOnUnknownNovelty();
    void searchThatFailsIsNotAnEmptySearch_data();
    void searchThatFailsIsNotAnEmptySearch();
    void ideaAgentShowsOneOrderOfCheckedIdeas();
    void countOfOneAgrees_data();
    void countOfOneAgrees();
    void aiScientistLeadsWithTheIdeaItRan();
    void mainDocumentIsTheMethodsResult_data();
    void mainDocumentIsTheMethodsResult();
    void reviewsStayInTheReviewsNode_data();
    void reviewsStayInTheReviewsNode();
    void ideaAgentSaysItsBasisInNumber_data();
    void ideaAgentSaysItsBasisInNumber();
};

void TestBuiltinSessions::methodLeavesAReadableSession_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<Condition>("condition");
    const QStringList bases = methods();
    QCOMPARE(bases.size(), 22);
    for (const Condition condition : {Condition::Clean, Condition::Awkward, Condition::NoWorks})
        for (const QString& base : bases)
            QTest::addRow("%s, %s", qPrintable(base), conditionName(condition)) << base << condition;
}

void TestBuiltinSessions::methodLeavesAReadableSession()
{
    QFETCH(QString, base);
    QFETCH(Condition, condition);
    const MethodSession run = runMethod(base, condition);
    if (condition == Condition::NoWorks && builtOnWorks.contains(base)) {
        QVERIFY(!run.finished);
        QVERIFY2(run.errors.contains(noWorksStop), qUtf8Printable(run.errors + u'\n' + run.transcript.right(3000)));
        QVERIFY2(run.requests <= 3, qPrintable(QString::number(run.requests)));
        return;
    }
    QVERIFY2(run.finished, qUtf8Printable(run.errors + u'\n' + run.transcript.right(3000)));
    QVERIFY2(run.errors.isEmpty(), qUtf8Printable(run.errors));
    QVERIFY2(run.requests <= BuiltinRunKit::requestCapOf(base), qPrintable(QString::number(run.requests)));

    // Every ranked candidate is named on its row.
    for (const QVariant& row : run.rows())
        QVERIFY2(row.toMap().value("title").toString() != u"(без заглавие)",
                 qUtf8Printable(json(run.session.ranking.value("rows").toList().value(0))));
    // A program in a ranked record is read as code, with its lines and their
    // indent: in the code field or in a fenced block, never as prose.
    for (const QVariant& record : run.session.ranking.value("rows").toList()) {
        const QVariantMap fields = record.toMap();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            if (it.key() == u"код" || it.value().typeId() != QMetaType::QString)
                continue;
            bool fenced = false;
            for (const QString& line : it.value().toString().split(u'\n')) {
                fenced = fenced != line.startsWith(QStringLiteral("```"));
                QVERIFY2(fenced || line.trimmed() != u"КРАЙ", qUtf8Printable(it.key() + u'\n' + it.value().toString()));
            }
        }
    }

    QVERIFY(!run.session.documents.isEmpty());
    bool saysNoWorks = false;
    for (const QVariant& d : run.session.documents) {
        const QString name = d.toMap().value("name").toString();
        const QString text = d.toMap().value("text").toString();
        QVERIFY2(!name.trimmed().endsWith(u'.'), qUtf8Printable(name));
        bool inCode = false; // a program's comments begin with # too
        bool first = true;
        for (const QString& line : text.split(u'\n')) {
            inCode = inCode != line.startsWith(QStringLiteral("```"));
            QVERIFY2(inCode || !(line.startsWith(u'#') && line.trimmed().endsWith(u'.')),
                     qUtf8Printable(name + u'\n' + line));
            // The title, if any, is the first line, which the reader shows in
            // its bar; one further down would stand in the text a second time.
            QVERIFY2(first || inCode || !line.startsWith(QStringLiteral("# ")), qUtf8Printable(name + u'\n' + text.left(600)));
            first = first && line.trimmed().isEmpty();
        }
        const QStringList unjudged = DocumentChecks::unjudgedReferences(text);
        QVERIFY2(unjudged.isEmpty(), qUtf8Printable(name + QStringLiteral(": ") + unjudged.join(u' ') + u'\n' + text.left(4000)));
        saysNoWorks = saysNoWorks || text.contains(noWorksNote);
    }
    // The note is there exactly when a searching method found nothing.
    QCOMPARE(saysNoWorks, condition == Condition::NoWorks && searches(base));

    // A ranked title is whole: never cut mid-phrase with an ellipsis.
    for (const QVariant& row : run.rows())
        QVERIFY2(!row.toMap().value("title").toString().endsWith(u'…'), qUtf8Printable(row.toMap().value("title").toString()));
    // The best value the panel shows is a number the documents show too.
    const QVariant best = run.rows().value(0).toMap().value("elo");
    if (!run.rows().isEmpty() && !best.isNull()) {
        const double value = best.toDouble();
        const double within = std::abs(value) < 100 ? 0.005 + 1e-9 : 0.5 + 1e-9;
        bool shown = false;
        for (const QString& text : run.documents())
            for (const double x : numbersIn(text))
                shown = shown || std::abs(x - value) <= within;
        QVERIFY2(shown, qUtf8Printable(QString::number(value) + u'\n' + run.documents().join(u'\n').left(4000)));
    }
    // Dashes, minus signs and number agreement in all the method wrote; with
    // an awkward model much of the text is the model's own, so only here.
    if (condition != Condition::Awkward) {
        // The language's own diagnostics, quoted where a program failed, are
        // its text, not the method's.
        static const QRegularExpression diagnostic(QStringLiteral("Ред \\d+(, колона \\d+)?: [^\\n]*"));
        for (const QString& text : methodTexts(run)) {
            const QStringList hyphens = DocumentChecks::hyphensAsDashes(QString(text).remove(diagnostic));
            QVERIFY2(hyphens.isEmpty(), qUtf8Printable(hyphens.join(QStringLiteral(" | ")) + u'\n' + text.left(600)));
            const QStringList disagreeing = DocumentChecks::numberDisagreements(text);
            QVERIFY2(disagreeing.isEmpty(), qUtf8Printable(disagreeing.join(QStringLiteral(" | ")) + u'\n' + text.left(600)));
        }
    }
}

// Nothing found: no idea could be compared, so no novelty is claimed for
// any: the ranking keeps the order of proposal and its rows hold no value.
void TestBuiltinSessions::sciMonRanksNothingOnUnknownNovelty()
{
    const MethodSession run = runMethod(QStringLiteral("scimon"), Condition::NoWorks);
    QVERIFY2(run.finished, qUtf8Printable(run.errors));
    const QVariantList records = run.session.ranking.value("rows").toList();
    QVERIFY(!records.isEmpty());
    QStringList order;
    for (const QVariant& record : records) {
        QVERIFY(record.toMap().value("новост").isNull());
        order.append(record.toMap().value("ид").toString());
    }
    QCOMPARE(order.first(), QStringLiteral("N1"));
    for (const QVariant& row : run.rows())
        QVERIFY(row.toMap().value("elo").isNull());
    const QString document = run.document(QStringLiteral("SciMON: нови идеи"));
    QVERIFY2(!document.contains(QStringLiteral("под прага")), qUtf8Printable(document));
    QCOMPARE(document.count(QStringLiteral("*Новост:* неизвестна")), records.size());
}

void TestBuiltinSessions::searchThatFailsIsNotAnEmptySearch_data()
{
    QTest::addColumn<QString>("base");
    for (const QString& base : methods())
        if (searches(base))
            QTest::newRow(qPrintable(base)) << base;
}

// With no index to reach, a method either ends with the error or says that
// the search failed; it never reports that the literature holds nothing.
void TestBuiltinSessions::searchThatFailsIsNotAnEmptySearch()
{
    QFETCH(QString, base);
    const MethodSession run = runMethod(base, Condition::NoIndex);
    QVERIFY2(run.finished || !run.errors.isEmpty(), qUtf8Printable(run.transcript.right(3000)));
    QVERIFY2(!run.errors.contains(noWorksStop), qUtf8Printable(run.errors));
    QVERIFY2(run.requests <= BuiltinRunKit::requestCapOf(base), qPrintable(QString::number(run.requests)));
    for (const QString& text : run.documents()) {
        QVERIFY2(!text.contains(noWorksNote), qUtf8Printable(text.left(3000)));
        if (text.contains(QStringLiteral("**Без литература.**")))
            QVERIFY2(text.contains(QStringLiteral("Търсенето в OpenAlex не стана")), qUtf8Printable(text.left(3000)));
    }
    if (qEnvironmentVariable("VELMORA_SHOW_RUN") == base)
        qInfo("%s\n%s", qUtf8Printable(run.errors), qUtf8Printable(run.documents().join(u'\n')));
}

namespace {

QJsonObject sample(const BuiltinRunKit::ModelQuestion& q)
{
    return LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
}

// A hash of its own: qHash is seeded anew in every process.
int spread(const QString& text)
{
    int sum = 0;
    for (const QChar c : text)
        sum += c.unicode();
    return sum;
}

// Seed ideas that differ in their words, so few are removed as repeats.
QJsonArray distinctIdeas(int batch, int count)
{
    static const QStringList words{
        "корени",  "устица",   "прашец",    "фруктани", "класове",   "листа",   "покриви", "сортове", "влага",
        "почва",   "азот",     "цъфтеж",    "зърна",    "стъбла",    "сеитба",  "напояване", "сензори", "модели",
        "гени",    "белтъци",  "хормони",   "сянка",    "вятър",     "нощи",    "температура", "сушата", "добив"};
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        const int k = batch * count + i;
        QStringList title;
        QStringList idea;
        for (int w = 0; w < 3; ++w)
            title << words.at((k * 7 + w * 11) % words.size());
        for (int w = 0; w < 6; ++w)
            idea << words.at((k * 5 + w * 13 + 3) % words.size());
        out.append(QJsonObject{{BuiltinRunKit::latin("заглавие"), QStringLiteral("Идея %1: ").arg(k + 1) + title.join(u' ')},
                               {BuiltinRunKit::latin("идея"), idea.join(u' ') + QStringLiteral(" в опит номер %1.").arg(k + 1)}});
    }
    return out;
}

} // namespace

// The idea agent with distinct ideas, a tournament of varying outcomes and
// the first two ideas checked found to exist already: the panel, the chat
// and the document show the method's one order, the ideas presented as the
// best were all checked, and the works are counted for what they are.
void TestBuiltinSessions::ideaAgentShowsOneOrderOfCheckedIdeas()
{
    std::atomic<int> batches{0};
    std::atomic<int> verdicts{0};
    const auto responder = [&batches, &verdicts](const BuiltinRunKit::ModelQuestion& q) {
        if (asks(q, "идеи") && q.prompt.contains(QStringLiteral("Предложи 10 нови идеи")))
            return QJsonObject{{BuiltinRunKit::latin("идеи"), distinctIdeas(batches++, 10)}};
        if (asks(q, "резервен_план")) {
            QJsonObject reply = sample(q);
            const QRegularExpressionMatch seed = QRegularExpression(QStringLiteral("Начална идея: (.*)")).match(q.prompt);
            reply.insert(BuiltinRunKit::latin("заглавие"), seed.captured(1));
            return reply;
        }
        if (asks(q, "победител"))
            return QJsonObject{{BuiltinRunKit::latin("победител"), spread(q.prompt) % 3 == 0 ? QStringLiteral("B") : QStringLiteral("A")},
                               {BuiltinRunKit::latin("защо"), QStringLiteral("По-смела е.")}};
        if (asks(q, "вече_има")) {
            const bool exists = verdicts++ < 2;
            return QJsonObject{{BuiltinRunKit::latin("вече_има"), exists}, {BuiltinRunKit::latin("труд"), exists ? 1 : 0},
                               {BuiltinRunKit::latin("защо"), exists ? QStringLiteral("Трудът предлага същото.") : QStringLiteral("Няма такъв труд.")}};
        }
        return QJsonObject();
    };
    const MethodSession run = runMethod(QStringLiteral("agent-za-idei"), Condition::Clean, responder,
                                        {{"брой_идеи", 40}, {"кръгове", 3}, {"най_добри", 5}});
    QVERIFY2(run.finished, qUtf8Printable(run.errors + u'\n' + run.transcript.right(3000)));
    QCOMPARE(int(verdicts), 7);
    const QString text = run.document(QStringLiteral("Агент за идеи: най-добрите идеи"));
    QVERIFY(!text.isEmpty());

    // One order: the panel's rows, the document's best ideas and its table.
    QStringList panel;
    for (const QVariant& row : run.rows())
        panel.append(row.toMap().value("id").toString());
    QStringList best;
    for (auto it = QRegularExpression(QStringLiteral("^\\*(I\\d+) \\(от начална идея"), QRegularExpression::MultilineOption)
                       .globalMatch(text);
         it.hasNext();)
        best.append(it.next().captured(1));
    QStringList table;
    for (auto it = QRegularExpression(QStringLiteral("^\\| \\d+ \\| (I\\d+) · "), QRegularExpression::MultilineOption).globalMatch(text);
         it.hasNext();)
        table.append(it.next().captured(1));
    QCOMPARE(best.size(), 5);
    QCOMPARE(panel, table);
    QCOMPARE(panel.mid(0, 5), best);

    // The best ideas were all checked, and the two that exist are named
    // apart from the ranking.
    QCOMPARE(text.count(QStringLiteral("**Новост.** В OpenAlex няма труд със същата основна идея.")), 5);
    const QString existing = text.mid(text.indexOf(QStringLiteral("## Идеи, които вече са описани в литературата")));
    const QStringList gone = [&] {
        QStringList out;
        for (auto it = QRegularExpression(QStringLiteral("^- (I\\d+) · "), QRegularExpression::MultilineOption).globalMatch(existing);
             it.hasNext();)
            out.append(it.next().captured(1));
        return out;
    }();
    QCOMPARE(gone.size(), 2);
    for (const QString& id : gone)
        QVERIFY(!panel.contains(id));

    // The works the step counts are the works the document counts by topic.
    QString steps;
    for (const Sessions::LiveEntry& step : run.session.live)
        steps += step.text + u'\n';
    const QRegularExpressionMatch found = QRegularExpression(QStringLiteral("Намерих (\\d+) труд")).match(steps);
    QVERIFY2(found.hasMatch(), qUtf8Printable(steps));
    QVERIFY2(text.contains(QStringLiteral("Трудове от OpenAlex по темата: %1;").arg(found.captured(1))), qUtf8Printable(text.left(1500)));
}

void TestBuiltinSessions::countOfOneAgrees_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QVariantMap>("parameters");
    // The model: the sample's, one that rates a single work as related, or
    // one that proposes a hypothesis the bank does not hold yet.
    QTest::addColumn<QString>("model");
    QTest::newRow("tree of thoughts, one child") << QStringLiteral("tree-of-thoughts")
                                                 << QVariantMap{{"к", 1}, {"търсене", QStringLiteral("DFS")}} << QString();
    QTest::newRow("tree of thoughts, one kept") << QStringLiteral("tree-of-thoughts") << QVariantMap{{"ширина", 1}} << QString();
    QTest::newRow("scimon, one idea") << QStringLiteral("scimon") << QVariantMap{{"брой_идеи", 1}} << QString();
    QTest::newRow("idea agent, one related work") << QStringLiteral("agent-za-idei") << QVariantMap{{"най_добри", 3}}
                                                  << QStringLiteral("one related");
    QTest::newRow("hypogenic, one dropped") << QStringLiteral("hypogenic") << QVariantMap{{"нови_брой", 1}, {"грешни_капацитет", 3}}
                                            << QStringLiteral("fresh hypotheses");
}

// Runs in which counts of 1 come up: every sentence the method writes
// agrees with them (singular noun and verb after 1).
void TestBuiltinSessions::countOfOneAgrees()
{
    QFETCH(QString, base);
    QFETCH(QVariantMap, parameters);
    QFETCH(QString, model);
    std::atomic<int> asked{0};
    // Only one work of all is rated as related to the topic.
    const auto related = [&asked](const BuiltinRunKit::ModelQuestion& q) {
        if (!asks(q, "оценки") || !q.prompt.contains(QStringLiteral("Оцени всеки труд")))
            return QJsonObject();
        const bool first = asked++ == 0;
        QJsonArray scores;
        for (int n = 1; n <= 20; ++n)
            scores.append(QJsonObject{{BuiltinRunKit::latin("номер"), n}, {BuiltinRunKit::latin("оценка"), first && n == 1 ? 9 : 2}});
        return QJsonObject{{BuiltinRunKit::latin("оценки"), scores}};
    };
    // Three new hypotheses the bank does not hold, and the bank is full
    // only at the third: exactly one drops out. Later replies propose none.
    const auto fresh = [&asked](const BuiltinRunKit::ModelQuestion& q) {
        if (!asks(q, "хипотези") || !q.prompt.contains(QStringLiteral("които обясняват верните отговори")))
            return QJsonObject();
        const int n = asked++;
        if (n >= 3)
            return QJsonObject{{BuiltinRunKit::latin("хипотези"), QJsonArray()}};
        return QJsonObject{{BuiltinRunKit::latin("хипотези"), QJsonArray{QStringLiteral("Щатите с дял под %1 %% решават отговора.").arg(10 + n)}}};
    };
    BuiltinRunKit::ModelServer::Responder responder;
    if (model == u"one related")
        responder = related;
    else if (model == u"fresh hypotheses")
        responder = fresh;
    const MethodSession run = runMethod(base, Condition::Clean, responder, parameters);
    QVERIFY2(run.finished, qUtf8Printable(run.errors + u'\n' + run.transcript.right(3000)));
    QStringList all = methodTexts(run);
    bool one = false;
    for (const QString& text : all) {
        static const QRegularExpression countOfOne(QStringLiteral("(?<![\\d,])1 (от|\\w)"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
        one = one || countOfOne.match(text).hasMatch();
        const QStringList disagreeing = DocumentChecks::numberDisagreements(text);
        QVERIFY2(disagreeing.isEmpty(), qUtf8Printable(disagreeing.join(QStringLiteral(" | ")) + u'\n' + text.left(600)));
    }
    QVERIFY(one);
}

// The AI Scientist scores its first idea highest, but the novelty check
// finds it published, so the third is run: the panel leads with the third,
// marks the first as rejected without a score, and the chat and the paper
// say in one sentence why the best scored idea was not run.
void TestBuiltinSessions::aiScientistLeadsWithTheIdeaItRan()
{
    static const QStringList titles{"Корени в дълбочина", "Запаси в стъблото", "Прашец при суша"};
    static const QList<int> scores{9, 5, 6};
    const auto responder = [](const BuiltinRunKit::ModelQuestion& q) {
        static const QRegularExpression archived(QStringLiteral("\\[I(\\d+)\\]"));
        if (asks(q, "интересност") && asks(q, "заявка")) {
            int idea = 1;
            for (auto it = archived.globalMatch(q.prompt); it.hasNext();)
                idea = std::max(idea, it.next().captured(1).toInt() + 1);
            QJsonObject reply = sample(q);
            reply.insert(BuiltinRunKit::latin("заглавие"), titles.at(idea - 1));
            for (const char* criterion : {"интересност", "изпълнимост", "новост"})
                reply.insert(BuiltinRunKit::latin(criterion), scores.at(idea - 1));
            return reply;
        }
        if (!asks(q, "решение") || !q.prompt.contains(QStringLiteral("Проверяваш дали идеята е нова")))
            return QJsonObject();
        QJsonObject reply = sample(q);
        const QString work = QRegularExpression(QStringLiteral("W\\d{10}")).match(q.prompt).captured();
        const bool first = q.prompt.contains(QStringLiteral("[I1]"));
        reply.insert(BuiltinRunKit::latin("решение"), first ? QStringLiteral("не е нова") : QStringLiteral("нова"));
        reply.insert(BuiltinRunKit::latin("обосновка"), first ? QStringLiteral("Трудът [%1] вече мери същото.").arg(work)
                                               : QStringLiteral("Никой от трудовете не прави това."));
        return reply;
    };
    const MethodSession run = runMethod(QStringLiteral("ai-scientist"), Condition::Clean, responder);
    QVERIFY2(run.finished, qUtf8Printable(run.errors + u'\n' + run.transcript.right(3000)));

    const QVariantList rows = run.rows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.first().toMap().value("id").toString(), QStringLiteral("I3"));
    QCOMPARE(rows.first().toMap().value("elo").toDouble(), 18.0);
    const QVariantMap rejected = rows.last().toMap();
    QCOMPARE(rejected.value("id").toString(), QStringLiteral("I1"));
    // The reason leads the title: the card shows two lines of it.
    QCOMPARE(rejected.value("title").toString(), QStringLiteral("Не е нова: Корени в дълбочина"));
    QVERIFY(rejected.value("elo").isNull());
    QVERIFY(!rows.at(1).toMap().value("title").toString().contains(QStringLiteral("отхвърлена")));

    // The work the check named, by its title: the paper cites only the run
    // idea's works.
    QString document;
    QString paperTitle;
    for (const QVariant& d : run.session.documents) {
        const QString name = d.toMap().value("name").toString();
        if (name.startsWith(QStringLiteral("I3: ")) && !name.endsWith(QStringLiteral(": рецензии"))) {
            document = d.toMap().value("text").toString();
            paperTitle = name.mid(4);
        }
    }
    QVERIFY2(!document.isEmpty(), qUtf8Printable(run.transcript.right(3000)));
    const QString named = QRegularExpression(QStringLiteral("трудът „([^“]+)“ \\((\\d{4})\\) вече прави")).match(document).captured(1);
    bool known = false;
    for (const BuiltinRunKit::CorpusWork& w : BuiltinRunKit::corpus())
        known = known || named == QString::fromUtf8(w.title);
    QVERIFY2(known, qUtf8Printable(document.left(1500)));
    const QString why = QStringLiteral("Идеята с най-висок сбор от трите оценки, I1 „Корени в дълбочина“ (27 от 30), не е изпълнена, "
                                       "защото проверката на новостта в OpenAlex я отхвърли: трудът „%1“")
                            .arg(named);
    QCOMPARE(document.count(why), 1);
    QString chat;
    for (const QVariantList& lines : run.session.answers)
        for (const QVariant& line : lines)
            chat += line.toMap().value("text").toString() + u'\n';
    QCOMPARE(chat.count(why), 1);
    QVERIFY2(chat.contains(QStringLiteral("от тях е изпълнена 1.")), qUtf8Printable(chat));
    // The idea run by its own title, as the panel's I3 shows it, and its
    // paper as the paper; the reviews where the window keeps them.
    QVERIFY(!paperTitle.isEmpty() && paperTitle != titles.at(2));
    QVERIFY2(QRegularExpression(QStringLiteral("I3 „Прашец при суша“: статията „%1“ е (приета|отхвърлена) при средна оценка \\d+,\\d от 10")
                                    .arg(QRegularExpression::escape(paperTitle)))
                 .match(chat)
                 .hasMatch(),
             qUtf8Printable(chat));
    QVERIFY2(!chat.contains(QStringLiteral("I3 „%1“").arg(paperTitle)), qUtf8Printable(chat));
    QVERIFY2(chat.contains(QStringLiteral("Статията е в панела „Резултати“, а рецензиите ѝ – във възела „Рецензии“ на схемата.")),
             qUtf8Printable(chat));
}

// What the panel's document card opens and the closing row names: the last
// document. The methods that write a paper end with it, its reviews before
// it; every other method ends with its own result.
const QString paper = QStringLiteral("paper");

void TestBuiltinSessions::mainDocumentIsTheMethodsResult_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QVariantMap>("parameters");
    // The main document's name, a name that ends with ": " for its start, or
    // `paper` for a paper named by its title.
    QTest::addColumn<QString>("main");
    static const QList<std::pair<const char*, const char*>> table = {
        {"agent-laboratory", "paper"},
        {"agent-za-idei", "Агент за идеи: най-добрите идеи"},
        {"ai-co-scientist", "Изследователски обзор"},
        {"ai-researcher", "paper"},
        {"ai-scientist-v2", "paper"},
        {"ai-scientist", "paper"},
        {"alphaevolve", "AlphaEvolve: отчет"},
        {"chain-of-ideas", "Chain of Ideas: идея и план на опита"},
        {"codescientist", "CodeScientist: "},
        {"data-to-paper", "paper"},
        {"deepscientist", "paper"},
        {"dellma", "DeLLMa: решение при несигурност"},
        {"funsearch", "FunSearch: отчет"},
        {"hypogenic", "HypoGeniC: хипотези от данните"},
        {"internagent", "InternAgent: доклад"},
        {"moose-chem", "MOOSE-Chem: хипотези"},
        {"paperqa2", "PaperQA2: отговор"},
        {"proba-kod", "Проба: код от модела"},
        {"researchagent", "ResearchAgent: изследователски идеи"},
        {"sciagents", "SciAgents: изследователски предложения"},
        {"scimon", "SciMON: нови идеи"},
        {"tree-of-thoughts", "Tree of Thoughts: решение"}};
    QStringList listed;
    for (const auto& [base, main] : table) {
        listed.append(QString::fromUtf8(base));
        QTest::newRow(base) << QString::fromUtf8(base) << QVariantMap() << QString::fromUtf8(main);
    }
    QCOMPARE(listed, methods());
    QTest::newRow("ai-scientist, two ideas run") << QStringLiteral("ai-scientist") << QVariantMap{{"изпълнявани", 2}} << paper;
}

void TestBuiltinSessions::mainDocumentIsTheMethodsResult()
{
    QFETCH(QString, base);
    QFETCH(QVariantMap, parameters);
    QFETCH(QString, main);
    const MethodSession run = runMethod(base, Condition::Clean, {}, parameters);
    QVERIFY2(run.finished, qUtf8Printable(run.errors + u'\n' + run.transcript.right(3000)));
    QStringList names;
    for (const QVariant& d : run.session.documents)
        names.append(d.toMap().value("name").toString());
    QVERIFY(!names.isEmpty());
    const QString name = names.last();
    const QString text = run.session.documents.last().toMap().value("text").toString();

    // The card and the closing row take that document.
    QCOMPARE(run.results.value("overviewTitle").toString(), name);
    ScriptedViewsKit::Fixture views;
    Sessions::Session finished = run.session;
    finished.runStatus = RunStatus::Review;
    QList<ChatRow> rows;
    views.views.endMessages(views.context(finished), rows,
                            [](const QString& key, const QString& kind, const QString& node) {
                                ChatRow row;
                                row.key = key;
                                row.kind = kind;
                                row.node = node;
                                return row;
                            });
    QVERIFY(!rows.isEmpty());
    QVERIFY2(rows.last().text.contains(QStringLiteral("Документът „%1“").arg(name)), qUtf8Printable(rows.last().text));

    const QString all = names.join(QStringLiteral(" | "));
    if (main == paper) {
        // A paper: its title is its first line and ends its name, its
        // abstract follows; not its reviews, not an appendix.
        const QString first = text.section(u'\n', 0, 0);
        QVERIFY2(first.startsWith(QStringLiteral("# ")) && name.endsWith(first.mid(2)), qUtf8Printable(all + u'\n' + text.left(300)));
        QVERIFY2(!first.contains(QStringLiteral("ецензи")) && !name.contains(QStringLiteral("ецензи")), qUtf8Printable(all));
        QVERIFY2(!name.contains(QStringLiteral("риложение")) && !name.contains(QStringLiteral("програма")), qUtf8Printable(all));
        QVERIFY2(text.left(3000).contains(QStringLiteral("**Резюме.** ")), qUtf8Printable(all + u'\n' + text.left(3000)));
    } else if (main.endsWith(QStringLiteral(": "))) {
        QVERIFY2(name.startsWith(main), qUtf8Printable(all));
    } else {
        QCOMPARE(name, main);
    }
}

void TestBuiltinSessions::reviewsStayInTheReviewsNode_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("ai-scientist") << QStringLiteral("ai-scientist");
    QTest::newRow("ai-scientist-v2") << QStringLiteral("ai-scientist-v2");
}

// The panel opens the paper, so the reviews are read in the node that wrote
// them: the chair's decision and every point of every review in the
// reviews' document stand in that node's detail, one review a section.
void TestBuiltinSessions::reviewsStayInTheReviewsNode()
{
    QFETCH(QString, base);
    const MethodSession run = runMethod(base, Condition::Clean);
    QVERIFY2(run.finished, qUtf8Printable(run.errors + u'\n' + run.transcript.right(3000)));
    QString reviews;
    for (const QVariant& d : run.session.documents)
        if (d.toMap().value("name").toString().contains(QStringLiteral("ецензии")))
            reviews = d.toMap().value("text").toString();
    QVERIFY(!reviews.isEmpty());

    ScriptedViewsKit::Fixture views;
    Sessions::Session shown = run.session;
    shown.selectedNode = QStringLiteral("рецензии");
    const QVariantList sections = DetailPanel::detail(views.context(shown)).value("sections").toList();
    QStringList headings;
    QStringList items;
    for (const QVariant& section : sections) {
        headings.append(section.toMap().value("h").toString());
        for (const QVariant& item : section.toMap().value("items").toList())
            items.append(item.toMap().value("t").toString());
    }
    const QString decision =
        QRegularExpression(QStringLiteral("\\*\\*(?:Решение на председателя на секцията|Мета-рецензия): (\\S+)\\.\\*\\*")).match(reviews).captured(1);
    QVERIFY2(headings.contains(QStringLiteral("Мета-рецензия: ") + decision), qUtf8Printable(headings.join(u'\n')));

    // Each review: its heading, and every point it lists.
    static const QRegularExpression reviewer(QStringLiteral("^### Рецензент (\\d+): \\d+/10, (\\S+) "), QRegularExpression::MultilineOption);
    int count = 0;
    for (auto it = reviewer.globalMatch(reviews); it.hasNext(); ++count) {
        const QRegularExpressionMatch m = it.next();
        QVERIFY2(headings.contains(QStringLiteral("Рецензент %1: %2").arg(m.captured(1), m.captured(2))), qUtf8Printable(headings.join(u'\n')));
    }
    QVERIFY(count > 0);
    const QString perReview = reviews.mid(reviews.indexOf(QStringLiteral("### Рецензент")));
    int points = 0;
    for (const QString& line : perReview.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("- ")))
            continue;
        ++points;
        QVERIFY2(items.contains(line.mid(2)), qUtf8Printable(line + u'\n' + items.join(u'\n')));
    }
    QVERIFY(points >= count);
}

void TestBuiltinSessions::ideaAgentSaysItsBasisInNumber_data()
{
    QTest::addColumn<int>("related");
    QTest::addColumn<QString>("basis");
    QTest::newRow("one") << 1 << QStringLiteral("за основа от тях остава 1 труд, оценен като свързан с темата.");
    QTest::newRow("three") << 3 << QStringLiteral("за основа от тях остават 3 труда, оценени като свързани с темата.");
}

// The idea agent's account of its basis, the works rated as related to the
// topic, agrees with their number.
void TestBuiltinSessions::ideaAgentSaysItsBasisInNumber()
{
    QFETCH(int, related);
    QFETCH(QString, basis);
    std::atomic<int> asked{0};
    const auto responder = [&asked, related](const BuiltinRunKit::ModelQuestion& q) {
        if (!asks(q, "оценки") || !q.prompt.contains(QStringLiteral("Оцени всеки труд")))
            return QJsonObject();
        const bool first = asked++ == 0;
        QJsonArray scores;
        for (int n = 1; n <= 20; ++n)
            scores.append(QJsonObject{{BuiltinRunKit::latin("номер"), n}, {BuiltinRunKit::latin("оценка"), first && n <= related ? 9 : 2}});
        return QJsonObject{{BuiltinRunKit::latin("оценки"), scores}};
    };
    const MethodSession run = runMethod(QStringLiteral("agent-za-idei"), Condition::Clean, responder, {{"най_добри", 3}});
    QVERIFY2(run.finished, qUtf8Printable(run.errors + u'\n' + run.transcript.right(3000)));
    const QString text = run.document(QStringLiteral("Агент за идеи: най-добрите идеи"));
    QVERIFY2(text.contains(basis), qUtf8Printable(text.left(1500)));
}

QTEST_MAIN(TestBuiltinSessions)
#include "tst_builtinsessions.moc"
