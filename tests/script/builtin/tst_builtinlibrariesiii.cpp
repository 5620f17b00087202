// The computing functions of the libraries "експерименти" and "статия и
// рецензия", run through the interpreter with a plain host: experiment
// programs really run in the sandbox, the model's answers are written out in
// the script language, and the results are compared with values worked out
// by hand.

#include "script/evaluation/Experiment.h"
#include "script/frontend/Parser.h"
#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/interpreter/ValueOps.h"
#include "script/runtime/Bridge.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Script;

namespace {

// Reads a built-in library from the Qt resources by its base name, e.g. "statiya" gives
// :/scripts/statiya.txt. A resource that can't be opened gives an empty string and no error, so
// callers that care must test for emptiness.
QString builtinText(const QString& base)
{
    QFile file(QStringLiteral(":/scripts/%1.txt").arg(base));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The library texts hold Cyrillic names and keywords, so they have to be decoded as UTF-8.
    return QString::fromUtf8(file.readAll());
}

// The value of an expression written in the script language.
Value valueOf(const QString& expression)
{
    // Puts the expression on the right of an assignment and reads the global back after the run. A
    // plain Host is used and no library is added, so the expression can't rely on the library
    // functions under test.
    auto program = Parser::parse(QStringLiteral("стойност = ") + expression, Dialect::scientist());
    Host host;
    Interpreter interpreter(*program, host);
    const RunResult result = interpreter.run();
    // A failure is logged and not asserted, because QVERIFY can't return from a function that
    // yields a value. The caller's own checks have to notice the bad result.
    if (!result.ok)
        qWarning() << "bad expression in the test:" << expression << result.error.toString();
    return result.globals.value(QStringLiteral("стойност"));
}

// Runs experiments for real, answers ПОПИТАЙ from `answer` (the prompt and
// its number from 1) and keeps every prompt.
class LibraryHost : public Host
{
public:
    // Plays the model: gets the prompt and its number from 1. If it is left unset, ПОПИТАЙ throws,
    // so a test that sets none also shows that the library function worked without a model.
    std::function<Value(const QString& prompt, int number)> answer;
    // A prompt is added before `answer` is called, so one whose answer throws still counts in the
    // size.
    QStringList prompts;
    // Counts ИЗПЪЛНИ calls, including those whose program fails.
    int runs = 0;

    // Takes three host functions itself and hands the rest to Bridge. For these three, true means
    // that the name was handled and the result is in *out.
    bool call(const QString& name, const std::vector<Value>& args, Value* out) override
    {
        if (name == u"ПОПИТАЙ") {
            const QString prompt = args.empty() ? QString() : ValueOps::toText(args[0]);
            prompts.append(prompt);
            // Calling an empty std::function would throw std::bad_function_call; this turns the
            // case into a HostError, the same type a test's own `answer` throws to play a failed
            // reply.
            if (!answer)
                throw HostError{QStringLiteral("няма отговор"), false};
            *out = answer(prompt, int(prompts.size()));
            return true;
        }
        if (name == u"ИЗПЪЛНИ") {
            ++runs;
            // The step budget when the script gives none. A record as third argument may replace
            // it through its field „стъпки“.
            qint64 steps = 20000000;
            if (args.size() > 2 && args[2].isRecord()) {
                const RecordData& settings = *args[2].record();
                // A record keeps keys and values in parallel, so the index of the key is also the
                // index of its value. It is -1 when the field is absent, and the default budget
                // then stays.
                const qsizetype at = settings.keys.indexOf(QStringLiteral("стъпки"));
                if (at >= 0)
                    steps = qint64(settings.values[size_t(at)].number());
            }
            *out = Experiment::run(args[0].text(), args.size() > 1 ? args[1] : Value(), steps, 1, [] {});
            return true;
        }
        if (name == u"СПРАВКА") {
            *out = Value(Experiment::reference());
            return true;
        }
        return Bridge::call(name, args, out);
    }
};

// A test program over the given built-in libraries.
struct LibraryRun {
    // Owns the parsed trees, which the interpreter receives by reference. Holding them through
    // unique_ptr keeps each Program at its address while the vector grows.
    std::vector<std::unique_ptr<Program>> libraries;
    std::unique_ptr<Program> program;
    RunResult result;

    // Looks up a global that the test program assigned. Tests check result.ok first, since after a
    // failed run a later assignment may never have happened.
    Value value(const QString& name) const { return result.globals.value(name); }
    QString text(const QString& name) const { return ValueOps::toText(value(name)); }
};

// Parses the test program, adds the named libraries, runs it and returns the result with the trees
// it came from. Parse, library and run errors are only logged here, so every caller has to check
// result.ok itself.
std::unique_ptr<LibraryRun> runWith(const QStringList& bases, const QString& code, LibraryHost& host)
{
    auto run = std::make_unique<LibraryRun>();
    run->program = Parser::parse(code, Dialect::scientist());
    // Parse errors don't stop the helper: the diagnostics are printed to explain the failure that
    // the caller's check will report.
    if (run->program->hasErrors()) {
        for (const Diagnostic& d : run->program->diagnostics)
            qWarning() << d.toString();
    }
    Interpreter interpreter(*run->program, host);
    // Libraries are added after the interpreter is built and before run(), so that their functions
    // are known when the test program calls them.
    for (const QString& base : bases) {
        // The tree is stored first and then passed on by reference. Passing a temporary would
        // leave the interpreter with a dead Program during run().
        run->libraries.push_back(Parser::parse(builtinText(base), Dialect::scientist()));
        QString error;
        if (!interpreter.addLibrary(*run->libraries.back(), &error))
            qWarning() << "library" << base << error;
    }
    run->result = interpreter.run();
    if (!run->result.ok)
        qWarning() << run->result.error.toString();
    return run;
}

// A program as a text expression of the language, line by line (braces
// doubled, since a text literal fills in {…}).
QString quoted(const QString& program)
{
    // Example: the two lines `а = 1` and `б = {в: а}` become „а = 1“ & НОВ_РЕД & „б = {{в: а}}“.
    // Quote marks are not escaped, so a program passed here must not contain „ or “.
    QStringList lines;
    // QString(line) makes a copy because replace() changes the string in place and the loop
    // variable is const.
    for (const QString& line : program.split(u'\n'))
        lines.append(u'„' + QString(line).replace(u'{', QStringLiteral("{{")).replace(u'}', QStringLiteral("}}")) + u'“');
    return lines.join(QStringLiteral(" & НОВ_РЕД & "));
}

// Base names for runWith, kept as lists because it can load several libraries for one program.
const QStringList experiments{QStringLiteral("eksperimenti")};
const QStringList papers{QStringLiteral("statiya")};

// Three works a paper may cite: the first with four authors, the third without a year.
const QString works = QStringLiteral(
    "[{ИД: „W1“; ЗАГЛАВИЕ: „Първи труд“; АВТОРИ: [„Анна Петрова“; „Борис Илиев“; „Вера Колева“; „Гео Милев“]; "
    "ГОДИНА: 2020; ВРЪЗКА: „https://openalex.org/W1“; РЕЗЮМЕ: „За първото.“}; "
    "{ИД: „W2“; ЗАГЛАВИЕ: „Втори труд“; АВТОРИ: [„Дана Русева“]; ГОДИНА: 2021; "
    "ВРЪЗКА: „https://openalex.org/W2“; РЕЗЮМЕ: „За второто.“}; "
    "{ИД: „W3“; ЗАГЛАВИЕ: „Трети труд“; АВТОРИ: [„Ели Тодорова“; „Жоро Панов“]; ГОДИНА: НИЩО; "
    "ВРЪЗКА: „https://openalex.org/W3“; РЕЗЮМЕ: „За третото.“}]");

// A review as рецензирай returns it, with the given overall score and texts.
QString review(int number, int overall, const QString& weaknesses, const QString& questions)
{
    // Weaknesses and questions are passed as list literals of the script language, e.g. "[„а“]" or
    // "[]". They go in together through the two-argument arg(), so a percent sign in one is not
    // taken for a placeholder. The decision is fixed to „Отхвърляне“ whatever the overall score
    // is, so review(2, 7, …) carries it too.
    return QStringLiteral("{рецензент: %1; фокус: „ф“; обобщение: „Обобщение %1.“; силни_страни: [„ясна“]; "
                          "слабости: %3; оригиналност: 2; качество: 3; яснота: 4; значимост: 1; въпроси: %4; "
                          "ограничения: „казани“; етични_проблеми: ЛЪЖА; обоснованост: 2; представяне: 3; "
                          "принос: 2; обща_оценка: %2; увереност: 4; решение: „Отхвърляне“}")
        .arg(number)
        .arg(overall)
        .arg(weaknesses, questions);
}

} // namespace

// Qt Test runs a slot once for each row that the slot with the same name plus _data adds. The
// class has no fields: the tests build their own hosts and programs, so they don't depend on the
// order in which they run. Most write a small script that calls library functions, run it through
// runWith and compare the globals it leaves.
class TestBuiltinLibrariesIII : public QObject
{
    Q_OBJECT

private slots:
    void librariesParseClean_data();
    void librariesParseClean();
    void metricFrom_data();
    void metricFrom();
    void resultText_data();
    void resultText();
    void numberedLines();
    void measureRunsTheProgram_data();
    void measureRunsTheProgram();
    void writeAndRunRepairsUntilItRuns_data();
    void writeAndRunRepairsUntilItRuns();
    void metricRepairAsksForTheMissingField();
    void appendixListsEveryAttempt();
    void citationsOutsideTheMaterialAreRemoved_data();
    void citationsOutsideTheMaterialAreRemoved();
    void literatureListsOnlyCitedWorks();
    void reviewScoresAreClampedAndFociRotate();
    void averageAndWeaknessesOfReviews();
    void metaReviewWithoutReviewsAsksNothing();
    void reviewDecisionsFollowTheScores_data();
    void reviewDecisionsFollowTheScores();
    void reviewDocumentTable();
    void polishKeepsASectionWhoseBranchFailed();
};

void TestBuiltinLibrariesIII::librariesParseClean_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("eksperimenti") << "eksperimenti";
    QTest::newRow("statiya") << "statiya";
}

void TestBuiltinLibrariesIII::librariesParseClean()
{
    QFETCH(QString, base);
    const QString text = builtinText(base);
    // builtinText gives an empty string for an absent resource. Without this check an empty text
    // could parse without errors and pass.
    QVERIFY(!text.isEmpty());
    auto program = Parser::parse(text, Dialect::scientist());
    QVERIFY(!program->hasErrors());
}

// The expected text is the type, a space and the value as text. НИЩО has an empty text, so it
// shows as "нищо " with the space at the end.
void TestBuiltinLibrariesIII::metricFrom_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");
    QTest::newRow("number") << "3" << "число 3";
    // The number comes from показател inside резултат; the other field, средно, is ignored.
    QTest::newRow("run that passed") << "{годен: ИСТИНА; резултат: {средно: 1; показател: 2,5}}" << "число 2,5";
    // A failed run gives nothing even though its result holds показател: 9, so the flag годен is
    // decisive.
    QTest::newRow("run that failed") << "{годен: ЛЪЖА; резултат: {показател: 9}; грешка: „х“}" << "нищо ";
    QTest::newRow("run without the field") << "{годен: ИСТИНА; резултат: {средно: 1}}" << "нищо ";
    // When резултат is itself a number it is taken as the metric, without a field.
    QTest::newRow("run whose result is a number") << "{годен: ИСТИНА; резултат: 7}" << "число 7";
    // A record without годен and резултат is read as the result itself, and a negative number is
    // accepted.
    QTest::newRow("result record") << "{показател: -4; отклонение: 1}" << "число -4";
    // Number text is converted when it stands in the field. The row "text" below shows that the
    // same „12“ passed directly gives nothing.
    QTest::newRow("field as number text") << "{показател: „12“}" << "число 12";
    QTest::newRow("field not a number") << "{показател: „висок“}" << "нищо ";
    QTest::newRow("field a list") << "{показател: [1; 2]}" << "нищо ";
    QTest::newRow("text") << "„12“" << "нищо ";
    QTest::newRow("nothing") << "НИЩО" << "нищо ";
}

void TestBuiltinLibrariesIII::metricFrom()
{
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    LibraryHost host;
    // The type goes in front of the value because the number 12 and the text „12“ would otherwise
    // look the same in the comparison.
    auto run = runWith(experiments, QStringLiteral("п = показател_от(%1)\nт = ТИП(п) & „ “ & ТЕКСТ(п)").arg(argument), host);
    QVERIFY(run->result.ok);
    QCOMPARE(run->text(QStringLiteral("т")), expected);
}

void TestBuiltinLibrariesIII::resultText_data()
{
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not run") << "НИЩО" << "(програмата не е пускана)";
    QTest::newRow("record result with output")
        << "{годен: ИСТИНА; резултат: {средно: 12,5; бележка: „добре“}; изход: [„стъпка 1“; „стъпка 2“]; "
           "грешка: „“; ред: 0; стъпки: 40}"
        << "Резултат:\n- средно: 12,5\n- бележка: добре\nИзход на програмата (ЛОГ):\n  стъпка 1\n  стъпка 2\n"
           "Стъпки: 40";
    // A plain value stays on the line of the label, while a record gets one line per field. An
    // empty list изход leaves out the whole output section.
    QTest::newRow("plain result") << "{годен: ИСТИНА; резултат: 3; изход: []; стъпки: 5}"
                                  << "Резултат: 3\nСтъпки: 5";
    // The line number from ред is put into the label, since the message itself doesn't name a
    // line.
    QTest::newRow("error with its line") << "{годен: ЛЪЖА; резултат: НИЩО; изход: []; грешка: „деление на 0“; "
                                            "ред: 3; стъпки: 12}"
                                         << "Грешка на ред 3: деление на 0\nСтъпки: 12";
    // The message already begins with „Ред 2“, so ред: 2 is not added to the label and the line is
    // named once.
    QTest::newRow("error that names its line") << "{годен: ЛЪЖА; грешка: „Ред 2, колона 5: няма у“; ред: 2; стъпки: 4}"
                                               << "Грешка: Ред 2, колона 5: няма у\nСтъпки: 4";
    // With no ред the label has no line, and with стъпки: 0 the line for the steps is left out, so
    // a single line remains.
    QTest::newRow("error without a line, no steps") << "{годен: ЛЪЖА; грешка: „бюджетът свърши“; стъпки: 0}"
                                                    << "Грешка: бюджетът свърши";
    // The 30 lines expected to stay. The script's list дълъг has 33 entries, so the closing line
    // must report 33 - 30 = 3 more.
    QString shown;
    for (int i = 1; i <= 30; ++i)
        shown += QStringLiteral("  р%1\n").arg(i);
    QTest::newRow("long output cut at 30 lines")
        << "{годен: ИСТИНА; резултат: 1; изход: дълъг; стъпки: 9}"
        << "Резултат: 1\nИзход на програмата (ЛОГ):\n" + shown + "  … още 3 реда\nСтъпки: 9";
}

void TestBuiltinLibrariesIII::resultText()
{
    QFETCH(QString, run);
    QFETCH(QString, expected);
    LibraryHost host;
    // The list дълъг is built in the script for every row, but only the row for long output refers
    // to it. In „р{к}“ the loop variable is filled in, which gives р1 to р33.
    auto r = runWith(experiments, QStringLiteral("дълъг = []\nЗА к ОТ 1 ДО 33\n  дълъг = ДОБАВИ(дълъг; „р{к}“)\nКРАЙ\n"
                                                     "т = резултат_текст(%1)")
                                          .arg(run), host);
    QVERIFY(r->result.ok);
    QCOMPARE(r->text(QStringLiteral("т")), expected);
}

void TestBuiltinLibrariesIII::numberedLines()
{
    LibraryHost host;
    auto run = runWith(experiments,
                       QStringLiteral("т = редове_на_програма(„а = 1“ & НОВ_РЕД & НОВ_РЕД & „резултат = а“)"), host);
    QVERIFY(run->result.ok);
    // The empty second line keeps its number, so the numbers agree with those in error messages.
    // It ends in the space after the bar, and there is no line break after the last line.
    QCOMPARE(run->text(QStringLiteral("т")), QStringLiteral("001 │ а = 1\n002 │ \n003 │ резултат = а"));
}

void TestBuiltinLibrariesIII::measureRunsTheProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("metric");
    QTest::addColumn<QString>("error"); // a part of the error, or empty for none
    // The sum is 1 + 2 + 3 + 4 = 10, and 10 / 4 gives 2,5. The loop shows that the inner program
    // is computed in the sandbox and not just read.
    QTest::newRow("metric computed") << "с = 0\nЗА к ОТ 1 ДО 4\n  с = с + к\nКРАЙ\nрезултат = {показател: с / 4}"
                                     << true << "число 2,5" << "";
    // The program runs without an error, yet the measurement is not valid: the library itself
    // supplies the error about the missing field.
    QTest::newRow("no metric field") << "резултат = {средно: 1}" << false << "нищо "
                                     << "резултатът няма число в полето показател";
    // у is never assigned. The expected part is just the name, so the test doesn't depend on the
    // rest of the message.
    QTest::newRow("program fails") << "х = 1\nрезултат = {показател: у}" << false << "нищо " << "у";
    // The empty error here doesn't mean success: since valid is false, the test still requires
    // some message, but any text will do.
    QTest::newRow("loop past the budget") << "к = 0\nДОКАТО ИСТИНА\n  к += 1\nКРАЙ" << false << "нищо " << "";
}

void TestBuiltinLibrariesIII::measureRunsTheProgram()
{
    QFETCH(QString, program);
    QFETCH(bool, valid);
    QFETCH(QString, metric);
    QFETCH(QString, error);
    LibraryHost host;
    // The smallest budget the sandbox takes keeps the endless loop short.
    auto run = runWith(experiments,
                       QStringLiteral("м = измери_показателя(%1; 0,01)\nг = м.годен\nп = ТИП(м.показател) & „ “ & ТЕКСТ(м.показател)\n"
                                      "е = м.грешка\nи = м.изпълнение.годен")
                           .arg(quoted(program)),
                       host);
    // The outer script must finish even when the measured program fails, because the failure comes
    // back as data in м.грешка and doesn't stop the caller.
    QVERIFY(run->result.ok);
    // One measurement is one run in the sandbox; nothing is tried again after a failure.
    QCOMPARE(host.runs, 1);
    QCOMPARE(run->value(QStringLiteral("г")).boolean(), valid);
    QCOMPARE(run->text(QStringLiteral("п")), metric);
    const QString shown = run->text(QStringLiteral("е"));
    if (valid)
        QCOMPARE(shown, QString());
    else
        QVERIFY2(!shown.isEmpty() && shown.contains(error), qPrintable(shown));
    // A program that ran but gave no number is a run that passed.
    QCOMPARE(run->value(QStringLiteral("и")).boolean(), valid || error.startsWith(u"резултатът"));
}

// In each row `used` is the index of the last program tried, which equals the number of repairs
// made after the first version.
void TestBuiltinLibrariesIII::writeAndRunRepairsUntilItRuns_data()
{
    QTest::addColumn<QStringList>("programs"); // the model's programs, in order
    QTest::addColumn<int>("repairs");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("used");
    QTest::newRow("first version runs") << QStringList{"резултат = {показател: 1}"} << 2 << true << 0;
    QTest::newRow("repaired once") << QStringList{"резултат = {показател: у}", "резултат = {показател: 1}"} << 2
                                   << true << 1;
    // Two repairs allow three programs in all: the first version and two corrections. All three
    // read a name that was never assigned, so the loop stops at its limit.
    QTest::newRow("never runs") << QStringList{"резултат = у", "резултат = я", "резултат = ю"} << 2 << false << 2;
    // With a limit of 0 the first version is still written and run, but its failure leads to no
    // second prompt.
    QTest::newRow("no repairs allowed") << QStringList{"резултат = у"} << 0 << false << 0;
}

void TestBuiltinLibrariesIII::writeAndRunRepairsUntilItRuns()
{
    QFETCH(QStringList, programs);
    QFETCH(int, repairs);
    QFETCH(bool, valid);
    QFETCH(int, used);
    LibraryHost host;
    // Prompt n gets program n - 1 from the row. If the library asks more often than the row
    // foresees, value() gives the substitute program instead of reading past the end, and the
    // check on the number of prompts reports it.
    host.answer = [&](const QString&, int n) {
        // One record holds the fields for both kinds of reply, план for the first version and
        // промяна for a repair, so the answer needn't tell the prompts apart. The program is
        // written as a text expression through quoted().
        return valueOf(QStringLiteral("{план: „План.“; промяна: „Поправих.“; програма: %1}")
                           .arg(quoted(programs.value(n - 1, QStringLiteral("резултат = НИЩО")))));
    };
    auto run = runWith(experiments,
                       QStringLiteral("о = напиши_и_изпълни(„Сметни.“; %1)\nг = о.годен\nп = о.поправки\n"
                                      "бр = ДЪЛЖИНА(о.опити)\nпоследна = о.програма\nплан = о.план")
                           .arg(repairs),
                       host);
    QVERIFY(run->result.ok);
    QCOMPARE(run->value(QStringLiteral("г")).boolean(), valid);
    QCOMPARE(run->value(QStringLiteral("п")).number(), double(used));
    // One attempt is one prompt and one run, so the history, the prompts and the runs all come to
    // used + 1. "Repaired once" gives 2 for each.
    QCOMPARE(run->value(QStringLiteral("бр")).number(), double(used + 1));
    QCOMPARE(host.prompts.size(), used + 1);
    QCOMPARE(host.runs, used + 1);
    // The program returned is the last one tried, also when none ran: "never runs" ends with
    // programs.at(2), `резултат = ю`.
    QCOMPARE(run->text(QStringLiteral("последна")), programs.at(used));
    QCOMPARE(run->text(QStringLiteral("план")), QStringLiteral("План."));
    QVERIFY(host.prompts.first().contains(QStringLiteral("Задание за експеримента:\nСметни.")));
    // Each repair shows the failed program with numbered lines and its error with the line.
    for (int i = 1; i <= used; ++i) {
        // prompts.at(i) is the request for repair i, so it has to show the program before it,
        // programs.at(i - 1). The programs here have one line each, hence the number 001.
        QVERIFY(host.prompts.at(i).contains(QStringLiteral("001 │ ") + programs.at(i - 1)));
        // On a mismatch only the first 300 characters after the heading are printed, since the
        // whole prompt would bury the part that matters.
        QVERIFY2(host.prompts.at(i).contains(QStringLiteral("Грешка: Ред 1")),
                 qPrintable(host.prompts.at(i).section(QStringLiteral("Какво се случи:"), 1).left(300)));
    }
}

void TestBuiltinLibrariesIII::metricRepairAsksForTheMissingField()
{
    // An error, then a run without the field, then the metric: the repairs are shared.
    const QStringList programs{"резултат = у", "резултат = {средно: 1}", "резултат = {показател: 3; средно: 1}"};
    LibraryHost host;
    // The reply depends on the number of the prompt and not on its text, so the three programs
    // come in this order whichever kind of repair is asked for.
    host.answer = [&](const QString&, int n) {
        return valueOf(QStringLiteral("{план: „План.“; промяна: „Поправих.“; програма: %1}")
                           .arg(quoted(programs.value(n - 1))));
    };
    auto run = runWith(experiments,
                       QStringLiteral("о = реализирай_с_показател(„Мери.“; 2)\nг = о.годен\nп = о.поправки\n"
                                      "м = о.показател\nбр = ДЪЛЖИНА(о.опити)"),
                       host);
    QVERIFY(run->result.ok);
    QVERIFY(run->value(QStringLiteral("г")).boolean());
    QCOMPARE(run->value(QStringLiteral("м")).number(), 3.0);
    // One repair goes to the error and one to the missing field. Both count against the same limit
    // of 2, and the first version makes the history 3 long.
    QCOMPARE(run->value(QStringLiteral("п")).number(), 2.0);
    QCOMPARE(run->value(QStringLiteral("бр")).number(), 3.0);
    QCOMPARE(host.prompts.size(), 3);
    // The first prompt already states the demand for a numeric field, before any attempt has
    // failed for lack of it.
    QVERIFY(host.prompts.at(0).contains(QStringLiteral("полето показател на резултат е едно число")));
    // The last prompt follows a program that ran, so it names the missing field and, as the next
    // check shows, lists what the result did contain.
    QVERIFY(host.prompts.at(2).contains(QStringLiteral("няма число в полето „показател“")));
    QVERIFY(host.prompts.at(2).contains(QStringLiteral("- средно: 1")));

    // With the repairs used up the attempt ends without a metric.
    LibraryHost stingy;
    // The copied function depends only on the number its host passes, and this host counts from 1
    // again. It therefore gives `резултат = у` and then the result without показател, where the
    // single repair is used up.
    stingy.answer = host.answer;
    auto none = runWith(experiments,
                        QStringLiteral("о = реализирай_с_показател(„Мери.“; 1)\nг = о.годен\nм = о.показател = НИЩО"),
                        stingy);
    // In the script above, the first = in `м = о.показател = НИЩО` assigns and the second
    // compares, so м is true when there is no metric.
    QVERIFY(none->result.ok);
    QVERIFY(!none->value(QStringLiteral("г")).boolean());
    QVERIFY(none->value(QStringLiteral("м")).boolean());
    QCOMPARE(stingy.prompts.size(), 2);
}

void TestBuiltinLibrariesIII::appendixListsEveryAttempt()
{
    LibraryHost host;
    auto run = runWith(experiments,
                       QStringLiteral(
                           "празно = приложение_с_програми([])\n"
                           "т = приложение_с_програми([{заглавие: „Първи“; програма: „х = 1“; изпълнение: НИЩО}; "
                           "{задание: „Втори опит“; програма: „резултат = 2“; "
                           "изпълнение: {годен: ИСТИНА; резултат: 2; изход: []; стъпки: 3}}; "
                           "{програма: „у“; изпълнение: {годен: ЛЪЖА; грешка: „няма у“; ред: 1; стъпки: 1}}])"),
                       host);
    QVERIFY(run->result.ok);
    // An empty list gives an empty text without even the heading, so a caller can append it as it
    // is.
    QCOMPARE(run->text(QStringLiteral("празно")), QString());
    const QString fence = QStringLiteral("```");
    // The three entries cover the sources of a title: заглавие, then задание, then the general
    // word „Експеримент“. They also cover the three states, not run, passed and failed. Each part
    // has two fenced blocks, the program and the text of its result, and all parts are separated
    // by an empty line.
    const QString expected = QStringList{
        "## Приложение: програмите на експериментите",
        "### П1. Първи\n\nСъстояние: не е пускана.\n\n" + fence + "\nх = 1\n" + fence + "\n\n" + fence
            + "\n(програмата не е пускана)\n" + fence,
        "### П2. Втори опит\n\nСъстояние: мина.\n\n" + fence + "\nрезултат = 2\n" + fence + "\n\n" + fence
            + "\nРезултат: 2\nСтъпки: 3\n" + fence,
        "### П3. Експеримент\n\nСъстояние: грешка.\n\n" + fence + "\nу\n" + fence + "\n\n" + fence
            + "\nГрешка на ред 1: няма у\nСтъпки: 1\n" + fence}
                                 .join(QStringLiteral("\n\n"));
    QCOMPARE(run->text(QStringLiteral("т")), expected);
}

void TestBuiltinLibrariesIII::citationsOutsideTheMaterialAreRemoved_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("kept");
    QTest::newRow("known") << "Както в [W1]." << "Както в [W1].";
    // The space before the citation goes with it, so that no gap is left in front of the full
    // stop.
    QTest::newRow("unknown alone") << "Твърдение [W9]." << "Твърдение.";
    // There is no space before the bracket to remove here, so the one after it stays.
    QTest::newRow("unknown at the start") << "[W9] твърди това." << " твърди това.";
    QTest::newRow("unknown among known, semicolon") << "Двете [W1; W9] работи." << "Двете [W1] работи.";
    // When a group loses a member, the rest are written again with "; " between them, even if the
    // author used commas. Their order is kept: W2 before W1.
    QTest::newRow("unknown among known, comma") << "Двете [W2, W9, W1] работи." << "Двете [W2; W1] работи.";
    QTest::newRow("two known") << "Двете [W1; W2]." << "Двете [W1; W2].";
    // Brackets that don't hold work identifiers are ordinary text and stay.
    QTest::newRow("not a citation") << "Виж [таблица 1] и [W2]." << "Виж [таблица 1] и [W2].";
    // The link keeps its brackets while [W77], which is not among the works, is removed with the
    // space before it.
    QTest::newRow("link") << "[Връзка](https://example.org) и [W77]." << "[Връзка](https://example.org) и.";
    // W followed by digits and then letters is not taken for a work identifier, so it stays
    // although no such work is in the material.
    QTest::newRow("id with letters") << "Код [W12abc]." << "Код [W12abc].";
    // A group that loses nothing is left exactly as written, with its inner spaces.
    QTest::newRow("spaces inside") << "Виж [ W3 ]." << "Виж [ W3 ].";
    QTest::newRow("same unknown twice") << "А [W8], б [W8]." << "А, б.";
    // Without a closing bracket there is no citation to remove, so the text stays even though W9
    // is unknown.
    QTest::newRow("bracket not closed") << "Текст [W9 без край" << "Текст [W9 без край";
}

void TestBuiltinLibrariesIII::citationsOutsideTheMaterialAreRemoved()
{
    QFETCH(QString, written);
    QFETCH(QString, kept);
    LibraryHost host;
    // The removal is tested through заглавие_и_резюме, which asks the model for a title and a
    // summary. A fixed reply with just these two fields is enough, because the sections come from
    // the script.
    host.answer = [](const QString&, int) { return valueOf(QStringLiteral("{заглавие: „З“; резюме: „Р.“}")); };
    auto run = runWith(papers,
                       QStringLiteral("основа = основа_за_писане(„Тема“; {текст: „Материал.“; трудове: %1})\n"
                                      "статия = {заглавие: „Тема“; резюме: „“; раздели: [{заглавие: „Раздел“; "
                                      "указания: „у“; текст: „%2“}]; текст: „“; основа: основа}\n"
                                      "т = заглавие_и_резюме(основа; статия).раздели[1].текст")
                           .arg(works, written),
                       host);
    QVERIFY(run->result.ok);
    // Lists in the script language count from 1, so раздели[1] is the single section given above.
    QCOMPARE(run->text(QStringLiteral("т")), kept);
}

void TestBuiltinLibrariesIII::literatureListsOnlyCitedWorks()
{
    LibraryHost host;
    host.answer = [](const QString&, int) {
        return valueOf(QStringLiteral("{заглавие: „Заглавие“; резюме: „Резюме.“}"));
    };
    auto run = runWith(papers,
                       QStringLiteral("основа = основа_за_писане(„Тема“; {текст: „Материал.“; трудове: %1})\n"
                                      "статия = {заглавие: „Тема“; резюме: „“; раздели: ["
                                      "{заглавие: „Въведение“; указания: „у“; текст: „Както [W3] и [W9].“}; "
                                      "{заглавие: „Резултати“; указания: „у“; текст: „Спрямо [W1; W3].“}]; "
                                      "текст: „“; основа: основа}\n"
                                      "т = заглавие_и_резюме(основа; статия).текст\n"
                                      "позволени = СЪЕДИНИ(основа.позволени; „,“)\nматериал = основа.материал")
                           .arg(works),
                       host);
    QVERIFY(run->result.ok);
    // All three offered works may be cited, in the order given. Being allowed doesn't put a work
    // in the list of literature; that takes a citation in the text.
    QCOMPARE(run->text(QStringLiteral("позволени")), QStringLiteral("W1,W2,W3"));
    const QString material = run->text(QStringLiteral("материал"));
    QVERIFY(material.startsWith(QStringLiteral("Материал.\n\nТрудове, които статията може да цитира:\n")));
    for (const char* title : {"Първи труд", "Втори труд", "Трети труд"})
        QVERIFY(material.contains(QString::fromUtf8(title)));
    // W2 was offered but not cited, so it has no entry, and W9 disappears from the text. W1 comes
    // before W3 although W3 is cited first: the list follows the material. Of the four authors of
    // W1 three are named, followed by „и др.“, and the missing year of W3 becomes „(б. г.)“.
    QCOMPARE(run->text(QStringLiteral("т")),
             QStringLiteral("# Заглавие\n\n**Резюме.** Резюме.\n\n## 1. Въведение\n\nКакто [W3] и.\n\n"
                            "## 2. Резултати\n\nСпрямо [W1; W3].\n\n## Литература\n\n"
                            "- [W1] Анна Петрова, Борис Илиев, Вера Колева и др. (2020). Първи труд. "
                            "https://openalex.org/W1\n"
                            "- [W3] Ели Тодорова, Жоро Панов (б. г.). Трети труд. https://openalex.org/W3"));
    QCOMPARE(host.prompts.size(), 1);
    // The model sees the sections as they were written: [W9] is still there and the heading has no
    // number yet. Both change only in the assembled paper.
    QVERIFY(host.prompts.first().contains(QStringLiteral("## Въведение\n\nКакто [W3] и [W9].")));
}

void TestBuiltinLibrariesIII::reviewScoresAreClampedAndFociRotate()
{
    LibraryHost host;
    // The scores lie on both sides of the allowed ranges, with some inside, so that one reply
    // tests the lower limit, the upper limit and the unchanged case.
    host.answer = [](const QString&, int) {
        return valueOf(QStringLiteral(
            "{обобщение: „О.“; силни_страни: [„с“]; слабости: [„л“]; оригиналност: 0; качество: 9; яснота: 2; "
            "значимост: 4; въпроси: []; ограничения: „о“; етични_проблеми: ЛЪЖА; обоснованост: -3; "
            "представяне: 5; принос: 1; обща_оценка: 12; увереност: 0; решение: „Приемане“}"));
    };
    auto run = runWith(papers,
                       QStringLiteral("р = рецензирай({текст: „Статия за мравки.“}; 6)\nбр = ДЪЛЖИНА(р)\n"
                                      "номера = „“\nЗА ВСЕКИ х В р\n  номера = номера & ТЕКСТ(х.рецензент)\nКРАЙ\n"
                                      "оценки = СЪЕДИНИ([р[1].оригиналност; р[1].качество; р[1].яснота; "
                                      "р[1].значимост; р[1].обоснованост; р[1].представяне; р[1].принос; "
                                      "р[1].обща_оценка; р[1].увереност]; „,“)\n"
                                      "кръг = р[6].фокус = р[1].фокус\nразлични = р[2].фокус <> р[1].фокус"),
                       host);
    QVERIFY(run->result.ok);
    QCOMPARE(run->value(QStringLiteral("бр")).number(), 6.0);
    QCOMPARE(run->text(QStringLiteral("номера")), QStringLiteral("123456"));
    // In order: 0 becomes 1, 9 becomes 4, 2 and 4 stay, -3 becomes 1, 5 becomes 4, 1 stays, the
    // overall 12 becomes 10 and the confidence 0 becomes 1. The overall score thus has a wider
    // range than the partial ones.
    QCOMPARE(run->text(QStringLiteral("оценки")), QStringLiteral("1,4,2,4,1,4,1,10,1"));
    // Reviewer 6 gets the focus of reviewer 1 again, and the next check makes sure that this isn't
    // because all of them share one focus.
    QVERIFY(run->value(QStringLiteral("кръг")).boolean());
    QVERIFY(run->value(QStringLiteral("различни")).boolean());
    QCOMPARE(host.prompts.size(), 6);
    for (int i = 0; i < 6; ++i) {
        // The space after the number is part of the match, so "1 " can't be found in a longer
        // number such as 10. The index also fixes the order of the prompts: reviewer 1 is asked
        // first.
        QVERIFY(host.prompts.at(i).contains(QStringLiteral("рецензент номер %1 ").arg(i + 1)));
        QVERIFY(host.prompts.at(i).contains(QStringLiteral("Статията:\nСтатия за мравки.")));
    }
}

void TestBuiltinLibrariesIII::averageAndWeaknessesOfReviews()
{
    LibraryHost host;
    // Reviewer 1 repeats „а“ and has a question; reviewer 2 has the same „а“ and no questions.
    // This tells repetition within one review from agreement between two.
    const QString reviews = QStringLiteral("[%1; %2]").arg(review(1, 4, "[„а“; „б“; „а“]", "[„в?“]"),
                                                          review(2, 7, "[„а“]", "[]"));
    auto run = runWith(papers,
                       QStringLiteral("с = средна_оценка(%1)\nн = средна_оценка([]) = НИЩО\n"
                                      "сл = слабости_от_рецензиите(%1)\nпразно = слабости_от_рецензиите([])")
                           .arg(reviews),
                       host);
    QVERIFY(run->result.ok);
    // (4 + 7) / 2 = 5,5, not rounded to a whole score.
    QCOMPARE(run->value(QStringLiteral("с")).number(), 5.5);
    // Without reviews the average is НИЩО and not 0, which would read as a real and very low
    // score.
    QVERIFY(run->value(QStringLiteral("н")).boolean());
    // The second „а“ of reviewer 1 is dropped, but the one of reviewer 2 stays, because the
    // entries differ by reviewer. A reviewer's questions follow the weaknesses of the same
    // reviewer.
    QCOMPARE(run->text(QStringLiteral("сл")),
             QStringLiteral("- (рецензент 1) а\n- (рецензент 1) б\n- (въпрос на рецензент 1) в?\n- (рецензент 2) а"));
    QCOMPARE(run->text(QStringLiteral("празно")), QString());
    // Both functions only compute. The host has no `answer`, so a prompt would also have failed
    // the run.
    QVERIFY(host.prompts.isEmpty());
}

void TestBuiltinLibrariesIII::metaReviewWithoutReviewsAsksNothing()
{
    LibraryHost host;
    host.answer = [](const QString&, int) {
        return valueOf(QStringLiteral("{обобщение: „М.“; съгласие: „С.“; основни_слабости: [„х“]; "
                                      "решение: „Приемане“}"));
    };
    auto run = runWith(papers,
                       QStringLiteral("празна = мета_рецензия(„З“; [])\nр = празна.решение\n"
                                      "м = мета_рецензия(„Мравки“; [%1; %2])\nс = м.средна\nрм = м.решение")
                           .arg(review(1, 4, "[„а“]", "[]"), review(2, 7, "[„б“]", "[]")),
                       host);
    QVERIFY(run->result.ok);
    // With no reviews there is no average to reach the threshold, so the paper is rejected.
    QCOMPARE(run->text(QStringLiteral("р")), QStringLiteral("Отхвърляне"));
    // The script calls мета_рецензия twice, but the call with the empty list asks nothing, so the
    // single prompt belongs to the second call.
    QCOMPARE(host.prompts.size(), 1);
    QCOMPARE(run->value(QStringLiteral("с")).number(), 5.5);
    // The chair's reply says „Приемане“; the average of 5,5 decides.
    QCOMPARE(run->text(QStringLiteral("рм")), QStringLiteral("Отхвърляне"));
    // The prompt gives the chair the average and the decision already worked out from it, so the
    // model is left to explain the decision and not to make it.
    QVERIFY(host.prompts.first().contains(QStringLiteral("Статията „Мравки“ има 2 рецензии; средната обща оценка е "
                                                         "5,5 от 10. По правилото на конференцията статия се приема "
                                                         "при средна оценка 6 и повече, така че решението е "
                                                         "„Отхвърляне“.")));
}

// A reviewer's and the chair's decisions follow the scores by one rule
// (acceptance from 6 up), whatever decision the model's reply claims.
void TestBuiltinLibrariesIII::reviewDecisionsFollowTheScores_data()
{
    QTest::addColumn<QList<int>>("scores");
    QTest::addColumn<QString>("claimed");
    QTest::addColumn<QString>("reviewers"); // each reviewer's decision, joined by ","
    QTest::addColumn<QString>("chair");
    // The average is (3 + 4) / 2 = 3,5, below 6, so the claimed acceptance is overruled for both
    // the reviewers and the chair.
    QTest::newRow("low scores, claimed acceptance") << QList<int>{3, 4} << "Приемане" << "Отхвърляне,Отхвърляне"
                                                    << "Отхвърляне";
    // The average is (3 + 7 + 4) / 3, about 4,67. One reviewer's acceptance doesn't carry the
    // paper.
    QTest::newRow("one high among low") << QList<int>{3, 7, 4} << "Приемане" << "Отхвърляне,Приемане,Отхвърляне"
                                        << "Отхвърляне";
    QTest::newRow("6 is the threshold") << QList<int>{6, 6} << "Отхвърляне" << "Приемане,Приемане" << "Приемане";
    // (5 + 7) / 2 is exactly 6, so the chair accepts although the first reviewer rejects: the
    // average counts, not the votes.
    QTest::newRow("5 and 7 average 6") << QList<int>{5, 7} << "Отхвърляне" << "Отхвърляне,Приемане" << "Приемане";
    // 12 is cut to 10, which is still at or above 6. The out-of-range score neither fails the run
    // nor changes the decision.
    QTest::newRow("above 10 is 10") << QList<int>{12} << "Отхвърляне" << "Приемане" << "Приемане";
}

void TestBuiltinLibrariesIII::reviewDecisionsFollowTheScores()
{
    QFETCH(QList<int>, scores);
    QFETCH(QString, claimed);
    QFETCH(QString, reviewers);
    QFETCH(QString, chair);
    LibraryHost host;
    // One function answers both the reviewers and the chair, so its record holds the fields of
    // both replies. The decision in it is the claimed one, which the library must not follow.
    host.answer = [&](const QString& prompt, int) {
        static const QRegularExpression number(QStringLiteral("рецензент номер (\\d+) "));
        // The score is chosen by the reviewer number in the prompt, not by the order of the calls.
        // The index is that number minus 1, as reviewers count from 1. A prompt without such a
        // number, like the chair's, gets 0.
        const QRegularExpressionMatch m = number.match(prompt);
        const int score = m.hasMatch() ? scores.value(m.captured(1).toInt() - 1) : 0;
        return valueOf(QStringLiteral(
                           "{обобщение: „О.“; силни_страни: []; слабости: []; оригиналност: 2; качество: 2; "
                           "яснота: 2; значимост: 2; въпроси: []; ограничения: „о“; етични_проблеми: ЛЪЖА; "
                           "обоснованост: 2; представяне: 2; принос: 2; обща_оценка: %1; увереност: 3; "
                           "съгласие: „С.“; основни_слабости: []; решение: „%2“}")
                           .arg(score)
                           .arg(claimed));
    };
    auto run = runWith(papers,
                       QStringLiteral("р = рецензирай(„Статия.“; %1)\nрешения = []\n"
                                      "ЗА ВСЕКИ х В р\n  решения = ДОБАВИ(решения; х.решение)\nКРАЙ\n"
                                      "д = СЪЕДИНИ(решения; „,“)\nм = мета_рецензия(„Мравки“; р).решение\n"
                                      "документ = рецензия_документ(„Мравки“; мета_рецензия(„Мравки“; р); р)")
                           .arg(scores.size()),
                       host);
    // The error text is shown on failure because this script goes through three library functions,
    // and a bare "false" wouldn't tell which one stopped.
    QVERIFY2(run->result.ok, qUtf8Printable(run->result.error.toString()));
    QCOMPARE(run->text(QStringLiteral("д")), reviewers);
    QCOMPARE(run->text(QStringLiteral("м")), chair);
    // The reviewers are told the rule; the decision is not asked of them.
    QVERIFY(host.prompts.first().contains(QStringLiteral("Общата оценка е решението ти: 6 и повече значи приемане")));
    const QString document = run->text(QStringLiteral("документ"));
    // The document must carry the chair's computed decision, the same as in м, although its
    // meta-review comes from a separate call.
    QVERIFY(document.contains(QStringLiteral("**Решение на председателя на секцията: %1.**").arg(chair)));
    QVERIFY(document.contains(QStringLiteral("Решенията следват от оценките: рецензент приема статията при обща "
                                             "оценка 6 и повече, председателят – при средна оценка 6 и повече.")));
}

void TestBuiltinLibrariesIII::reviewDocumentTable()
{
    // No `answer` is needed: the review and the meta-review are written out, and putting the
    // document together asks the model nothing.
    LibraryHost host;
    auto run = runWith(papers,
                       QStringLiteral("т = рецензия_документ(„Мравки“; {обобщение: „О.“; съгласие: „С.“; "
                                      "основни_слабости: [„х“]; решение: „Отхвърляне“; средна: 4}; [%1])\n"
                                      "без = рецензия_документ(„Мравки“; {обобщение: „Няма рецензии.“; съгласие: „“; "
                                      "основни_слабости: []; решение: „Отхвърляне“; средна: НИЩО}; [])")
                           .arg(review(1, 4, "[„а“]", "[„в?“]")),
                       host);
    QVERIFY(run->result.ok);
    const QString document = run->text(QStringLiteral("т"));
    // The average 4 is shown as 4,0 with one decimal, and the count takes the singular „рецензия“
    // for 1. The last check of this test has the plural for 0.
    QVERIFY(document.startsWith(QStringLiteral("# Рецензии: Мравки\n\n**Решение на председателя на секцията: "
                                               "Отхвърляне.** Средна обща оценка: 4,0 от 10 (1 рецензия).")));
    // The row is the reviewer's number, the seven partial scores 2, 3, 4, 1, 2, 3, 2 set in
    // review(), the overall score 4, the confidence 4 and the decision: eleven cells, as many as
    // the separator line has.
    QVERIFY(document.contains(QStringLiteral("|---|---|---|---|---|---|---|---|---|---|---|\n"
                                             "| 1 | 2 | 3 | 4 | 1 | 2 | 3 | 2 | 4 | 4 | Отхвърляне |")));
    QVERIFY(document.contains(QStringLiteral("**Основни слабости**\n- х")));
    QVERIFY(document.contains(QStringLiteral("### Рецензент 1: 4/10, Отхвърляне (увереност 4/5)")));
    // An average of НИЩО is shown as a dash, so a document can be made even when there were no
    // reviews.
    QVERIFY(run->text(QStringLiteral("без")).contains(QStringLiteral("Средна обща оценка: — от 10 (0 рецензии).")));
}

void TestBuiltinLibrariesIII::polishKeepsASectionWhoseBranchFailed()
{
    LibraryHost host;
    // The order of the checks matters: the prompt for „Метод“ also contains the general phrase of
    // the second check, so it has to be caught first. What remains is the prompt for title and
    // summary.
    host.answer = [](const QString& prompt, int) {
        if (prompt.contains(QStringLiteral("Раздел за прецизиране: „Метод“")))
            throw HostError{QStringLiteral("моделът не отговори"), false};
        if (prompt.contains(QStringLiteral("Раздел за прецизиране:")))
            return valueOf(QStringLiteral("{промени: „п“; текст: „Нов текст [W2].“}"));
        return valueOf(QStringLiteral("{заглавие: „Ново заглавие“; резюме: „Ново резюме.“}"));
    };
    auto run = runWith(papers,
                       QStringLiteral("основа = основа_за_писане(„Тема“; {текст: „Материал.“; трудове: %1})\n"
                                      "статия = {заглавие: „Тема“; резюме: „“; раздели: ["
                                      "{заглавие: „Метод“; указания: „у“; текст: „Стар метод.“}; "
                                      "{заглавие: „Резултати“; указания: „у“; текст: „Стари числа.“}]; "
                                      "текст: „## Метод“; основа: основа}\n"
                                      "н = прецизирай(статия; основа; „Добавете таблица.“)\n"
                                      "първи = н.раздели[1].текст\nвтори = н.раздели[2].текст\nз = н.заглавие")
                           .arg(works),
                       host);
    QVERIFY(run->result.ok);
    // The error in one section's branch doesn't stop the script: the section keeps its old text,
    // while the other one is replaced.
    QCOMPARE(run->text(QStringLiteral("първи")), QStringLiteral("Стар метод."));
    // [W2] is among the works of the material, so it survives in the new text.
    QCOMPARE(run->text(QStringLiteral("втори")), QStringLiteral("Нов текст [W2]."));
    QCOMPARE(run->text(QStringLiteral("з")), QStringLiteral("Ново заглавие"));
    // Two sections and one request for title and summary. The failed prompt is included, since the
    // host stores it before asking for the answer, and it is not asked again.
    QCOMPARE(host.prompts.size(), 3);
    // The remarks passed to прецизирай must reach the model, under their own heading and in their
    // own words.
    QVERIFY(host.prompts.at(1).contains(QStringLiteral("Забележки на рецензентите")));
    QVERIFY(host.prompts.at(1).contains(QStringLiteral("Добавете таблица.")));
}

QTEST_GUILESS_MAIN(TestBuiltinLibrariesIII)
#include "tst_builtinlibrariesiii.moc"
