// The autonomous-scientist methods and data-to-paper run to their end under
// the sample model with a loopback literature index, stay under their
// request caps, resume from a journal without asking again, and
// data-to-paper's manuscript on a small real table matches a golden file.
//
// Regenerating the golden manuscript: run this test with
// VELMORA_UPDATE_GOLDEN=1 set; it rewrites
// tests/script/builtin/fixtures/data-to-paper.golden.md and fails once so that
// the change is read before it is committed.

#include "BuiltinRunKit.h"

#include "script/library/DataTable.h"
#include "script/runtime/ReplySchema.h"
#include "services/llm/SampleReplies.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <numeric>

using namespace BuiltinRunKit;

namespace {

// The path points into the source tree and ends in a slash, so a file name is appended directly.
// When dataToPaperManuscriptMatchesGolden rewrites the golden file, it therefore changes the copy
// in the source tree.
const QString fixtureDir = QStringLiteral(VELMORA_SOURCE_DIR "/tests/script/builtin/fixtures/");

// The goal of the data method: the crime table's own question.
const QString dataGoal = QStringLiteral(
    "Да се провери с данните за щатите на САЩ кои социални показатели (бедност, дял на домакинствата с един "
    "родител, завършено средно образование, градско население) са свързани с честотата на насилствените "
    "престъпления.");

// The run setup of `base`; data-to-paper gets the committed crime table.
Script::RunSetup setupFor(const QString& base, QString* error)
{
    // Every other method runs on the kit's own setup; only data-to-paper needs dataGoal and a
    // table.
    if (base != u"data-to-paper")
        return setupOf(base, error);
    Script::RunSetup setup = setupOf(base, error, dataGoal);
    QFile file(fixtureDir + QStringLiteral("statecrime.csv"));
    // Without the table there is nothing to analyse, so the script is emptied along with setting
    // the error. Callers have to look at `error` before they start a run; the parse further down
    // reports through the same pointer.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no fixture statecrime.csv");
        setup.script = {};
        return setup;
    }
    setup.data = Script::DataTable::parse(QString::fromUtf8(file.readAll()), error);
    setup.dataName = QStringLiteral("statecrime.csv");
    return setup;
}

// Every text the scientist reads: chat answers, documents, steps on the
// diagram and the points of their detail panels.
QStringList shownTexts(const Run& run)
{
    // Events are gathered by kind, and some kinds twice, once for the main text and once for a
    // second field such as a document's name or a step's badge. The detail sections are nested
    // values, so they are flattened to compact JSON. An empty value inside them then shows up as
    // the word null, which is what methodRunsToItsEnd searches for.
    QStringList out = run.texts(QStringLiteral("answer"));
    out += run.texts(QStringLiteral("document"));
    out += run.texts(QStringLiteral("document"), QStringLiteral("name"));
    out += run.texts(QStringLiteral("step"));
    out += run.texts(QStringLiteral("step"), QStringLiteral("badge"));
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("detail")))
        out.append(QString::fromUtf8(
            QJsonDocument::fromVariant(e.value(QStringLiteral("sections"))).toJson(QJsonDocument::Compact)));
    return out;
}

// An ID no search returns: a method must never let it into a document.
const QString inventedWork = QStringLiteral("W999999999");

// A sample reply whose programs are always one that runs, so that a run's
// course does not depend on the sample mode's shared rotation of programs;
// a section text cites the first work the prompt shows and an invented one.
QJsonObject steadyReply(const ModelQuestion& question)
{
    // Matches W41010000 followed by exactly two digits, for example W4101000003. The pattern
    // cannot match inventedWork, so a citation taken from the prompt is one the prompt really
    // shows.
    static const QRegularExpression workId(QStringLiteral("\\bW41010000\\d\\d\\b"));
    // The sample value is the starting point, so fields not replaced below keep what the sample
    // mode would have answered.
    QJsonObject object = LlmClient::fakeValue(question.schema, 0, question.prompt).toObject();
    const QJsonObject properties = question.schema.value(QStringLiteral("properties")).toObject();
    // A program field is recognised by how its description starts, because its name differs
    // between schemas. Only the top level of the schema is searched. The program adds 1 to 50,
    // giving 1275, and reports 1275 / 50 = 25.5 as its metric. Its record holds no tables, and
    // dataToPaperWithoutAnalysisTables depends on that.
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QString description = it.value().toObject().value(QStringLiteral("description")).toString();
        if (description.startsWith(SampleReplies::programDescription))
            object.insert(it.key(), QStringLiteral("с = 0\nЗА к ОТ 1 ДО 50\n  с = с + к\nКРАЙ\n"
                                                   "резултат = {показател: с / 50; средно: с / 50; опити: 50}"));
    }
    // Schemas carry the script's field names in Latin letters, so the key has to be converted
    // before it is looked up. The invented work is added whether or not the prompt shows a real
    // one, which gives every such text a citation the method has to drop.
    const QString text = Script::Bridge::latinName(QStringLiteral("текст"));
    if (object.value(text).isString()) {
        const QRegularExpressionMatch shown = workId.match(question.prompt);
        const QString cited = shown.hasMatch() ? QStringLiteral(" [%1]").arg(shown.captured()) : QString();
        object.insert(text, object.value(text).toString() + cited + QStringLiteral(" [%1].").arg(inventedWork));
    }
    return object;
}


// ------------------------------------------------- a realistic data-to-paper run

// The programs a careful model writes for the crime table: an exploration and
// an analysis with Pearson's r, the least-squares slope and a permutation p.
const QString explorationProgram = QStringLiteral(
    "колони = [„violent“; „murder“; „hs_grad“; „poverty“; „single“; „white“; „urban“]\n"
    "описание = []\n"
    "ЗА ВСЕКИ к В колони\n"
    "  стойности = []\n"
    "  празни = 0\n"
    "  ЗА ВСЕКИ ред В ВХОД\n"
    "    х = ПОЛЕ_НА(ред; к; НИЩО)\n"
    "    АКО х = НИЩО\n"
    "      празни += 1\n"
    "    ИНАЧЕ\n"
    "      стойности = ДОБАВИ(стойности; х)\n"
    "    КРАЙ\n"
    "  КРАЙ\n"
    "  описание = ДОБАВИ(описание; {име: к; вид: „число“; празни: празни; мин: МИН(стойности); "
    "макс: МАКС(стойности); средно: ЗАКРЪГЛИ(СРЕДНО(стойности); 3)})\n"
    "КРАЙ\n"
    "ЛОГ „редове: {ДЪЛЖИНА(ВХОД)}“\n"
    "резултат = {редове: ДЪЛЖИНА(ВХОД); колони: описание}");

// Rows with an empty cell in either column are skipped, so n is counted for each pair of columns.
// Shuffling ys leaves sxx and syy as they are, so comparing |с| with |sxy| is the same as
// comparing |r|. Adding 1 above and below keeps p above zero: with 200 permutations the smallest
// is 1/201, about 0.005. Rounding r to four places matches tableCell.
const QString analysisProgram = QStringLiteral(
    "пермутации = 200\n"
    "редове = []\n"
    "ЗА ВСЕКИ к В [„poverty“; „single“; „hs_grad“]\n"
    "  xs = []\n"
    "  ys = []\n"
    "  ЗА ВСЕКИ ред В ВХОД\n"
    "    АКО ред.violent <> НИЩО И ПОЛЕ_НА(ред; к; НИЩО) <> НИЩО\n"
    "      xs = ДОБАВИ(xs; ПОЛЕ_НА(ред; к; НИЩО))\n"
    "      ys = ДОБАВИ(ys; ред.violent)\n"
    "    КРАЙ\n"
    "  КРАЙ\n"
    "  n = ДЪЛЖИНА(xs)\n"
    "  mx = СРЕДНО(xs)\n"
    "  my = СРЕДНО(ys)\n"
    "  sxy = 0\n"
    "  sxx = 0\n"
    "  syy = 0\n"
    "  ЗА i ОТ 1 ДО n\n"
    "    sxy += (xs[i] - mx) * (ys[i] - my)\n"
    "    sxx += (xs[i] - mx) ^ 2\n"
    "    syy += (ys[i] - my) ^ 2\n"
    "  КРАЙ\n"
    "  r = sxy / КОРЕН(sxx * syy)\n"
    "  по_крайни = 0\n"
    "  ЗА п ОТ 1 ДО пермутации\n"
    "    разбъркани = РАЗБЪРКАЙ(ys)\n"
    "    с = 0\n"
    "    ЗА i ОТ 1 ДО n\n"
    "      с += (xs[i] - mx) * (разбъркани[i] - my)\n"
    "    КРАЙ\n"
    "    АКО АБС(с) >= АБС(sxy)\n"
    "      по_крайни += 1\n"
    "    КРАЙ\n"
    "  КРАЙ\n"
    "  редове = ДОБАВИ(редове; [к; ЗАКРЪГЛИ(sxy / sxx; 4); ЗАКРЪГЛИ(r; 4); (по_крайни + 1) / (пермутации + 1); n])\n"
    "КРАЙ\n"
    "резултат = {таблици: [{име: „Таблица 1“; заглавие: „Връзка на насилствената престъпност с три показателя“; "
    "колони: [„обясняваща“; „наклон“; „r“; „p“; „n“]; редове: редове}]; "
    "числа: {наблюдения: ДЪЛЖИНА(ВХОД); пермутации: пермутации}}");

// The sections as a careful model writes them; the first draft of the
// results holds a number no program gave and a work the search never found.
QString sectionText(const QString& title, bool polished)
{
    // The two versions of this section drive the polishing step. The draft has 0,99, written in
    // LaTeX as 0{,}99, and the work W999; the polished text has neither but keeps W4101000003, so
    // one citation can survive to the end. Both refer to table 2, since the descriptive table
    // comes first in the paper.
    if (title == u"Резултати")
        return polished ? QStringLiteral("Бедността и делът на домакинствата с един родител са свързани с по-висока "
                                         "честота на насилствените престъпления (Таблица 2), както и при "
                                         "[W4101000003].")
                        : QStringLiteral("Бедността е силно свързана с престъпността ($r = 0{,}99$, Таблица 2) "
                                         "[W4101000003] [W999].");
    if (title == u"Методи")
        return QStringLiteral("За всяка обясняваща величина $x$ смятаме коефициента на Пиърсън\n\n"
                              "$$r = \\frac{\\sum_i (x_i - \\bar x)(y_i - \\bar y)}{\\sqrt{\\sum_i (x_i - \\bar x)^2 "
                              "\\sum_i (y_i - \\bar y)^2}}$$\n\nи наклона на правата по най-малки квадрати; "
                              "$p$ е от 200 пермутации на $y$.");
    if (title == u"Въведение")
        return QStringLiteral("Питаме кои социални показатели на щатите вървят заедно с насилствената престъпност.");
    // Any title not matched above gets this text, so a section with another name is still filled.
    return QStringLiteral("Връзките са наблюдателни: не показват причина, а извадката е малка.");
}

// A reply written with the script's field names, as the model sends it.
QJsonValue latinKeys(const QJsonValue& value)
{
    // Arrays and objects are walked to any depth, and only keys are converted. String values pass
    // through unchanged, which matters for the programs and for column names such as violent that
    // the answers carry as values.
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray())
            out.append(latinKeys(item));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(Script::Bridge::latinName(it.key()), latinKeys(it.value()));
    return out;
}

// Declared ahead because carefulReply, which converts its keys, comes first.
QJsonObject carefulAnswer(const ModelQuestion& question);

// Answers each question of data-to-paper by what its reply shape asks.
QJsonObject carefulReply(const ModelQuestion& question)
{
    return latinKeys(carefulAnswer(question)).toObject();
}

// The question's kind is read from the fields its schema asks for, tested from top to bottom, so
// the first match wins if a schema holds several of them. Section texts come last because they are
// told apart by the prompt. The answers use the script's own field names; carefulReply turns them
// into the Latin ones.
QJsonObject carefulAnswer(const ModelQuestion& question)
{
    const QJsonObject properties = question.schema.value(QStringLiteral("properties")).toObject();
    const auto has = [&](const char* key) { return properties.contains(Script::Bridge::latinName(QString::fromUtf8(key))); };
    const QString& prompt = question.prompt;
    if (has("програма")) {
        // Both programs are asked for through the same field, so only this phrase of the prompt
        // separates them. Any program question without it gets the analysis program.
        const bool exploring = prompt.contains(QStringLiteral("Програма за проучване на таблицата"));
        return {{"план", "Смятам описателните статистики и връзките, после таблиците."},
                {"промяна", "Поправих програмата."},
                {"програма", exploring ? explorationProgram : analysisProgram}};
    }
    if (has("достатъчно"))
        return {{"достатъчно", true}, {"забележки", "Проучването обхваща всички колони; празни клетки няма."}};
    if (has("хипотези")) {
        // Each hypothesis pairs one explanatory column with violent. Their order, poverty, single,
        // hs_grad, is the one dataToPaperWithoutAnalysisTables expects as H1, H2 and H3, so
        // reordering them here breaks that test.
        const auto hypothesis = [](const char* text, const char* column) {
            return QJsonObject{{"хипотеза", QString::fromUtf8(text)},
                               {"колони", QJsonArray{QString::fromUtf8(column), "violent"}}};
        };
        return {{"цел", "Кои социални показатели на щатите са свързани с насилствената престъпност."},
                {"хипотези", QJsonArray{hypothesis("По-високата бедност върви с повече насилствени престъпления.",
                                                   "poverty"),
                                        hypothesis("Повече домакинства с един родител вървят с повече насилствени "
                                                   "престъпления.",
                                                   "single"),
                                        hypothesis("Повече завършили средно образование вървят с по-малко "
                                                   "насилствени престъпления.",
                                                   "hs_grad")}}};
    }
    if (has("приемам"))
        return {{"приемам", true}, {"забележки", "Хипотезите са проверими с тези колони."}};
    if (has("набор"))
        return {{"набор", "US state crime statistics"},
                {"въпрос", "poverty violent crime association"},
                {"методи", "permutation test correlation"},
                {"резултати", "single parent households crime"}};
    if (has("нова"))
        return {{"нова", true}, {"обосновка", "Никой от намерените трудове не проверява тези връзки."}};
    if (has("тестове")) {
        // One test for each hypothesis, in the same column order as the hypotheses and as the loop
        // in analysisProgram.
        QJsonArray tests;
        for (const char* column : {"poverty", "single", "hs_grad"})
            tests.append(QJsonObject{{"хипотеза", QStringLiteral("връзка на %1 с violent").arg(column)},
                                     {"тест", "корелация на Пиърсън с пермутационен тест"},
                                     {"зависима", "violent"},
                                     {"обясняващи", QString::fromUtf8(column)},
                                     {"потвърждава", "r със знака на хипотезата и p < 0,05"}});
        return {{"тестове", tests}};
    }
    if (has("правилно"))
        return {{"правилно", true}, {"забележки", "Анализът следва плана."}};
    // Captions are numbered so that a test can tell which table received which: the first must
    // land on the descriptive table and the second on the analysis table.
    if (has("таблици")) {
        QJsonArray captions;
        for (int i = 0; i < 3; ++i)
            captions.append(QJsonObject{{"надпис", QStringLiteral("Надпис %1").arg(i + 1)},
                                        {"бележка", QStringLiteral("Бележка %1").arg(i + 1)}});
        return {{"таблици", captions}};
    }
    if (has("резюме"))
        return {{"заглавие", "Бедност, семейна структура и насилствена престъпност в щатите на САЩ"},
                {"резюме", "Проверяваме три връзки върху данните за 51 щата."}};
    // The section title is whatever stands between the Bulgarian quotes; the capture stops at the
    // first closing quote. Polishing is tried before writing, so a prompt that holds both phrases
    // gets the polished text.
    static const QRegularExpression polishing(QStringLiteral("Раздел за прецизиране: „([^“]+)“"));
    static const QRegularExpression writing(QStringLiteral("Напиши раздела „([^“]+)“"));
    if (const auto m = polishing.match(prompt); m.hasMatch())
        return {{"промени", "Махнах числото, което го няма в изхода."}, {"текст", sectionText(m.captured(1), true)}};
    if (const auto m = writing.match(prompt); m.hasMatch())
        return {{"текст", sectionText(m.captured(1), false)}};
    // A question of no known shape gets an empty object.
    return {};
}

// r as the paper's tables show it: four decimals, a decimal comma and the
// minus sign (−).
QString tableCell(double r)
{
    // The text must equal the paper's cell character for character, so −0.25 has to become −0,2500
    // with the true minus sign; a plain hyphen would not be found.
    return QString::number(r, 'f', 4).replace(u'.', u',').replace(u'-', QChar(0x2212));
}

// Pearson's r of two columns of the crime table, worked out here apart from the script.
double crimeCorrelation(const QString& column)
{
    // NaN stands for a table that could not be opened, so a caller can tell it from a real
    // correlation of 0.
    QFile file(fixtureDir + QStringLiteral("statecrime.csv"));
    if (!file.open(QIODevice::ReadOnly))
        return qQNaN();
    // Dropping empty parts removes the piece after a final newline, which would otherwise be a row
    // without cells. Splitting on commas relies on the table having no quoted commas.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const QStringList header = lines.first().split(u',');
    // The column has to be in the header, because indexOf gives −1 for an unknown name and the
    // cell lookup below would be out of range.
    const qsizetype xi = header.indexOf(column);
    const qsizetype yi = header.indexOf(QStringLiteral("violent"));
    QList<double> xs;
    QList<double> ys;
    for (const QString& line : lines.mid(1)) {
        const QStringList cells = line.split(u',');
        // An empty cell would count as 0 here, while analysisProgram skips it, so the two results
        // agree only for columns without gaps.
        xs.append(cells.at(xi).toDouble());
        ys.append(cells.at(yi).toDouble());
    }
    // The starting value 0.0 makes the sum a double; an integer 0 would cut off the fraction at
    // each addition.
    const double mx = std::accumulate(xs.begin(), xs.end(), 0.0) / xs.size();
    const double my = std::accumulate(ys.begin(), ys.end(), 0.0) / ys.size();
    double sxy = 0;
    double sxx = 0;
    double syy = 0;
    for (qsizetype i = 0; i < xs.size(); ++i) {
        sxy += (xs[i] - mx) * (ys[i] - my);
        sxx += (xs[i] - mx) * (xs[i] - mx);
        syy += (ys[i] - my) * (ys[i] - my);
    }
    // The sums are not divided by the number of rows because that factor cancels between the
    // numerator and the root.
    return sxy / std::sqrt(sxx * syy);
}

} // namespace

// Qt Test runs each private slot as a test and takes a slot ending in _data as the source of rows
// for the one of the same name, so each such pair must be renamed together.
class TestBuiltinRunsIII : public QObject
{
    Q_OBJECT

private slots:
    void methodRunsToItsEnd_data();
    void methodRunsToItsEnd();
    void dataToPaperManuscriptMatchesGolden();
    void resumedRunAsksNothingRecorded_data();
    void resumedRunAsksNothingRecorded();
    void dataToPaperWithCarefulReplies();
    void dataToPaperWithoutAnalysisTables();
};

void TestBuiltinRunsIII::methodRunsToItsEnd_data()
{
    QTest::addColumn<QString>("base");
    // The sample mode, whose programs are faulty in a fixed rotation, or a
    // loopback model whose programs always run and give a metric.
    QTest::addColumn<bool>("steady");
    // Eight methods with two kinds of model give sixteen rows. The row name holds both, so a
    // single combination can be run by name.
    for (const char* base : {"agent-laboratory", "ai-researcher", "ai-scientist", "ai-scientist-v2", "codescientist",
                             "data-to-paper", "deepscientist", "internagent"}) {
        QTest::addRow("%s, sample model", base) << QString::fromUtf8(base) << false;
        QTest::addRow("%s, working programs", base) << QString::fromUtf8(base) << true;
    }
}

void TestBuiltinRunsIII::methodRunsToItsEnd()
{
    QFETCH(QString, base);
    QFETCH(bool, steady);
    // Only the loopback model has a server whose answers can be set, so the steady rows need it.
    // The responder has to be in place before the run starts asking.
    Environment environment(steady ? Environment::Model::Loopback : Environment::Model::Sample);
    if (steady)
        environment.server->setResponder(steadyReply);
    QString error;
    Script::RunSetup setup = setupFor(base, &error);
    // Checked before the setup is moved into the run, so a missing fixture is reported as such and
    // not as a failed method.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    Run run(std::move(setup), environment.services());
    QVERIFY(run.finish());
    QVERIFY2(run.errors().isEmpty(), qPrintable(run.errors() + u'\n' + run.transcript().right(4000)));
    QVERIFY2(run.finished(), qPrintable(run.transcript().right(4000)));
    const int cap = requestCapOf(base);
    // A cap of zero would leave nothing to compare with. The count must stay strictly below the
    // cap, so a run that uses up its whole allowance fails too.
    QVERIFY(cap > 0);
    QVERIFY2(run.services->modelRequests() < cap,
             qPrintable(QStringLiteral("%1 requests, cap %2").arg(run.services->modelRequests()).arg(cap)));
    QVERIFY(run.services->modelRequests() > 0);
    QVERIFY(environment.literature.requestCount() > 0);
    // The result reaches the scientist, in words and without empty values,
    // citing only works the index returned.
    QVERIFY(!run.texts(QStringLiteral("document")).isEmpty());
    // On the steady rows the model cites inventedWork in its section texts, so there this shows
    // that the method filters citations. The sample replies do not add that work.
    for (const QString& document : run.texts(QStringLiteral("document")))
        QVERIFY2(!document.contains(inventedWork), qPrintable(document.left(3000)));
    for (const QString& text : shownTexts(run)) {
        // НИЩО is the script's empty value and null is its JSON form. Either one in a shown text
        // means an empty value was put into a sentence or a panel.
        QVERIFY2(!text.contains(QStringLiteral("НИЩО")), qPrintable(text.left(600)));
        QVERIFY2(!text.contains(QStringLiteral("null")), qPrintable(text.left(600)));
    }
}

void TestBuiltinRunsIII::dataToPaperManuscriptMatchesGolden()
{
    Environment environment;
    QString error;
    Script::RunSetup setup = setupFor(QStringLiteral("data-to-paper"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The sample mode hands out its programs in a shared rotation. With requests made one at a
    // time, each question gets the same program on every run, and the manuscript can be compared
    // line by line.
    setup.parallelism = 1;
    Run run(std::move(setup), environment.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qPrintable(run.errors() + u'\n' + run.transcript().right(4000)));
    const QStringList documents = run.texts(QStringLiteral("document"));
    QCOMPARE(documents.size(), 1);
    const QString manuscript = documents.first();

    // The paper carries the tables the method computed from the data.
    QVERIFY(manuscript.contains(QStringLiteral("**Таблица 1.**")));
    // These checks come before the golden file is touched, so a manuscript without its computed
    // tables cannot become the new golden copy. The 51 in the murder row is the number of table
    // rows that were counted.
    QVERIFY(manuscript.contains(QStringLiteral("| колона | n | средно | стандартно отклонение | минимум | максимум |")));
    QVERIFY(manuscript.contains(QStringLiteral("| murder | 51 | ")));

    const QString goldenPath = fixtureDir + QStringLiteral("data-to-paper.golden.md");
    // Only the presence of the variable counts, so setting it to 0 also rewrites the file. QFAIL
    // leaves the test at once; otherwise the manuscript would be compared with the copy just
    // written from it and pass.
    if (qEnvironmentVariableIsSet("VELMORA_UPDATE_GOLDEN")) {
        QFile out(goldenPath);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(manuscript.toUtf8());
        QFAIL("golden manuscript rewritten: read it, then run again without VELMORA_UPDATE_GOLDEN");
    }
    QFile golden(goldenPath);
    QVERIFY2(golden.open(QIODevice::ReadOnly), "no golden manuscript: run once with VELMORA_UPDATE_GOLDEN=1");
    const QStringList expected = QString::fromUtf8(golden.readAll()).split(u'\n');
    const QStringList actual = manuscript.split(u'\n');
    // Comparing line by line names the first line that differs. The loop stops at the shorter
    // text, so if one has 120 lines and the other 118, the two extra lines are caught by the size
    // comparison after it.
    for (int i = 0; i < std::min(expected.size(), actual.size()); ++i)
        QVERIFY2(actual.at(i) == expected.at(i),
                 qPrintable(QStringLiteral("line %1:\n  got  %2\n  want %3").arg(i + 1).arg(actual.at(i), expected.at(i))));
    QCOMPARE(actual.size(), expected.size());
}

void TestBuiltinRunsIII::resumedRunAsksNothingRecorded_data()
{
    QTest::addColumn<QString>("base");
    // One after another, branches of a tree search in parallel, a data table.
    for (const char* base : {"ai-scientist", "ai-scientist-v2", "data-to-paper"})
        QTest::newRow(base) << QString::fromUtf8(base);
}

void TestBuiltinRunsIII::resumedRunAsksNothingRecorded()
{
    QFETCH(QString, base);
    // The loopback server keeps its own list of questions, a second count beside the run's.
    // steadyReply keeps the course of the method the same in every run, and the sums below need
    // that: they compare counts from three separate runs.
    Environment environment(Environment::Model::Loopback);
    environment.server->setResponder(steadyReply);
    QString error;

    // The whole run once, for its number of requests.
    int whole = 0;
    {
        Run full(setupFor(base, &error), environment.services());
        QVERIFY(full.finish());
        QVERIFY2(full.finished(), qPrintable(full.errors()));
        whole = full.services->modelRequests();
    }
    // With more than ten requests the halfway point is at least the fifth, so there is real work
    // both before and after the stop.
    QVERIFY(whole > 10);

    // Stopped halfway with a journal, then started again on the same journal.
    const int stopAt = whole / 2;
    // The interrupted and the resumed run share this one journal; the full run above had none, so
    // it cannot supply answers to either.
    const QString journal = environment.journalPath(QStringLiteral("resume.journal"));
    {
        Script::RunSetup setup = setupFor(base, &error);
        setup.journalPath = journal;
        Run first(std::move(setup), environment.services());
        first.stopAtRequest(stopAt);
        QVERIFY(first.finish());
        QVERIFY(!first.finished());
        // The request at which the run stops is not counted. If the whole run takes 41, stopAt is
        // 20, the first run makes 19, and the resumed one must make 41 − 19 = 22.
        QCOMPARE(first.services->modelRequests(), stopAt - 1);
    }
    // The server's list has grown through the full and the stopped run, so its length is noted
    // here and subtracted later.
    const int asked = int(environment.server->questions().size());
    {
        Script::RunSetup setup = setupFor(base, &error);
        setup.journalPath = journal;
        Run resumed(std::move(setup), environment.services());
        QVERIFY(resumed.finish());
        QVERIFY2(resumed.finished(), qPrintable(resumed.errors()));
        // Only the calls after the stop reach the model.
        QCOMPARE(resumed.services->modelRequests(), whole - (stopAt - 1));
        // The server must have seen as many questions as the run counted; a recorded question sent
        // again would raise the number.
        QCOMPARE(int(environment.server->questions().size()) - asked, whole - (stopAt - 1));
    }
}

void TestBuiltinRunsIII::dataToPaperWithCarefulReplies()
{
    Environment environment(Environment::Model::Loopback);
    environment.server->setResponder(carefulReply);
    QString error;
    Run run(setupFor(QStringLiteral("data-to-paper"), &error), environment.services());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qPrintable(run.errors() + u'\n' + run.transcript().right(4000)));
    QVERIFY(run.services->modelRequests() < requestCapOf(QStringLiteral("data-to-paper")));
    const QStringList documents = run.texts(QStringLiteral("document"));
    QCOMPARE(documents.size(), 1);
    const QString paper = documents.first();
    QVERIFY2(paper.startsWith(QStringLiteral("# Бедност, семейна структура и насилствена престъпност в щатите на САЩ")),
             qPrintable(paper.left(300)));

    // The descriptive table first, then the analysis table with the program's numbers.
    QVERIFY2(paper.contains(QStringLiteral("**Таблица 1.** Надпис 1")), qPrintable(paper));
    // The program calls its table „Таблица 1“, yet the paper has to show it as number 2, after the
    // descriptive table. The columns are those the program gave.
    QVERIFY(paper.contains(QStringLiteral("**Таблица 2.** Надпис 2\n\n| обясняваща | наклон | r | p | n |")));
    for (const char* column : {"poverty", "single", "hs_grad"}) {
        const double r = crimeCorrelation(QString::fromUtf8(column));
        // A NaN means the fixture could not be read, and this stops the test before it searches
        // for a meaningless cell.
        QVERIFY(std::isfinite(r));
        const QString cell = tableCell(r);
        QVERIFY2(paper.contains(QStringLiteral("| %1 | ").arg(column)) && paper.contains(QStringLiteral(" | %1 | ").arg(cell)),
                 qPrintable(QStringLiteral("%1: r %2 not in the table").arg(column, cell)));
    }

    // The invented number went back for a polish; the invented citation is gone.
    bool flagged = false;
    // The draft holds the number as 0{,}99 and the polishing question must quote it as „0,99“, so
    // this also covers reading numbers out of LaTeX. Any one of the recorded questions is enough.
    for (const ModelQuestion& q : environment.server->questions())
        flagged = flagged || (q.prompt.contains(QStringLiteral("Тези числа ги няма в изхода на програмите"))
                              && q.prompt.contains(QStringLiteral("„0,99“")));
    QVERIFY(flagged);
    QVERIFY(!paper.contains(QStringLiteral("0{,}99")));
    QVERIFY(!paper.contains(QStringLiteral("W999")));
    QVERIFY(paper.contains(QStringLiteral("$$r = \\frac{")));
    // The one cited work is W4101000003 from the results section. Zero numbers outside the output
    // means the polished text was checked again after 0,99 was removed.
    QVERIFY(run.texts(QStringLiteral("step")).contains(
        QStringLiteral("Статията „Бедност, семейна структура и насилствена престъпност в щатите на САЩ“ е написана; "
                       "цитира 1 от 12 труда, намерени в OpenAlex; числа извън изхода: 0.")));
    // Both programs, with their output, in the appendix.
    QVERIFY(paper.contains(QStringLiteral("### П1. Проучване на данните\n\nСъстояние: мина.")));
    QVERIFY(paper.contains(QStringLiteral("### П2. Анализ на данните\n\nСъстояние: мина.")));
}

void TestBuiltinRunsIII::dataToPaperWithoutAnalysisTables()
{
    // Careful answers, but every analysis program gives a record without tables.
    Environment environment(Environment::Model::Loopback);
    environment.server->setResponder([](const ModelQuestion& question) {
        // Both conditions are needed: a question may show the plan without asking for a program,
        // and such questions still get careful answers. Every request for an analysis program,
        // corrections included, receives the program from steadyReply, so no correction can bring
        // the tables.
        const bool analysis = question.prompt.contains(QStringLiteral("План на анализа:"))
            && question.schema.value(QStringLiteral("properties")).toObject().contains(
                Script::Bridge::latinName(QStringLiteral("програма")));
        return analysis ? steadyReply(question) : carefulReply(question);
    });
    QString error;
    Run run(setupFor(QStringLiteral("data-to-paper"), &error), environment.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qPrintable(run.errors() + u'\n' + run.transcript().right(4000)));
    // value(0) gives an empty text when there is no document, so the checks below fail instead of
    // reading past the list.
    const QString paper = run.texts(QStringLiteral("document")).value(0);
    // The program ran, but its output broke the rules: the paper says so.
    QVERIFY(paper.contains(QStringLiteral("### П2. Анализ на данните\n\nСъстояние: програмата мина, но изходът нарушава правилата.")));
    QVERIFY2(paper.contains(QStringLiteral("**Анализът не мина проверките.**")), qPrintable(paper.left(3000)));
    // The program gave no tables, so these columns are not its own: the row for each hypothesis
    // holds its two columns and their r, which the test compares with crimeCorrelation.
    QVERIFY2(paper.contains(QStringLiteral("**Таблица 2.** Надпис 2\n\n| хипотеза | колона 1 | колона 2 | r | n |")),
             qPrintable(paper.left(3000)));
    const QStringList columns{"poverty", "single", "hs_grad"};
    for (int h = 0; h < columns.size(); ++h) {
        const double r = crimeCorrelation(columns.at(h));
        const QString cell = tableCell(r);
        // The first arg fills %1 and the second call fills %2 and %3 together. For h = 0 the row
        // starts with H1 and poverty; n is 51 because every row of the table is used.
        const QString row = QStringLiteral("| H%1 | %2 | violent | %3 | 51 |").arg(h + 1).arg(columns.at(h), cell);
        QVERIFY2(paper.contains(row), qPrintable(row));
    }
    // All three corrections were spent, since each brought back the same program without tables.
    QVERIFY(run.texts(QStringLiteral("step")).contains(
        QStringLiteral("Програмата на анализа мина, но изходът ѝ нарушава правилата (поправки: 3).")));
}

// This main creates a core application without a GUI, so the tests run on a machine with no
// display.
QTEST_GUILESS_MAIN(TestBuiltinRunsIII)
#include "tst_builtinruns_iii.moc"
