// The forms compact code runs itself, without handing a statement, a
// condition or a value to the tree walker, with and without the memory
// bound every method runs with: a loop of them hands over no more in 40
// passes than in 20. What they give is what the tree walker gives, step
// for step.
#include "script/interpreter/RecordingHost.h"

#include <QtTest>

using namespace InterpreterTesting;

// Runs the same script twice through runScript, once as compact code and once with the tree walker
// alone, and requires the same outcome text, step count and measures from both. The first test
// also counts the handovers to the tree walker at two loop lengths, and the second runs into a
// small memory bound and checks where the run stops. Each _data method fills a table, and Qt Test
// calls the method of the same name once for each row. The rows share no state, so a new form is
// covered by adding one row.
class TestCompactForms : public QObject {
    Q_OBJECT

private slots:
    // Each program has %1 where its number of passes goes and logs what the loop made, so a wrong
    // value shows in the outcome. Indexes count from 1: the first program reads л[20], which is 40
    // and already the last item after 20 passes, so a smaller number of passes would make it fail.
    void runWithoutTheTreeWalker_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bounded");
        const QList<std::pair<const char*, const char*>> forms{
            {"ДОБАВИ into a variable", "л = []\nЗА i ОТ 1 ДО %1\n  л = ДОБАВИ(л; i * 2)\nКРАЙ\nЛОГ ДЪЛЖИНА(л); л[20]"},
            {"+= [x]", "л = []\nЗА i ОТ 1 ДО %1\n  л += [i]\nКРАЙ\nЛОГ ДЪЛЖИНА(л); л[7]"},
            {"л = л + [x]", "л = []\nЗА i ОТ 1 ДО %1\n  л = л + [i]\nКРАЙ\nЛОГ ДЪЛЖИНА(л); л[7]"},
            {"ДОБАВИ into an element", "гр = {а: []}\nЗА i ОТ 1 ДО %1\n  гр[„а“] = ДОБАВИ(гр[„а“]; i)\nКРАЙ\nЛОГ гр.а[20]"},
            {"a text grown by pieces", "т = „“\nЗА i ОТ 1 ДО %1\n  т = т & „ред “ & i & „; “\nКРАЙ\nЛОГ ДЪЛЖИНА(т)"},
            {"x = x + y over numbers", "с = 0\nЗА i ОТ 1 ДО %1\n  с = с + i * 2\n  с = с - 1\nКРАЙ\nЛОГ с"},
            {"a written-out key В a record",
             "з = {а: 1}\nс = 0\nЗА i ОТ 1 ДО %1\n  АКО „а“ В з\n    с += 1\n  КРАЙ\n  АКО „б“ В з\n    с += 100\n  КРАЙ\nКРАЙ\n"
             "ЛОГ с"},
            {"calls from a loop", "ФУНКЦИЯ ф(н)\n  ВЪРНИ н * 2\nКРАЙ\nс = 0\nЗА i ОТ 1 ДО %1\n  с += ф(i)\nКРАЙ\nЛОГ с"},
            {"calls from a function's loop in a ПАРАЛЕЛНО branch",
             "ФУНКЦИЯ ф(н; т; л)\n  ВЪРНИ н * 2 + ДЪЛЖИНА(т) + л[1]\nКРАЙ\nФУНКЦИЯ г(е; т; брой)\n  л = [е]\n  с = 0\n"
             "  ЗА i ОТ 1 ДО брой\n    с += ф(i + е; т; л)\n  КРАЙ\n  ВЪРНИ с\nКРАЙ\nтекст = „абв“\n"
             "м = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1; 2]\n  ВЪРНИ г(е; текст; %1)\nКРАЙ\nЛОГ м[1] + м[2]"},
            {"the text built-ins",
             "с = 0\nЗА i ОТ 1 ДО %1\n  ЗА ВСЕКИ д В РАЗДЕЛИ(ЗАМЕНИ(ДОЛНИ(„А. Б {i}“); „.“; „“); „ “)\n"
             "    АКО д <> „“\n      с += ДЪЛЖИНА(ГОРНИ(д))\n    КРАЙ\n  КРАЙ\nКРАЙ\nЛОГ с; СЪЕДИНИ([„а“; с]; „-“)"},
            {"texts with parts read from elements and fields",
             "з = [{т: „а“}; {т: „б“}]\nт = „“\nЗА i ОТ 1 ДО %1\n  к = i % 2 + 1\n  т = т & „{з[к].т}{з[-1].т}{i}“\n"
             "  у = „<{з[к].т}>“\nКРАЙ\nЛОГ ДЪЛЖИНА(т); у"},
            {"lists and records written out into a list",
             "л = []\nЗА i ОТ 1 ДО %1\n  л += [{н: i; т: „р{i}“; с: [i; 2]}]\nКРАЙ\nЛОГ ДЪЛЖИНА(л); л[3]"},
            {"a list grown by ДОБАВИ around a call, and a call inside a built-in",
             "ФУНКЦИЯ ф(н)\n  ВЪРНИ {н: н}\nКРАЙ\nФУНКЦИЯ г(н)\n  ВЪРНИ н * 3 % 7\nКРАЙ\nл = []\nм = 0\n"
             "ЗА i ОТ 1 ДО %1\n  л = ДОБАВИ(л; ф(i))\n  м = МАКС(м; г(i))\nКРАЙ\nЛОГ ДЪЛЖИНА(л); м; л[2]"},
            {"counts in a record's fields by ПОЛЕ_НА, under comparisons read in place",
             "брой = {}\nз = [{к: „Б“}]\nЗА i ОТ 1 ДО %1\n  д = „к{i % 3}“\n  АКО д <> „к9“ И з[1].к >= „а“\n"
             "    брой[д] = ПОЛЕ_НА(брой; д; 0) + 1\n    брой[„всички“] = ПОЛЕ_НА(брой; „всички“; 0) + i\n  КРАЙ\nКРАЙ\n"
             "ЛОГ брой"},
            {"МАКС and МИН of two numbers, the first kept of two equal within the tolerance",
             "м = 1000\nк = 1000\nн = 0\nЗА i ОТ 1 ДО %1\n  м = МАКС(м; 1000,0000001)\n  к = МИН(к; 999,9999999)\n"
             "  н = МИН(н; 1 - i) + МАКС(i; 1,5)\nКРАЙ\nЛОГ м; к; н; МАКС(1; НИЩО)"},
            {"arithmetic with КОРЕН, LN, EXP and АБС",
             "с = 0\nЗА i ОТ 1 ДО %1\n  с = с + КОРЕН(i) * LN(i + 1) - АБС(-i) / EXP(1)\nКРАЙ\nЛОГ с"},
        };
        // The name goes in through %s because addRow takes a printf format. The suffix keeps the
        // two rows of a form apart in the results.
        for (const auto& [name, text] : forms) {
            QTest::addRow("%s", name) << QString::fromUtf8(text) << false;
            QTest::addRow("%s, memory bound", name) << QString::fromUtf8(text) << true;
        }
    }
    // Handovers made outside the loop are allowed, since they cost the same at any length. With 3
    // of them and one more in each pass, the counts would be 23 and 43, and the last comparison
    // would fail.
    void runWithoutTheTreeWalker()
    {
        QFETCH(QString, text);
        QFETCH(bool, bounded);
        Script::Limits limits;
        // 1 GiB, far more than these programs need, so the bound is in force but does not end the
        // run.
        if (bounded)
            limits.memory = qint64(1) << 30;
        qint64 fallbacks[2] = {};
        for (const int passes : {20, 40}) {
            const QString program = text.arg(passes);
            const auto compact = runScript(program, limits);
            // The last argument turns compact code off; the one before it keeps names resolved to
            // slots, so the two runs differ only in who executes the statements.
            const auto walker = runScript(program, limits, {}, true, false);
            // Checked first, because two runs that stop with the same error would also compare
            // equal and the loop would not have been tried to its end.
            QVERIFY2(compact->result.ok, qPrintable(compact->outcome()));
            QCOMPARE(compact->outcome(), walker->outcome());
            QCOMPARE(compact->steps, walker->steps);
            QCOMPARE(compact->measures, walker->measures);
            // Integer division picks the slot: 20 / 40 is 0 and 40 / 40 is 1. Other pass counts
            // need another index.
            fallbacks[passes / 40] = compact->fallbacks;
        }
        QCOMPARE(fallbacks[1], fallbacks[0]);
    }

    // A bound the growing value reaches ends the run at the tree walker's
    // step, with its error, whichever form grows it.
    void theMemoryBoundEndsGrowthAtTheTreeWalkersStep_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("ДОБАВИ into a variable") << "л = ДОБАВИ(л; i)";
        QTest::newRow("+= [x]") << "л += [i]";
        // The item is worked out here, not just read from a variable as in the row above.
        QTest::newRow("л = л + [x]") << "л = л + [i * 2]";
        QTest::newRow("ДОБАВИ into an element") << "гр[„а“] = ДОБАВИ(гр[„а“]; i)";
        QTest::newRow("ДОБАВИ into a field") << "гр.а = ДОБАВИ(гр.а; i)";
        QTest::newRow("a text grown by pieces") << "т = т & „ред “ & i & „; “";
        QTest::newRow("a text grown by a variable") << "т = т & к";
        // Memory goes both to the list and to the new text each pass leaves in it.
        QTest::newRow("texts joined by &, kept in a list") << "л += [к & „ “ & i & „.“ & к]";
        QTest::newRow("records written out") << "л += [{н: i; т: к & i}]";
        QTest::newRow("a list grown around a call") << "л = ДОБАВИ(л; ЧАСТ(к; 1; 3))";
    }
    void theMemoryBoundEndsGrowthAtTheTreeWalkersStep()
    {
        QFETCH(QString, statement);
        // The setup declares the variables of every row, so a statement can use л, гр, т or к
        // without its own preparation. The 5000 passes are there to carry each form past the
        // bound.
        const QString text = QStringLiteral("л = []\nгр = {а: []}\nт = „“\nк = „дълъг ред“\nЗА i ОТ 1 ДО 5000\n  %1\nКРАЙ\n")
                                 .arg(statement);
        Script::Limits limits;
        limits.memory = 6000;
        const auto compact = runScript(text, limits);
        const auto walker = runScript(text, limits, {}, true, false);
        // Without this, two runs that both finished, or both failed for another reason, would pass
        // as agreeing.
        QVERIFY2(compact->outcome().contains(QStringLiteral("памет")), qPrintable(compact->outcome()));
        QCOMPARE(compact->outcome(), walker->outcome());
        // The growing statement stands on one line, so the same error text could come from a
        // different pass. The step count tells the passes apart.
        QCOMPARE(compact->steps, walker->steps);
        QCOMPARE(compact->measures, walker->measures);
    }
};

// The tests need no window system, so the main made here starts without a GUI application. The moc
// output is included after it because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestCompactForms)
#include "tst_compactforms.moc"
