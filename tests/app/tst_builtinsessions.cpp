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
// reach: a failed search is not reported as an empty one.

#include "BuiltinSessionKit.h"
#include "app/views/DetailPanel.h"
#include "script/builtin/DocumentChecks.h"

#include <QtTest>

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

// Every text of a value: the strings of a map or list, at any depth.
void collectTexts(const QVariant& value, QStringList* out)
{
    if (value.typeId() == QMetaType::QString && !isProgram(value.toString()))
        out->append(value.toString());
    else if (value.typeId() == QMetaType::QVariantMap)
        for (const QVariant& v : value.toMap())
            collectTexts(v, out);
    else if (value.typeId() == QMetaType::QVariantList)
        for (const QVariant& v : value.toList())
            collectTexts(v, out);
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

QTEST_MAIN(TestBuiltinSessions)
#include "tst_builtinsessions.moc"
