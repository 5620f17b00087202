// Whole programs with their expected effect: calls and the method statements.
#include "tst_interpreter_rows.h"

#include <QtTest>

namespace InterpreterRows {

// User functions, language functions and their errors.
void callRows()
{
    // The script text starts right after the opening delimiter, so its first line is Ред 1 and the
    // call stands on Ред 3. A line break added before ФУНКЦИЯ would shift every line number in the
    // expected text. A run that fails ends with a „грешка:“ line, one that succeeds ends with
    // „готово“.
    QTest::newRow("too few arguments") << QStringLiteral(R"--(ФУНКЦИЯ ф(а; б)
КРАЙ
ф(1))--")
                            << QStringLiteral(R"--(грешка: Ред 3: „ф“ иска 2 аргумента, а са 1)--");
    QTest::newRow("too few with defaults") << QStringLiteral(R"--(ФУНКЦИЯ ф(а; б = 5)
КРАЙ
ф())--")
                            << QStringLiteral(R"--(грешка: Ред 3: „ф“ иска от 1 до 2 аргумента, а са 0)--");
    QTest::newRow("too many with defaults") << QStringLiteral(R"--(ФУНКЦИЯ ф(а; б = 5)
КРАЙ
ф(1; 2; 3))--")
                            << QStringLiteral(R"--(грешка: Ред 3: „ф“ иска от 1 до 2 аргумента, а са 3)--");
    // The default of в reads the caller's а, not the parameter а. In ф(1) the parameter is 1, yet
    // в becomes „на викащия“. One ЛОГ with several values gives a single entry, joined by
    // semicolons.
    QTest::newRow("defaults fill missing arguments") << QStringLiteral(R"--(ФУНКЦИЯ ф(а; б = 5; в = а)
  ВЪРНИ [а; б; в]
КРАЙ
а = „на викащия“
ЛОГ ф(1); ф(1; 2); ф(1; 2; 3))--")
                            << QStringLiteral(R"--(ЛОГ 5: [1; 5; на викащия]; [1; 2; на викащия]; [1; 2; 3]
готово)--");
    // The second argument is one too many and also divides by zero. The division error wins, which
    // shows that the count is checked later.
    QTest::newRow("arguments are evaluated before the count is checked") << QStringLiteral(R"--(ФУНКЦИЯ ф(а)
КРАЙ
ф(1; 1 / 0))--")
                            << QStringLiteral(R"--(грешка: Ред 3: делене на 0)--");
    // The assignment in the body must not leak out as a result. The list holding the missing
    // result prints as [].
    QTest::newRow("a function without return gives nothing") << QStringLiteral(R"--(ФУНКЦИЯ ф()
  х = 1
КРАЙ
ЛОГ [ф()])--")
                            << QStringLiteral(R"--(ЛОГ 4: []
готово)--");
    // Each call needs its own н: after фиб(н - 1) returns, н must be unchanged for фиб(н - 2).
    QTest::newRow("recursion") << QStringLiteral(R"--(ФУНКЦИЯ фиб(н)
  АКО н < 2
    ВЪРНИ н
  КРАЙ
  ВЪРНИ фиб(н - 1) + фиб(н - 2)
КРАЙ
ЛОГ фиб(20))--")
                            << QStringLiteral(R"--(ЛОГ 7: 6765
готово)--");
    // Counting down from 199 to 0 takes exactly 200 nested calls, while starting at 200 needs 201.
    // The error names Ред 5, the recursive call, not the outer ЛОГ, and the first result stays in
    // the log.
    QTest::newRow("two hundred levels succeed, one more fails") << QStringLiteral(R"--(ФУНКЦИЯ надолу(н)
  АКО н = 0
    ВЪРНИ „дъно“
  КРАЙ
  ВЪРНИ надолу(н - 1)
КРАЙ
ЛОГ надолу(199)
ЛОГ надолу(200))--")
                            << QStringLiteral(R"--(ЛОГ 7: дъно
грешка: Ред 5: рекурсията е по-дълбока от 200 нива)--");
    // фип is one letter away from фиб, so the message offers it. The next row uses a name far from
    // anything defined and expects no suggestion.
    QTest::newRow("a misspelt function") << QStringLiteral(R"--(ФУНКЦИЯ фиб(н)
КРАЙ
х = фип(1))--")
                            << QStringLiteral(R"--(грешка: Ред 3: няма функция „фип“; има „фиб“)--");
    QTest::newRow("an unknown function") << QStringLiteral(R"--(ФУНКЦИЯ фиб(н)
КРАЙ
х = абвгдеж(1))--")
                            << QStringLiteral(R"--(грешка: Ред 3: няма функция „абвгдеж“)--");
    // The attempted call is recorded with its evaluated arguments before the error ends the run.
    QTest::newRow("a host function nobody serves") << QStringLiteral(R"--(х = ПОПИТАЙ(„въпрос“; {отговор: „текст“}))--")
                            << QStringLiteral(R"--(извикване ПОПИТАЙ(въпрос; {отговор: текст})
грешка: Ред 1: функцията ПОПИТАЙ не е достъпна тук)--");
    // Each ОПИТАЙ catches its own error, so one script covers four calls. The comma in 2,5 is a
    // decimal sign, which makes it a single argument. The caught text keeps the line of the
    // failing call (Ред 2), while ЛОГ reports its own line (4).
    QTest::newRow("built-in argument counts") << QStringLiteral(R"--(ОПИТАЙ
  х = ЗАКРЪГЛИ(2,5)
ПРИ ГРЕШКА г
  ЛОГ г
КРАЙ
ОПИТАЙ
  х = МИН()
ПРИ ГРЕШКА г
  ЛОГ г
КРАЙ
ОПИТАЙ
  х = ЧАСТ([1])
ПРИ ГРЕШКА г
  ЛОГ г
КРАЙ
ОПИТАЙ
  х = ДНЕС(1)
ПРИ ГРЕШКА г
  ЛОГ г
КРАЙ)--")
                            << QStringLiteral(R"--(ЛОГ 4: Ред 2: ЗАКРЪГЛИ иска 2 аргумента (x; знаци)
ЛОГ 9: Ред 7: МИН иска поне 1 аргумента (a; b; … или списък)
ЛОГ 14: Ред 12: ЧАСТ иска 2 до 3 аргумента (списък или текст; от; до)
ЛОГ 19: Ред 17: ДНЕС иска 0 аргумента ()
готово)--");
    // ПРЕКЪСНИ ends only the loop inside ф, and i keeps the value 2 after it. The outer loop
    // therefore still runs twice.
    QTest::newRow("break in a called function does not leave the caller's loop") << QStringLiteral(R"--(ФУНКЦИЯ ф()
  ЗА i ОТ 1 ДО 3
    АКО i = 2
      ПРЕКЪСНИ
    КРАЙ
  КРАЙ
  ВЪРНИ i
КРАЙ
ЗА к ОТ 1 ДО 2
  ЛОГ ф()
КРАЙ)--")
                            << QStringLiteral(R"--(ЛОГ 10: 2
ЛОГ 10: 2
готово)--");
    // The call on the first line works only if functions are registered before the statements run.
    QTest::newRow("functions from the end of the script") << QStringLiteral(R"--(ЛОГ по_късно(2)
ФУНКЦИЯ по_късно(х)
  ВЪРНИ х * 10
КРАЙ)--")
                            << QStringLiteral(R"--(ЛОГ 1: 20
готово)--");
}

// The statements a method reports through, ИЗЧАКАЙ, and what is still to come.
void methodRows()
{
    // Percentages are clamped to 0 to 100, and the text „50“ counts as a number. Rounds go half
    // away from zero: 2,5 gives 3 and -2,5 gives -3. A missing total becomes 0. A missing text
    // leaves a trailing space after the bar, which is part of the expected value, so an editor
    // that strips it breaks the row.
    QTest::newRow("progress and rounds") << QStringLiteral(R"--(НАПРЕДЪК 150
НАПРЕДЪК -5; „назад“
НАПРЕДЪК „50“; „половината“
КРЪГ 2,5; 4,5
КРЪГ 1
КРЪГ -2,5)--")
                            << QStringLiteral(R"--(НАПРЕДЪК 100 | 
НАПРЕДЪК 0 | назад
НАПРЕДЪК 50 | половината
КРЪГ 3 от 5
КРЪГ 1 от 0
КРЪГ -3 от 0
готово)--");
    QTest::newRow("progress of nothing") << QStringLiteral(R"--(х = НИЩО
НАПРЕДЪК х)--")
                            << QStringLiteral(R"--(грешка: Ред 2: „х“ няма стойност (НИЩО) - не може „НАПРЕДЪК“)--");
    QTest::newRow("round of a text") << QStringLiteral(R"--(КРЪГ „две“)--")
                            << QStringLiteral(R"--(грешка: Ред 1: КРЪГ иска число, а е текст „две“)--");
    // The type in brackets shows that 12 arrives as a number and „40%“ as text. A ТОЧКА without a
    // value reports nothing, hence the two spaces before (нищо).
    QTest::newRow("reports and sections") << QStringLiteral(R"--(РОЛЯ „Ти си рецензент.“
ИЗГЛЕД СХЕМА
ОТЧЕТ „кратко“; „подробно“
ОТЧЕТ „само едно“
ПОКАЗАТЕЛ „Идеи“; 12; „бр.“
ПОКАЗАТЕЛ „Дял“; „40%“
РАЗДЕЛ „Заглавие“; „бележка“
  ТОЧКА „само текст“
  ТОЧКА „с стойност“; [1; 2]
  ТАБЛИЦА [{а: 1}]
КРАЙ
КАЖИ „Здравей“
ДОКУМЕНТ „отчет.md“; „# Отчет“
ИЗГЛЕД ЧАТ)--")
                            << QStringLiteral(R"--(РОЛЯ Ти си рецензент.
ИЗГЛЕД СХЕМА
ОТЧЕТ кратко | подробно
ОТЧЕТ само едно | 
ПОКАЗАТЕЛ Идеи | 12 (число) | бр.
ПОКАЗАТЕЛ Дял | 40% (текст) | 
РАЗДЕЛ Заглавие | бележка
ТОЧКА само текст |  (нищо)
ТОЧКА с стойност | [1; 2] (списък)
ТАБЛИЦА [{а: 1}]
край РАЗДЕЛ
КАЖИ Здравей
ДОКУМЕНТ отчет.md | # Отчет
ИЗГЛЕД ЧАТ
готово)--");
    // Leaving by ПРЕКЪСНИ closes the block normally and also ends the loop, so „обход 3“ never
    // appears. On an error the inner РАЗДЕЛ closes first, then РАБОТИ closes marked „с грешка“,
    // and only then does the handler log.
    QTest::newRow("work blocks end also on errors") << QStringLiteral(R"--(СХЕМА
  АГЕНТ идеи „Идеи“
  РЕЗУЛТАТ класация „Класация“
КРАЙ
ЗА i ОТ 1 ДО 3
  РАБОТИ идеи „обход {i}“
    АКО i = 2
      ПРЕКЪСНИ
    КРАЙ
  КРАЙ
КРАЙ
ОПИТАЙ
  РАБОТИ идеи „опит“
    РАЗДЕЛ „вътре“
      х = 1 / 0
    КРАЙ
  КРАЙ
ПРИ ГРЕШКА г
  ЛОГ г
КРАЙ
ОБНОВИ класация; [1; 2]; „нови“
ОБНОВИ класация; 3)--")
                            << QStringLiteral(R"--(РАБОТИ идеи „обход 1“
край РАБОТИ идеи
РАБОТИ идеи „обход 2“
край РАБОТИ идеи
РАБОТИ идеи „опит“
РАЗДЕЛ вътре | 
край РАЗДЕЛ
край РАБОТИ идеи с грешка
ЛОГ 19: Ред 15: делене на 0
ОБНОВИ класация | [1; 2] | нови
ОБНОВИ класация | 3 | 
готово)--");
    QTest::newRow("ranking needs a list") << QStringLiteral(R"--(КЛАСАЦИЯ {а: 1}; „оценка“)--")
                            << QStringLiteral(R"--(грешка: Ред 1: КЛАСАЦИЯ иска списък от записи, а стойността е запис)--");
    QTest::newRow("ranking of a list") << QStringLiteral(R"--(КЛАСАЦИЯ [{оценка: 2}]; „оценка“; „точки“)--")
                            << QStringLiteral(R"--(КЛАСАЦИЯ [{оценка: 2}] | оценка | точки
готово)--");
    // The question is recorded before the script goes on with the answer. With choices the answer
    // here is the first one, „Да“; without choices the result prints as empty.
    QTest::newRow("waiting for the scientist") << QStringLiteral(R"--(СХЕМА
  ЧОВЕК учен „Учен“
КРАЙ
избор = ИЗЧАКАЙ учен; „Продължаваме ли?“; [„Да“; „Не“]
ЛОГ избор
празно = ИЗЧАКАЙ учен; „Коментар?“
ЛОГ [празно])--")
                            << QStringLiteral(R"--(ИЗЧАКАЙ учен | Продължаваме ли? | [Да; Не]
ЛОГ 5: Да
ИЗЧАКАЙ учен | Коментар? | 
ЛОГ 7: []
готово)--");
    // A single text is not wrapped into a list. The error comes before any ИЗЧАКАЙ entry, so the
    // question is never put.
    QTest::newRow("waiting with choices that are no list") << QStringLiteral(R"--(СХЕМА
  ЧОВЕК учен „Учен“
КРАЙ
избор = ИЗЧАКАЙ учен; „Продължаваме ли?“; „Да“)--")
                            << QStringLiteral(R"--(грешка: Ред 4: изборите на ИЗЧАКАЙ са списък: [„Да“; „Не“])--");
    // ВЪРНИ gives the result of one pass and does not end the script. The results form a list in
    // the order of the input: 1 and 2 become 10 and 20.
    QTest::newRow("a parallel block on the calling thread") << QStringLiteral(R"--(х = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1; 2]
  ВЪРНИ е * 10
КРАЙ
ЛОГ х)--")
                            << QStringLiteral(R"--(ЛОГ 4: [10; 20]
готово)--");
}

} // namespace InterpreterRows
