/*
 * Runs Evaluator and TaskCheck against a small scripted task and compares what they report, down
 * to exact message texts. Each test builds its own evaluator from the shared constant task text,
 * or from a copy altered by string replacement, so no evaluator state passes between tests. The
 * usual path is to build the evaluator, let it split the task, take inputs from it, and hand
 * candidate code with those inputs to evaluate, which answers with a record read field by field as
 * text. Further tests cover cancelling, cleaning a model's answer, and the example in the
 * reference text.
 */
#include "script/evaluation/Evaluator.h"
#include "script/evaluation/TaskCheck.h"
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"

#include <QtTest>

using Script::Evaluator;
using Script::Value;

namespace {

// A tiny task: the evolved function weighs a record {а; б}; оцени doubles
// the weight through a helper. The training set's third input lacks б.
const QString taskText = QStringLiteral(R"(ЗАДАЧА „Тегло“
ВЕРСИЯ „0.1“
ОПИСАНИЕ „Тегло на запис.“
БИБЛИОТЕКА „Задачи“
РАЗВИВА тегло
ЛИМИТ СТЪПКИ 20000

# Тегло на входа в: полетата а и б.
# По-голямото е по-добро.
ФУНКЦИЯ тегло(в)
  ВЪРНИ в.а + в.б
КРАЙ

# Помощна функция на оцени.
ФУНКЦИЯ удвои(х)
  ВЪРНИ х * 2
КРАЙ

ФУНКЦИЯ оцени(в)
  ВЪРНИ удвои(тегло(в))
КРАЙ

ФУНКЦИЯ входове(набор)
  АКО набор = „тест“
    ВЪРНИ [{а: 10; б: 1}]
  КРАЙ
  ВЪРНИ [{а: 1; б: 2}; {а: 3; б: 4}; {а: 5; в: 0}]
КРАЙ

ФУНКЦИЯ сравнения()
  ВЪРНИ [{име: „само а“; код: „ФУНКЦИЯ тегло(в)“ & НОВ_РЕД & „  ВЪРНИ в.а“ & НОВ_РЕД & „КРАЙ“}]
КРАЙ
)");

// Turns one field into text so that tests can compare against plain strings. A missing key gives
// „<няма>“ and a present but empty value gives „НИЩО“, so the two cases stay apart. The value
// passed in must hold a record.
QString field(const Value& record, const char* name)
{
    const Value* value = record.record()->find(QString::fromUtf8(name));
    if (!value)
        return QStringLiteral("<няма>");
    return value->isNothing() ? QStringLiteral("НИЩО") : Script::ValueOps::toText(*value);
}

// Keeps the two training inputs that have both fields and drops the third, which lacks б. Tests
// that need a full run without a missing-field error use this list. The training set must hold at
// least two items, because they are taken by index.
Value firstTwo(const Evaluator& evaluator)
{
    const Value all = evaluator.inputs(QStringLiteral("обучение"), nullptr);
    auto two = Script::makeList(0);
    two->items = {all.list()->items[0], all.list()->items[1]};
    return two;
}

const QString startingCode = QStringLiteral("# Тегло на входа в: полетата а и б.\n# По-голямото е по-добро.\n"
                                            "ФУНКЦИЯ тегло(в)\n  ВЪРНИ в.а + в.б\nКРАЙ");

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table for the
// slot of the same name, which then runs once for each row and reads its columns with QFETCH.
class TestEvaluator : public QObject {
    Q_OBJECT

private slots:
    void splitsTheTask()
    {
        const Evaluator evaluator(taskText);
        QVERIFY2(evaluator.problems().isEmpty(), qPrintable(evaluator.problems().join(u'\n')));
        QCOMPARE(evaluator.code(), startingCode);
        // The skeleton starts with the helper and its own comment, so the evolved function and the
        // comments above it have been taken out.
        QVERIFY(evaluator.skeleton().startsWith(QStringLiteral("# Помощна функция на оцени.\nФУНКЦИЯ удвои(х)")));
        QVERIFY(!evaluator.skeleton().contains(QStringLiteral("сравнения")));
        // Unlike the skeleton, the task code still has сравнения(), the last function of the task,
        // and ends at its КРАЙ without the final line break.
        QVERIFY(evaluator.taskCode().endsWith(QStringLiteral("КРАЙ“}]\nКРАЙ")));

        const Value description = evaluator.description();
        QVERIFY(description.record()->isRow);
        QCOMPARE(field(description, "ИМЕ"), QStringLiteral("Тегло"));
        const Value& evolved = *description.record()->find(QStringLiteral("РАЗВИВА"));
        // The evolved function is described by its signature and by its parameter count, here
        // тегло(в) and 1.
        QCOMPARE(field(evolved.list()->items.front(), "вид"), QStringLiteral("тегло(в)"));
        QCOMPARE(field(evolved.list()->items.front(), "параметри"), QStringLiteral("1"));
        const Value& comparisons = *description.record()->find(QStringLiteral("СРАВНЕНИЯ"));
        QCOMPARE(comparisons.list()->items.size(), size_t(1));
        QVERIFY(comparisons.list()->items.front().record()->isRow);
        // The comparison's code is the result of running сравнения(), not its source text: the
        // НОВ_РЕД joins have become real line breaks.
        QCOMPARE(field(comparisons.list()->items.front(), "код"),
                 QStringLiteral("ФУНКЦИЯ тегло(в)\n  ВЪРНИ в.а\nКРАЙ"));
    }

    void taskProblems_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        // The text also has an unclosed bracket on its second line, yet the missing ЗАДАЧА header
        // must be the first problem reported.
        QTest::newRow("a method") << QStringLiteral("МЕТОД „м“\nх = (\n")
                                  << QStringLiteral("скриптът не е задача - не започва със ЗАДАЧА „име“");
        QString notList = taskText;
        // Returns 5 early and turns the old list into an assignment, so the rest of the original
        // line still parses and the only thing wrong is the returned type.
        notList.replace(QStringLiteral("  ВЪРНИ [{име: „само а“"), QStringLiteral("  ВЪРНИ 5\n  х = [{име: „само а“"));
        QTest::newRow("comparisons not a list")
            << notList << QStringLiteral("сравнения() трябва да върне списък от записи {име; код}");
        QString notRecord = taskText;
        // Puts the number 1 in front of the valid record. The message calls it element 1, so
        // elements are counted from one.
        notRecord.replace(QStringLiteral("  ВЪРНИ [{име: „само а“"), QStringLiteral("  ВЪРНИ [1; {име: „само а“"));
        QTest::newRow("comparison not a record")
            << notRecord << QStringLiteral("сравнения(): елемент 1 не е запис с текстове „име“ и „код“");
        QString extra = taskText;
        // Changes only the code inside the comparison, not the task's own тегло. „Ред 1“ in the
        // message therefore counts lines within the comparison's code, and the wording after it is
        // the one a candidate gets for the same mistake.
        extra.replace(QStringLiteral("„ФУНКЦИЯ тегло(в)“ & НОВ_РЕД & „  ВЪРНИ в.а“"),
                      QStringLiteral("„ФУНКЦИЯ тегло(в; г)“ & НОВ_РЕД & „  ВЪРНИ в.а“"));
        QTest::newRow("comparison with a parameter too many")
            << extra
            << QStringLiteral("сравнения(): „само а“ не е годен кандидат - Ред 1: тегло тук е с друг брой параметри (2) "
                              "- в задачата е тегло(в)");
    }
    void taskProblems()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        const Evaluator evaluator(text);
        QVERIFY(!evaluator.problems().isEmpty());
        // Just the first problem is compared, so a row may cause further ones without failing.
        QCOMPARE(evaluator.problems().first(), problem);
        const QString reported = QStringLiteral("задачата има грешки: ") + problem;
        // A broken task makes even its valid starting code unfit. The errors come back as a list,
        // hence the square brackets around the single message.
        QCOMPARE(field(evaluator.check(startingCode), "грешки"), QLatin1Char('[') + reported + QLatin1Char(']'));
        QString error;
        QVERIFY(evaluator.inputs(QStringLiteral("обучение"), &error).isNothing());
        QCOMPARE(error, reported);
        // The inputs here are an empty Value, not a list. The expected answer is still the task's
        // own error, so that is reported ahead of any complaint about the inputs.
        QCOMPARE(field(evaluator.evaluate(startingCode, Value(), {}), "грешка"), reported);
    }

    void candidateProblems_data()
    {
        // Rows can give plain literals for this QString column, because Qt Test converts them from
        // UTF-8.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("problems");
        QTest::newRow("only the evolved function") << "ФУНКЦИЯ тегло(в)\n  ВЪРНИ в.а\nКРАЙ" << QStringList{};
        QTest::newRow("with a helper of its own")
            << "ФУНКЦИЯ тегло(в)\n  ВЪРНИ мое(в.а)\nКРАЙ\nФУНКЦИЯ мое(х)\n  ВЪРНИ х\nКРАЙ" << QStringList{};
        QTest::newRow("blank") << "  \n" << QStringList{"кандидатът е празен - няма нито една функция"};
        QTest::newRow("a header") << "ФУНКЦИИ „х“\nФУНКЦИЯ тегло(в)\n  ВЪРНИ 1\nКРАЙ"
                                  << QStringList{"кандидатът е само функции - без МЕТОД, ФУНКЦИИ или ЗАДАЧА в началото"};
        QTest::newRow("missing") << "ФУНКЦИЯ друго(в)\n  ВЪРНИ 1\nКРАЙ" << QStringList{"няма функция тегло(в)"};
        QTest::newRow("extra parameter")
            << "\nФУНКЦИЯ тегло(в; г)\n  ВЪРНИ 1\nКРАЙ"
            << QStringList{"Ред 2: тегло тук е с друг брой параметри (2) - в задачата е тегло(в)"};
        QTest::newRow("redefines a helper")
            << "ФУНКЦИЯ тегло(в)\n  ВЪРНИ 1\nКРАЙ\nФУНКЦИЯ удвои(х)\n  ВЪРНИ х\nКРАЙ"
            << QStringList{"Ред 4: функцията „удвои“ вече я има в задачата - изберете друго име"};
    }
    void candidateProblems()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, problems);
        const Evaluator evaluator(taskText);
        // The whole list is compared, so a row also fails when an extra problem is reported beside
        // the expected one.
        QCOMPARE(evaluator.candidateProblems(code), problems);
        const Value check = evaluator.check(code);
        QCOMPARE(field(check, "годен"), problems.isEmpty() ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛЪЖА"));
    }

    void syntaxErrorsAreCandidateProblems()
    {
        const Evaluator evaluator(taskText);
        const QStringList problems = evaluator.candidateProblems(QStringLiteral("ФУНКЦИЯ тегло(в)\n  ВЪРНИ (в.а\nКРАЙ"));
        QVERIFY(!problems.isEmpty());
        QVERIFY2(problems.first().startsWith(QStringLiteral("Ред 3")), qPrintable(problems.first()));
        const Value result =
            evaluator.evaluate(QStringLiteral("ФУНКЦИЯ тегло(в)\n  ВЪРНИ (в.а\nКРАЙ"), firstTwo(evaluator), {});
        QCOMPARE(field(result, "годен"), QStringLiteral("ЛЪЖА"));
        // evaluate must give the same first problem as candidateProblems, although it was handed
        // inputs it could have run.
        QCOMPARE(field(result, "грешка"), problems.first());
    }

    void inputs_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("error");
        QTest::newRow("training") << "обучение" << 3 << "";
        QTest::newRow("test") << "тест" << 1 << "";
        // A set name with a brace or a quote, whether „ or \", is refused with a message and does
        // not reach the count check as a list.
        QTest::newRow("bracing") << "а}" << 0 << "името на набора е обикновен текст - „обучение“ или „тест“";
        QTest::newRow("quote") << "а„б" << 0 << "името на набора е обикновен текст - „обучение“ или „тест“";
        QTest::newRow("ascii quote") << "а\"б" << 0 << "името на набора е обикновен текст - „обучение“ или „тест“";
    }
    void inputs()
    {
        QFETCH(QString, set);
        QFETCH(int, count);
        QFETCH(QString, error);
        const Evaluator evaluator(taskText);
        QString message;
        const Value inputs = evaluator.inputs(set, &message);
        // On success the message must stay empty. A QString that was never assigned equals the
        // empty text in the row.
        QCOMPARE(message, error);
        // A count of zero stands for no value at all, not for an empty list.
        if (count == 0)
            QVERIFY(inputs.isNothing());
        else
            QCOMPARE(int(inputs.list()->items.size()), count);
    }

    void evaluates_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("fit");
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("scores");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("input");
        // Scores double the weight: (1+2)*2 and (3+4)*2.
        QTest::newRow("starting code") << startingCode << false << "ИСТИНА" << "10" << "[6; 14]" << "" << 0;
        // The first two inputs alone would score 6 and 14, but one failing input discards the lot:
        // no score, an empty list of scores, and the failing input's number, 3.
        QTest::newRow("third input lacks a field")
            << startingCode << true << "ЛЪЖА" << "НИЩО" << "[]"
            << "Ред 4: няма поле „б“" << 3;
        // The candidate itself runs without error. Its text fails later, when the helper удвои
        // multiplies it by 2, so the error is put down to the task's skeleton and not to a
        // candidate line.
        QTest::newRow("wrong type")
            << "ФУНКЦИЯ тегло(в)\n  ВЪРНИ „много“\nКРАЙ" << false << "ЛЪЖА" << "НИЩО" << "[]"
            << "в скелета на задачата: " << 1;
        // The loop has no end of its own. The limit of 20000 comes from the ЛИМИТ СТЪПКИ line in
        // the task's header.
        QTest::newRow("too slow")
            << "ФУНКЦИЯ тегло(в)\n  х = 0\n  ДОКАТО ИСТИНА\n    х = х + 1\n  КРАЙ\nКРАЙ" << false << "ЛЪЖА" << "НИЩО"
            << "[]" << "входът не свърши за 20000 стъпки" << 1;
        // Ten characters doubled 19 times make 10 * 524288 = 5242880 characters. Each added list
        // item is a text of that size, so the memory limit is reached after few steps, well before
        // the step limit could end the loop.
        QTest::newRow("memory bomb")
            << "ФУНКЦИЯ тегло(в)\n  т = „0123456789“\n  ЗА к ОТ 1 ДО 19\n    т = т & т\n  КРАЙ\n  л = []\n"
               "  ДОКАТО ИСТИНА\n    л += [т & к]\n  КРАЙ\nКРАЙ"
            << false << "ЛЪЖА" << "НИЩО" << "[]"
            << "Ред 8: списъците, записите и текстовете заеха над 256 MB памет – пазете по-малко и по-къси стойности"
            << 1;
        QTest::newRow("changes its input")
            << "ФУНКЦИЯ тегло(в)\n  в.а = 100\n  ВЪРНИ в.а\nКРАЙ" << false << "ЛЪЖА" << "НИЩО" << "[]"
            << "Ред 2: входът на оценяван код е само за четене - задачата не се променя" << 1;
        QTest::newRow("asks a model")
            << "ФУНКЦИЯ тегло(в)\n  ВЪРНИ ПОПИТАЙ(„колко?“)\nКРАЙ" << false << "ЛЪЖА" << "НИЩО" << "[]"
            << "Ред 2" << 0;
        QTest::newRow("error in the task's code")
            << "ФУНКЦИЯ тегло(в)\n  ВЪРНИ НИЩО\nКРАЙ" << false << "ЛЪЖА" << "НИЩО" << "[]"
            << "в скелета на задачата: " << 1;
    }
    void evaluates()
    {
        QFETCH(QString, code);
        QFETCH(bool, all);
        QFETCH(QString, fit);
        QFETCH(QString, score);
        QFETCH(QString, scores);
        QFETCH(QString, error);
        QFETCH(int, input);
        const Evaluator evaluator(taskText);
        // The full training set brings in the input without б; the other rows get the two complete
        // inputs.
        const Value inputs = all ? evaluator.inputs(QStringLiteral("обучение"), nullptr) : firstTwo(evaluator);
        const Value result = evaluator.evaluate(code, inputs, {});
        QCOMPARE(field(result, "годен"), fit);
        QCOMPARE(field(result, "оценка"), score);
        QCOMPARE(field(result, "оценки"), scores);
        // An empty expectation needs its own branch, since every text starts with an empty one and
        // an unexpected error would pass. Other rows give only the beginning of the message.
        QVERIFY2(error.isEmpty() ? field(result, "грешка").isEmpty() : field(result, "грешка").startsWith(error),
                 qPrintable(field(result, "грешка")));
        // Inputs are numbered from one, which leaves 0 free for runs where none failed.
        QCOMPARE(field(result, "вход"), QString::number(input));
        // The caller's inputs are untouched whatever the candidate did.
        QCOMPARE(Script::ValueOps::toText(inputs.list()->items.front()), QStringLiteral("{а: 1; б: 2}"));
    }

    // оцени may return a record: оценка is the score and the numeric fields
    // are metrics; a score that is no number fails the input.
    void recordsAndMetrics_data()
    {
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("metrics");
        QTest::addColumn<QString>("error");
        // The text field етикет is left out of the metrics, while оценка appears there as well as
        // being the score.
        QTest::newRow("record") << "{оценка: 2; време: 5; етикет: „х“}" << "2" << "[{оценка: 2; време: 5}]" << "";
        QTest::newRow("text") << "„две“" << "НИЩО" << "[]" << "оцени върна текст, а трябва число";
        // A record without оценка is reported as if оцени had returned nothing.
        QTest::newRow("record without score") << "{време: 5}" << "НИЩО" << "[]" << "оцени върна нищо, а трябва число";
    }
    void recordsAndMetrics()
    {
        QFETCH(QString, returned);
        QFETCH(QString, score);
        QFETCH(QString, metrics);
        QFETCH(QString, error);
        QString text = taskText;
        // Still calls тегло, so the evolved function runs, but returns the row's expression in
        // place of the doubled weight.
        text.replace(QStringLiteral("  ВЪРНИ удвои(тегло(в))"), QStringLiteral("  х = тегло(в)\n  ВЪРНИ ") + returned);
        const Evaluator evaluator(text);
        QVERIFY(evaluator.problems().isEmpty());
        auto one = Script::makeList(0);
        // A single input keeps the arithmetic out of the way: the average score is simply the
        // returned value, 2 in the first row.
        one->items = {evaluator.inputs(QStringLiteral("тест"), nullptr).list()->items.front()};
        const Value result = evaluator.evaluate(evaluator.code(), Value(one), {});
        QCOMPARE(field(result, "оценка"), score);
        QCOMPARE(field(result, "показатели"), metrics);
        QCOMPARE(field(result, "грешка"), error);
    }

    void noInputs()
    {
        const Evaluator evaluator(taskText);
        QCOMPARE(field(evaluator.evaluate(startingCode, Script::makeList(0), {}), "грешка"),
                 QStringLiteral("няма входове за оценяване"));
    }

    void cancelLeavesEvaluate()
    {
        const Evaluator evaluator(taskText);
        int calls = 0;
        // This callback stops a run by throwing, not by its return value, and counts how often it
        // was asked.
        const auto cancel = [&calls] {
            ++calls;
            throw Script::Cancelled{};
        };
        bool cancelled = false;
        try {
            // The endless loop would also hit the task's step limit and come back as an ordinary
            // error result. The test passes only if the callback is asked before that and its
            // exception gets out of evaluate.
            evaluator.evaluate(QStringLiteral("ФУНКЦИЯ тегло(в)\n  ДОКАТО ИСТИНА\n    в = в\n  КРАЙ\nКРАЙ"),
                               firstTwo(evaluator), cancel);
        } catch (const Script::Cancelled&) {
            cancelled = true;
        }
        QVERIFY(cancelled);
        // One call shows that the exception was not caught inside and followed by another attempt.
        QCOMPARE(calls, 1);
    }

    // The task's own start-up run (its comparison rules) can be stopped too.
    void cancelStopsTheStartUpRun()
    {
        QString slow = taskText;
        slow.replace(QStringLiteral("ФУНКЦИЯ сравнения()\n"),
                     QStringLiteral("ФУНКЦИЯ сравнения()\n  ДОКАТО ИСТИНА\n    х = 1\n  КРАЙ\n"));
        bool cancelled = false;
        try {
            // The constructor runs сравнения(), so it needs the callback too. Here the exception
            // leaves the constructor and no evaluator comes into being.
            const Evaluator evaluator(slow, [] { throw Script::Cancelled{}; });
        } catch (const Script::Cancelled&) {
            cancelled = true;
        }
        QVERIFY(cancelled);
    }

    // The editor's check of a task, as a pool thread runs it.
    void taskCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("pattern");
        QString passing = taskText;
        // Gives the third input the field it lacks, so its score is (5 + 0) * 2 = 10 and the
        // training average is (6 + 14 + 10) / 3 = 10. The unchanged task serves as the failing
        // row.
        passing.replace(QStringLiteral("{а: 5; в: 0}"), QStringLiteral("{а: 5; б: 0}"));
        // Training scores 6, 14 and 10; the test input scores 22.
        QTest::newRow("passes") << passing << false << true
                                << "^Началната версия минава: обучение 10,00 \\(3 входа; \\d+,\\d s\\) · "
                                   "тест 22,00 \\(1 входа; \\d+,\\d s\\) · 1 правила за сравнение$";
        QTest::newRow("third input fails")
            << taskText << false << false
            << "^Началната версия не минава върху „обучение“, вход 3: Ред 4: няма поле „б“";
        QTest::newRow("task errors") << QStringLiteral("МЕТОД „м“\n") << false << false
                                     << "^Задачата има грешки: скриптът не е задача";
        QTest::newRow("cancelled") << passing << true << false << "^Проверката на задачата е прекъсната.$";
    }
    void taskCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, cancel);
        QFETCH(bool, ok);
        QFETCH(QString, pattern);
        // TaskCheck takes a callback that returns true to stop, unlike the throwing one given to
        // the evaluator above. A cancelled check comes back as a normal result with a message.
        const QVariantMap result = Script::TaskCheck::run(text, [cancel] { return cancel; });
        QCOMPARE(result.value(QStringLiteral("ok")).toBool(), ok);
        const QString shown = result.value(QStringLiteral("text")).toString();
        QVERIFY2(QRegularExpression(pattern).match(shown).hasMatch(), qPrintable(shown));
        // A passing check has one row for each of the two sets, training first; a failed or
        // cancelled one has none.
        QCOMPARE(result.value(QStringLiteral("rows")).toList().size(), ok ? 2 : 0);
        if (ok) {
            const QVariantMap first = result.value(QStringLiteral("rows")).toList().first().toMap();
            QCOMPARE(first.value(QStringLiteral("set")).toString(), QStringLiteral("обучение"));
            QCOMPARE(first.value(QStringLiteral("inputs")).toInt(), 3);
            QCOMPARE(first.value(QStringLiteral("score")).toDouble(), 10.0);
            QCOMPARE(result.value(QStringLiteral("comparisons")).toInt(), 1);
        }
    }

    void cleanCode_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("code");
        // The kept part runs from the comment directly above the first function to the last КРАЙ.
        // Text between two functions stays, the prose and fences outside go, and the \\r\\n line
        // end becomes a plain \\n.
        QTest::newRow("prose, fence and trailing text")
            << "Ето новата версия:\n```diruve\n# Коментар.\nФУНКЦИЯ тегло(в)\r\n  ВЪРНИ 1\nКРАЙ\nсредата\n"
               "ФУНКЦИЯ мое(х)\n  ВЪРНИ х\nКРАЙ\n```\nТова е всичко."
            << "# Коментар.\nФУНКЦИЯ тегло(в)\n  ВЪРНИ 1\nКРАЙ\nсредата\nФУНКЦИЯ мое(х)\n  ВЪРНИ х\nКРАЙ";
        QTest::newRow("no function") << "```\n  само текст  \n```\n" << "само текст";
        // Without a closing КРАЙ the cut ends at the ФУНКЦИЯ line itself, so the body below it is
        // lost.
        QTest::newRow("no КРАЙ keeps the function line")
            << "# Първи ред.\n# Втори ред.\nФУНКЦИЯ тегло(в)\n  ВЪРНИ 1\n"
            << "# Първи ред.\n# Втори ред.\nФУНКЦИЯ тегло(в)";
        // ФУНКЦИЯ counts only at the very start of a line. With none found, the answer is merely
        // trimmed, which here removes the two leading spaces.
        QTest::newRow("indented ФУНКЦИЯ is prose") << "  ФУНКЦИЯ х()\nКРАЙ" << "ФУНКЦИЯ х()\nКРАЙ";
    }
    void cleanCode()
    {
        QFETCH(QString, answer);
        QFETCH(QString, code);
        QCOMPARE(Evaluator::cleanCode(answer), code);
    }

    void referenceExampleIsACandidate()
    {
        const QString reference = Evaluator::reference();
        QVERIFY(reference.startsWith(QStringLiteral("DE Diruve - кратка справка за писане на функция\n\n")));
        const qsizetype start = reference.indexOf(QStringLiteral("ФУНКЦИЯ пример"));
        const qsizetype end = reference.indexOf(QStringLiteral("\nКРАЙ\n"), start);
        // Both searches give -1 when nothing is found, so this must hold before the positions are
        // used to cut out the example.
        QVERIFY(start > 0 && end > start);
        // The end position is the line break before КРАЙ. Adding 5 takes in that break and the
        // four letters, but not the line break after them.
        const QString example = reference.mid(start, end - start + 5);
        // The evolved function has two parameters because the example must match that count to be
        // accepted. The task leaves out сравнения(), the version and the step limit, and must
        // still have no problems.
        const QString task = QStringLiteral("ЗАДАЧА „Пример“\nРАЗВИВА пример\n\nФУНКЦИЯ пример(д; задача)\n  ВЪРНИ 1\n"
                                            "КРАЙ\n\nФУНКЦИЯ оцени(в)\n  ВЪРНИ пример(в; в)\nКРАЙ\n\n"
                                            "ФУНКЦИЯ входове(набор)\n  ВЪРНИ [1]\nКРАЙ\n");
        const Evaluator evaluator(task);
        QVERIFY2(evaluator.problems().isEmpty(), qPrintable(evaluator.problems().join(u'\n')));
        QCOMPARE(evaluator.candidateProblems(example), QStringList{});
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestEvaluator)
#include "tst_evaluator.moc"
