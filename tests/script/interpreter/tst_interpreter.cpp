/*
 * Runs short scripts through the interpreter and compares what they leave behind: the lines a
 * recording host logged, the final result, the globals and the step count. In the common path
 * runScript parses a text, lets an optional callback set up the host, runs the program, and
 * outcome() folds log and ending into one string. Tests that need several interpreters, a library,
 * parameter descriptions or a branch copy build the parser, host and interpreter by hand. There
 * the host and programs are declared before the interpreter that refers to them, and libraries,
 * presets and limits are set before the run or description that uses them.
 */
#include "script/interpreter/TreeWalker.h"
#include "script/interpreter/RecordingHost.h"
#include "tst_interpreter_rows.h"

#include <QtTest>

using namespace InterpreterRows;
using namespace InterpreterTesting;
using Script::TreeWalker;
using Script::Interpreter;
using Script::Limits;
using Script::Value;

namespace {

// Thrown by a host of a test: an exception type the interpreter must let pass.
struct HostOwnStop {};

// Finds a parallel block by its position among the top-level statements, counted from 0, so a test
// can hand its body straight to a branch. Blocks nested in functions or other statements are not
// counted. The pointer belongs to the program, which must outlive it, and is null when the index
// is past the last block.
const Script::ParallelExpr* parallelAt(const Script::Program& program, int index)
{
    int seen = 0;
    for (const auto& s : program.statements.statements) {
        if (s->kind != Script::StmtKind::Expr)
            continue;
        const auto& e = *static_cast<const Script::ExprStmt&>(*s).expr;
        // The counter moves only for parallel expressions because the kind is tested first. With
        // index 1, the first block compares 0 and moves seen to 1, and the second block matches.
        if (e.kind == Script::ExprKind::Parallel && seen++ == index)
            return static_cast<const Script::ParallelExpr*>(&e);
    }
    return nullptr;
}

// Flattens a description into one line, so that a single comparison covers its fields and a
// failure shows them together. A dash straight after a bound means the bound is absent: "min 0-"
// has no minimum, while "min 1" has one. The type name follows the initial value because the
// number 24 and the text 24 would otherwise read the same.
QString describe(const Script::ParamDescription& d)
{
    QStringList options;
    for (const Value& v : d.options)
        options << Script::ValueOps::toText(v);
    // Each arg call fills the lowest place markers still left, so the calls must stay in the order
    // of the numbers. Bounds and step are formatted by Qt with a point, and script values by
    // toText with a comma, which is why the slider row expects both 0.5 and 0,8.
    return QStringLiteral("%1/%2 %3 [%4] min %5%6 max %7%8 step %9 initial %10 (%11) value %12")
        .arg(d.card)
        .arg(d.cardTitle, d.name, options.join(u';'))
        .arg(d.min)
        .arg(d.hasMin ? QString() : QStringLiteral("-"))
        .arg(d.max)
        .arg(d.hasMax ? QString() : QStringLiteral("-"))
        .arg(d.step)
        .arg(Script::ValueOps::toText(d.initial), Script::ValueOps::typeName(d.initial),
             Script::ValueOps::toText(d.value));
}

} // namespace

// Qt Test runs each private slot as a test, and pairs a slot with the one of the same name ending
// in _data, which fills its table first. Slots build their own hosts and interpreters, so they
// share no state and do not depend on order.
class TestInterpreter : public QObject {
    Q_OBJECT

private slots:
    void programs_data()
    {
        // Columns must exist before rows are added, so these two calls come before the helpers.
        // The names and types must match the QFETCH lines of the test that reads them.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        statementRows();
        nameRows();
        expressionRows();
        callRows();
        methodRows();
    }
    void programs()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto run = runScript(text);
        QCOMPARE(run->outcome(), expected);
        // Names looked up at each use behave exactly like resolved ones.
        const auto byName = runScript(text, Limits(), {}, false);
        QCOMPARE(byName->outcome(), expected);
        // Equal step counts matter as well as equal output: checkpoints are tied to steps, so a
        // difference would make the two ways of finding names cancel at different places.
        QCOMPARE(byName->steps, run->steps);
    }

    void parseErrorStopsBeforeAnything()
    {
        const auto run = runScript(QStringLiteral("ЛОГ 1\nх = (\nЛОГ 2\n"));
        QVERIFY(!run->result.ok && !run->result.stopped && !run->result.cancelled);
        QCOMPARE(run->result.error.toString(), run->program->diagnostics.first().toString());
        QCOMPARE(run->result.error.column, run->program->diagnostics.first().column);
        QVERIFY(run->host.lines.isEmpty());
        QCOMPARE(run->host.checkpoints, 0);
        QVERIFY(run->result.globals.isEmpty());
    }

    void warningsDoNotStopARun()
    {
        // The program must carry at least one diagnostic for this to prove anything, hence the
        // check that the list is not empty before the check that none of them is an error.
        const auto run = runScript(QStringLiteral("СХЕМА\n  АГЕНТ идеи „Идеи“\nКРАЙ\nЛОГ „тръгна“\n"));
        QVERIFY(!run->program->diagnostics.isEmpty());
        QVERIFY(!run->program->hasErrors());
        QCOMPARE(run->outcome(), QStringLiteral("ЛОГ 4: тръгна\nготово"));
    }

    void stopKeepsTheGlobals()
    {
        // The statement after the stop must not run, so two globals remain and not three. The list
        // in б shows that containers survive into the result too.
        const auto run = runScript(QStringLiteral("а = 1\nб = [а]\nСПРИ „стоп“\nв = 3\n"));
        QVERIFY(run->result.stopped && !run->result.ok);
        QCOMPARE(run->result.error.message, QStringLiteral("стоп"));
        QCOMPARE(run->result.error.line, 0);
        QCOMPARE(run->result.globals.keys().size(), 2);
        QCOMPARE(Script::ValueOps::toText(run->result.globals.value(QStringLiteral("б"))), QStringLiteral("[1]"));
    }

    void checkpointsEvery1024Steps()
    {
        QList<qint64> at;
        // The checkpoint handler needs the interpreter's step count, but the interpreter is
        // created inside runScript. The setup callback stores its address here before the run
        // starts, and the handler reads it only while the run is going on.
        Interpreter* running = nullptr;
        const auto run = runScript(QStringLiteral("с = 0\nЗА i ОТ 1 ДО 1000\n  с += i\nКРАЙ\n"), Limits(),
                                   [&](ScriptRun& r, Interpreter& in) {
                                       running = &in;
                                       r.host.onCheckpoint = [&](int) { at << running->steps(); };
                                   });
        QVERIFY(run->result.ok);
        // Without this check the loop below would pass on an empty list. The positions must be
        // exact: 1024, then 2048, and so on.
        QVERIFY(!at.isEmpty());
        for (int i = 0; i < at.size(); ++i)
            QCOMPARE(at.at(i), qint64(1024) * (i + 1));
        // An empty program never reaches one.
        QCOMPARE(runScript(QString())->host.checkpoints, 0);
    }

    void cancelledAtTheFirstCheckpoint()
    {
        // The loop has no end of its own, so the run returns only if the exception thrown at the
        // checkpoint gets out of it and becomes a cancelled result.
        const auto run = runScript(QStringLiteral("х = 1\nДОКАТО ИСТИНА\n  х += 1\nКРАЙ\n"), Limits(),
                                   [](ScriptRun& r, Interpreter&) {
                                       r.host.onCheckpoint = [](int) { throw Script::Cancelled(); };
                                   });
        QVERIFY(run->result.cancelled && !run->result.ok && !run->result.stopped);
        // The loop has turned several times before step 1024, so a value above the starting 1
        // shows that a cancelled run still hands over its globals as they stood.
        QVERIFY(run->result.globals.value(QStringLiteral("х")).number() > 1);
    }

    // A recursion with no loop in it, which would take longer than anyone
    // waits, stops at the first checkpoint as a loop does.
    void aRecursionIsCancelledAtTheFirstCheckpoint()
    {
        // Each call above the base case makes two more, so р(60) would need 2^61 - 1 calls. The
        // depth stays near 60, so cancellation has to end it and not the recursion limit.
        const QString text = QStringLiteral("ФУНКЦИЯ р(д)\n  АКО д < 1\n    ВЪРНИ 0\n  КРАЙ\n"
                                            "  ВЪРНИ р(д - 1) + р(д - 1)\nКРАЙ\nЛОГ р(60)\n");
        // The last argument of runScript selects between two forms of execution, and both must
        // stop at the same step.
        for (const bool compact : {true, false}) {
            const auto run = runScript(
                text, Limits(),
                [](ScriptRun& r, Interpreter&) { r.host.onCheckpoint = [](int) { throw Script::Cancelled(); }; },
                true, compact);
            QCOMPARE(run->outcome(), QStringLiteral("спрян"));
            // The count must be exactly 1024: calls have to count steps and reach checkpoints
            // themselves, since no loop here does it for them.
            QCOMPARE(run->steps, qint64(1024));
        }
    }

    void aHostsOwnExceptionPassesThrough()
    {
        RecordingHost host;
        host.onCheckpoint = [](int) { throw HostOwnStop(); };
        const auto program = Script::Parser::parse(QStringLiteral("ДОКАТО ИСТИНА\nКРАЙ\n"), Script::Dialect::scientist());
        Interpreter interpreter(*program, host);
        bool passed = false;
        // run() turns script errors, stops and cancellation into a result, but an exception of the
        // host's own type has to leave it unchanged. Catching everything inside the interpreter
        // would leave passed false.
        try {
            interpreter.run();
        } catch (const HostOwnStop&) {
            passed = true;
        }
        QVERIFY(passed);
    }

    void hostErrorsBecomeScriptErrors()
    {
        const QString text = QStringLiteral("ОПИТАЙ\n  х = ТЪРСИ(„тема“)\nПРИ ГРЕШКА г\n  ЛОГ г\nКРАЙ\nЛОГ „след“\n");
        const auto caught = runScript(text, Limits(), [](ScriptRun& r, Interpreter&) {
            r.host.functions = [](const QString&, const std::vector<Value>&, Value*) -> bool {
                throw Script::HostError{QStringLiteral("няма връзка"), false};
            };
        });
        QCOMPARE(caught->outcome(),
                 QStringLiteral("извикване ТЪРСИ(тема)\nЛОГ 4: Ред 2: няма връзка\nЛОГ 6: след\nготово"));

        // With the flag true the same script ends at the call. ОПИТАЙ does not catch this kind, so
        // neither the handler nor the line after it logs anything.
        const auto limited = runScript(text, Limits(), [](ScriptRun& r, Interpreter&) {
            r.host.functions = [](const QString&, const std::vector<Value>&, Value*) -> bool {
                throw Script::HostError{QStringLiteral("таванът е достигнат"), true};
            };
        });
        QCOMPARE(limited->outcome(), QStringLiteral("извикване ТЪРСИ(тема)\nгрешка: Ред 2: таванът е достигнат"));
    }

    void hostErrorsInStatementsAndTables()
    {
        struct FailingHost : RecordingHost {
            void say(const QString&) override { throw Script::HostError{QStringLiteral("чатът е затворен"), false}; }
            bool table(const QString&, Value*) override { throw Script::HostError{QStringLiteral("няма файл"), true}; }
        } host;
        const auto program = Script::Parser::parse(
            QStringLiteral("ОПИТАЙ\n  КАЖИ „здравей“\nПРИ ГРЕШКА г\n  ЛОГ г\nКРАЙ\nх = ДАННИ\n"), Script::Dialect::scientist());
        Interpreter interpreter(*program, host);
        const Script::RunResult result = interpreter.run();
        QCOMPARE(host.lines, QStringList{QStringLiteral("ЛОГ 4: Ред 2: чатът е затворен")});
        QCOMPARE(result.error.toString(), QStringLiteral("Ред 6: няма файл"));
    }

    void namedTables()
    {
        const QString text = QStringLiteral("ЛОГ ЦЕЛ.ТЕКСТ\nх = ДАННИ\n");
        const auto run = runScript(text, Limits(), [](ScriptRun& r, Interpreter&) {
            r.host.tables = [](const QString& name, Value* out) {
                // Returning false says that the host has no such table, which the interpreter
                // reports as an error at the line that named it. Returning true promises that the
                // output value has been set.
                if (name != u"ЦЕЛ")
                    return false;
                auto goal = Script::makeRecord(0);
                goal->set(QStringLiteral("ТЕКСТ"), QStringLiteral("По-добър бетон"));
                *out = goal;
                return true;
            };
        });
        QCOMPARE(run->outcome(), QStringLiteral("ЛОГ 1: По-добър бетон\nгрешка: Ред 2: ДАННИ не е достъпна тук"));
    }

    void readOnlyContainers_data()
    {
        // The rows cover three rules: table rows and evaluated input refuse changes, a new record
        // built from a row's fields may be changed, and a table may have its elements replaced
        // even though its rows are locked.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("row field") << "р = ДАННИ[1]\nр.x = 1\n"
                                   << "грешка: Ред 2: редовете на таблиците са само за четене - направете запис: {x: …}";
        QTest::newRow("row element") << "р = ДАННИ[1]\nр[„x“] = 1\n"
                                     << "грешка: Ред 2: редовете на таблиците са само за четене";
        // Copying the field into a new record cuts the tie to the row: н.x becomes 2 while the row
        // still prints 1.
        QTest::newRow("a record from a row")
            << "р = ДАННИ[1]\nн = {x: р.x}\nн.x = 2\nЛОГ н; р\n" << "ЛОГ 4: {x: 2}; {x: 1}\nготово";
        QTest::newRow("evaluated input, list") << "в = ЦЕЛ\nв[1] = 1\n"
                                               << "грешка: Ред 2: входът на оценяван код е само за четене - задачата не се променя";
        QTest::newRow("evaluated input, record") << "в = ЦЕЛ[2]\nв.а = 1\n"
                                                 << "грешка: Ред 2: входът на оценяван код е само за четене - задачата не се променя";
        QTest::newRow("the table of rows itself") << "т = ДАННИ\nт[1] = 5\nЛОГ т\n" << "ЛОГ 3: [5]\nготово";
    }
    void readOnlyContainers()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto run = runScript(text, Limits(), [](ScriptRun& r, Interpreter&) {
            // ДАННИ answers with a one-row table and any other name with evaluated input, so one
            // host serves all the rows of the test.
            r.host.tables = [](const QString& name, Value* out) {
                if (name == u"ДАННИ") {
                    auto row = Script::makeRecord(0);
                    row->set(QStringLiteral("x"), 1);
                    // The lock on a row comes from this flag. The row has owner 0 like the table
                    // around it, and the table stays open to change.
                    row->isRow = true;
                    auto table = Script::makeList(0);
                    table->isTable = true;
                    table->columns = QStringList{QStringLiteral("x")};
                    table->items.push_back(row);
                    *out = table;
                    return true;
                }
                // Owner -1 marks evaluated input. Both the record and the list around it carry it,
                // because a script can take ЦЕЛ[2] into a variable and write to the inner record
                // without touching the list.
                auto inner = Script::makeRecord(-1);
                inner->set(QStringLiteral("а"), 0);
                auto input = Script::makeList(-1);
                input->items = {1, inner};
                *out = input;
                return true;
            };
        });
        QCOMPARE(run->outcome(), expected);
    }

    void dates()
    {
        // Dates move by whole days and halves round away from zero: 1,5 counts as two days, from
        // 28 February over the leap day to 1 March 2024, and 0,5 taken away gives 27 February. A
        // date minus a date is a number of days, as in -10 and 3, while adding two dates is an
        // error.
        const QString text = QStringLiteral("д = ДАННИ\nЛОГ д + 1,5; д - 0,5; 2 + д; д - (д + 10); (д + 3) - д; д + „ г.“\n"
                                            "х = д + д\n");
        const auto run = runScript(text, Limits(), [](ScriptRun& r, Interpreter&) {
            r.host.tables = [](const QString&, Value* out) {
                *out = QDate(2024, 2, 28);
                return true;
            };
        });
        QCOMPARE(run->outcome(), QStringLiteral("ЛОГ 2: 01.03.2024; 27.02.2024; 01.03.2024; -10; 3; 28.02.2024 г.\n"
                                                "грешка: Ред 3: не може да се събира дата с дата"));
    }

    // The script builds the list from the binary digits of 1000000: част doubles on each turn and
    // is joined to л when the lowest digit is 1. The last piece has 2^19 = 524288 elements. The
    // second АКО skips the doubling after the last digit, which would make 2^20 = 1048576 elements
    // and break the limit too early.
    void listAndTextLimits()
    {
        // Exactly one million elements, built from powers of two.
        const QString million = QStringLiteral(R"(цел = 1000000
част = [0]
л = []
ДОКАТО цел > 0
  АКО цел % 2 = 1
    л = л + част
  КРАЙ
  цел = (цел - цел % 2) / 2
  АКО цел > 0
    част = част + част
  КРАЙ
КРАЙ
ЛОГ „готов“
л = л + [1]
)");
        QCOMPARE(runScript(million)->outcome(),
                 QStringLiteral("ЛОГ 13: готов\nгрешка: Ред 14: списъкът е по-дълъг от 1000000 елемента"));

        // The limit is inclusive: two lists of two make exactly 4 elements and pass, and the fifth
        // element fails.
        Limits shortLists;
        shortLists.listLength = 4;
        QCOMPARE(runScript(QStringLiteral("л = [1; 2] + [3; 4]\nЛОГ л\nл = л + [5]\n"), shortLists)->outcome(),
                 QStringLiteral("ЛОГ 2: [1; 2; 3; 4]\nгрешка: Ред 3: списъкът е по-дълъг от 4 елемента"));
        Limits small;
        small.textLength = 10;
        QCOMPARE(runScript(QStringLiteral("т = „12345“ & 12345\nЛОГ т\nт = т & 1\n"), small)->outcome(),
                 QStringLiteral("ЛОГ 2: 1234512345\nгрешка: Ред 3: текстът е по-дълъг от 10 знака"));
        // A text written as one literal is taken as written; one with a part is checked.
        QCOMPARE(runScript(QStringLiteral("т = „дълъг текст без части“\nх = 1\nт = „дълъг текст с {х}“\n"), small)
                     ->outcome(),
                 QStringLiteral("грешка: Ред 3: текстът е по-дълъг от 10 знака"));
        // The text form of a list that shares one long text many times is cut off while it is made.
        QCOMPARE(runScript(QStringLiteral("т = „12345“\nл = [т; т; т]\nх = „“ & л\n"), small)->outcome(),
                 QStringLiteral("грешка: Ред 3: текстът е по-дълъг от 10 знака"));
    }

    // A ЛОГ line longer than the text limit is logged cut at the limit with
    // a mark, and the run goes on; every value of the line is evaluated.
    void logLinesPastTheTextLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The mark is added after the cut and does not count towards the limit, so a cut line is
        // longer than 5 characters in all.
        const QString cut = QStringLiteral("… (редът е отрязан на 5 знака)");
        QTest::newRow("a text at the limit")
            << "т = „абвгд“\nЛОГ т" << "ЛОГ 2: абвгд\nготово";
        QTest::newRow("a text past the limit")
            << "т = „абвгдежз“\nЛОГ т\nЛОГ „после“" << "ЛОГ 2: абвгд" + cut + "\nЛОГ 3: после\nготово";
        // Separators count towards the limit: three letters, a semicolon and a space fill the 5
        // characters, and nothing of the second text is left.
        QTest::newRow("texts joined past the limit")
            << "ЛОГ „абв“; „где“" << "ЛОГ 1: абв; " + cut + "\nготово";
        QTest::newRow("a list whose text form passes the limit")
            << "т = „12345“\nЛОГ [т; т; т]" << "ЛОГ 2: [1234" + cut + "\nготово";
        // The call and the division stand after a text that already fills the line. ф still logs,
        // and the division by zero still ends the run, so the line being built is never logged
        // itself.
        QTest::newRow("the values after the cut are still evaluated")
            << "ФУНКЦИЯ ф()\n  ЛОГ „ф“\n  ВЪРНИ 1\nКРАЙ\nЛОГ „абвгдеж“; ф(); 1 / 0"
            << "ЛОГ 2: ф\nгрешка: Ред 5: делене на 0";
        // The emoji takes two UTF-16 units, so a cut at 5 would fall between them. The cut moves
        // back to 4 and drops the whole character.
        QTest::newRow("a pair of surrogates is not split")
            << "ЛОГ „абвг😀“" << "ЛОГ 1: абвг" + cut + "\nготово";
        // A text with parts is checked where it is made, as anywhere else.
        QTest::newRow("a text with parts past the limit")
            << "х = 12\nЛОГ „абв{х}{х}“" << "грешка: Ред 2: текстът е по-дълъг от 5 знака";
    }
    void logLinesPastTheTextLimit()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Limits small;
        small.textLength = 5;
        // Both forms of execution must cut at the same place with the same mark, or fail with the
        // same error.
        for (const bool compact : {true, false}) {
            const auto run = runScript(text, small, {}, true, compact);
            QCOMPARE(run->outcome(), expected);
        }
    }
    // The method statements and СПРИ hand the whole text form of their values
    // to the host: a list or record longer as text than the limit is shown,
    // not an error.
    void methodStatementsTakeTheWholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString list = QStringLiteral("л = [1; 2; 3; 4]\nз = {а: л}\n");
        QTest::newRow("КАЖИ") << list + "КАЖИ л" << "КАЖИ [1; 2; 3; 4]\nготово";
        QTest::newRow("ОТЧЕТ") << list + "ОТЧЕТ л; з" << "ОТЧЕТ [1; 2; 3; 4] | {а: [1; 2; 3; 4]}\nготово";
        QTest::newRow("ТОЧКА") << list + "ТОЧКА л" << "ТОЧКА [1; 2; 3; 4] |  (нищо)\nготово";
        QTest::newRow("ДОКУМЕНТ") << list + "ДОКУМЕНТ з; л" << "ДОКУМЕНТ {а: [1; 2; 3; 4]} | [1; 2; 3; 4]\nготово";
        QTest::newRow("РОЛЯ") << list + "РОЛЯ л" << "РОЛЯ [1; 2; 3; 4]\nготово";
        QTest::newRow("ПОКАЗАТЕЛ") << list + "ПОКАЗАТЕЛ л; 1; з"
                                    << "ПОКАЗАТЕЛ [1; 2; 3; 4] | 1 (число) | {а: [1; 2; 3; 4]}\nготово";
        QTest::newRow("РАЗДЕЛ") << list + "РАЗДЕЛ л; з\nКРАЙ"
                                 << "РАЗДЕЛ [1; 2; 3; 4] | {а: [1; 2; 3; 4]}\nкрай РАЗДЕЛ\nготово";
        // ОБНОВИ needs a result declared in the schema, which is why this row puts a СХЕМА block
        // before the shared lines.
        QTest::newRow("ОБНОВИ's badge") << "СХЕМА\n  РЕЗУЛТАТ в „В“\nКРАЙ\n" + list + "ОБНОВИ в; 1; л"
                                        << "ОБНОВИ в | 1 | [1; 2; 3; 4]\nготово";
        QTest::newRow("КЛАСАЦИЯ's field and unit")
            << list + "КЛАСАЦИЯ []; л; з" << "КЛАСАЦИЯ [] | [1; 2; 3; 4] | {а: [1; 2; 3; 4]}\nготово";
        QTest::newRow("СПРИ") << list + "СПРИ л" << "СПРИ: [1; 2; 3; 4]";
        // Where a text is made, the limit still holds.
        QTest::newRow("a text made in the statement")
            << list + "КАЖИ „“ & л" << "грешка: Ред 3: текстът е по-дълъг от 5 знака";
    }
    void methodStatementsTakeTheWholeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Limits small;
        small.textLength = 5;
        for (const bool compact : {true, false})
            QCOMPARE(runScript(text, small, {}, true, compact)->outcome(), expected);
    }
    // A million texts of nine characters, with their separators and brackets, come to 11000000
    // characters, past the default text limit of 10000000. The list itself is allowed, because it
    // has exactly as many elements as the list limit permits, so only its log line is shortened.
    void aLargeValueIsLoggedUnderTheDefaultLimit()
    {
        // About twelve million characters as text.
        const auto run = runScript(QStringLiteral("л = ПОВТОРИ(„123456789“; 1000000)\nЛОГ л\nЛОГ ДЪЛЖИНА(л)"));
        QVERIFY2(run->result.ok, qPrintable(run->result.error.toString()));
        QCOMPARE(run->host.lines.size(), 2);
        const QString& line = run->host.lines.first();
        QVERIFY(line.startsWith(QStringLiteral("ЛОГ 2: [123456789; 123456789; ")));
        QVERIFY(line.endsWith(QStringLiteral("… (редът е отрязан на 10000000 знака)")));
        // The prefix and the mark are not counted in the limit, so the whole line is exactly
        // 10000000 characters longer than the two together. The last check shows that the value
        // itself was not cut: it still has its million elements.
        QCOMPARE(line.size(), QStringLiteral("ЛОГ 2: … (редът е отрязан на 10000000 знака)").size() + 10000000);
        QCOMPARE(run->host.lines.last(), QStringLiteral("ЛОГ 3: 1000000"));
    }

    void recursionLimits()
    {
        const QString text = QStringLiteral("ФУНКЦИЯ ф(н)\n  АКО н > 1\n    ф(н - 1)\n  КРАЙ\nКРАЙ\nф(10)\nЛОГ „десет“\nф(11)\n");
        Limits ten;
        ten.depth = 10;
        QCOMPARE(runScript(text, ten)->outcome(),
                 QStringLiteral("ЛОГ 7: десет\nгрешка: Ред 3: рекурсията е по-дълбока от 10 нива"));
    }

    void theThreadStackNeverOverflows()
    {
        // With the depth limit lifted, recursion and deep expressions end in
        // a limit error before the native stack runs out.
        Limits unlimited;
        // A depth this large is never reached, so the check on the native stack is what must end
        // the recursion. The nested brackets add expression levels to each call and use the stack
        // up faster.
        unlimited.depth = 100000000;
        const auto run = runScript(QStringLiteral("ФУНКЦИЯ ф(н)\n  ВЪРНИ 1 + (2 * (3 + ф(н + 1)))\nКРАЙ\nОПИТАЙ\n  ф(1)\n"
                                                  "ПРИ ГРЕШКА\n  ЛОГ „хванато“\nКРАЙ\n"),
                                   unlimited);
        QVERIFY(!run->result.ok);
        // ОПИТАЙ must not catch this error: an empty log shows that its handler did not run.
        QVERIFY(run->host.lines.isEmpty());
        QVERIFY2(run->result.error.message.contains(QStringLiteral("стекът")), qPrintable(run->result.error.message));
    }

    void deeplyNestedValuesFromAScript()
    {
        // Printing, comparing or releasing 300000 nested lists by plain recursion could exhaust
        // the native stack. The last line assigns the result of comparing л with itself. The lists
        // are released when run goes out of scope, so the test also needs that to end normally.
        const auto run = runScript(QStringLiteral("л = []\nЗА i ОТ 1 ДО 300000\n  л = [л]\nКРАЙ\nх = л = л\n"));
        QVERIFY(run->result.ok);
        QVERIFY(run->result.globals.value(QStringLiteral("х")).boolean());
    }

    void growingInPlaceCountsTheSameSteps()
    {
        // The second program shares the text, so it takes the general path.
        for (const QString& text : {QStringLiteral("т = „x“ & „“\nт = т & 1 & „,“\nт += 2\n"),
                                    QStringLiteral("т = „x“\nк = т\nт = т & 1 & „,“\nт += 2\n")}) {
            const auto run = runScript(text);
            QCOMPARE(run->result.globals.value(QStringLiteral("т")).text(), QStringLiteral("x1,2"));
            // The step count must not reveal which path was taken, or checkpoints would move
            // whenever a text happens to be shared. Both scripts also end with the same text,
            // since += on a text joins: "x1," and 2 give "x1,2".
            QCOMPARE(run->steps, qint64(13));
        }
    }

    void cyclicValuesPrint()
    {
        // The inner mark stands for the list met again while it is being printed, so printing
        // ends. The last statement breaks the cycle, so this test does not depend on cycles being
        // freed.
        QCOMPARE(runScript(QStringLiteral("л = [1; 2]\nл[2] = л\nЛОГ л\nл[2] = 0\n"))->outcome(),
                 QStringLiteral("ЛОГ 3: [1; […]]\nготово"));
    }

    void cyclesAreFreedAtTheEnd()
    {
        // Weak pointers watch the records without keeping them alive. Each turn of the loop makes
        // a record that refers to itself directly and through its inner list, so reference
        // counting alone would never release it.
        std::vector<std::weak_ptr<Script::RecordData>> made;
        const auto run = runScript(QStringLiteral("ЗА i ОТ 1 ДО 3\n  з = {а: i; л: [0]}\n  з.аз = з\n  з.л[1] = з\n"
                                                  "  ТЪРСИ(з)\nКРАЙ\nз = 0\nпазен = [0]\nпазен[1] = пазен\n"),
                                   Limits(), [&](ScriptRun& r, Interpreter&) {
                                       r.host.functions = [&](const QString&, const std::vector<Value>& args, Value*) {
                                           // ТЪРСИ serves here as a way to pass each record to the
                                           // test while the script still holds it.
                                           made.push_back(args.front().record());
                                           return true;
                                       };
                                   });
        QVERIFY2(run->result.ok, qPrintable(run->result.error.toString()));
        QCOMPARE(int(made.size()), 3);
        // The run object is still alive at this point, so the records must have been released when
        // the run ended and not when its result is destroyed. The script has also set з to 0, so
        // no global reaches them.
        for (const auto& record : made)
            QVERIFY(record.expired());
        // A cycle the result still holds is left whole.
        const Value kept = run->result.globals.value(QStringLiteral("пазен"));
        QCOMPARE(kept.list()->items.size(), size_t(1));
        QVERIFY(kept.list()->items.front().list() == kept.list());
        // The list holds a shared pointer to itself, so the test empties it to break the cycle and
        // let it be released.
        kept.list()->items.clear();
    }

    void checkpointBeforeEveryHostCall()
    {
        const auto run = runScript(QStringLiteral("СХЕМА\n  ЧОВЕК учен „Учен“\nКРАЙ\nх = ТЪРСИ(1)\nх = ТЪРСИ(2)\n"
                                                  "х = ИЗЧАКАЙ учен; „?“\n"),
                                   Limits(), [](ScriptRun& r, Interpreter&) {
                                       r.host.functions = [](const QString&, const std::vector<Value>&, Value*) {
                                           return true;
                                       };
                                   });
        QVERIFY(run->result.ok);
        // The script is far too short to reach step 1024, so the three checkpoints come from the
        // host calls: two searches and one wait for a person.
        QCOMPARE(run->host.checkpoints, 3);
    }

    void aPlainHost()
    {
        // The base class can be used as it is: statements do nothing, a question with choices is
        // answered by the first one, a question without choices gives nothing, and functions are
        // refused with an error.
        Script::Host plain;
        const double r = plain.random();
        QVERIFY(r >= 0 && r < 1);
        QCOMPARE(plain.today(), QDate::currentDate());
        const auto program = Script::Parser::parse(
            QStringLiteral("СХЕМА\n  ЧОВЕК учен „Учен“\n  АГЕНТ идеи „Идеи“\nКРАЙ\nРАБОТИ идеи\n  КАЖИ „нищо не става“\n"
                           "  а = ИЗЧАКАЙ учен; „?“; [„Да“; „Не“]\n  б = ИЗЧАКАЙ учен; „?“\nКРАЙ\nв = ТЪРСИ(„х“)\n"),
            Script::Dialect::scientist());
        Interpreter interpreter(*program, plain);
        const Script::RunResult result = interpreter.run();
        QCOMPARE(result.error.toString(), QStringLiteral("Ред 10: функцията ТЪРСИ не е достъпна тук"));
        QCOMPARE(result.globals.value(QStringLiteral("а")).text(), QStringLiteral("Да"));
        QVERIFY(result.globals.value(QStringLiteral("б")).isNothing());
        QCOMPARE(interpreter.globals().size(), result.globals.size());
        QCOMPARE(interpreter.globals().value(QStringLiteral("а")).text(), QStringLiteral("Да"));
    }

    void parameters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("choice") << "ИЗБОР „x“ ОТ [16; 24; 32] ПЪРВОНАЧАЛНО 32"
                                << "0/К п [16;24;32] min 0- max 0- step 1 initial 32 (число) value 32";
        // The text 24 selects the option 24, and the initial value becomes the option itself, so
        // its type is a number and not the text that was written.
        QTest::newRow("choice by equal text") << "ИЗБОР „x“ ОТ [16; 24; 32] ПЪРВОНАЧАЛНО „24“"
                                              << "0/К п [16;24;32] min 0- max 0- step 1 initial 24 (число) value 24";
        // An initial value that is not among the options falls back to the first one. With no
        // options at all, as in the next row, the value is nothing.
        QTest::newRow("choice, no match") << "ИЗБОР „x“ ОТ [„а“; „б“] ПЪРВОНАЧАЛНО „в“"
                                          << "0/К п [а;б] min 0- max 0- step 1 initial а (текст) value а";
        QTest::newRow("choice, empty") << "ИЗБОР „x“ ОТ []"
                                       << "0/К п [] min 0- max 0- step 1 initial  (нищо) value ";
        QTest::newRow("number clamped") << "ЧИСЛОВО ПОЛЕ „x“ ОТ 1 ДО 6 ПЪРВОНАЧАЛНО 9"
                                        << "0/К п [] min 1 max 6 step 1 initial 6 (число) value 6";
        // When the bounds cross, the lower one wins: 9 is above both 5 and 2, and the result is 5.
        QTest::newRow("bounds the wrong way") << "ЧИСЛОВО ПОЛЕ „x“ ОТ 5 ДО 2 ПЪРВОНАЧАЛНО 9"
                                              << "0/К п [] min 5 max 2 step 1 initial 5 (число) value 5";
        QTest::newRow("no bounds") << "ЧИСЛОВО ПОЛЕ „x“ ПЪРВОНАЧАЛНО 4"
                                   << "0/К п [] min 0- max 0- step 1 initial 4 (число) value 4";
        // A number field without an initial value starts at 0. With bounds, that 0 is then moved
        // into the range.
        QTest::newRow("no initial value") << "ЧИСЛОВО ПОЛЕ „x“"
                                          << "0/К п [] min 0- max 0- step 1 initial 0 (число) value 0";
        QTest::newRow("slider") << "ПЛЪЗГАЧ „x“ ОТ 0,5 ДО 0,95 СТЪПКА 0,05 ПЪРВОНАЧАЛНО 0,8"
                                << "0/К п [] min 0.5 max 0.95 step 0.05 initial 0,8 (число) value 0,8";
        QTest::newRow("check box") << "ОТМЕТКА „x“" << "0/К п [] min 0- max 0- step 1 initial ЛЪЖА (логическа) value ЛЪЖА";
        QTest::newRow("check box on") << "ОТМЕТКА „x“ ПЪРВОНАЧАЛНО 1"
                                      << "0/К п [] min 0- max 0- step 1 initial ИСТИНА (логическа) value ИСТИНА";
        QTest::newRow("text field") << "ТЕКСТОВО ПОЛЕ „x“" << "0/К п [] min 0- max 0- step 1 initial  (текст) value ";
    }
    void parameters()
    {
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const auto program = Script::Parser::parse(QStringLiteral("ПАРАМЕТРИ „К“\n  п = %1\nКРАЙ\n").arg(field),
                                                   Script::Dialect::scientist());
        // value(0) gives an empty diagnostic when the list is empty, where at(0) would need an
        // element to exist.
        QVERIFY2(!program->hasErrors(), qPrintable(program->diagnostics.value(0).toString()));
        Script::Host host;
        Interpreter interpreter(*program, host);
        std::vector<Script::ParamDescription> described;
        Script::Diagnostic error;
        // Parameters can be described without running the program, so no call to run() comes
        // first.
        QVERIFY(interpreter.describeParams(&described, &error));
        QCOMPARE(int(described.size()), 1);
        QCOMPARE(describe(described.front()), expected);
    }

    void parameterCardsAndPresets()
    {
        const QString text = QStringLiteral(R"(ПАРАМЕТРИ „Празна“
КРАЙ
ПАРАМЕТРИ „Цикли“
  брой = ЧИСЛОВО ПОЛЕ „Брой“ ОТ 1 ДО 10 ПЪРВОНАЧАЛНО 3
  горна = ЧИСЛОВО ПОЛЕ „Горна“ ОТ брой ДО брой * 2
КРАЙ
ЛОГ брой; горна
)");
        // Without presets брой is 3, so the range of горна is 3 to 6. It has no initial value, and
        // its starting 0 is raised to the lower bound 3. Bounds can therefore use fields declared
        // earlier.
        const auto described = runScript(text);
        QCOMPARE(described->outcome(), QStringLiteral("ЛОГ 7: 3; 3\nготово"));

        const auto program = Script::Parser::parse(text, Script::Dialect::scientist());
        Script::Host host;
        TreeWalker interpreter(*program, host);
        // Presets go in before the description. The text is not checked against the number field
        // that takes it, and a name that no field declares is ignored, as the last check of the
        // test confirms.
        interpreter.setVariable(QStringLiteral("брой"), QStringLiteral("много"));
        interpreter.setVariable(QStringLiteral("непознат"), 1);
        std::vector<Script::ParamDescription> cards;
        Script::Diagnostic error;
        QVERIFY(!interpreter.describeParams(&cards, &error));
        // The preset is taken as it is; the next field cannot read it as a number.
        QCOMPARE(int(cards.size()), 1);
        // The empty card comes first and is counted, so the first described field belongs to card
        // 1. The description keeps the initial 3 apart from the preset value, and the fields
        // described before the error stay in the list.
        QCOMPARE(cards.front().card, 1);
        QCOMPARE(cards.front().initial.number(), 3.0);
        QCOMPARE(cards.front().value.text(), QStringLiteral("много"));
        QCOMPARE(error.toString(), QStringLiteral("Ред 5: ОТ иска число, а е текст „много“"));
        QVERIFY(!interpreter.isDefined(QStringLiteral("непознат")));
    }

    void aParameterErrorIsTheRunsError()
    {
        const auto run = runScript(QStringLiteral("ПАРАМЕТРИ „К“\n  в = ИЗБОР „x“ ОТ „а“\nКРАЙ\nЛОГ 1\n"));
        QCOMPARE(run->outcome(), QStringLiteral("грешка: Ред 2: ИЗБОР иска списък, а стойността е текст"));
    }

    void libraries()
    {
        const auto method = Script::Parser::parse(
            QStringLiteral("брояч = 0\nЛОГ удвои(21)\nброй()\nброй()\nЛОГ брояч\n"), Script::Dialect::scientist());
        // The functions of a library run against the globals of the method that uses it: брой()
        // declares брояч global and raises the method's own variable from 0 to 2 in two calls.
        const auto library = Script::Parser::parse(QStringLiteral(R"(ФУНКЦИИ „Общи“
ФУНКЦИЯ удвои(х)
  ВЪРНИ х * 2
КРАЙ
ФУНКЦИЯ брой()
  ГЛОБАЛНА брояч
  брояч += 1
КРАЙ
)"),
                                                   Script::Dialect::scientist());
        QVERIFY(!library->hasErrors());
        // The new function stands before the repeated one on purpose. If names were registered one
        // by one until the clash, друга would stay behind.
        const auto clash = Script::Parser::parse(QStringLiteral("ФУНКЦИИ „Второ“\nФУНКЦИЯ друга()\nКРАЙ\nФУНКЦИЯ удвои(у)\nКРАЙ\n"),
                                                 Script::Dialect::scientist());
        RecordingHost host;
        TreeWalker interpreter(*method, host);
        QString error;
        // Libraries are added before run(), which needs their functions. A refused library leaves
        // the interpreter usable, as the run below shows.
        QVERIFY(interpreter.addLibrary(*library, &error));
        QVERIFY(!interpreter.addLibrary(*clash, &error));
        QCOMPARE(error, QStringLiteral("функцията „удвои“ от „Второ“ вече я има - името се повтаря"));
        const Script::RunResult result = interpreter.run();
        QVERIFY(result.ok);
        QCOMPARE(host.lines, QStringList({QStringLiteral("ЛОГ 2: 42"), QStringLiteral("ЛОГ 5: 2")}));
        // Nothing of the refused library was registered.
        const auto callsRefused = Script::Parser::parse(QStringLiteral("друга()\n"), Script::Dialect::scientist());
        // The refusal is repeated with a method that calls друга, since an unknown function is the
        // visible sign that nothing was left from the clashing library.
        TreeWalker second(*callsRefused, host);
        QVERIFY(second.addLibrary(*library, &error));
        QVERIFY(!second.addLibrary(*clash, &error));
        QCOMPARE(second.run().error.toString(), QStringLiteral("Ред 1: няма функция „друга“"));
    }

    void branchCopies()
    {
        // Each ПАРАЛЕЛНО body runs on a branch copy, the way the parallel
        // block runs it; the main run stops at the first block, whose only
        // branch fails.
        const auto program = Script::Parser::parse(QStringLiteral(R"(ФУНКЦИЯ брой()
  ГЛОБАЛНА брояч
  брояч = 1
КРАЙ
ФУНКЦИЯ кажи()
  КАЖИ „от клон“
КРАЙ
л = [1; 2]
х = 5
ПАРАЛЕЛНО ЗА ВСЕКИ е В [1]
  л[1] = е
КРАЙ
ПАРАЛЕЛНО ЗА ВСЕКИ е В [1]
  н = [0]
  н[1] = е
  х = е * 2
  ВЪРНИ [н; х]
КРАЙ
ПАРАЛЕЛНО ЗА ВСЕКИ е В [1]
  ГЛОБАЛНА х
  х = е
КРАЙ
ПАРАЛЕЛНО ЗА ВСЕКИ е В [1]
  брой()
КРАЙ
ПАРАЛЕЛНО ЗА ВСЕКИ е В [1]
  кажи()
КРАЙ
ПАРАЛЕЛНО ЗА ВСЕКИ е В [1]
  НАПРЕДЪК е * 10
  з = ПОПИТАЙ(„а“; „б“)
  з.к = 1
КРАЙ
ПАРАЛЕЛНО ЗА ВСЕКИ е В [1]
  ВЪРНИ х + е
КРАЙ
)"),
                                                   Script::Dialect::scientist());
        QVERIFY2(!program->hasErrors(), qPrintable(program->diagnostics.value(0).toString()));
        RecordingHost host;
        // The record is made with owner 0, while the branches below have owner 7. This is what
        // makes block 5 refuse to change it, although the call was made in the branch itself.
        host.functions = [](const QString&, const std::vector<Value>&, Value* out) {
            *out = Script::makeRecord(0);
            return true;
        };
        TreeWalker main(*program, host);
        Limits limits;
        limits.listLength = 3;
        main.setLimits(limits);
        QCOMPARE(main.run().error.toString(), QStringLiteral("Ред 10: ПАРАЛЕЛНО: всички клонове завършиха с грешка - Ред 11: в ПАРАЛЕЛНО списъците и записите отвън са само за четене - върнете резултата с ВЪРНИ"));

        const auto inBranch = [&](int block, const Value& item) -> QString {
            // A new branch is made for each call, so nothing assigned in one block reaches the
            // next. The number 7 is stamped as owner on what the branch creates, and containers
            // with another owner are read-only to it. Errors leave runBranchBody as exceptions and
            // are turned into text here.
            TreeWalker branch(main, 7);
            try {
                return Script::ValueOps::toText(branch.runBranchBody(*parallelAt(*program, block), item));
            } catch (const Script::RuntimeError& e) {
                return e.diagnostic.toString();
            }
        };
        QCOMPARE(inBranch(0, 9),
                 QStringLiteral("Ред 11: в ПАРАЛЕЛНО списъците и записите отвън са само за четене - върнете резултата с ВЪРНИ"));
        // Inside a branch a plain assignment makes a local: н[1] becomes 4 and х becomes 8. The
        // next check shows that the main х is still 5.
        QCOMPARE(inBranch(1, 4), QStringLiteral("[[4]; 8]"));
        QCOMPARE(main.globals().value(QStringLiteral("х")).number(), 5.0);
        QCOMPARE(inBranch(2, 4), QStringLiteral("Ред 21: в ПАРАЛЕЛНО глобалната „х“ е само за четене - върнете резултата с ВЪРНИ"));
        // The rule follows calls: the assignment is in a function declared outside the block, and
        // it is still refused. The same holds for КАЖИ in the next check.
        QCOMPARE(inBranch(3, 4), QStringLiteral("Ред 3: в ПАРАЛЕЛНО глобалната „брояч“ е само за четене - върнете резултата с ВЪРНИ"));
        QCOMPARE(inBranch(4, 4), QStringLiteral("Ред 6: КАЖИ не се изпълнява в ПАРАЛЕЛНО - клоновете само връщат резултат с ВЪРНИ"));
        QCOMPARE(inBranch(5, 4), QStringLiteral("Ред 32: в ПАРАЛЕЛНО списъците и записите отвън са само за четене - върнете резултата с ВЪРНИ"));
        QVERIFY(host.lines.contains(QStringLiteral("НАПРЕДЪК 40 | ")));
        // Reading main globals is allowed: х is 5 and the item is 4, which gives 9.
        QCOMPARE(inBranch(6, 4), QStringLiteral("9"));

        // A list a branch made belongs to it; the main interpreter may change it later.
        TreeWalker branch(main, 7);
        const Value made = branch.runBranchBody(*parallelAt(*program, 1), 1);
        // The inner list is checked because the mark has to be on each container the branch made,
        // not just on the one it returned.
        QCOMPARE(made.list()->items.front().list()->owner, 7);
        // The smaller list limit of the main interpreter holds in the branch too.
        const auto longer = Script::Parser::parse(QStringLiteral("ПАРАЛЕЛНО ЗА ВСЕКИ е В [1]\n  ВЪРНИ [1; 2] + [е; е]\nКРАЙ\n"),
                                                  Script::Dialect::scientist());
        TreeWalker limitedMain(*longer, host);
        limitedMain.setLimits(limits);
        // The result is not checked, as this run only prepares the interpreter that the branch
        // copies. Joining two lists of two makes 4 elements, one past the limit of 3, and the
        // branch never sets a limit itself.
        limitedMain.run();
        TreeWalker limitedBranch(limitedMain, 8);
        bool limited = false;
        try {
            limitedBranch.runBranchBody(*parallelAt(*longer, 0), 1);
        } catch (const Script::LimitError& e) {
            limited = e.diagnostic.message == u"списъкът е по-дълъг от 3 елемента";
        }
        QVERIFY(limited);
    }
};

// The tests need an event loop but no windows, so this main starts a core application. The
// generated file is included after it because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestInterpreter)
#include "tst_interpreter.moc"
