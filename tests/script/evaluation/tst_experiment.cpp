/*
 * Runs small scripts through Experiment::run and checks the record that comes back, field by field
 * as printed text. A data table pairs programs and step budgets with the expected fields, while
 * separate tests cover refused outside calls, read-only input, cancellation and seeded draws. The
 * last two tests check how an answer is reduced to its program text and that the example inside
 * the reference text parses. Each test builds its own values, so none depends on another having
 * run.
 */
#include "script/evaluation/Experiment.h"
#include "script/frontend/Parser.h"
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"

#include <QtTest>

using Script::Experiment;
using Script::Value;

namespace {

// Keeps two cases apart that would otherwise look alike in a failure: a field the record lacks
// prints as <няма>, a field that is present but holds nothing prints as НИЩО. The value must be a
// record, since it is dereferenced without a check.
QString field(const Value& record, const char* name)
{
    const Value* value = record.record()->find(QString::fromUtf8(name));
    if (!value)
        return QStringLiteral("<няма>");
    return value->isNothing() ? QStringLiteral("НИЩО") : Script::ValueOps::toText(*value);
}

} // namespace

class TestExperiment : public QObject {
    Q_OBJECT

private slots:
    void runs_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<qint64>("steps");
        QTest::addColumn<QString>("fit");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("counted");
        // 1 + 2 + … + 10 = 55. The step field stays 0 because steps are reported in blocks of 1024
        // and this loop ends long before the first block is full.
        QTest::newRow("ok") << "с = 0\nЗА i ОТ 1 ДО 10\n  с = с + i\nКРАЙ\nЛОГ „сума {с}“\nрезултат = {сума: с}\n"
                            << qint64(100000) << "ИСТИНА" << "{сума: 55}" << "[сума 55]" << "" << "0" << "0";
        QTest::newRow("blank") << "\n  \n" << qint64(100000) << "ЛЪЖА" << "НИЩО" << "[]" << "програмата е празна"
                               << "0" << "0";
        QTest::newRow("header") << "МЕТОД „x“\nрезултат = 1\n" << qint64(100000) << "ЛЪЖА" << "НИЩО" << "[]"
                                << "програмата е само команди и функции - без МЕТОД, ФУНКЦИИ или ЗАДАЧА в началото"
                                << "1" << "0";
        // The requested 5000 is raised to 10000, which is the number the message names. The count
        // reads 10240 because the budget is compared once per 1024 steps: 9 × 1024 = 9216 is still
        // within it, 10 × 1024 is the first block past it.
        QTest::newRow("endless loop, budget raised to the least")
            << "ДОКАТО ИСТИНА\n  х = 1\nКРАЙ\n" << qint64(5000) << "ЛЪЖА" << "НИЩО" << "[]"
            << "програмата не свърши за 10000 стъпки - намалете броя на повторенията" << "0" << "10240";
        QTest::newRow("negative budget") << "ДОКАТО ИСТИНА\n  х = 1\nКРАЙ\n" << qint64(-7) << "ЛЪЖА" << "НИЩО" << "[]"
                                         << "програмата не свърши за 10000 стъпки - намалете броя на повторенията"
                                         << "0" << "10240";
        const QString noResult = QStringLiteral(
            "програмата не задава променливата „резултат“ - накрая напишете резултат = {…} с числата от експеримента");
        QTest::newRow("no резултат") << "х = 1\n" << qint64(100000) << "ЛЪЖА" << "НИЩО" << "[]" << noResult << "0"
                                     << "0";
        QTest::newRow("резултат НИЩО") << "резултат = НИЩО\n" << qint64(100000) << "ЛЪЖА" << "НИЩО" << "[]" << noResult
                                       << "0" << "0";
        // The error text is given only up to its line prefix, which is enough because runs()
        // matches the start. The log line before the division survives in the output and the one
        // after it never runs.
        QTest::newRow("output up to the failure")
            << "ЛОГ „преди“\nх = 1 / 0\nЛОГ „след“\n" << qint64(100000) << "ЛЪЖА" << "НИЩО" << "[преди]"
            << "Ред 2: " << "2" << "0";
        // The numbers 1 to 4000 take 14893 digits, the separators 3999 × 2 = 7998 characters and
        // the brackets 2, so the printed list has 22893 characters and passes the limit of 20000.
        // The empty last column leaves the step count unchecked.
        QTest::newRow("too large a result")
            << "л = []\nЗА i ОТ 1 ДО 4000\n  л = л + [i]\nКРАЙ\nрезултат = л\n" << qint64(1000000) << "ЛЪЖА" << "НИЩО"
            << "[]" << "резултатът е твърде голям (над 20000 знака) - върнете обобщените числа, не всички стойности"
            << "0" << "";
    }
    void runs()
    {
        QFETCH(QString, program);
        QFETCH(qint64, steps);
        QFETCH(QString, fit);
        QFETCH(QString, result);
        QFETCH(QString, output);
        QFETCH(QString, error);
        QFETCH(QString, line);
        QFETCH(QString, counted);
        const Value ran = Experiment::run(program, Value(), steps, 0, {});
        QCOMPARE(field(ran, "годен"), fit);
        QCOMPARE(field(ran, "резултат"), result);
        QCOMPARE(field(ran, "изход"), output);
        // A successful row needs its own branch: every text starts with the empty string, so
        // startsWith alone would accept an unexpected error.
        QVERIFY2(error.isEmpty() ? field(ran, "грешка").isEmpty() : field(ran, "грешка").startsWith(error),
                 qPrintable(field(ran, "грешка")));
        QCOMPARE(field(ran, "ред"), line);
        if (!counted.isEmpty())
            QCOMPARE(field(ran, "стъпки"), counted);
    }

    // The pure dialect refuses outside calls before a step runs.
    void hostCallsFailBeforeRunning()
    {
        const Value ran = Experiment::run(QStringLiteral("х = 1\nо = ПОПИТАЙ(„х“)\nрезултат = 1\n"), Value(), 100000,
                                          0, {});
        QCOMPARE(field(ran, "годен"), QStringLiteral("ЛЪЖА"));
        QCOMPARE(field(ran, "ред"), QStringLiteral("2"));
        QCOMPARE(field(ran, "стъпки"), QStringLiteral("0"));
    }

    void inputIsReadOnly()
    {
        // The first script line only reads the input and is allowed; the second assigns to it and
        // fails the run, although резултат was already set by then. The caller's own record must
        // still print as it did before.
        auto input = Script::makeRecord(0);
        input->set(QStringLiteral("н"), 4);
        const Value ran = Experiment::run(QStringLiteral("резултат = {двойно: ВХОД.н * 2}\nВХОД.н = 1\n"), input,
                                          100000, 0, {});
        QCOMPARE(field(ran, "годен"), QStringLiteral("ЛЪЖА"));
        QCOMPARE(field(ran, "грешка"),
                 QStringLiteral("Ред 2: входът на оценяван код е само за четене - задачата не се променя"));
        QCOMPARE(Script::ValueOps::toText(Value(input)), QStringLiteral("{н: 4}"));
    }

    void cancelLeavesRun()
    {
        bool cancelled = false;
        try {
            // The budget is far larger than the steps run before the callback is first asked, so
            // the exception and not the step limit ends the loop. It has to leave run() as a C++
            // exception instead of becoming an error field in the record.
            Experiment::run(QStringLiteral("ДОКАТО ИСТИНА\n  х = 1\nКРАЙ\n"), Value(), 100000000, 0,
                            [] { throw Script::Cancelled{}; });
        } catch (const Script::Cancelled&) {
            cancelled = true;
        }
        QVERIFY(cancelled);
    }

    // The generator lives in the run's sandbox: a seed always draws the same
    // numbers, and seeds 0 and 2147483646 start from the same state.
    void seedsRepeat()
    {
        const QString program = QStringLiteral(
            "л = []\nЗА i ОТ 1 ДО 5\n  л += [СЛУЧАЙНО()]\nКРАЙ\nрезултат = {л: л; зар: СЛУЧАЙНО_ЦЯЛО(1; 6)}\n");
        // Returns the whole result as text, so one comparison covers the five draws and the die
        // roll that follows them in the same sequence.
        const auto drawn = [&program](unsigned seed) {
            return field(Experiment::run(program, Value(), 100000, seed, {}), "резултат");
        };
        QCOMPARE(drawn(7), drawn(7));
        // The seed is reduced modulo 2147483646 and then raised by one, so both of these give
        // state 1.
        QCOMPARE(drawn(0), drawn(2147483646u));
        QVERIFY(drawn(7) != drawn(8));
        // From state 1 the first draw is 1 × 48271 divided by 2147483647. The number itself is
        // read here, not its printed form.
        const Value first = Experiment::run(QStringLiteral("резултат = {х: СЛУЧАЙНО()}\n"), Value(), 100000, 0, {});
        QCOMPARE(first.record()->find(QStringLiteral("резултат"))->record()->find(QStringLiteral("х"))->number(),
                 48271.0 / 2147483647.0);
    }

    void cleanProgram_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("program");
        // The fence lines, the language tag with its carriage return and the blank lines at both
        // ends go; the blank line inside the program stays.
        QTest::newRow("fenced with a language tag")
            << "```diruve\r\n\nх = 1\n\nрезултат = {х: х}\n```\n\n" << "х = 1\n\nрезултат = {х: х}";
        QTest::newRow("prose stays") << "Програма:\nх = 1\n" << "Програма:\nх = 1";
    }
    void cleanProgram()
    {
        QFETCH(QString, answer);
        QFETCH(QString, program);
        QCOMPARE(Experiment::cleanProgram(answer), program);
    }

    void referenceExampleParses()
    {
        const QString reference = Experiment::reference();
        QVERIFY(reference.startsWith(
            QStringLiteral("DE Diruve - кратка справка за писане на програма за експеримент\n\n")));
        const qsizetype start = reference.indexOf(QStringLiteral("# Извадково"));
        const qsizetype end = reference.indexOf(QStringLiteral("\n\nВградени"));
        // indexOf gives -1 for a marker that is not found, so this check has to come before the
        // two positions are used to cut out the example.
        QVERIFY(start > 0 && end > start);
        const auto program = Script::Parser::parse(reference.mid(start, end - start), Script::Dialect::experiment());
        QStringList errors;
        // Diagnostics of every severity are collected, so even a warning in the example fails the
        // test.
        for (const Script::Diagnostic& d : program->diagnostics)
            errors << d.toString();
        QCOMPARE(errors, QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestExperiment)
#include "tst_experiment.moc"
