// The built-in libraries for candidates, selection, tournaments, evolution
// and comparison on a test set, worked through by hand; and the methods AI
// co-scientist, Tree of Thoughts, FunSearch, AlphaEvolve and the code trial
// run to their end under the sample model and against loopback servers.

#include "BuiltinRunKit.h"
#include "script/library/Bundle.h"
#include "script/runtime/TaskEvaluation.h"

#include <QtTest>

using namespace BuiltinRunKit;
using Script::Value;

namespace {

// Each test comes as a pair, a function that fills a table of rows and a slot that runs once per
// row. The library tests hand a few script statements to callLibrary and read back the variable р.
// The method tests build a RunSetup, drive a Run inside an Environment, and then judge it by its
// logged events and its count of model requests. The helpers below turn a missing or non-numeric
// script value into NaN, which fails the comparisons made with near instead of passing as zero.
double num(const Value& v)
{
    return v.isNumber() ? v.number() : qQNaN();
}

// Gives NaN for three cases alike: v is no record, the record has no such name, or the value under
// it is not a number. Callers therefore need no separate check before comparing.
double field(const Value& v, const QString& name)
{
    if (!v.isRecord())
        return qQNaN();
    const Value* f = v.record()->find(name);
    return f ? num(*f) : qQNaN();
}

// The model answers recorded in a journal file.
int recordedAnswers(const QString& path)
{
    // Returns -1 for a file that cannot be opened, so that it differs from a journal with no
    // answers. The resume test asks for more than 0 and so fails on either.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    // The journal is read as one JSON object per line. An empty line, such as the piece after the
    // last newline, or a line cut short parses to an empty object, has no "k" and is not counted.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // Only entries whose key holds this marker count as model answers; other kinds of entry in
        // the same file are passed over.
        if (object.value(QStringLiteral("k")).toString().contains(QStringLiteral("ПОПИТАЙ:")))
            ++n;
    }
    return n;
}

// Priority rules for the scheduling task that a model might write; one
// does not parse and one does not give a number, so the methods meet both
// faults. Their order is the order the loopback model hands them out in.
const QStringList& priorityRules()
{
    // Built once, on the first call, and shared by reference afterwards. The two faulty rules sit
    // at indexes 1 and 4, so a model that hands out the list in order has met both faults by its
    // fifth program.
    static const QStringList rules = {
        // Latest finish first; among near equals the longer activity.
        QStringLiteral("ФУНКЦИЯ приоритет(д; задача)\n  ВЪРНИ -д.късно + 0,3 * д.време\nКРАЙ"),
        QStringLiteral("ФУНКЦИЯ приоритет(д; задача)\n  ВЪРНИ -д.късно +\nКРАЙ"),
        QStringLiteral("ФУНКЦИЯ приоритет(д; задача)\n  ВЪРНИ -д.късно + 0,2 * д.време + 0,1 * д.след\nКРАЙ"),
        // Latest start time: worse than the start on these projects.
        QStringLiteral("ФУНКЦИЯ приоритет(д; задача)\n  ВЪРНИ -(д.късно - д.време)\nКРАЙ"),
        QStringLiteral("ФУНКЦИЯ приоритет(д; задача)\n  ВЪРНИ „високо“\nКРАЙ"),
        QStringLiteral("ФУНКЦИЯ приоритет(д; задача)\n  товар = 0\n  ЗА р ОТ 1 ДО ДЪЛЖИНА(д.нужда)\n"
                       "    товар = товар + д.нужда[р] / задача.капацитет[р]\n  КРАЙ\n"
                       "  ВЪРНИ -д.късно + 0,05 * д.време * товар\nКРАЙ"),
    };
    return rules;
}

// The mean score of `code` (the task's own starting version when empty) on
// the scheduling task's training projects.
double trainingScore(QString code = QString())
{
    Script::ScriptSnapshot snapshot;
    // A snapshot that cannot be made gives NaN, which the caller checks for before it compares
    // scores.
    if (!snapshotOf(QStringLiteral("proba-kod"), &snapshot, nullptr))
        return qQNaN();
    const auto bundle = Script::Bundle::load(snapshot);
    const Script::RunEvaluation evaluation = Script::evaluationOf(*bundle);
    // An empty argument is replaced by the text under КОД in the task's own description, so the
    // baseline follows the task if its starting program is changed.
    if (code.isEmpty())
        code = Script::ValueOps::toText(*evaluation.task->description().record()->find(QStringLiteral("КОД")));
    QString error;
    // The set must be the training one: the result is compared with the scores in a method's
    // ranking, and scores from different inputs would not be comparable.
    const Value inputs = evaluation.task->inputs(QStringLiteral("обучение"), &error);
    return field(evaluation.task->evaluate(code, inputs, [] {}), QStringLiteral("оценка"));
}

// The tolerance is absolute, not relative. Any comparison with NaN is false, so a value that field
// could not find makes this return false.
bool near(double a, double b, double tolerance = 1e-9)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot ending in _data first, to
// supply the rows of the slot of the same name without that ending. The class has no fields: each
// row of a method test builds its own Environment and Run, so rows do not pass state to one
// another through it.
class TestBuiltinRunsI : public QObject
{
    Q_OBJECT

private slots:
    void eloMatch_data();
    void eloMatch();
    void libraryFunctions_data();
    void libraryFunctions();
    void methodRunsUnderTheSampleModel_data();
    void methodRunsUnderTheSampleModel();
    void resumesFromItsJournal_data();
    void resumesFromItsJournal();
    void evaluatorMethodsImproveOnTheStart_data();
    void evaluatorMethodsImproveOnTheStart();
    void methodsRunAgainstVariedReplies_data();
    void methodsRunAgainstVariedReplies();
};

// The winner column is 1 for the first player, 2 for the second and 0 for a draw. What one player
// gains the other loses, so newA + newB equals a + b in each row. Between equals the expected
// score is 0.5, so a win at k = 32 moves 32 * (1 - 0.5) = 16 points: 1216 and 1184.
void TestBuiltinRunsI::eloMatch_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<int>("winner");
    QTest::addColumn<double>("k");
    QTest::addColumn<double>("newA");
    QTest::addColumn<double>("newB");
    // Expected score of 1400 against 1200: 1 / (1 + 10^(-0.5)) = 0.759747.
    QTest::newRow("equal, first wins") << 1200.0 << 1200.0 << 1 << 32.0 << 1216.0 << 1184.0;
    QTest::newRow("equal, second wins") << 1200.0 << 1200.0 << 2 << 32.0 << 1184.0 << 1216.0;
    QTest::newRow("equal, draw") << 1200.0 << 1200.0 << 0 << 32.0 << 1200.0 << 1200.0;
    // The favourite was expected to score 0.7597, so winning adds only 16 * 0.2403, about 3.84
    // points.
    QTest::newRow("favourite wins, k 16") << 1400.0 << 1200.0 << 1 << 16.0 << 1400.0 + 16 * (1 - 0.7597469266)
                                          << 1200.0 - 16 * (1 - 0.7597469266);
    // The lower player was expected to score 1 - 0.7597 = 0.2403, so an upset moves 32 * 0.7597,
    // about 24.31 points.
    QTest::newRow("underdog wins") << 1200.0 << 1400.0 << 1 << 32.0 << 1200.0 + 32 * 0.7597469266
                                   << 1400.0 - 32 * 0.7597469266;
    // A draw counts as 0.5, which is 0.2597 less than the favourite was expected to score, so the
    // favourite loses about 8.31 points.
    QTest::newRow("favourite draws") << 1400.0 << 1200.0 << 0 << 32.0 << 1400.0 - 32 * 0.2597469266
                                     << 1200.0 + 32 * 0.2597469266;
}

void TestBuiltinRunsI::eloMatch()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(int, winner);
    QFETCH(double, k);
    QFETCH(double, newA);
    QFETCH(double, newB);
    // The numbers are pasted into script text, where fractions are written with a decimal comma.
    // The rows use whole ratings and whole k, which print without a decimal point; a fractional
    // value would need converting first.
    const LibraryRun run = callLibrary({QStringLiteral("turniri")},
                                       QStringLiteral("р = ело_мач(%1; %2; %3; %4)").arg(a).arg(b).arg(winner).arg(k));
    QVERIFY2(run.ok, qUtf8Printable(run.error));
    // The tolerance is wider than near's default because the expected score is written to ten
    // decimals. Its rounding error of up to 5e-11, multiplied by k = 32, reaches 1.6e-9 and could
    // exceed 1e-9.
    QVERIFY2(near(field(run[QStringLiteral("р")], QStringLiteral("а")), newA, 1e-6),
             qUtf8Printable(Script::ValueOps::toText(run[QStringLiteral("р")])));
    QVERIFY(near(field(run[QStringLiteral("р")], QStringLiteral("б")), newB, 1e-6));
}

// Each row runs a few statements over the libraries and compares the text of
// р with a value worked out by hand; "~" before it asks only for a part.
// `randoms` are the numbers СЛУЧАЙНО gives, in order.
void TestBuiltinRunsI::libraryFunctions_data()
{
    // Holds one or more library names separated by commas; the test splits it before loading them.
    QTest::addColumn<QString>("libraries");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QList<double>>("randoms");
    QTest::addColumn<QString>("expected");

    // Candidates.
    QTest::newRow("find by id, mixed list") << "kandidati"
        << "р = намери([{ид: „а“; х: 1}; 5; {х: 7}; {ид: „б“; х: 2}]; „б“).х" << QList<double>() << "2";
    QTest::newRow("find a missing id") << "kandidati" << "р = намери([{ид: „а“}]; „в“) = НИЩО" << QList<double>()
                                       << "ИСТИНА";
    QTest::newRow("by number, text") << "kandidati" << "р = по_номер([„а“; „б“; „в“]; „2“)" << QList<double>() << "б";
    // The positions 0, 4, 2,5 and the text „x“ all give НИЩО, which prints as an empty item in a
    // list. Only 3, the last valid position, yields an element, hence four blanks and then в.
    QTest::newRow("by number, out of range and fractions") << "kandidati"
        << "л = [„а“; „б“; „в“]\nр = [по_номер(л; 0); по_номер(л; 4); по_номер(л; 2,5); по_номер(л; „x“); по_номер(л; 3)]"
        << QList<double>() << "[; ; ; ; в]";
    // Only 1 takes the singular form; zero takes the plural like 5 does.
    QTest::newRow("count words") << "kandidati"
        << "р = [бр(1; „хипотеза“; „хипотези“); бр(5; „хипотеза“; „хипотези“); бр(0; „идея“; „идеи“)]"
        << QList<double>() << "[1 хипотеза; 5 хипотези; 0 идеи]";
    QTest::newRow("unique works keep the first") << "kandidati"
        << "т = [{ИД: „W1“; н: 1}; {ИД: „W2“; н: 2}; {ИД: „W1“; н: 3}]\nр = []\n"
           "ЗА ВСЕКИ у В уникални_трудове(т)\n  р = ДОБАВИ(р; у.н)\nКРАЙ"
        << QList<double>() << "[1; 2]";
    // The list of works to leave out may mix bare ids with records that carry an ИД. W1 is given
    // one way and W3 the other, so only W2 remains.
    QTest::newRow("works without ids and rows") << "kandidati"
        << "т = [{ИД: „W1“; н: 1}; {ИД: „W2“; н: 2}; {ИД: „W3“; н: 3}]\nр = []\n"
           "ЗА ВСЕКИ у В без_трудове(т; [„W1“; {ИД: „W3“}])\n  р = ДОБАВИ(р; у.н)\nКРАЙ"
        << QList<double>() << "[2]";
    QTest::newRow("no works to summarise") << "kandidati" << "р = резюмета([])" << QList<double>()
                                           << "(няма намерени трудове)";

    // Selection.
    // 0,5 + 1,4·√(ln 10 / 2) = 2,0021762.
    QTest::newRow("ucb") << "podbor" << "р = ЗАКРЪГЛИ(ucb(0,5; 2; 10); 6)" << QList<double>() << "2,002176";
    // An option with no trials must rank above any tried one, here against 100 + 1,4·√(ln 1000),
    // about 103,7. This also covers the division by zero trials.
    QTest::newRow("ucb untried first") << "podbor" << "р = ucb(0,9; 0; 10) > ucb(100; 1; 1000)" << QList<double>()
                                       << "ИСТИНА";
    // With one trial in all ln 1 is 0, so the exploration term vanishes and the plain value 0,25
    // is left.
    QTest::newRow("ucb, one trial in all") << "podbor" << "р = ucb(0,25; 4; 1)" << QList<double>() << "0,25";
    QTest::newRow("ucb without exploration") << "podbor" << "р = ucb(0,7; 3; 50; 0)" << QList<double>() << "0,7";
    // The scores are 1, 3, 3, 2. The order is by falling score and equals keep their input order,
    // so б comes before в and а is cut off at width 3. An unstable sort could swap the first two.
    QTest::newRow("beam keeps earlier of equals") << "podbor"
        << "к = [{и: „а“; с: 1}; {и: „б“; с: 3}; {и: „в“; с: 3}; {и: „г“; с: 2}]\nл = лъч(к; „с“; 3)\n"
           "р = л[1].и & л[2].и & л[3].и"
        << QList<double>() << "бвг";
    QTest::newRow("beam widths 0 and past the end") << "podbor"
        << "к = [{с: 1}; {с: 2}]\nр = [ДЪЛЖИНА(лъч(к; „с“; 0)); ДЪЛЖИНА(лъч(к; „с“; 9)); ДЪЛЖИНА(лъч([]; „с“; 2))]"
        << QList<double>() << "[0; 2; 0]";
    QTest::newRow("chunks") << "podbor" << "р = на_парчета([1; 2; 3; 4; 5]; 2)" << QList<double>()
                            << "[[1; 2]; [3; 4]; [5]]";
    // A chunk size below one acts as one, so the cutting still moves forward; an empty list gives
    // no chunks rather than one empty chunk.
    QTest::newRow("chunks of nothing and of a fraction") << "podbor"
        << "р = [на_парчета([]; 3); на_парчета([1; 2]; 0,5)]" << QList<double>() << "[[]; [[1]; [2]]]";

    // Tournaments.
    QTest::newRow("Swiss pairs, odd count: the weakest rests") << "turniri"
        << "у = [{и: „а“; р: 1100}; {и: „б“; р: 1300}; {и: „в“; р: 1200}; {и: „г“; р: 1250}; {и: „д“; р: 1000}]\n"
           "р = []\nЗА ВСЕКИ д В двойки_швейцарски(у; „р“)\n  р = ДОБАВИ(р; д[1].и & д[2].и)\nКРАЙ"
        << QList<double>() << "[бг; ва]";
    QTest::newRow("Swiss pairs of one and of none") << "turniri"
        << "р = [ДЪЛЖИНА(двойки_швейцарски([{р: 1}]; „р“)); ДЪЛЖИНА(двойки_швейцарски([]; „р“))]" << QList<double>()
        << "[0; 0]";
    // The two sides of a match have complementary expectations: 0,759747 + 0,240253 = 1.
    QTest::newRow("expected score") << "turniri"
        << "р = [ело_очаквано(1200; 1200); ЗАКРЪГЛИ(ело_очаквано(1400; 1200); 6); ЗАКРЪГЛИ(ело_очаквано(1200; 1400); 6)]"
        << QList<double>() << "[0,5; 0,759747; 0,240253]";

    // Evolution: Boltzmann selection. With T = 1 over [0; 1] the weights are
    // e^-1 and 1 (sum 1,3679): a draw of 0,25 falls in the first, 0,3 in the second.
    QTest::newRow("Boltzmann near zero takes the best") << "evolyuciya"
        << "р = избор_болцман([0,2; 0,9; 0,5]; 0,0001)" << QList<double>{0.999} << "2";
    // At zero the usual weights would divide by T, so the best is taken directly. Two entries
    // share the top score 3 and the earlier one, position 2, wins even with a draw of 0,999.
    QTest::newRow("Boltzmann at zero takes the first best") << "evolyuciya"
        << "р = избор_болцман([1; 3; 3]; 0)" << QList<double>{0.999} << "2";
    // The first entry's share is 0,3679 / 1,3679, about 0,269. The draws 0,25 here and 0,3 in the
    // next row lie on either side of that border.
    QTest::newRow("Boltzmann T 1, low draw") << "evolyuciya" << "р = избор_болцман([0; 1]; 1)"
                                             << QList<double>{0.25} << "1";
    QTest::newRow("Boltzmann T 1, higher draw") << "evolyuciya" << "р = избор_болцман([0; 1]; 1)"
                                                << QList<double>{0.3} << "2";
    // At so high a temperature the scores 5, 1 and 3 hardly affect the weights, so each entry gets
    // about a third of the range and the draws 0,1, 0,5 and 0,9 land in the first, second and
    // third.
    QTest::newRow("Boltzmann, large T is uniform") << "evolyuciya"
        << "р = [избор_болцман([5; 1; 3]; 1000000); избор_болцман([5; 1; 3]; 1000000); избор_болцман([5; 1; 3]; 1000000)]"
        << QList<double>{0.1, 0.5, 0.9} << "[1; 2; 3]";
    QTest::newRow("Boltzmann of nothing") << "evolyuciya" << "р = избор_болцман([]; 1) = НИЩО" << QList<double>()
                                          << "ИСТИНА";
    // Values are rounded to two decimals unless a second argument says otherwise, then joined with
    // a bar. Rounding lets programs with nearly equal results share a signature.
    QTest::newRow("signature") << "evolyuciya" << "р = [сигнатура([0,123; 1; 2,5]); сигнатура([0,4; 1,6]; 0)]"
                               << QList<double>() << "[0,12|1|2,5; 0|2]";
    // The text splits into five lines, of which two are empty and one holds only a comment. The
    // two that remain are counted.
    QTest::newRow("lines of code") << "evolyuciya"
        << "р = редове_на(„а = 1“ & НОВ_РЕД & „“ & НОВ_РЕД & „  # бележка“ & НОВ_РЕД & „  ВЪРНИ а“ & НОВ_РЕД)"
        << QList<double>() << "2";
    // The numbers follow 0,3·(1 − (n mod 12)/12), where n is the number of programs. For n = 3
    // that is 0,3 · 0,75 = 0,225; at n = 12 the cycle starts again at 0,3. A period of 0 leaves
    // the temperature constant instead of dividing by zero.
    QTest::newRow("island temperature") << "evolyuciya"
        << "р = [остров_температура({програми: 3}; 0,3; 12); остров_температура({програми: 12}; 0,3; 12); "
           "остров_температура({програми: 5}; 0,3; 0)]"
        << QList<double>() << "[0,225; 0,3; 0,3]";
    // P1 and P2 have the same signature and share a cluster, while P3 opens a second one: two
    // clusters, three programs. P3 is best with 2 against 1,5. The script assigns the result of
    // остров_добави back to о each time; the grid rows further down do not.
    QTest::newRow("island clusters by signature") << "evolyuciya"
        << "о = остров_нов(1)\n"
           "о = остров_добави(о; {ид: „P1“; сигнатура: „1|2“; оценка: 1,5})\n"
           "о = остров_добави(о; {ид: „P2“; сигнатура: „1|2“; оценка: 1,5})\n"
           "о = остров_добави(о; {ид: „P3“; сигнатура: „2|2“; оценка: 2})\n"
           "р = [ДЪЛЖИНА(о.клъстери); ДЪЛЖИНА(о.клъстери[1].програми); ДЪЛЖИНА(о.клъстери[2].програми); "
           "о.програми; о.най_добра.ид]"
        << QList<double>() << "[2; 2; 1; 3; P3]";
    // Near zero temperature the two picks are the clusters scored 3 and 2, with no cluster taken
    // twice. They come back with the weaker first, not in order of strength.
    QTest::newRow("island picks the strongest clusters near T 0") << "evolyuciya"
        << "о = остров_нов(1)\nЗА ВСЕКИ с В [2; 1; 3]\n"
           "  о = остров_добави(о; {ид: „P“ & с; сигнатура: ТЕКСТ(с); оценка: с})\nКРАЙ\n"
           "р = []\nЗА ВСЕКИ к В остров_клъстери(о; 2; 0,0001)\n  р = ДОБАВИ(р; к.оценка)\nКРАЙ"
        << QList<double>{0.99, 0.99} << "[2; 3]";
    // Lengths 5 and 10: weights 1 and e^-0,5 (sum 1,6065); 0,6 takes the
    // shorter, 0,7 the longer.
    QTest::newRow("cluster prefers shorter programs") << "evolyuciya"
        << "к = {програми: [{ид: „A“; редове: 5}; {ид: „B“; редове: 10}]}\n"
           "р = клъстер_програма(к).ид & клъстер_програма(к).ид"
        << QList<double>{0.6, 0.7} << "AB";
    // The strengths are 3, 1, 4, 2, so islands 2 and 4 form the weaker half. Each starts over with
    // a single program taken from a survivor. That may come from island 1 or island 3, so the row
    // asks for a score of at least 3 rather than a fixed id. Islands 1 and 3 keep their own best.
    // The list ос itself is changed; the return value holds only the numbers of the reset islands.
    QTest::newRow("reset the weaker half of the islands") << "evolyuciya"
        << "ос = []\nсили = [3; 1; 4; 2]\nЗА н ОТ 1 ДО 4\n  о = остров_нов(н)\n"
           "  о = остров_добави(о; {ид: „P“ & н; сигнатура: ТЕКСТ(н); оценка: сили[н]})\n  ос = ДОБАВИ(ос; о)\nКРАЙ\n"
           "н = острови_нулирай(ос)\n"
           "р = [н; ос[2].програми; ос[2].най_добра.оценка >= 3; ос[4].най_добра.оценка >= 3; ос[1].най_добра.ид; "
           "ос[3].най_добра.ид]"
        << QList<double>() << "[[2; 4]; 1; ИСТИНА; ИСТИНА; P1; P3]";
    // P1 lives on both islands but is listed once. Five are asked for and three exist, so the list
    // is simply shorter, in falling order of score.
    QTest::newRow("best of the islands, once each") << "evolyuciya"
        << "а = остров_нов(1)\nб = остров_нов(2)\nп = {ид: „P1“; сигнатура: „1“; оценка: 1}\n"
           "а = остров_добави(а; п)\nб = остров_добави(б; п)\n"
           "б = остров_добави(б; {ид: „P2“; сигнатура: „2“; оценка: 2})\n"
           "а = остров_добави(а; {ид: „P3“; сигнатура: „0“; оценка: 0})\n"
           "р = []\nЗА ВСЕКИ х В острови_най_добри([а; б]; 5)\n  р = ДОБАВИ(р; х.ид)\nКРАЙ"
        << QList<double>() << "[P2; P1; P3]";
    // Differences 2, 3, 4: mean 3, standard deviation 1, error 1/√3.
    QTest::newRow("paired difference") << "evolyuciya"
        << "с = сдвоена_разлика([3; 5; 7]; [1; 2; 3])\nр = [с.разлика; ЗАКРЪГЛИ(с.грешка; 5); с.брой]"
        << QList<double>() << "[3; 0,57735; 3]";
    // Only positions present in both lists are paired, so the 5 has no partner and is ignored. A
    // single pair has no spread to estimate, and its error is given as 0; no pairs at all give
    // НИЩО and a count of 0.
    QTest::newRow("paired difference of one and of none") << "evolyuciya"
        << "а = сдвоена_разлика([2]; [1; 5])\nб = сдвоена_разлика([]; [1])\n"
           "р = [а.разлика; а.грешка; а.брой; б.разлика = НИЩО; б.брой]"
        << QList<double>() << "[1; 0; 1; ИСТИНА; 0]";
    // The д part is the whole part of the base-2 logarithm of the first argument: 3 gives 1, 7
    // gives 2, 8 gives 3, and 0 is held at 0. The т part is (second − third) / fourth rounded
    // down, so 2,5 against 3 gives −1 and not 0, and 0,9 / 0,5 gives 1. A step of 0 gives т0.
    QTest::newRow("cell keys") << "evolyuciya"
        << "р = [клетка_ключ(1; 5; 3; 1); клетка_ключ(3; 2,5; 3; 1); клетка_ключ(8; 3; 3; 0); "
           "клетка_ключ(7; 3,9; 3; 0,5); клетка_ключ(4; 1; 3; 1); клетка_ключ(0; 3; 3; 1)]"
        << QList<double>() << "[д0·т2; д1·т-1; д3·т0; д2·т1; д2·т-2; д0·т0]";
    // A cell is decided by годност, the overall best by оценка. B is refused by the cell (0,5
    // against 1) yet becomes the best with score 3, and C then displaces A. The counter reaches 4
    // because refused programs count too. The final list holds B although it has no cell, and
    // lacks A, whose score 1 would otherwise put it ahead of D.
    QTest::newRow("grid keeps the fittest of a cell") << "evolyuciya"
        << "о = решетка_нова(1)\n"
           "а = решетка_добави(о; {ид: „A“; ключ: „к1“; годност: 1; оценка: 1})\n"
           "б = решетка_добави(о; {ид: „B“; ключ: „к1“; годност: 0,5; оценка: 3})\n"
           "в = решетка_добави(о; {ид: „C“; ключ: „к1“; годност: 2; оценка: 2})\n"
           "г = решетка_добави(о; {ид: „D“; ключ: „к2“; годност: 0; оценка: 0})\n"
           "най = []\nЗА ВСЕКИ х В решетки_най_добри([о]; 3)\n  най = ДОБАВИ(най; х.ид)\nКРАЙ\n"
           "р = [а; б; в; г; о.програми; о.най_добра.ид; о.клетки.к1.ид; най]"
        << QList<double>() << "[ИСТИНА; ЛЪЖА; ИСТИНА; ИСТИНА; 4; B; C; [B; C; D]]";
    // Cells are filled in the order 2, 3, 1, so taking the fittest cannot be mistaken for taking
    // the first or the last. An empty grid has no parent to give and yields НИЩО.
    QTest::newRow("grid parent by fitness near T 0") << "evolyuciya"
        << "о = решетка_нова(1)\nЗА ВСЕКИ г В [2; 3; 1]\n"
           "  решетка_добави(о; {ид: „E“ & г; ключ: „к“ & г; годност: г; оценка: г})\nКРАЙ\n"
           "р = [решетка_родител(о; 0; 0,0001).ид; решетка_родител(решетка_нова(2); 0; 1) = НИЩО]"
        << QList<double>{0.5, 0.99} << "[E3; ИСТИНА]";
    QTest::newRow("grid inspirations leave the parent out") << "evolyuciya"
        << "о = решетка_нова(1)\nЗА ВСЕКИ г В [1; 2; 3]\n"
           "  решетка_добави(о; {ид: „E“ & г; ключ: „к“ & г; годност: г; оценка: г})\nКРАЙ\n"
           "р = []\nЗА ВСЕКИ х В решетка_вдъхновения(о; о.клетки.к2; 2)\n  р = ДОБАВИ(р; х.ид)\nКРАЙ\n"
           "р = ДОБАВИ(р; ДЪЛЖИНА(решетка_вдъхновения(о; о.клетки.к2; 0)))"
        << QList<double>() << "[E1; E3; 0]";
    // B moves into the first grid and replaces A, while A fails to displace B in the second, so
    // only one migration succeeds. Both counters still rise to 2, since a refused arrival is
    // counted as well.
    QTest::newRow("grids migrate their best around the ring") << "evolyuciya"
        << "а = решетка_нова(1)\nб = решетка_нова(2)\n"
           "решетка_добави(а; {ид: „A“; ключ: „к1“; годност: 1; оценка: 1})\n"
           "решетка_добави(б; {ид: „B“; ключ: „к1“; годност: 2; оценка: 2})\n"
           "н = решетки_мигрирай([а; б])\nр = [н; а.клетки.к1.ид; б.клетки.к1.ид; а.програми; б.програми]"
        << QList<double>() << "[1; B; B; 2; 2]";

    // Comparison on the test set.
    QTest::newRow("scores shown") << "sravnenie" << "р = [оц(НИЩО); оц(1,234); оц(2)]" << QList<double>()
                                  << "[—; 1,23; 2,00]";
    // Scores are shown with the typographic minus sign, not a hyphen. A value that rounds to zero
    // loses its sign, so −0,001 shows as 0,00.
    QTest::newRow("negative scores with a minus sign") << "sravnenie" << "р = [оц(-57,016); оц(-0,001)]"
                                                       << QList<double>() << "[−57,02; 0,00]";
    // A gain carries an explicit plus sign. A missing record and a record with missing numbers
    // both show as a dash.
    QTest::newRow("differences shown") << "sravnenie"
        << "р = [разлика_текст({разлика: -0,5; грешка: 0,25}); разлика_текст({разлика: 1,234; грешка: 0,4}); "
           "разлика_текст(НИЩО); разлика_текст({разлика: НИЩО; грешка: НИЩО})]"
        << QList<double>() << "[−0,50 ± 0,25; +1,23 ± 0,40; —; —]";
    QTest::newRow("conclusion without a program") << "sravnenie" << "р = извод_от_теста(НИЩО; 1; НИЩО)"
                                                  << QList<double>() << "~не намери нито една годна програма";
    // The gain 0,4 exceeds two standard errors, 2 · 0,1 = 0,2, so the conclusion may call it an
    // improvement.
    QTest::newRow("conclusion, clear gain") << "sravnenie"
        << "р = извод_от_теста({име: „P7“; тест: 1,6}; 1,2; {разлика: 0,4; грешка: 0,1; брой: 20})" << QList<double>()
        << "~„P7“) има оценка 1,60 срещу 1,20 на началната версия. Разликата вход по вход е +0,40 ± 0,10 "
           "(средно ± стандартна грешка, 20 входа). Подобрението е над две стандартни грешки";
    // The gain 0,1 is positive but below 2 · 0,1 = 0,2, so the text must not present it as a clear
    // improvement.
    QTest::newRow("conclusion, gain within the noise") << "sravnenie"
        << "р = извод_от_теста({име: „P7“; тест: 1,3}; 1,2; {разлика: 0,1; грешка: 0,1; брой: 20})" << QList<double>()
        << "~в рамките на две стандартни грешки";
    QTest::newRow("conclusion, no gain") << "sravnenie"
        << "р = извод_от_теста({име: „P7“; тест: 1}; 1,2; {разлика: -0,2; грешка: 0,1; брой: 20})" << QList<double>()
        << "~не е по-добра от началната версия";
    // With no test score there is nothing to compare, so the conclusion passes on the program's
    // own error message.
    QTest::newRow("conclusion, program failed on the test") << "sravnenie"
        << "р = извод_от_теста({име: „P7“; тест: НИЩО; грешка: „деление на нула“}; 1,2; НИЩО)" << QList<double>()
        << "~не мина входовете за тест: деление на нула";
}

void TestBuiltinRunsI::libraryFunctions()
{
    QFETCH(QString, libraries);
    QFETCH(QString, code);
    QFETCH(QList<double>, randoms);
    QFETCH(QString, expected);
    const LibraryRun run = callLibrary(libraries.split(u','), code, 7, randoms);
    QVERIFY2(run.ok, qUtf8Printable(run.error));
    const QString got = Script::ValueOps::toText(run[QStringLiteral("р")]);
    // The marker is cut off before the search, since it is not part of the expected text. Rows
    // without it must match the whole text exactly.
    if (expected.startsWith(u'~'))
        QVERIFY2(got.contains(expected.mid(1)), qUtf8Printable(got));
    else
        QCOMPARE(got, expected);
}

// The defaults of each method, and its other choices on the cards.
void TestBuiltinRunsI::methodRunsUnderTheSampleModel_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QVariantMap>("parameters");
    // An empty map changes no parameter, so these rows check the defaults that a user starts from.
    for (const char* base : {"ai-co-scientist", "tree-of-thoughts", "funsearch", "alphaevolve", "proba-kod"})
        QTest::newRow(base) << base << QVariantMap();
    QTest::newRow("ai-co-scientist, beam, until convergence, no trees")
        << "ai-co-scientist"
        << QVariantMap{{"търсене", "Beam"}, {"спиране", "Сходимост"}, {"к_фактор", 16},
                       {"дърво_генериране", false}, {"дърво_еволюция", false}, {"дърво_рефлексия", false},
                       {"дърво_посоки", false}, {"по_цитиранията", false}};
    QTest::newRow("ai-co-scientist, depth first, one cycle") << "ai-co-scientist"
                                                             << QVariantMap{{"търсене", "DFS"}, {"цикли", 1}, {"топ", 2}};
    QTest::newRow("tree-of-thoughts, depth first, sampled and voted")
        << "tree-of-thoughts"
        << QVariantMap{{"търсене", "DFS"}, {"генератор", "Извадка"}, {"оценител", "Гласуване"}, {"решения", 2}};
    QTest::newRow("funsearch, two islands reset often")
        << "funsearch" << QVariantMap{{"брой_острови", 2}, {"заявки", 16}, {"нулиране_на", 4}};
    QTest::newRow("alphaevolve, simplicity and exploration")
        << "alphaevolve" << QVariantMap{{"с_простота", true}, {"изследване", 100}, {"заявки", 16}};
    QTest::newRow("proba-kod, no repair") << "proba-kod" << QVariantMap{{"с_поправка", false}};
}

void TestBuiltinRunsI::methodRunsUnderTheSampleModel()
{
    QFETCH(QString, base);
    QFETCH(QVariantMap, parameters);
    Environment env;
    QString error;
    Script::RunSetup setup = setupOf(base, &error);
    // An empty script text is the sign that the setup failed; the error is shown here, before a
    // run is attempted on nothing.
    QVERIFY2(!setup.script.text.isEmpty(), qUtf8Printable(error));
    setParameters(&setup, parameters);
    // The cap depends on the method alone and not on the row's parameters, so a row that changes
    // how the search stops must still fit the same limit.
    const int cap = requestCapOf(base);
    Run run(setup, env.services());
    // finish() and finished() check different things. The first also succeeds for a run that was
    // stopped midway, as the resume test shows, so only the second proves that the method reached
    // its end.
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors() + u'\n' + run.transcript().right(4000)));
    QVERIFY(run.services->modelRequests() > 0);
    QVERIFY2(run.services->modelRequests() <= cap, qPrintable(QString::number(run.services->modelRequests())));

    // A ranking with entries, at least one document, and texts with no
    // value the script failed to fill in.
    const QList<QVariantMap> rankings = run.log.ofType(QStringLiteral("live"));
    // Must come before last(), which may not be called on an empty list. The last "live" event is
    // used because it holds the final state of the ranking.
    QVERIFY(!rankings.isEmpty());
    QVERIFY2(!rankings.last().value(QStringLiteral("hyps")).toList().isEmpty(), qUtf8Printable(run.transcript().right(3000)));
    const QStringList documents = run.texts(QStringLiteral("document"));
    QVERIFY(!documents.isEmpty());
    const QStringList shown = documents + run.texts(QStringLiteral("answer")) + run.texts(QStringLiteral("step"));
    // Program texts in fences may hold НИЩО, ИСТИНА and ЛЪЖА as words of the
    // language; elsewhere they are values shown raw.
    static const QRegularExpression fenced(QStringLiteral("```.*?```"), QRegularExpression::DotMatchesEverythingOption);
    // The Cyrillic words carry no \b because, without the Unicode option, that boundary knows only
    // ASCII word characters. Between a space and a Cyrillic letter it would never match, and the
    // check would silently find nothing.
    static const QRegularExpression unfilled(QStringLiteral("\\bnull\\b|НИЩО|ИСТИНА|ЛЪЖА|\\bundefined\\b|\\bNaN\\b"));
    for (QString text : shown) {
        // The fenced pattern is lazy, so it ends at the nearest closing fence and the prose
        // between two code blocks is still checked.
        text.remove(fenced);
        const QRegularExpressionMatch m = unfilled.match(text);
        // The message shows up to 300 characters before the match and 600 in all. qMax keeps the
        // start at zero for an early match, and when there is no match and capturedStart is -1.
        QVERIFY2(!m.hasMatch(), qUtf8Printable(text.mid(qMax(0, int(m.capturedStart()) - 300), 600)));
    }
}

// stopAt is the number of the model request at which the first run is halted. The values depend on
// how many requests each phase makes, so a change in a method's flow can move the stop out of the
// phase its row names.
void TestBuiltinRunsI::resumesFromItsJournal_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("stopAt");
    QTest::newRow("tree-of-thoughts, in the evaluation of the first step") << "tree-of-thoughts" << 6;
    QTest::newRow("tree-of-thoughts, in the last step") << "tree-of-thoughts" << 40;
    QTest::newRow("funsearch, in the search") << "funsearch" << 10;
    QTest::newRow("proba-kod") << "proba-kod" << 12;
    QTest::newRow("ai-co-scientist, in the second cycle") << "ai-co-scientist" << 120;
    QTest::newRow("alphaevolve, in the search") << "alphaevolve" << 8;
}

// A run stopped midway and started again on its journal asks the model only
// for what the journal does not hold.
void TestBuiltinRunsI::resumesFromItsJournal()
{
    QFETCH(QString, base);
    QFETCH(int, stopAt);
    Environment env;
    Script::RunSetup setup = setupOf(base);
    // Both runs use this one setup, and the shared journal path is what lets the second find the
    // answers of the first.
    setup.journalPath = env.journalPath();
    // Every program is scored on 50 projects: a shorter search is enough.
    if (base == u"funsearch" || base == u"alphaevolve")
        setup.variables.insert(QStringLiteral("заявки"), Value(16.0));

    int recorded = 0;
    {
        // The first run lives in its own block so that it is destroyed before the second one
        // starts on the same journal.
        Run first(setup, env.services());
        // Has to be set before finish(), which carries the run through to its stop.
        first.stopAtRequest(stopAt);
        QVERIFY(first.finish());
        QVERIFY2(first.stopped() && !first.finished(), qUtf8Printable(first.errors()));
        recorded = recordedAnswers(setup.journalPath);
        // Branches in flight when the run stopped may or may not have
        // been recorded; none past the stop.
        QVERIFY2(recorded > 0 && recorded < stopAt, qPrintable(QString::number(recorded)));
    }

    Run second(setup, env.services());
    QVERIFY(second.finish());
    QVERIFY2(second.finished(), qUtf8Printable(second.errors()));
    const QList<QVariantMap> resumed = second.log.ofType(QStringLiteral("resume"));
    QCOMPARE(resumed.size(), 1);
    // At least, not exactly: the journal may hold entries that are not model answers, which
    // recordedAnswers leaves out.
    QVERIFY(resumed.first().value(QStringLiteral("entries")).toInt() >= recorded);
    const int calls = second.log.ofType(QStringLiteral("finished")).first().value(QStringLiteral("calls")).toInt();
    // Makes sure the second run had something left to ask; otherwise the next comparison could
    // pass with zero requests.
    QVERIFY(calls > recorded);
    // The calls figure includes answers replayed from the journal, and modelRequests() only those
    // really asked. With 50 calls and 9 recorded, for example, exactly 41 requests must go out:
    // more means an answer was asked for twice.
    QCOMPARE(second.services->modelRequests(), calls - recorded);
}

void TestBuiltinRunsI::evaluatorMethodsImproveOnTheStart_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QVariantMap>("parameters");
    // Fewer requests than the defaults: every program is scored on 50
    // projects, and the better rules come early in the rotation.
    QTest::newRow("funsearch") << "funsearch" << QVariantMap{{"заявки", 16}};
    QTest::newRow("alphaevolve") << "alphaevolve" << QVariantMap{{"заявки", 16}};
    QTest::newRow("proba-kod") << "proba-kod" << QVariantMap{{"брой_заявки", 4}};
}

// Against a loopback model whose programs are better priority rules (and two
// faulty ones), each evaluator-driven method ends with a best program that
// beats the task's starting version.
void TestBuiltinRunsI::evaluatorMethodsImproveOnTheStart()
{
    QFETCH(QString, base);
    QFETCH(QVariantMap, parameters);
    Environment env(Environment::Model::Loopback);
    // The counter is atomic so that each program request takes its own index even when requests
    // overlap.
    std::atomic<int> next{0};
    env.server->setResponder([&next](const ModelQuestion& q) {
        // Questions that do not ask for code leave the counter alone, so they cannot shift the
        // rotation of the rules.
        if (!ModelServer::asksForCode(q.schema))
            return QJsonObject();
        return ModelServer::sampleWithCode(q, [&next] {
            // The index wraps around: with six rules the seventh program, index 6, is the first
            // rule again.
            return priorityRules().at(next.fetch_add(1) % priorityRules().size());
        });
    });
    Script::RunSetup setup = setupOf(base);
    setParameters(&setup, parameters);
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors() + u'\n' + run.transcript().right(3000)));
    QVERIFY(run.services->modelRequests() <= requestCapOf(base));
    // The two independent counts must agree, so no request was sent uncounted and none was counted
    // without reaching the server.
    QCOMPARE(env.server->requestCount(), run.services->modelRequests());

    // The best program of the ranking beats the starting rule (latest
    // finish time) on the training projects.
    const double start = trainingScore();
    // Any comparison with NaN is false, so the last check would fail anyway; testing here shows
    // that the baseline is at fault and not the method.
    QVERIFY(!qIsNaN(start));
    const QList<QVariantMap> rankings = run.log.ofType(QStringLiteral("live"));
    QVERIFY(!rankings.isEmpty());
    // Starts far below zero so that a ranking made up of negative scores still yields its true
    // maximum.
    double best = -1e300;
    for (const QVariant& entry : rankings.last().value(QStringLiteral("hyps")).toList())
        best = qMax(best, entry.toMap().value(QStringLiteral("оценка")).toDouble());
    // Written to the test log for information only; neither this nor the test-set lines below
    // affect the result.
    qInfo("%s: start %.3f, best found %.3f on the training projects", qPrintable(base), start, best);
    for (const QString& document : run.texts(QStringLiteral("document")))
        for (const QString& line : document.split(u'\n'))
            if (line.contains(QStringLiteral("На входовете за тест")))
                qInfo("%s", qUtf8Printable(line));
    // The margin keeps a method from passing when it only returns the starting version or a rule
    // that is better by a hair.
    QVERIFY2(best > start + 0.1, qPrintable(QStringLiteral("%1 vs %2").arg(best).arg(start)));
}

// The field column names the key by which the method's ranking must be ordered, since the two
// methods score their entries under different names.
void TestBuiltinRunsI::methodsRunAgainstVariedReplies_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("field");
    QTest::newRow("ai-co-scientist") << "ai-co-scientist" << "ело";
    QTest::newRow("tree-of-thoughts") << "tree-of-thoughts" << "стойност";
}

// Against the loopback model, with replies that differ from question to
// question (rejections, the second hypothesis winning, low values), a
// method still ends with a ranking in order.
void TestBuiltinRunsI::methodsRunAgainstVariedReplies()
{
    QFETCH(QString, base);
    // This local name hides the helper function field for the rest of the test.
    QFETCH(QString, field);
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([](const ModelQuestion& q) {
        // The variant goes 0, 1, 2 and round again with the question's index, so consecutive
        // questions get different kinds of reply, while the same index and prompt always ask for
        // the same variant.
        return LlmClient::fakeValue(q.schema, q.index % 3, q.prompt).toObject();
    });
    Run run(setupOf(base), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors() + u'\n' + run.transcript().right(3000)));
    QVERIFY(run.services->modelRequests() <= requestCapOf(base));
    QCOMPARE(env.server->requestCount(), run.services->modelRequests());

    const QList<QVariantMap> rankings = run.log.ofType(QStringLiteral("live"));
    QVERIFY(!rankings.isEmpty());
    const QVariantList entries = rankings.last().value(QStringLiteral("hyps")).toList();
    QVERIFY(!entries.isEmpty());
    // Compares each entry with the one before it. Equal values are allowed, and a ranking of a
    // single entry passes without any comparison.
    for (qsizetype i = 1; i < entries.size(); ++i)
        QVERIFY2(entries.at(i - 1).toMap().value(field).toDouble() >= entries.at(i).toMap().value(field).toDouble(),
                 qPrintable(QString::number(i)));
    QVERIFY(!run.texts(QStringLiteral("document")).isEmpty());
}

// Runs the tests under a QCoreApplication, so an event loop is available without a display. The
// moc file has to be included below because a class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestBuiltinRunsI)
#include "tst_builtinruns_i.moc"
