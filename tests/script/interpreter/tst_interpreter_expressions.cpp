// Whole programs with their expected effect: expressions, operators,
// members, elements and stores.
#include "tst_interpreter_rows.h"

#include <QtTest>

namespace InterpreterRows {

// Operators and their type rules, indexing, members and stores.
void expressionRows()
{
    // Fields and elements reached from a variable are read where they lie,
    // with the same results and steps as made values.
    QTest::newRow("fields and elements read in place") << QStringLiteral(R"--(д = {с: [{к: „а“}; {к: „б“}]; т: „текст“; ч: [3; 4]}
и = 2
ЛОГ д.с[и].к = „б“; д.с[-1][„к“]; д[„т“] В [„текст“]; д.с[1].к < д.с[и].к; д.т ЗАПОЧВА С „те“; д.ч[и] > д.ч[1]; д.ч СЪДЪРЖА 4)--")
                            << QStringLiteral(R"--(ЛОГ 3: ИСТИНА; б; ИСТИНА; ИСТИНА; ИСТИНА; ИСТИНА; ИСТИНА
готово)--");
    QTest::newRow("a comparison's left side as it was before the right side ran") << QStringLiteral(R"--(ФУНКЦИЯ смени(х)
  ГЛОБАЛНА р
  р.н = х
  р.с[1] = х
  ВЪРНИ „а“
КРАЙ
р = {н: „а“; с: [„а“]}
ЛОГ р.н = смени(„б“); р.н; р.с[1] = смени(„в“); р.с[1])--")
                            << QStringLiteral(R"--(ЛОГ 8: ИСТИНА; б; ЛЪЖА; в
готово)--");
    QTest::newRow("stores through a container that holds itself") << QStringLiteral(R"--(л = [1; 2]
л[1] = л
л[1][2] = 5
з = {а: 1}
з.с = з
з.с.б = 2
з[„с“][„г“] = 3
ЛОГ л[2]; л[1][1][2]; з.б; ПОЛЕТА_НА(з); з.с.с.г)--")
                            << QStringLiteral(R"--(ЛОГ 8: 5; 5; 2; [а; с; б; г]; 3
готово)--");
    QTest::newRow("text and number mix") << QStringLiteral(R"--(ЛОГ 5 + „3“; „3“ * 2; „3“ + 5; 2 & 3)--")
                            << QStringLiteral(R"--(ЛОГ 1: 53; 6; 35; 23
готово)--");
    QTest::newRow("text times number") << QStringLiteral(R"--(х = „а“ * 2)--")
                            << QStringLiteral(R"--(грешка: Ред 1: „*“ иска числа, а отляво е текст „а“)--");
    QTest::newRow("right side not a number") << QStringLiteral(R"--(х = 2 - [1])--")
                            << QStringLiteral(R"--(грешка: Ред 1: „-“ иска числа, а отдясно е списък „[1]“)--");
    QTest::newRow("list concatenation") << QStringLiteral(R"--(л = [1; 2] + [3]
ЛОГ л; [] + [])--")
                            << QStringLiteral(R"--(ЛОГ 2: [1; 2; 3]; []
готово)--");
    QTest::newRow("list plus number") << QStringLiteral(R"--(х = [1] + 2)--")
                            << QStringLiteral(R"--(грешка: Ред 1: не може да се събира списък с число)--");
    QTest::newRow("modulo and division") << QStringLiteral(R"--(ЛОГ 7 % 3; -7 % 3; 7 % -3; 7 / 2; 2 ^ 10; -2 ^ 2)--")
                            << QStringLiteral(R"--(ЛОГ 1: 1; 2; -2; 3,5; 1024; -4
готово)--");
    QTest::newRow("division by zero") << QStringLiteral(R"--(х = 1 / 0)--")
                            << QStringLiteral(R"--(грешка: Ред 1: делене на 0)--");
    QTest::newRow("modulo by zero") << QStringLiteral(R"--(х = 1 % 0)--")
                            << QStringLiteral(R"--(грешка: Ред 1: делене на 0)--");
    QTest::newRow("not a number") << QStringLiteral(R"--(х = (-8) ^ 0,5)--")
                            << QStringLiteral(R"--(грешка: Ред 1: резултатът не е число (например отрицателно число на дробна степен))--");
    QTest::newRow("too large") << QStringLiteral(R"--(х = 10 ^ 400)--")
                            << QStringLiteral(R"--(грешка: Ред 1: числото е твърде голямо)--");
    QTest::newRow("nothing operand by name") << QStringLiteral(R"--(х = НИЩО
у = х + 1)--")
                            << QStringLiteral(R"--(грешка: Ред 2: „х“ няма стойност (НИЩО) - не може „+“)--");
    QTest::newRow("nothing operand by member") << QStringLiteral(R"--(з = {а: НИЩО}
у = з.а * 2)--")
                            << QStringLiteral(R"--(грешка: Ред 2: „з.а“ е НИЩО - не може „*“)--");
    QTest::newRow("nothing operand otherwise") << QStringLiteral(R"--(у = 2 - НИЩО)--")
                            << QStringLiteral(R"--(грешка: Ред 1: „стойността“ е НИЩО - не може „-“)--");
    QTest::newRow("or and and give operands") << QStringLiteral(R"--(ФУНКЦИЯ викано()
  ЛОГ „викано“
  ВЪРНИ 1
КРАЙ
ЛОГ НИЩО ИЛИ 5; 0 И викано(); „а“ ИЛИ викано(); 1 И „б“)--")
                            << QStringLiteral(R"--(ЛОГ 5: 5; 0; а; б
готово)--");
    QTest::newRow("comparisons") << QStringLiteral(R"--(ЛОГ 1 < 2; 2 <= 2; „б“ > „А“; 1 = 1,0000000001; „5“ = 5; „Алфа“ = „а*“; „а*“ = „Алфа“; 1 <> 2)--")
                            << QStringLiteral(R"--(ЛОГ 1: ИСТИНА; ИСТИНА; ИСТИНА; ИСТИНА; ИСТИНА; ИСТИНА; ЛЪЖА; ИСТИНА
готово)--");
    QTest::newRow("comparison that cannot order") << QStringLiteral(R"--(х = 1 < [1])--")
                            << QStringLiteral(R"--(грешка: Ред 1: „<“: не може да се сравнява число с списък)--");
    QTest::newRow("nothing compared outside a query") << QStringLiteral(R"--(х = НИЩО < 1)--")
                            << QStringLiteral(R"--(грешка: Ред 1: „<“: НИЩО не може да се сравнява с „<“ или „>“)--");
    QTest::newRow("between") << QStringLiteral(R"--(ФУНКЦИЯ викано()
  ЛОГ „викано“
  ВЪРНИ 10
КРАЙ
ЛОГ 5 МЕЖДУ 1 И 10; 0 МЕЖДУ 1 И викано(); „б“ МЕЖДУ „а“ И „в“)--")
                            << QStringLiteral(R"--(ЛОГ 5: ИСТИНА; ЛЪЖА; ИСТИНА
готово)--");
    QTest::newRow("containment") << QStringLiteral(R"--(ЛОГ 2 В [1; 2]; „АБВ“ В [„а*“]; „а“ В {а: 1}; „къща“ В „Голяма къща“; [1; 2] СЪДЪРЖА 3; „Голяма“ ЗАПОЧВА С „гол“)--")
                            << QStringLiteral(R"--(ЛОГ 1: ИСТИНА; ИСТИНА; ИСТИНА; ИСТИНА; ЛЪЖА; ИСТИНА
готово)--");
    QTest::newRow("unary") << QStringLiteral(R"--(ЛОГ -„5“; НЕ 0; НЕ „а“; -(-2))--")
                            << QStringLiteral(R"--(ЛОГ 1: -5; ИСТИНА; ЛЪЖА; 2
готово)--");
    QTest::newRow("minus of a list") << QStringLiteral(R"--(х = -[1])--")
                            << QStringLiteral(R"--(грешка: Ред 1: „-“ иска число, а е списък „[1]“)--");
    QTest::newRow("minus of nothing") << QStringLiteral(R"--(х = НИЩО
у = -х)--")
                            << QStringLiteral(R"--(грешка: Ред 2: „х“ няма стойност (НИЩО) - не може „-“)--");
    QTest::newRow("indexes") << QStringLiteral(R"--(л = [10; 20; 30]
ЛОГ л[1]; л[-1]; л[„2“]; „абв“[2]; {име: „Ана“}[„име“])--")
                            << QStringLiteral(R"--(ЛОГ 2: 10; 30; 20; б; Ана
готово)--");
    QTest::newRow("index zero") << QStringLiteral(R"--(л = [10]
х = л[0])--")
                            << QStringLiteral(R"--(грешка: Ред 2: индекс 0 извън списъка (1…1))--");
    QTest::newRow("index not whole") << QStringLiteral(R"--(л = [10; 20]
х = л[1,5])--")
                            << QStringLiteral(R"--(грешка: Ред 2: индексът е цяло число (от 1), а е 1,5)--");
    QTest::newRow("index past the end") << QStringLiteral(R"--(л = [10; 20]
х = л[3])--")
                            << QStringLiteral(R"--(грешка: Ред 2: индекс 3 извън списъка (1…2))--");
    QTest::newRow("index on nothing") << QStringLiteral(R"--(х = НИЩО
у = х[1])--")
                            << QStringLiteral(R"--(грешка: Ред 2: […] на НИЩО)--");
    QTest::newRow("index on a number") << QStringLiteral(R"--(у = 5[1])--")
                            << QStringLiteral(R"--(грешка: Ред 1: […] се ползва за списък, запис или текст, а стойността е число)--");
    QTest::newRow("missing field by index") << QStringLiteral(R"--(з = {цена: 1; брой: 2}
х = з[„цена2“])--")
                            << QStringLiteral(R"--(грешка: Ред 2: няма поле „цена2“; има „цена“)--");
    QTest::newRow("members") << QStringLiteral(R"--(з = {име: „Ана“; възраст: 30}
ЛОГ з.име; з.възраст + 1)--")
                            << QStringLiteral(R"--(ЛОГ 2: Ана; 31
готово)--");
    QTest::newRow("member of nothing") << QStringLiteral(R"--(а = {б: НИЩО}
х = а.б.в)--")
                            << QStringLiteral(R"--(грешка: Ред 2: „а.б“ е НИЩО - няма поле в)--");
    QTest::newRow("member of a number") << QStringLiteral(R"--(а = 5
х = а.поле)--")
                            << QStringLiteral(R"--(грешка: Ред 2: .поле се чете от запис, а стойността е число)--");
    QTest::newRow("missing field with a suggestion") << QStringLiteral(R"--(з = {цена: 1; брой: 2}
х = з.цина)--")
                            << QStringLiteral(R"--(грешка: Ред 2: няма поле „цина“; има „цена“)--");
    QTest::newRow("missing field listed") << QStringLiteral(R"--(з = {цена: 1; брой: 2}
х = з.дата)--")
                            << QStringLiteral(R"--(грешка: Ред 2: няма поле „дата“; полетата са: цена, брой)--");
    QTest::newRow("stores change shared containers") << QStringLiteral(R"--(а = [1; 2]
б = а
б[1] = „х“
з = {к: 1}
у = з
у.к = 2
у[„нов“] = 3
з.нов += 1
ЛОГ а; з)--")
                            << QStringLiteral(R"--(ЛОГ 9: [х; 2]; {к: 2; нов: 4}
готово)--");
    QTest::newRow("store into an element of a number") << QStringLiteral(R"--(х = 5
х[1] = 2)--")
                            << QStringLiteral(R"--(грешка: Ред 2: […] се задава само в списък или запис, а стойността е число)--");
    QTest::newRow("store into a field of a text") << QStringLiteral(R"--(х = „а“
х.поле = 2)--")
                            << QStringLiteral(R"--(грешка: Ред 2: „.поле“ се задава само на запис, а стойността е текст)--");
    QTest::newRow("store past the end") << QStringLiteral(R"--(л = [1]
л[2] = 5)--")
                            << QStringLiteral(R"--(грешка: Ред 2: индекс 2 извън списъка (1…1))--");
    QTest::newRow("texts with parts") << QStringLiteral(R"--(х = 3
ЛОГ „{х} + {х} = {х + х}“; „{[1; „а“]}“; „без части“)--")
                            << QStringLiteral(R"--(ЛОГ 2: 3 + 3 = 6; [1; а]; без части
готово)--");
    QTest::newRow("text parts of every kind") << QStringLiteral(R"--(д = ДАТА(2024; 3; 5)
ЛОГ „{12345}|{-7}|{2,5}|{-0,0}|{0,00000000001}|{-0,00000000001}|{1 / 3}|{1000000000000000}|{-999999999999999}“
ЛОГ „{НИЩО}|{ИСТИНА}|{ЛЪЖА}|{д}|{НАДОЛУ}|{„текст“}|{{а: 1}}|{[]}“
т = ПОВТОРИ(„абвгдежзий“; 40)
ЛОГ ДЪЛЖИНА(„<{СЪЕДИНИ(т; „“)}>{СЪЕДИНИ(т; „“)}“))--")
                            << QStringLiteral(R"--(ЛОГ 2: 12345|-7|2,5|0|0|0|0,3333333333|1000000000000000|-999999999999999
ЛОГ 3: |ИСТИНА|ЛЪЖА|05.03.2024|НАДОЛУ|текст|{а: 1}|[]
ЛОГ 5: 802
готово)--");
    QTest::newRow("record literal keeps the written order") << QStringLiteral(R"--(ЛОГ {б: 1; а: 2})--")
                            << QStringLiteral(R"--(ЛОГ 1: {б: 1; а: 2}
готово)--");
    QTest::newRow("keywords as values") << QStringLiteral(R"--(ЛОГ НАДОЛУ; [НАГОРЕ])--")
                            << QStringLiteral(R"--(ЛОГ 1: НАДОЛУ; [НАГОРЕ]
готово)--");
    QTest::newRow("growing a text keeps other values apart") << QStringLiteral(R"--(а = „x“
б = а
а = а & „y“ & 1
а += „z“
ЛОГ а; б
т = „“
ЗА i ОТ 1 ДО 5
  т = т & i & „,“
КРАЙ
т += [1]
ЛОГ т)--")
                            << QStringLiteral(R"--(ЛОГ 5: xy1z; x
ЛОГ 11: 1,2,3,4,5,[1]
готово)--");
    QTest::newRow("growing a list keeps other values apart") << QStringLiteral(R"--(л = [1]
м = л
л += [2]
л += [3; 4]
ЛОГ л; м
н = л + [5]
л += „ текст“
ЛОГ н; л)--")
                            << QStringLiteral(R"--(ЛОГ 5: [1; 2; 3; 4]; [1]
ЛОГ 8: [1; 2; 3; 4; 5]; [1; 2; 3; 4] текст
готово)--");
    QTest::newRow("a failed join leaves the text as it was") << QStringLiteral(R"--(т = „начало“
ОПИТАЙ
  т = т & „ и “ & у
ПРИ ГРЕШКА г
  ЛОГ г
КРАЙ
ЛОГ т)--")
                            << QStringLiteral(R"--(ЛОГ 5: Ред 3: „у“ няма стойност (не е зададена преди този ред); има „т“
ЛОГ 7: начало
готово)--");
    QTest::newRow("row fields and columns outside a query") << QStringLiteral(R"--(ЛОГ [НОВ_РЕД]
х = ЦЕНА)--")
                            << QStringLiteral(R"--(ЛОГ 1: [
]
грешка: Ред 2: ЦЕНА се чете само в заявка (СУМА ЦЕНА ОТ …) или с точка: м.ЦЕНА)--");
    QTest::newRow("a bracketed column outside a query") << QStringLiteral(R"--(х = [дата на раждане])--")
                            << QStringLiteral(R"--(грешка: Ред 1: [дата на раждане] се чете само в заявка (КЪДЕТО [дата на раждане] = …) или с точка: м.[дата на раждане])--");
    QTest::newRow("a bracketed member that is missing") << QStringLiteral(R"--(з = {а: 1}
х = з.[липсва])--")
                            << QStringLiteral(R"--(грешка: Ред 2: [липсва] се чете само в заявка или с точка: м.[липсва])--");
}

} // namespace InterpreterRows
