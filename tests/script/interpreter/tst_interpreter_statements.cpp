// Whole programs with their expected effect: statements, names and scopes.
#include "tst_interpreter_rows.h"

#include <QtTest>

namespace InterpreterRows {

// Conditions, loops, ИЗБЕРИ, ОПИТАЙ, jumps, ЛОГ and СПРИ.
void statementRows()
{
    QTest::newRow("if chain") << QStringLiteral(R"--(х = 5
АКО х > 10
  ЛОГ „голямо“
ИНАЧЕ АКО х > 3
  ЛОГ „средно“
ИНАЧЕ
  ЛОГ „малко“
КРАЙ)--")
                            << QStringLiteral(R"--(ЛОГ 5: средно
готово)--");
    QTest::newRow("for each over empty, text and record") << QStringLiteral(R"--(х = „старо“
ЗА ВСЕКИ х В []
  ЛОГ „никога“
КРАЙ
ЛОГ х
ЗА ВСЕКИ б В „аб“
  ЛОГ б
КРАЙ
ЗА ВСЕКИ к В {а: 1; б: 2}
  ЛОГ к
КРАЙ)--")
                            << QStringLiteral(R"--(ЛОГ 5: старо
ЛОГ 7: а
ЛОГ 7: б
ЛОГ 10: а
ЛОГ 10: б
готово)--");
    QTest::newRow("for each over nothing") << QStringLiteral(R"--(ЗА ВСЕКИ х В НИЩО
  ЛОГ х
КРАЙ)--")
                            << QStringLiteral(R"--(грешка: Ред 1: ЗА ВСЕКИ: стойността е НИЩО)--");
    QTest::newRow("for each over a number") << QStringLiteral(R"--(ЗА ВСЕКИ х В 5
  ЛОГ х
КРАЙ)--")
                            << QStringLiteral(R"--(грешка: Ред 1: ЗА ВСЕКИ обхожда списък, таблица, текст или запис, а стойността е число)--");
    QTest::newRow("for each walks a copy") << QStringLiteral(R"--(л = [1; 2; 3]
ЗА ВСЕКИ х В л
  л[3] = 30
  ЛОГ х
КРАЙ
ЛОГ л)--")
                            << QStringLiteral(R"--(ЛОГ 4: 1
ЛОГ 4: 2
ЛОГ 4: 3
ЛОГ 6: [1; 2; 30]
готово)--");
    // Changes to the walked list inside the loop: the loop sees the items
    // the list had when it began, its variable keeps the item it was given.
    QTest::newRow("for each: element stores") << QStringLiteral(R"--(л = [1; 2; 3]
ЗА ВСЕКИ х В л
  л[1] = х * 10
  л[3] = 0
  ЛОГ х
КРАЙ
ЛОГ л; х)--")
                            << QStringLiteral(R"--(ЛОГ 5: 1
ЛОГ 5: 2
ЛОГ 5: 3
ЛОГ 7: [30; 2; 0]; 3
готово)--");
    QTest::newRow("for each: += on the list") << QStringLiteral(R"--(л = [1; 2]
ЗА ВСЕКИ х В л
  л += [х + 10]
  ЛОГ х; ДЪЛЖИНА(л)
КРАЙ
ЛОГ л)--")
                            << QStringLiteral(R"--(ЛОГ 4: 1; 3
ЛОГ 4: 2; 4
ЛОГ 6: [1; 2; 11; 12]
готово)--");
    QTest::newRow("for each: ДОБАВИ and + assigned back") << QStringLiteral(R"--(л = [1; 2]
ЗА ВСЕКИ х В л
  л = ДОБАВИ(л; х * 2)
  л = л + [х * 3]
КРАЙ
ЛОГ л)--")
                            << QStringLiteral(R"--(ЛОГ 6: [1; 2; 2; 3; 4; 6]
готово)--");
    QTest::newRow("for each: items removed, then the list dropped") << QStringLiteral(R"--(л = [1; 2; 3]
ЗА ВСЕКИ х В л
  л = ЧАСТ(л; 2)
  ЛОГ х; л
КРАЙ
л = НИЩО
ЛОГ х)--")
                            << QStringLiteral(R"--(ЛОГ 4: 1; [2; 3]
ЛОГ 4: 2; [3]
ЛОГ 4: 3; []
ЛОГ 7: 3
готово)--");
    QTest::newRow("for each: a function changes the list two loops walk") << QStringLiteral(R"--(ФУНКЦИЯ смени(с)
  с[2] = 5
КРАЙ
л = [1; 2]
ЗА ВСЕКИ х В л
  ЗА ВСЕКИ у В л
    смени(л)
    ЛОГ х * 10 + у
  КРАЙ
КРАЙ
ЛОГ л)--")
                            << QStringLiteral(R"--(ЛОГ 8: 11
ЛОГ 8: 12
ЛОГ 8: 21
ЛОГ 8: 25
ЛОГ 11: [1; 5]
готово)--");
    QTest::newRow("for each: changes through the variable") << QStringLiteral(R"--(л = [{н: 1}; {н: 2}]
ЗА ВСЕКИ р В л
  р.н = р.н * 10
КРАЙ
ЛОГ л
ЗА ВСЕКИ р В л
  р = 5
КРАЙ
ЛОГ л; р
м = [[1]; [2]]
ЗА ВСЕКИ е В м
  е += [0]
  ЛОГ е
КРАЙ
ЛОГ м)--")
                            << QStringLiteral(R"--(ЛОГ 5: [{н: 10}; {н: 20}]
ЛОГ 9: [{н: 10}; {н: 20}]; 5
ЛОГ 13: [1; 0]
ЛОГ 13: [2; 0]
ЛОГ 15: [[1]; [2]]
готово)--");
    QTest::newRow("for each: the variable outlives a loop left early") << QStringLiteral(R"--(ЗА ВСЕКИ х В [[1]; [2]; [3]]
  АКО х[1] = 2
    ПРЕКЪСНИ
  КРАЙ
КРАЙ
ЛОГ х
ОПИТАЙ
  ЗА ВСЕКИ у В [1; 0]
    ЛОГ 1 / у
  КРАЙ
ПРИ ГРЕШКА
  ЛОГ у
КРАЙ)--")
                            << QStringLiteral(R"--(ЛОГ 6: [2]
ЛОГ 9: 1
ЛОГ 12: 0
готово)--");
    QTest::newRow("ranges") << QStringLiteral(R"--(ЗА i ОТ 1 ДО 0
  ЛОГ „никога“
КРАЙ
броене = 0
ЗА i ОТ 0 ДО 1 СТЪПКА 0,1
  броене += 1
КРАЙ
ЛОГ броене; i
ЗА к ОТ 1 ДО 3
КРАЙ
ЛОГ к
ЗА н ОТ 5 ДО 1 СТЪПКА -2
  ЛОГ н
КРАЙ)--")
                            << QStringLiteral(R"--(ЛОГ 8: 11; 1
ЛОГ 11: 3
ЛОГ 13: 5
ЛОГ 13: 3
ЛОГ 13: 1
готово)--");
    QTest::newRow("range with step 0") << QStringLiteral(R"--(ЗА i ОТ 1 ДО 5 СТЪПКА 0
  ЛОГ i
КРАЙ)--")
                            << QStringLiteral(R"--(грешка: Ред 1: СТЪПКА 0 - цикълът няма край)--");
    QTest::newRow("range bound not a number") << QStringLiteral(R"--(ЗА i ОТ „а“ ДО 5
КРАЙ)--")
                            << QStringLiteral(R"--(грешка: Ред 1: ОТ иска число, а е текст „а“)--");
    QTest::newRow("break inside switch ends the loop") << QStringLiteral(R"--(ЗА i ОТ 1 ДО 5
  ИЗБЕРИ i
    СЛУЧАЙ 3
      ПРЕКЪСНИ
    ИНАЧЕ
      ЛОГ i
  КРАЙ
КРАЙ
ЛОГ „след“; i)--")
                            << QStringLiteral(R"--(ЛОГ 6: 1
ЛОГ 6: 2
ЛОГ 9: след; 3
готово)--");
    QTest::newRow("while with continue and break") << QStringLiteral(R"--(i = 0
ДОКАТО ИСТИНА
  i += 1
  АКО i = 2
    ПРОДЪЛЖИ
  КРАЙ
  АКО i > 4
    ПРЕКЪСНИ
  КРАЙ
  ЛОГ i
КРАЙ)--")
                            << QStringLiteral(R"--(ЛОГ 10: 1
ЛОГ 10: 3
ЛОГ 10: 4
готово)--");
    QTest::newRow("break at top") << QStringLiteral(R"--(ПРЕКЪСНИ)--")
                            << QStringLiteral(R"--(грешка: Ред 1: ПРЕКЪСНИ е само в цикъл)--");
    QTest::newRow("continue in a function outside its loop") << QStringLiteral(R"--(ФУНКЦИЯ ф()
  ПРОДЪЛЖИ
КРАЙ
ЗА i ОТ 1 ДО 2
  ф()
КРАЙ)--")
                            << QStringLiteral(R"--(грешка: Ред 2: ПРОДЪЛЖИ е само в цикъл)--");
    QTest::newRow("return at top") << QStringLiteral(R"--(ВЪРНИ 1)--")
                            << QStringLiteral(R"--(грешка: Ред 1: ВЪРНИ е само във функция или в ПАРАЛЕЛНО)--");
    QTest::newRow("switch clauses") << QStringLiteral(R"--(ФУНКЦИЯ шум(х)
  ЛОГ „изчислено“; х
  ВЪРНИ х
КРАЙ
ЗА ВСЕКИ с В [„Алфа“; 7; 15; [1]]
  ИЗБЕРИ с
    СЛУЧАЙ „а*“
      ЛОГ с; „образец“
    СЛУЧАЙ > 10
      ЛОГ с; „над 10“
    СЛУЧАЙ МЕЖДУ 1 И 9
      ЛОГ с; „между“
    СЛУЧАЙ шум(1); шум(2)
      ЛОГ с; „не“
    ИНАЧЕ
      ЛОГ с; „иначе“
  КРАЙ
КРАЙ
ИЗБЕРИ 1
  СЛУЧАЙ шум(1); шум(2)
    ЛОГ „първата стойност стига“
КРАЙ)--")
                            << QStringLiteral(R"--(ЛОГ 8: Алфа; образец
ЛОГ 12: 7; между
ЛОГ 10: 15; над 10
ЛОГ 2: изчислено; 1
ЛОГ 2: изчислено; 2
ЛОГ 16: [1]; иначе
ЛОГ 2: изчислено; 1
ЛОГ 21: първата стойност стига
готово)--");
    QTest::newRow("try catches a run-time error with its text") << QStringLiteral(R"--(ОПИТАЙ
  ЛОГ „преди“
  х = 1 / 0
  ЛОГ „никога“
ПРИ ГРЕШКА грешка
  ЛОГ грешка
КРАЙ
ОПИТАЙ
  у = НИЩО + 1
ПРИ ГРЕШКА
  ЛОГ „без име“
КРАЙ)--")
                            << QStringLiteral(R"--(ЛОГ 2: преди
ЛОГ 6: Ред 3: делене на 0
ЛОГ 11: без име
готово)--");
    QTest::newRow("try does not catch a broken limit") << QStringLiteral(R"--(ФУНКЦИЯ дълбоко(н)
  ВЪРНИ дълбоко(н + 1)
КРАЙ
ОПИТАЙ
  дълбоко(1)
ПРИ ГРЕШКА г
  ЛОГ „хванато“
КРАЙ)--")
                            << QStringLiteral(R"--(грешка: Ред 2: рекурсията е по-дълбока от 200 нива)--");
    QTest::newRow("error inside the handler is not caught by the same try") << QStringLiteral(R"--(ОПИТАЙ
  х = 1 / 0
ПРИ ГРЕШКА
  у = 2 / 0
КРАЙ)--")
                            << QStringLiteral(R"--(грешка: Ред 4: делене на 0)--");
    QTest::newRow("log joins texts") << QStringLiteral(R"--(ЛОГ „а“; 1; ИСТИНА; НИЩО; [1; „б“])--")
                            << QStringLiteral(R"--(ЛОГ 1: а; 1; ИСТИНА; ; [1; б]
готово)--");
    QTest::newRow("compound assignment to an unset name") << QStringLiteral(R"--(х += 1)--")
                            << QStringLiteral(R"--(грешка: Ред 1: „х“ няма стойност (не е зададена преди този ред))--");
    QTest::newRow("stop with a text") << QStringLiteral(R"--(х = 1
СПРИ „готови сме: {х}“
ЛОГ „никога“)--")
                            << QStringLiteral(R"--(СПРИ: готови сме: 1)--");
}

// Where names are read and written.
void nameRows()
{
    QTest::newRow("a function reads a global and assigns its own") << QStringLiteral(R"--(х = 1
ФУНКЦИЯ ф()
  ЛОГ х
  у = х + 1
  ЛОГ у
КРАЙ
ФУНКЦИЯ г()
  х = 5
  ЛОГ х
КРАЙ
ф()
г()
ЛОГ х)--")
                            << QStringLiteral(R"--(ЛОГ 3: 1
ЛОГ 5: 2
ЛОГ 9: 5
ЛОГ 13: 1
готово)--");
    QTest::newRow("a local read before its assignment") << QStringLiteral(R"--(х = 1
ФУНКЦИЯ ф()
  ЛОГ х
  х = 2
КРАЙ
ф())--")
                            << QStringLiteral(R"--(грешка: Ред 3: „х“ няма стойност (не е зададена преди този ред))--");
    QTest::newRow("a declared global is assigned") << QStringLiteral(R"--(х = 1
ФУНКЦИЯ ф()
  ГЛОБАЛНА х
  х = 2
  х += 1
КРАЙ
ф()
ЛОГ х)--")
                            << QStringLiteral(R"--(ЛОГ 8: 3
готово)--");
    QTest::newRow("a declared global made inside a function") << QStringLiteral(R"--(ФУНКЦИЯ ф()
  ГЛОБАЛНА нов
  нов = „от функция“
КРАЙ
ф()
ЛОГ нов)--")
                            << QStringLiteral(R"--(ЛОГ 6: от функция
готово)--");
    QTest::newRow("a callee does not see the caller's variables") << QStringLiteral(R"--(ФУНКЦИЯ вътрешна()
  ВЪРНИ скрита
КРАЙ
ФУНКЦИЯ външна()
  скрита = 1
  ВЪРНИ вътрешна()
КРАЙ
ЛОГ външна())--")
                            << QStringLiteral(R"--(грешка: Ред 2: „скрита“ няма стойност (не е зададена преди този ред))--");
    QTest::newRow("a near name is suggested") << QStringLiteral(R"--(суми = 1
х = сума)--")
                            << QStringLiteral(R"--(грешка: Ред 2: „сума“ няма стойност (не е зададена преди този ред); има „суми“)--");
    QTest::newRow("a function named without brackets") << QStringLiteral(R"--(ФУНКЦИЯ сметка()
КРАЙ
х = сметка)--")
                            << QStringLiteral(R"--(грешка: Ред 3: „сметка“ е функция - вика се със скоби: сметка(…))--");
    QTest::newRow("no variables at all") << QStringLiteral(R"--(х = я)--")
                            << QStringLiteral(R"--(грешка: Ред 1: „я“ няма стойност (не е зададена преди този ред))--");
    QTest::newRow("loop and error variables are the function's own") << QStringLiteral(R"--(ЗА ВСЕКИ е В [„вън“]
КРАЙ
ФУНКЦИЯ ф()
  ЗА ВСЕКИ е В [1; 2]
  КРАЙ
  ОПИТАЙ
    х = 1 / 0
  ПРИ ГРЕШКА г
  КРАЙ
  ЛОГ е; г
КРАЙ
ф()
ЛОГ е)--")
                            << QStringLiteral(R"--(ЛОГ 10: 2; Ред 7: делене на 0
ЛОГ 13: вън
готово)--");
}

} // namespace InterpreterRows
