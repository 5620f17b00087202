/*
 * Feeds short scripts to the parser and compares both the printed syntax tree and the list of
 * diagnostics with expected texts. The table-driven tests fill rows through addRow and leave the
 * comparison to compareParseRow; the others call Parser::parse themselves and look at positions, a
 * suggested fix or single messages. The later tests build very large or deeply nested scripts to
 * pin down two limits, 200 levels of nesting and 2000 chained operations, from both sides.
 * Messages are compared word for word, so a changed wording, column or length in the parser shows
 * up here.
 */
#include "script/frontend/Parser.h"

#include "script/support/ParsedText.h"
#include "script/support/SyntaxPrinter.h"

#include <QtTest>

using namespace Script;
using namespace ParserTesting;

namespace {

// Adds one row in the order text, tree, diagnostics. Qt Test matches streamed values to columns by
// position and type, so addParseColumns must declare three QString columns in this same order.
void addRow(const char* name, const char* text, const char* tree, const char* diagnostics = "")
{
    // The literals are narrow strings full of Cyrillic, so they are decoded explicitly as UTF-8.
    // Columns and lengths in the expected diagnostics then count QString characters, not bytes.
    QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(tree) << QString::fromUtf8(diagnostics);
}

QString repeat(const QString& piece, int times)
{
    QString out;
    // Reserving the full size first avoids repeated regrowth: 100000 copies of the five characters
    // in „СУМА(“ need 500000 characters.
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs a slot such as errors() once
// for each row that errors_data() added. A renamed slot therefore needs its _data partner renamed
// as well, or it runs without its rows.
class TestStatements : public QObject {
    Q_OBJECT

private slots:
    void statements_data()
    {
        addParseColumns();
        // One КРАЙ closes the whole chain. The third branch has no commands, which checks that the
        // next ИНАЧЕ АКО ends an empty body and that it prints as {}.
        addRow("if chain",
               "АКО а\n  x = 1\nИНАЧЕ АКО б\n  x = 2\nИНАЧЕ АКО в\nИНАЧЕ АКО г\n  x = 4\nИНАЧЕ\n  x = 5\nКРАЙ",
               "АКО а {x = 1} ИНАЧЕ АКО б {x = 2} ИНАЧЕ АКО в {} ИНАЧЕ АКО г {x = 4} ИНАЧЕ {x = 5}");
        // A diagnostic reads line:column+length and then the message, so 3:3+5 is the five letters
        // of the second ИНАЧЕ, indented by two. Only that word is rejected: x = 1 stays in the
        // body of the first ИНАЧЕ and КРАЙ still closes the АКО.
        addRow("else inside else",
               "АКО а\nИНАЧЕ\n  ИНАЧЕ\n  x = 1\nКРАЙ", "АКО а {} ИНАЧЕ {x = 1}", "3:3+5 ИНАЧЕ без АКО или ИЗБЕРИ");
        // The tree puts operators in front, as in (< i 3), joins commands inside a body with
        // semicolons and separates top-level commands with line breaks. A counted loop without
        // СТЪПКА prints no step, so a default never appears in the tree as if it had been written.
        addRow("loops",
               "ЗА ВСЕКИ х В списък\n  ПРЕКЪСНИ\nКРАЙ\nЗА i ОТ 1 ДО 10 СТЪПКА 2\n  ПРОДЪЛЖИ\nКРАЙ\nЗА i ОТ а ДО б\nКРАЙ\n"
               "ДОКАТО i < 3\n  i += 1\n  i -= 2\nКРАЙ",
               "ЗА ВСЕКИ х В списък {ПРЕКЪСНИ}\nЗА i ОТ 1 ДО 10 СТЪПКА 2 {ПРОДЪЛЖИ}\nЗА i ОТ а ДО б {}\n"
               "ДОКАТО (< i 3) {i += 1; i -= 2}");
        // The three forms of a case are a comparison, a range and a list of values. In the last
        // one the semicolon separates values of the case, while in ЛОГ 2; 3 below it separates
        // values to log.
        addRow("switch",
               "ИЗБЕРИ x\n  СЛУЧАЙ > 5\n    ЛОГ 1\n  СЛУЧАЙ МЕЖДУ 1 И 3\n  СЛУЧАЙ „а“; „б“\n    ЛОГ 2; 3\n  ИНАЧЕ\n    ЛОГ 4\nКРАЙ",
               "ИЗБЕРИ x СЛУЧАЙ > 5 {ЛОГ 1} СЛУЧАЙ МЕЖДУ 1 3 {} СЛУЧАЙ \"а\"; \"б\" {ЛОГ 2; 3} ИНАЧЕ {ЛОГ 4}");
        addRow("switch with only else", "ИЗБЕРИ x\nИНАЧЕ\n  ЛОГ 1\nКРАЙ", "ИЗБЕРИ x ИНАЧЕ {ЛОГ 1}");
        // A command before the first case makes the parser drop the whole ИЗБЕРИ. What is left is
        // read as ordinary lines, so СЛУЧАЙ and КРАЙ each get their own message, and z = 2 proves
        // that parsing recovers afterwards.
        addRow("switch, command before case", "ИЗБЕРИ x\n  y = 1\n  СЛУЧАЙ 1\nКРАЙ\nz = 2", "z = 2",
               "2:3+1 очаква се СЛУЧАЙ, ИНАЧЕ или КРАЙ, а е „y“\n3:3+6 СЛУЧАЙ се пише само в ИЗБЕРИ\n"
               "4:1+4 КРАЙ без отворен блок");
        // Once ИНАЧЕ has begun, a СЛУЧАЙ counts as a misplaced command in its body. The switch
        // itself survives, unlike in the row above.
        addRow("case after else", "ИЗБЕРИ x\nИНАЧЕ\n  СЛУЧАЙ 1\nКРАЙ", "ИЗБЕРИ x ИНАЧЕ {}", "3:3+6 СЛУЧАЙ се пише само в ИЗБЕРИ");
        addRow("try", "ОПИТАЙ\n  СПРИ „х“\nПРИ ГРЕШКА грешка\n  КАЖИ грешка\nКРАЙ",
               "ОПИТАЙ {СПРИ \"х\"} ПРИ ГРЕШКА грешка {КАЖИ грешка}");
        addRow("try without name", "ОПИТАЙ\nПРИ ГРЕШКА\nКРАЙ", "ОПИТАЙ {} ПРИ ГРЕШКА {}");
        // The error name must be in small letters. The second ГРЕШКА, at column 12, is taken as
        // stray text in the header, the whole ОПИТАЙ is dropped, and its КРАЙ is left without a
        // block.
        addRow("try, capital name", "ОПИТАЙ\nПРИ ГРЕШКА ГРЕШКА\nКРАЙ", "",
               "2:12+6 неочаквано „ГРЕШКА“ - тялото на ПРИ ГРЕШКА е на следващите редове и завършва с КРАЙ\n"
               "3:1+4 КРАЙ без отворен блок");
        addRow("try not closed", "ОПИТАЙ\n  КРАЙ\n  x = 1\n", "",
               "2:3+4 КРАЙ без отворен блок\n4:1+1 очаква се КРАЙ (блокът ОПИТАЙ от ред 1 не е затворен)");
        // The printer writes a tight semicolon between values of one list, as in ЛОГ а; б, and a
        // spaced one between arguments with different roles, as in НАПРЕДЪК 50 ; "половината".
        // ВЪРНИ is tried both bare and with a value, and the repeated name in ГЛОБАЛНА is kept
        // without a message.
        addRow("one-line commands",
               "ГЛОБАЛНА а; б; а\nЛОГ а; б\nНАПРЕДЪК 50; „половината“\nНАПРЕДЪК 60\nСПРИ „край“\nВЪРНИ\nВЪРНИ а + 1",
               "ГЛОБАЛНА а; б; а\nЛОГ а; б\nНАПРЕДЪК 50 ; \"половината\"\nНАПРЕДЪК 60\nСПРИ \"край\"\nВЪРНИ\nВЪРНИ (+ а 1)");
        addRow("method commands",
               "ПОКАЗАТЕЛ „Хипотези“; 5; „бр.“\nТАБЛИЦА т\nТОЧКА „а“; {под: „б“}\nКАЖИ „здравей“\nОТЧЕТ „о“; „к“\n"
               "КЛАСАЦИЯ хипотези; „ело“; „Ело“\nДОКУМЕНТ „име“; текст\nКРЪГ 1; 3\nРОЛЯ „р“\nИЗГЛЕД СХЕМА\nИЗГЛЕД ЧАТ",
               "ПОКАЗАТЕЛ \"Хипотези\" ; 5 ; \"бр.\"\nТАБЛИЦА т\nТОЧКА \"а\" ; {под: \"б\"}\nКАЖИ \"здравей\"\n"
               "ОТЧЕТ \"о\" ; \"к\"\nКЛАСАЦИЯ хипотези ; \"ело\" ; \"Ело\"\nДОКУМЕНТ \"име\" ; текст\nКРЪГ 1 ; 3\n"
               "РОЛЯ \"р\"\nИЗГЛЕД СХЕМА\nИЗГЛЕД ЧАТ");
        // СХЕМА declares the nodes that РАБОТИ and ОБНОВИ refer to, and it leaves no command in
        // the printed tree. The second РАБОТИ has neither a text nor commands.
        addRow("sections",
               "СХЕМА\n  АГЕНТ идеи „И“\n  РЕЗУЛТАТ класация „К“\nКРАЙ\n"
               "РАЗДЕЛ „а“; „б“\n  РАБОТИ идеи „Предлагам…“\n    ОБНОВИ класация; хипотези; „значка“\n  КРАЙ\n  РАБОТИ идеи\n  КРАЙ\nКРАЙ",
               "РАЗДЕЛ \"а\" ; \"б\" {РАБОТИ идеи \"Предлагам…\" {ОБНОВИ класация ; хипотези ; \"значка\"}; РАБОТИ идеи {}}");
        // ИЗЧАКАЙ and ПАРАЛЕЛНО are expressions that may also stand alone as commands, hence the
        // parentheses around them in the tree. They are tried after =, after += and with no
        // assignment at all.
        addRow("wait and parallel",
               "СХЕМА\n  ЧОВЕК преглед „П“\n  ЧОВЕК възел „В“\nКРАЙ\n"
               "избор = ИЗЧАКАЙ преглед; „Как?“; [„Край“; „Още“]\nИЗЧАКАЙ преглед; „Готово?“\n"
               "р = ПАРАЛЕЛНО ЗА ВСЕКИ х В хипотези\n  ВЪРНИ х\nКРАЙ\n"
               "ПАРАЛЕЛНО ЗА i ОТ 1 ДО брой СТЪПКА 2 НАВЕДНЪЖ 4\nКРАЙ\nx += ИЗЧАКАЙ възел; „въпрос“",
               "избор = (ИЗЧАКАЙ преглед \"Как?\" [\"Край\"; \"Още\"])\n(ИЗЧАКАЙ преглед \"Готово?\")\n"
               "р = (ПАРАЛЕЛНО х В хипотези {ВЪРНИ х})\n(ПАРАЛЕЛНО i ОТ 1 ДО брой СТЪПКА 2 НАВЕДНЪЖ 4 {})\n"
               "x += (ИЗЧАКАЙ възел \"въпрос\")");
        // Keywords count only in capitals, so за and ако are ordinary names here and ако(1) is a
        // plain call. The tree writes CALL for ДОБАВИ, named in capitals, and call for functions
        // named in small letters.
        addRow("calls and assignments",
               "ДОБАВИ(списък; 1)\nф(x)\nx.поле = 1\nx[1] = 2\nза = 5\nако(1)",
               "CALL(ДОБАВИ списък 1)\ncall(ф x)\nmember(x, поле) = 1\nindex(x, 1) = 2\nза = 5\ncall(ако 1)");
    }
    void statements()
    {
        compareParseRow();
    }

    void errors_data()
    {
        addParseColumns();
        // A rejected block header opens no block, so its КРАЙ gets a second message of its own.
        // Many rows below expect the same pair. Unlike ако(1), which is a valid call, a small ако
        // followed by a condition earns the hint about capitals.
        addRow("keyword in lower case", "ако x > 1\nКРАЙ", "",
               "1:1+3 „ако“ - с малки е име; ключовата дума е АКО\n2:1+4 КРАЙ без отворен блок");
        addRow("expression as command", "x + 1", "",
               "1:1+1 очаква се команда - самостоятелен израз е позволен само като извикване на функция");
        addRow("call on the left", "ф(x) = 1", "", "1:1+4 отляво на „=“ трябва да е име, поле на запис или елемент на списък");
        // The marked range covers the whole target, not just its first word: four characters of
        // „ред.“ and six of „[Цена]“ give the length 10.
        addRow("column on the left", "ред.[Цена] = 1", "", "1:1+10 колоните на таблиците не се променят - таблиците са само за четене");
        addRow("number first", "5 = x", "", "1:1+1 очаква се команда, а е „5“");
        addRow("text first", "„а“", "", "1:1+3 очаква се команда, а е текст „а“");
        // Some opening words that belong to another program's commands get a message listing what
        // to use here. ДОБАВИ is reported only in this form, since ДОБАВИ(…) with parentheses is a
        // call that the rows above accept.
        addRow("costivo", "ЗАГЛАВИЕ „а“\nДОБАВИ РЕД x",
               "",
               "1:1+8 ЗАГЛАВИЕ е команда от DE Diruve в Costivo 7 - в Velmora я няма (тук са ОТЧЕТ, ПОКАЗАТЕЛ, РАЗДЕЛ, ТОЧКА, ТАБЛИЦА и КАЖИ)\n"
               "2:1+6 ДОБАВИ е команда от DE Diruve в Costivo 7 - в Velmora я няма (тук са ОТЧЕТ, ПОКАЗАТЕЛ, РАЗДЕЛ, ТОЧКА, ТАБЛИЦА и КАЖИ)");
        // МЕТОД is accepted because it comes before the first command. ВЕРСИЯ comes after x = 1,
        // so the head has already ended; the command itself is kept.
        addRow("header word later", "МЕТОД „м“\nx = 1\nВЕРСИЯ „2“", "x = 1",
               "3:1+6 ВЕРСИЯ се пише в главата на скрипта, в началото");
        // The misplaced СХЕМА opens no block of its own, so the single КРАЙ closes the АКО and no
        // second message follows.
        addRow("schema in a block", "АКО а\n  СХЕМА\nКРАЙ", "АКО а {}",
               "2:3+5 СХЕМА се пише само на най-горно ниво, преди командите");
        // ВЪРНИ may stand without a value only at the end of its line. A semicolon after it is
        // read as a missing value, not as a separator between commands.
        addRow("return then separator", "ВЪРНИ; x", "", "1:6+1 очаква се стойност, а е „;“");
        addRow("capital loop variable", "ЗА ВСЕКИ X В списък\nКРАЙ", "",
               "1:10+1 „X“ е с главни букви - името на променливата се пише с малки (главните са за ключовите думи и полетата)\n"
               "2:1+4 КРАЙ без отворен блок");
        addRow("counted loop name", "ЗА 5\nКРАЙ", "",
               "1:4+1 очаква се името на променливата (ЗА i ОТ 1 ДО 10 или ЗА ВСЕКИ x В …), а е „5“\n2:1+4 КРАЙ без отворен блок");
        addRow("ranking separator", "КЛАСАЦИЯ хипотези „ело“", "",
               "1:19+5 очаква се „;“ и полето на оценката (КЛАСАЦИЯ списък; „поле“ [; „мярка“]), а е текст „ело“");
        // When the script ends too early, the message points one character past the text. ДОКУМЕНТ
        // „а“ has 12 characters, so the position is 1:13 with length 1.
        addRow("document separator", "ДОКУМЕНТ „а“", "",
               "1:13+1 очаква се „;“ и текстът (ДОКУМЕНТ „име“; текст) (краят на скрипта)");
        addRow("metric separator", "ПОКАЗАТЕЛ „а“", "",
               "1:14+1 очаква се „;“ и стойността (ПОКАЗАТЕЛ „етикет“; стойност [; „мярка“]) (краят на скрипта)");
        // ТОЧКА takes at most two parts. The command is kept with the first two, and the message
        // marks only the second semicolon, at column 11.
        addRow("item with three parts", "ТОЧКА а; б; в", "ТОЧКА а ; б",
               "1:11+1 неочаквано „;“ - командата свърши (новата команда е на нов ред)");
        // One bad name drops the whole ГЛОБАЛНА, including the valid а before it, which is why the
        // expected tree is empty.
        addRow("global name", "ГЛОБАЛНА а; Б", "",
               "1:13+1 „Б“ е с главни букви - името на глобалната променлива се пише с малки (главните са за ключовите думи и полетата)");
        // The body of a dropped АКО is still parsed, and x = 1 moves up to the top level. The tree
        // text therefore shows it without braces.
        addRow("if header with text", "АКО а б\n  x = 1\nКРАЙ", "x = 1",
               "1:7+1 неочаквано „б“ - тялото на АКО е на следващите редове и завършва с КРАЙ\n3:1+4 КРАЙ без отворен блок");
        // Unclosed blocks are reported from the innermost outwards, all at the point where the
        // text ends, and each message names its own opening line. Nothing of either block reaches
        // the tree.
        addRow("nested unclosed", "ФУНКЦИЯ ф()\n  АКО а\n    x = 1\n", "",
               "4:1+1 очаква се КРАЙ (блокът АКО от ред 2 не е затворен)\n"
               "4:1+1 очаква се КРАЙ (блокът ФУНКЦИЯ ф от ред 1 не е затворен)");
        addRow("work node in capitals", "РАБОТИ ИДЕИ\nКРАЙ", "",
               "1:8+4 „ИДЕИ“ е с главни букви - името на възела от СХЕМА (РАБОТИ възел „текст“) се пише с малки (главните са за ключовите думи и полетата)\n"
               "2:1+4 КРАЙ без отворен блок");
        addRow("work header text", "РАБОТИ идеи „x“ „y“\nКРАЙ", "",
               "1:17+3 неочаквано текст „y“ - тялото на РАБОТИ е на следващите редове и завършва с КРАЙ\n2:1+4 КРАЙ без отворен блок");
        addRow("update separator", "ОБНОВИ класация хипотези", "",
               "1:17+8 очаква се „;“ и стойността (ОБНОВИ възел; стойност [; „значка“]), а е „хипотези“");
        // СКРИПТ is a known view that a script may not choose, so it has a message of its own. An
        // unrecognized word, such as чат in small letters in the next row, gets the general one.
        addRow("view script", "ИЗГЛЕД СКРИПТ", "", "1:8+6 към „Скрипт“ превключва само ученият - ИЗГЛЕД е ЧАТ или СХЕМА");
        addRow("view lower case", "ИЗГЛЕД чат", "", "1:8+3 очаква се ЧАТ или СХЕМА, а е „чат“");
        addRow("parallel without ЗА", "ПАРАЛЕЛНО ВСЕКИ х В а\nКРАЙ", "",
               "1:11+5 очаква се ЗА, а е „ВСЕКИ“\n2:1+4 КРАЙ без отворен блок");
        addRow("wait separator", "ИЗЧАКАЙ преглед „x“", "",
               "1:17+3 очаква се „;“ и въпросът (ИЗЧАКАЙ възел; „въпрос“; [„Да“; „Не“]), а е текст „x“");
        addRow("report in parallel", "р = ПАРАЛЕЛНО ЗА ВСЕКИ х В а\n  ОТЧЕТ х\n  ИЗЧАКАЙ в; „?“\n  ПАРАЛЕЛНО ЗА i ОТ 1 ДО 2\n  КРАЙ\nКРАЙ",
               "р = (ПАРАЛЕЛНО х В а {ОТЧЕТ х; (ИЗЧАКАЙ в \"?\"); (ПАРАЛЕЛНО i ОТ 1 ДО 2 {})})",
               "2:3+5 ОТЧЕТ не се пише в ПАРАЛЕЛНО - клоновете само връщат резултат с ВЪРНИ\n"
               "3:3+7 ИЗЧАКАЙ не се пише в ПАРАЛЕЛНО - клоновете само връщат резултат с ВЪРНИ\n"
               "4:3+9 ПАРАЛЕЛНО в ПАРАЛЕЛНО не е позволено\n"
               "3:11+1 възелът „в“ не е обявен - скриптът няма блок СХЕМА");
    }
    void errors()
    {
        compareParseRow();
    }

    void lowerCaseKeywordOffersFix()
    {
        const auto p = Parser::parse(QStringLiteral("докато x"), Dialect::scientist());
        // QCOMPARE leaves the function when it fails, so the at(0) below is never reached with an
        // empty list.
        QCOMPARE(p->diagnostics.size(), 1);
        // The fix is the bare replacement word, kept apart from the message so that it can be used
        // without taking the message to pieces.
        QCOMPARE(p->diagnostics.at(0).fix, QStringLiteral("ДОКАТО"));
    }

    void pureCode_data()
    {
        addParseColumns();
        // The ЗАДАЧА head turns the script into code that is only evaluated, so commands with an
        // outside effect are refused but stay in the tree. ИЗЧАКАЙ breaks two rules and gets two
        // messages. The last three complaints are about things the script lacks, which have no
        // place in the text, hence 0:0+1.
        addRow("say in a task", "ЗАДАЧА „з“\nФУНКЦИЯ ф()\n  КАЖИ 1\n  ИЗЧАКАЙ в; „?“\n  ЛОГ 1\nКРАЙ",
               "ФУНКЦИЯ ф() {КАЖИ 1; (ИЗЧАКАЙ в \"?\"); ЛОГ 1}",
               "3:3+4 КАЖИ не се пише в оценяван код - той само смята\n"
               "4:3+7 ИЗЧАКАЙ не се пише в оценяван код - той само смята\n"
               "4:3+7 ИЗЧАКАЙ се пише в метода - възлите са на неговата СХЕМА\n"
               "5:3+3 ЛОГ не се пише в оценяван код - той само смята"
               "\n0:0+1 задачата иска функция оцени(вход)\n0:0+1 задачата иска функция входове(набор)\n0:0+1 задачата не казва какво се развива - добавете РАЗВИВА име_на_функция в главата");
        // In a library of ФУНКЦИИ only РАБОТИ is refused. РАЗДЕЛ and ИЗГЛЕД pass without a
        // message, although РАЗДЕЛ opens a block just like РАБОТИ.
        addRow("library work", "ФУНКЦИИ „ф“\nФУНКЦИЯ ф()\n  РАБОТИ x\n  КРАЙ\n  РАЗДЕЛ „а“\n  КРАЙ\n  ИЗГЛЕД ЧАТ\nКРАЙ",
               "ФУНКЦИЯ ф() {РАБОТИ x {}; РАЗДЕЛ \"а\" {}; ИЗГЛЕД ЧАТ}",
               "3:3+6 РАБОТИ се пише в метода - общите функции показват на възела, от който са викани");
    }
    void pureCode()
    {
        compareParseRow();
    }

    void experimentAllowsLog()
    {
        const Parsed p = parse(QStringLiteral("ЛОГ 1\nКАЖИ 2"), Dialect::experiment());
        QCOMPARE(p.diagnostics, QStringLiteral("2:1+4 КАЖИ не се пише в оценяван код - той само смята"));
    }

    void functions_data()
    {
        addParseColumns();
        addRow("defaults", "ФУНКЦИЯ ф(а; б = 2; в = 3)\nКРАЙ", "ФУНКЦИЯ ф(а; б=2; в=3) {}");
        addRow("default without from", "ФУНКЦИЯ ф(к = 32)\nКРАЙ", "ФУНКЦИЯ ф(к=32) {}");
        // A plain parameter may not follow one with a default. Column 18 is the б itself, and the
        // whole function is dropped.
        addRow("default then plain", "ФУНКЦИЯ ф(а = 1; б)\nКРАЙ", "",
               "1:18+1 параметрите с подразбиране са накрая\n2:1+4 КРАЙ без отворен блок");
        addRow("repeated parameter", "ФУНКЦИЯ ф(а; а)\n  x = 1\nКРАЙ", "x = 1",
               "1:14+1 параметърът „а“ е повече от веднъж\n3:1+4 КРАЙ без отворен блок");
        // The missing parenthesis is placed right after the name, at column 10, and the message
        // says that the line ended. The rows for a missing separator above speak of the end of the
        // script instead.
        addRow("no parameter list", "ФУНКЦИЯ ф\nКРАЙ", "",
               "1:10+1 очаква се „(“ след името на функцията (краят на реда)\n2:1+4 КРАЙ без отворен блок");
        addRow("missing separator", "ФУНКЦИЯ ф(а б)\nКРАЙ", "",
               "1:13+1 очаква се „)“, а е „б“\n2:1+4 КРАЙ без отворен блок");
        addRow("header text", "ФУНКЦИЯ ф() x\nКРАЙ", "",
               "1:13+1 неочаквано „x“ - тялото на ФУНКЦИЯ е на следващите редове и завършва с КРАЙ\n2:1+4 КРАЙ без отворен блок");
        addRow("body errors keep the function", "ФУНКЦИЯ ф()\n  x = \n  )\n  ВЪРНИ 1\nКРАЙ", "ФУНКЦИЯ ф() {ВЪРНИ 1}",
               "3:3+1 очаква се стойност, а е „)“");
    }
    void functions()
    {
        compareParseRow();
    }

    void positions()
    {
        const auto p = Parser::parse(QStringLiteral("\n\n\n\n\n\n  АКО а\n    x = 1\n  КРАЙ\nВЪРНИ\nВЪРНИ  \nИЗБЕРИ а\n СЛУЧАЙ 1; 2\nКРАЙ"),
                                     Dialect::scientist());
        QVERIFY(p->diagnostics.isEmpty());
        const auto& s = p->statements.statements;
        QCOMPARE(s.at(0)->line, 7);
        QCOMPARE(s.at(0)->column, 3);
        QCOMPARE(s.at(0)->offset, 8);
        // A block's length runs from its first keyword to the end of its КРАЙ, with the line
        // breaks and indents between them.
        QCOMPARE(s.at(0)->length, QStringLiteral("АКО а\n    x = 1\n  КРАЙ").size());
        QCOMPARE(s.at(1)->length, 5);
        // The second ВЪРНИ has two spaces after it, and they must not count: the length stays 5,
        // as for the one before.
        QCOMPARE(s.at(2)->length, 5);
        // The cast relies on the order of the commands in the text: АКО, two ВЪРНИ, then ИЗБЕРИ at
        // index 3. The clause's own length stops at the end of its line.
        const auto& clause = static_cast<const SwitchStmt*>(s.at(3).get())->cases.at(0);
        QCOMPARE(clause.line, 13);
        QCOMPARE(clause.length, QStringLiteral("СЛУЧАЙ 1; 2").size());
        const auto* work = Parser::parse(QStringLiteral("РАБОТИ  идеи\nКРАЙ"), Dialect::scientist())->statements.statements.at(0).get();
        Q_UNUSED(work);
        // The program stays in a variable because w points into its tree. Two spaces follow
        // РАБОТИ, so the node's name starts at offset 6 + 2 = 8, which separates its position from
        // that of the command.
        const auto program = Parser::parse(QStringLiteral("РАБОТИ  идеи\nКРАЙ"), Dialect::scientist());
        const auto* w = static_cast<const WorkStmt*>(program->statements.statements.at(0).get());
        QCOMPARE(w->nodePosition.offset, 8);
        QCOMPARE(w->nodePosition.length, 4);
    }

    void deepNesting_data()
    {
        QTest::addColumn<QString>("text");
        // Each row deepens the input by a different route. Unclosed brackets would be an error
        // anyway, so the closed variant in the next row matters: its text is well formed and only
        // a limit can reject it.
        QTest::newRow("parentheses") << QStringLiteral("x = ") + repeat(QStringLiteral("("), 100000);
        QTest::newRow("closed parentheses") << QStringLiteral("x = ") + repeat(QStringLiteral("("), 100000) + QStringLiteral("1")
                                                   + repeat(QStringLiteral(")"), 100000);
        QTest::newRow("brackets") << QStringLiteral("x = ") + repeat(QStringLiteral("["), 100000);
        QTest::newRow("braces") << QStringLiteral("x = ") + repeat(QStringLiteral("{а: "), 100000);
        QTest::newRow("minus signs") << QStringLiteral("x = ") + repeat(QStringLiteral("-"), 100000) + QStringLiteral("1");
        QTest::newRow("not words") << QStringLiteral("x = ") + repeat(QStringLiteral("НЕ "), 100000) + QStringLiteral("а");
        // Powers, sums and member accesses need no brackets: they make one long chain, and the
        // tree can still become as deep as the chain is long. Either of the two limit messages is
        // accepted for any row.
        QTest::newRow("powers") << QStringLiteral("x = 2") + repeat(QStringLiteral(" ^ 2"), 100000);
        QTest::newRow("sums") << QStringLiteral("x = 1") + repeat(QStringLiteral(" + 1"), 100000);
        QTest::newRow("members") << QStringLiteral("x = а") + repeat(QStringLiteral(".б"), 100000);
        QTest::newRow("blocks") << repeat(QStringLiteral("АКО а\n"), 100000);
        QTest::newRow("sum calls") << QStringLiteral("x = ") + repeat(QStringLiteral("СУМА("), 100000);
    }
    void deepNesting()
    {
        // Deep input must end in a diagnostic, not in a stack overflow.
        QFETCH(QString, text);
        const auto p = Parser::parse(text, Dialect::scientist());
        QVERIFY(p->hasErrors());
        // Other messages may come with the limit, for example about brackets never closed, so the
        // whole list is searched and not just its first entry.
        bool limitReported = false;
        for (const Diagnostic& d : p->diagnostics) {
            // The numbers 200 and 2000 are part of the compared wording. Raising a limit in the
            // parser means changing these texts, and the sizes in the tests below that are chosen
            // around the limits.
            if (d.message.startsWith(QStringLiteral("твърде дълбоко влагане – най-много 200 нива"))
                || d.message.startsWith(QStringLiteral("изразът е твърде дълъг – най-много 2000 действия")))
                limitReported = true;
        }
        QVERIFY(limitReported);
    }

    void nestedTexts()
    {
        // A quoted text inside {…} ends at its first closing quote, so deeply
        // nested texts fall apart into plain errors; none may crash.
        for (const QString& open : {QStringLiteral("„{"), QStringLiteral("„{ф(")}) {
            const QString text = QStringLiteral("x = ") + repeat(open, 5000) + QStringLiteral("1");
            QVERIFY(Parser::parse(text, Dialect::scientist())->hasErrors());
        }
        // One text inside another does work: the inner „{1}“ ends at its own closing quote, and
        // the rest closes the call, the braces and the outer text.
        const auto p = Parser::parse(QStringLiteral("x = „{ф(„{1}“)}“"), Dialect::scientist());
        QCOMPARE(SyntaxPrinter::program(*p), QStringLiteral("x = text({call(ф text({1}))})"));
    }

    void largeCommandsWithinTheLimits_data()
    {
        QTest::addColumn<QString>("text");
        QString records = QStringLiteral("x = [");
        // QString::arg replaces every %1 in the template, so both the name and the mark get the
        // number i. The separator after the last record stays in front of the closing bracket and
        // must be accepted.
        for (int i = 0; i < 1001; ++i)
            records += QStringLiteral("{име: „а%1“; оценка: %1 * 2 + 1}; ").arg(i);
        QTest::newRow("list of 1001 records") << records + QStringLiteral("]");
        QString block = QStringLiteral("x = ТЕКСТ\n");
        // Two interpolations a line make 3000 small expressions in one command. Each stands on its
        // own, so together they must not count as one chain.
        for (int i = 0; i < 1500; ++i)
            block += QStringLiteral("  ред {а + %1} и {б.в[1] & „г“}\n").arg(i);
        QTest::newRow("text block with many interpolations") << block + QStringLiteral("КРАЙ");
        // The first condition and 1099 more make 1100 terms. Counting each ИЛИ and each = would
        // give 2199, above 2000, so the row passes only if the comparisons beside each other are
        // not added up.
        QString where = QStringLiteral("x = ВЗЕМИ [а] ОТ т КЪДЕТО [а] = 0");
        for (int i = 1; i < 1100; ++i)
            where += QStringLiteral(" ИЛИ [а] = %1").arg(i);
        QTest::newRow("1100 ИЛИ terms") << where;
        // The outer chain has 700 additions and the arguments hold 1400 more, 2100 in all.
        // Arguments of neighbouring calls do not deepen one another, so no limit may be reported.
        QTest::newRow("many calls side by side")
            << QStringLiteral("x = ") + repeat(QStringLiteral("ф(1 + 2 + 3) + "), 700) + QStringLiteral("1");
        QTest::newRow("many sum calls joined")
            << QStringLiteral("x = ") + repeat(QStringLiteral("СУМА([1; 2]) + "), 600) + QStringLiteral("1");
    }
    void largeCommandsWithinTheLimits()
    {
        // Size alone is no threat to the stack: only long chains and deep nesting are bounded.
        QFETCH(QString, text);
        const auto p = Parser::parse(text, Dialect::scientist());
        // Comparing the printed diagnostics with an empty text, instead of asking hasErrors(),
        // makes a failure show the unexpected message.
        QCOMPARE(SyntaxPrinter::diagnostics(p->diagnostics), QString());
    }

    void nestedChainsAddUp()
    {
        // Chains inside chains deepen the tree together, wherever the inner one stands.
        const QString inner = QStringLiteral("(1") + repeat(QStringLiteral(" + 1"), 1200) + QStringLiteral(")");
        // Each chain has 1200 steps and would pass alone, but together they reach 2400, over the
        // limit of 2000. The inner one is tried as the first operand, as the last operand and as
        // an index after a chain of member accesses.
        for (const QString& text : {QStringLiteral("x = ") + inner + repeat(QStringLiteral(" + 1"), 1200),
                                    QStringLiteral("x = 1") + repeat(QStringLiteral(" + 1"), 1200) + QStringLiteral(" + ")
                                        + inner,
                                    QStringLiteral("x = а") + repeat(QStringLiteral(".б"), 1200) + QStringLiteral("[")
                                        + inner + QStringLiteral("]")}) {
            const auto p = Parser::parse(text, Dialect::scientist());
            // Exactly one message is expected: hitting the limit must not set off further errors
            // from the rest of the same command.
            QCOMPARE(p->diagnostics.size(), 1);
            QVERIFY(p->diagnostics.at(0).message.startsWith(
                QStringLiteral("изразът е твърде дълъг – най-много 2000 действия едно след друго")));
        }
    }

    void limitsPassThroughFallbacks_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("meaning");
        // СУМА( can begin a call or an aggregate that ends with ОТ. Here ОТ belongs to СРЕДНО
        // inside, so СУМА must come out as a call around that aggregate.
        QTest::newRow("aggregate inside a sum call")
            << QStringLiteral("СУМА(СРЕДНО([а]) ОТ т)") << QStringLiteral("CALL(СУМА (СРЕДНО [а]@а!row ОТ т))");
        QTest::newRow("one-name list") << QStringLiteral("[а]") << QStringLiteral("[а]@а");
    }
    void limitsPassThroughFallbacks()
    {
        // At any nesting the text keeps its meaning, or the depth limit is reported.
        QFETCH(QString, inner);
        QFETCH(QString, meaning);
        int reported = 0;
        // The 15 depths from 185 to 199 lie just under the limit of 200. The inner text adds
        // levels of its own, so the limit is crossed somewhere inside this range.
        for (int k = 185; k < 200; ++k) {
            const QString text = QStringLiteral("x = ") + repeat(QStringLiteral("("), k) + inner
                + repeat(QStringLiteral(")"), k);
            const auto p = Parser::parse(text, Dialect::scientist());
            if (p->hasErrors()) {
                QCOMPARE(p->diagnostics.size(), 1);
                QVERIFY(p->diagnostics.at(0).message.startsWith(QStringLiteral("твърде дълбоко влагане")));
                ++reported;
            } else {
                QCOMPARE(SyntaxPrinter::program(*p), QStringLiteral("x = ") + meaning);
            }
        }
        // Both outcomes must occur. With 0 or 15 reports the range would no longer straddle the
        // limit, and the loop would check only one of its branches.
        QVERIFY(reported > 0 && reported < 15);
    }

    void nestedAggregatesKeepTheirMeaning()
    {
        QString text = QStringLiteral("[а]");
        // Every round adds two nested functions, so 95 rounds make 190 levels, just below 200.
        // Reading the inside again for each possible meaning of СУМА( would double the work in
        // every round, so the test also depends on the parser not doing that.
        for (int i = 0; i < 95; ++i)
            text = QStringLiteral("СУМА(СРЕДНО(%1) ОТ т)").arg(text);
        const auto p = Parser::parse(QStringLiteral("x = ") + text, Dialect::scientist());
        QCOMPARE(SyntaxPrinter::diagnostics(p->diagnostics), QString());
        // The expected text is built from the inside out, just like the script. The innermost list
        // already stands inside an aggregate, hence !row, which the same list lacks outside one.
        QString expected = QStringLiteral("[а]@а!row");
        for (int i = 0; i < 95; ++i)
            expected = QStringLiteral("CALL(СУМА (СРЕДНО %1 ОТ т))").arg(expected);
        QCOMPARE(SyntaxPrinter::program(*p), QStringLiteral("x = ") + expected);
    }

    void manySignedValues()
    {
        // Signs on list items do not deepen the tree and must not hit the limit.
        const QString text = QStringLiteral("x = [") + repeat(QStringLiteral("-1; "), 5000) + QStringLiteral("]");
        const auto p = Parser::parse(text, Dialect::scientist());
        QCOMPARE(SyntaxPrinter::diagnostics(p->diagnostics), QString());
    }

    void nestingWithinTheLimit()
    {
        // Both limits are approached in one command, with 150 of 200 levels and 1500 of 2000
        // additions, and the brackets sit at the deep left end of the chain.
        const QString text = QStringLiteral("x = ") + repeat(QStringLiteral("("), 150) + QStringLiteral("1")
            + repeat(QStringLiteral(")"), 150) + repeat(QStringLiteral(" + 1"), 1500);
        const auto p = Parser::parse(text, Dialect::scientist());
        QCOMPARE(SyntaxPrinter::diagnostics(p->diagnostics), QString());
        // The command must also be present in the tree, not merely pass without a message.
        // size_t(1) is there because QCOMPARE wants both sides to have the same type.
        QCOMPARE(p->statements.statements.size(), size_t(1));
    }
};

// The tests need no windows, so a QCoreApplication is enough. The class with Q_OBJECT is defined
// in this source file, which is why the generated moc file has to be included after it.
QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
