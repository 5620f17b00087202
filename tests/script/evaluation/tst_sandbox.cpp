/*
 * Checks the host that evaluated code runs against, partly by calling it directly and partly by
 * running scripts on it. A script test configures a SandboxHost with what it needs, such as a
 * budget, an input, an output list or a cancel callback, and passes it to runSandboxed, which
 * parses the text, applies the limits and sums up how the run ended. The host stays with the test,
 * so its step count and input can be inspected afterwards. Together the cases cover refusals, step
 * and memory bounds, cancellation, logging, random draws and the read-only input.
 */
#include "script/evaluation/SandboxHost.h"
#include "script/frontend/Parser.h"
#include "script/interpreter/Interpreter.h"
#include "script/interpreter/ValueOps.h"

#include <QtTest>

using Script::SandboxHost;
using Script::Value;

namespace {

// How one run ended. After a step limit the result keeps its default value and the error stays
// empty, so a test has to look at stepLimit before it draws anything from the other two.
struct Sandboxed {
    Script::RunResult result;
    bool stepLimit = false;
    qint64 steps = 0;
    QString error; // the run's error as printed, or "" when it ended ok
};

// The host is taken by reference and must be configured beforehand. Memory is in bytes and
// replaces just that one entry of the sandbox limits.
Sandboxed runSandboxed(const QString& text, SandboxHost& host, qint64 memory = SandboxHost::memoryAllowance)
{
    Sandboxed out;
    const auto program = Script::Parser::parse(text, Script::Dialect::evaluation());
    for (const Script::Diagnostic& d : program->diagnostics) {
        // Only errors stop the run here; a program with milder diagnostics is still executed. The
        // prefix keeps a parse failure from being mistaken for an error raised while running.
        if (d.severity == Script::Diagnostic::Error)
        {
            out.error = QStringLiteral("does not parse: ") + d.toString();
            return out;
        }
    }
    Script::Interpreter interpreter(*program, host);
    Script::Limits limits = SandboxHost::limits();
    limits.memory = memory;
    interpreter.setLimits(limits);
    // Script errors and cancellation come back inside the result, but an exhausted budget arrives
    // as an exception that passes through the interpreter. That is what keeps a script from
    // catching it with ОПИТАЙ.
    try {
        out.result = interpreter.run();
        if (!out.result.ok)
            out.error = out.result.error.toString();
    } catch (const SandboxHost::StepLimitReached&) {
        out.stepLimit = true;
    }
    // Read after the try block so that the count is filled in for runs that hit the step limit
    // too.
    out.steps = host.steps;
    return out;
}

// Builds a script record from name and value pairs. Owner 0 gives an ordinary value; read-only
// copies carry owner -1.
Value record(std::initializer_list<std::pair<QString, Value>> fields, int owner = 0)
{
    auto r = Script::makeRecord(owner);
    for (const auto& [name, value] : fields)
        r->set(name, value);
    return r;
}

Value list(std::initializer_list<Value> items, int owner = 0)
{
    auto l = Script::makeList(owner);
    l->items = items;
    return l;
}

// A text of 10 × 2^19 characters (10 MiB) in т.
const QString bigText = QStringLiteral("т = „0123456789“\n"
                                       "ЗА к ОТ 1 ДО 19\n"
                                       "  т = т & т\n"
                                       "КРАЙ\n");

} // namespace

class TestSandbox : public QObject {
    Q_OBJECT

private slots:
    void refusesTheOutside_data()
    {
        QTest::addColumn<QString>("word");
        // Selects the host method to call: 0 is today(), 1 is random(), 2 is call() with the word
        // as function name, and the remaining value 3 is wait(). The word must also be the one the
        // refusal names.
        QTest::addColumn<int>("operation");
        QTest::newRow("date") << "ДНЕС" << 0;
        QTest::newRow("random outside experiments") << "СЛУЧАЙНО" << 1;
        QTest::newRow("a model") << "ПОПИТАЙ" << 2;
        QTest::newRow("the literature") << "ТЪРСИ" << 2;
        QTest::newRow("a file") << "ЧЕТИ_ФАЙЛ" << 2;
        QTest::newRow("the scientist") << "ИЗЧАКАЙ" << 3;
    }
    void refusesTheOutside()
    {
        QFETCH(QString, word);
        QFETCH(int, operation);
        // A host left at its defaults refuses random draws as well; they need allowRandom, which
        // the experiment-style test further down turns on.
        SandboxHost host;
        try {
            switch (operation) {
            case 0:
                host.today();
                break;
            case 1:
                host.random();
                break;
            case 2: {
                Value out;
                host.call(word, {}, &out);
                break;
            }
            default:
                host.wait(QStringLiteral("възел"), QStringLiteral("Да?"), list({Value(QStringLiteral("Да"))}));
            }
            QFAIL("the sandbox served what it must refuse");
        } catch (const Script::HostError& refused) {
            QCOMPARE(refused.message, word + QStringLiteral(" не е позволено в оценяван код"));
            // A refusal must not be flagged as a limit.
            QVERIFY(!refused.limit);
        }
    }

    // A refusal is an ordinary script error at the line that asked, which
    // the evaluated code may catch.
    void refusalsAreScriptErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("host function")
            << "х = 1\nо = ПОПИТАЙ(„здравей“)\n" << "Ред 2: ПОПИТАЙ не е позволено в оценяван код";
        QTest::newRow("the literature, second of two calls")
            << "х = 1\nАКО х = 1\n  т = ТЪРСИ(„тема“)\nКРАЙ\n" << "Ред 3: ТЪРСИ не е позволено в оценяван код";
        QTest::newRow("date") << "д = ДНЕС()\n" << "Ред 1: ДНЕС не е позволено в оценяван код";
        // The script asks for СЛУЧАЙНО_ЦЯЛО but the message names СЛУЧАЙНО, the word used by the
        // host's random(), from which the whole number is drawn.
        QTest::newRow("random") << "х = 1\nх = СЛУЧАЙНО_ЦЯЛО(1; 6)\n" << "Ред 2: СЛУЧАЙНО не е позволено в оценяван код";
        // The empty error means that the handler took the refusal and the run ended ok.
        QTest::newRow("caught by ОПИТАЙ") << "ОПИТАЙ\n  о = ПОПИТАЙ(„х“)\nПРИ ГРЕШКА г\n  о = 2\nКРАЙ\n" << "";
    }
    void refusalsAreScriptErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        SandboxHost host;
        host.budget = 1000000;
        const Sandboxed ran = runSandboxed(text, host);
        QVERIFY(!ran.stepLimit);
        QCOMPARE(ran.error, error);
    }

    void budgetStopsEndlessLoops_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<qint64>("steps");
        // The budget is compared after each block of 1024 steps, so the run stops at the first
        // multiple past it: 10 × 1024 = 10240 for 10000.
        QTest::newRow("ДОКАТО ИСТИНА") << "х = 0\nДОКАТО ИСТИНА\n  х = х + 1\nКРАЙ\n" << qint64(10000) << qint64(10240);
        // Each pass raises a division error and catches it, yet the loop still ends, at 49 × 1024
        // = 50176, because 48 × 1024 = 49152 is below 50000.
        QTest::newRow("caught errors do not help")
            << "ДОКАТО ИСТИНА\n  ОПИТАЙ\n    х = 1 / 0\n  ПРИ ГРЕШКА г\n    х = 0\n  КРАЙ\nКРАЙ\n"
            << qint64(50000) << qint64(50176);
        QTest::newRow("endless recursion stops at depth, not budget")
            << "ФУНКЦИЯ ф(н)\n  ВЪРНИ ф(н + 1)\nКРАЙ\nх = ф(1)\n" << qint64(0) << qint64(-1);
    }
    void budgetStopsEndlessLoops()
    {
        QFETCH(QString, text);
        QFETCH(qint64, budget);
        QFETCH(qint64, steps);
        SandboxHost host;
        host.budget = budget > 0 ? budget : 100000000;
        const Sandboxed ran = runSandboxed(text, host);
        if (steps < 0) {
            QVERIFY(!ran.stepLimit);
            QVERIFY2(!ran.result.ok && ran.error.startsWith(QStringLiteral("Ред 2: ")), qPrintable(ran.error));
            return;
        }
        QVERIFY(ran.stepLimit);
        QCOMPARE(ran.steps, steps);
    }

    void cancelEndsTheRun()
    {
        SandboxHost host;
        host.budget = 100000000;
        int calls = 0;
        // The callback is asked once per 1024 steps, after the count was raised, so throwing on
        // the third call leaves 3 × 1024 = 3072 steps. The interpreter turns this exception into
        // result.cancelled and does not let it out.
        host.cancel = [&calls] {
            if (++calls == 3)
                throw Script::Cancelled{};
        };
        const Sandboxed ran = runSandboxed(QStringLiteral("ДОКАТО ИСТИНА\n  х = 1\nКРАЙ\n"), host);
        QVERIFY(ran.result.cancelled);
        QCOMPARE(calls, 3);
        QCOMPARE(ran.steps, qint64(3 * 1024));
    }

    void outputKeepsAtMost201Lines()
    {
        QStringList output;
        SandboxHost host;
        host.budget = 10000000;
        host.output = &output;
        // Of 250 logged lines the first 200 are kept and one notice takes index 200; the other 50
        // are dropped without failing the run.
        const Sandboxed ran = runSandboxed(QStringLiteral("ЗА i ОТ 1 ДО 250\n  ЛОГ „ред {i}“\nКРАЙ\n"), host);
        QVERIFY(ran.result.ok);
        QCOMPARE(output.size(), 201);
        QCOMPARE(output.at(0), QStringLiteral("ред 1"));
        QCOMPARE(output.at(199), QStringLiteral("ред 200"));
        QCOMPARE(output.at(200), QStringLiteral("… (изходът е отрязан на 200 реда)"));

        QStringList longLines;
        // The same host has already passed its 200 lines, yet a fresh list takes this one, so the
        // line limit goes by the list in use. A single line is cut at 2000 characters.
        host.output = &longLines;
        host.log(1, QString(5000, QChar(u'ж')));
        QCOMPARE(longLines, QStringList{QString(2000, QChar(u'ж'))});

        host.output = nullptr;
        host.log(1, QStringLiteral("никъде")); // without a list the line is dropped
    }

    void randomIsSeededMinimalStandard()
    {
        SandboxHost host;
        host.allowRandom = true;
        host.randomState = 1; // the state of seed 0
        // Each call first advances the state and then divides it by 2147483647, so state 1 gives
        // 48271 / 2147483647 and not 1 / 2147483647.
        QCOMPARE(host.random(), 48271.0 / 2147483647.0);
        // The next state computed independently: 48271^2 mod (2^31 - 1).
        QCOMPARE(host.random(), double((48271LL * 48271LL) % 2147483647LL) / 2147483647.0);
        // The largest state is -1 modulo 2147483647, so the next one is 2147483647 - 48271 =
        // 2147435376, a draw of about 0.99998. Neither 0 nor 1 may come out, because scripts scale
        // the draw to pick whole numbers.
        host.randomState = 2147483646;
        const double top = host.random();
        QVERIFY(top > 0 && top < 1);
    }

    void onlyInputIsATable()
    {
        SandboxHost host;
        host.input = record({{QStringLiteral("а"), 3}});
        Value out;
        QVERIFY(host.table(QStringLiteral("ВХОД"), &out));
        QVERIFY(out.isRecord());
        // The lower-case spelling is refused too: the host compares the name exactly.
        for (const char* name : {"ЦЕЛ", "ДАННИ", "ЗАДАЧА", "вход"})
            QVERIFY2(!host.table(QString::fromUtf8(name), &out), name);

        SandboxHost empty;
        // Starts as 5 so that the check can tell an output set to nothing from one left untouched.
        // A host without input still answers for ВХОД.
        Value none = 5;
        QVERIFY(empty.table(QStringLiteral("ВХОД"), &none));
        QVERIFY(none.isNothing());
    }

    void inputCannotBeChanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("field") << "ВХОД.а = 1";
        QTest::newRow("new field") << "ВХОД.ново = 1";
        QTest::newRow("element of a nested list") << "ВХОД.списък[1] = 7";
        // The refusal belongs to the list itself and not to the way it was reached, so giving it
        // another name does not make it writable.
        QTest::newRow("through a variable") << "х = ВХОД.списък\nх[2] = 7";
        QTest::newRow("record in a list") << "з = ВХОД.записи[1]\nз.б = 0";
    }
    void inputCannotBeChanged()
    {
        QFETCH(QString, text);
        const Value original = record({{QStringLiteral("а"), 1},
                                       {QStringLiteral("списък"), list({1, 2})},
                                       {QStringLiteral("записи"), list({record({{QStringLiteral("б"), 1}})})}});
        SandboxHost host;
        host.budget = 1000000;
        // The copy is made before the run and handed to the host, as the host does not mark the
        // value itself in this test. Comparing both texts at the end shows that neither the
        // original nor the copy changed.
        host.input = Script::Sandbox::readOnlyCopy(original);
        const Sandboxed ran = runSandboxed(text + QLatin1Char('\n'), host);
        QVERIFY(!ran.result.ok);
        QVERIFY2(ran.error.endsWith(QStringLiteral("входът на оценяван код е само за четене - задачата не се променя")),
                 qPrintable(ran.error));
        QCOMPARE(Script::ValueOps::toText(original), Script::ValueOps::toText(host.input));
    }

    void readOnlyCopyStopsAt64Levels()
    {
        // One inner list wrapped 70 times gives 71 nested lists, levels 0 to 70. Both chains are
        // then walked down in step.
        Value deepest = list({1});
        Value value = deepest;
        for (int i = 0; i < 70; ++i)
            value = list({value});
        const Value copy = Script::Sandbox::readOnlyCopy(value);
        Value original = value;
        Value at = copy;
        for (int level = 0; level <= 70; ++level) {
            QVERIFY(at.isList());
            // Levels 0 to 64 are new lists with owner -1. From level 65 on the copy holds the very
            // same list objects as the original, still with owner 0, so the read-only mark does
            // not reach them.
            if (level <= 64) {
                QCOMPARE(at.list()->owner, -1);
                QVERIFY(at.list() != original.list());
            } else {
                QCOMPARE(at.list()->owner, 0);
                QVERIFY(at.list() == original.list());
            }
            at = at.list()->items.front();
            original = original.list()->items.front();
        }
        const Value table = [] {
            auto t = Script::makeList(0);
            t->isTable = true;
            t->columns = QStringList{QStringLiteral("а")};
            t->items.push_back(record({{QStringLiteral("а"), 1}}));
            return Value(t);
        }();
        // A table is a list with a flag and column names, and both must survive the copy; its rows
        // are marked read-only like other nested records.
        const Value tableCopy = Script::Sandbox::readOnlyCopy(table);
        QVERIFY(tableCopy.list()->isTable);
        QCOMPARE(tableCopy.list()->columns, table.list()->columns);
        QCOMPARE(tableCopy.list()->items.front().record()->owner, -1);
    }

    // One step can make ten million characters, so steps alone do not bound
    // memory. A bomb ends with the memory message; churning through far more
    // than the allowance while keeping little is fine.
    void memoryIsBounded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<bool>("fails");
        // The real allowance once; smaller ones keep the other bombs light.
        QTest::newRow("texts kept in a list")
            << bigText + "л = []\nДОКАТО ИСТИНА\n  л += [т & „.“]\nКРАЙ\n" << 256 << true;
        // Nineteen doublings give 524288 elements, and adding an empty list makes a new list of
        // that size each time.
        QTest::newRow("lists kept in a list")
            << "л = [0]\nЗА к ОТ 1 ДО 19\n  л = л + л\nКРАЙ\nм = []\nДОКАТО ИСТИНА\n  м += [л + []]\nКРАЙ\n" << 48
            << true;
        QTest::newRow("texts in record fields")
            << bigText + "з = {}\nк = 0\nДОКАТО ИСТИНА\n  к = к + 1\n  з[„п“ & к] = т & к\nКРАЙ\n" << 48 << true;
        // Each call keeps its own 10 MiB text in a local variable, so memory held only by active
        // calls has to count as well.
        QTest::newRow("recursion holding texts")
            << bigText + "ФУНКЦИЯ ф(н; т)\n  у = т & н\n  ВЪРНИ ф(н + 1; т)\nКРАЙ\nх = ф(1; т)\n" << 48 << true;
        QTest::newRow("small records, many steps")
            << "л = []\nДОКАТО ИСТИНА\n  л += [{а: 1; б: „в“}]\nКРАЙ\n" << 4 << true;
        // Forty passes produce about 400 MiB, but each new text replaces the last and only т and у
        // remain, about 20 MiB in a bound of 48.
        QTest::newRow("churn that keeps little")
            << bigText + "ЗА к ОТ 1 ДО 40\n  у = т & к\nКРАЙ\nг = [т; у]\n" << 48 << false;
        // Two hundred references to one 10 MiB text must be charged once; charged per reference
        // they would come to about 2000 MiB.
        QTest::newRow("one shared text many times")
            << bigText + "л = []\nЗА к ОТ 1 ДО 200\n  л += [т]\nКРАЙ\n" << 48 << false;
    }
    void memoryIsBounded()
    {
        QFETCH(QString, text);
        QFETCH(int, megabytes);
        QFETCH(bool, fails);
        SandboxHost host;
        host.budget = 100000000;
        // The shift turns MiB into bytes, after widening so that the product is formed in 64 bits.
        // The budget above is large enough for memory to be what ends the failing rows.
        const Sandboxed ran = runSandboxed(text, host, qint64(megabytes) << 20);
        QVERIFY(!ran.stepLimit);
        if (!fails) {
            QVERIFY2(ran.result.ok, qPrintable(ran.error));
            return;
        }
        QVERIFY(!ran.result.ok);
        const QString message = QStringLiteral(
            "списъците, записите и текстовете заеха над %1 MB памет – пазете по-малко и по-къси стойности");
        QVERIFY2(ran.error.contains(message.arg(megabytes)), qPrintable(ran.error));
        // The line prefix shows that running out of memory is reported as a script error at a
        // place in the program.
        QVERIFY(ran.error.startsWith(QStringLiteral("Ред ")));
    }
};

QTEST_GUILESS_MAIN(TestSandbox)
#include "tst_sandbox.moc"
