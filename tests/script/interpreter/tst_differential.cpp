// The interpreter's compact code against the tree walker alone, and both
// against the plain path. Function bodies and the top level run as
// compact code, which hands the tree walker whatever it does not compile:
// random programs run both ways must give the same log lines, checkpoints,
// errors, step counts and globals, also when cancelled at any step. And
// the interpreter's shortcuts against its plain path. Lists and texts grow
// in place when the variable holds the only reference, a chain of & makes
// its text once instead of one text per join, and repeated values
// are found by hashing; these must give exactly what building a new value
// and comparing with every kept one would give. Random programs built from
// the forms the shortcuts serve run with names resolved to slots (where
// the shortcuts apply) and looked up by name at each use (where they never
// do): every log line, the error and the step count must agree. The
// hashed search for repeats (УНИКАЛНИ, СТОЙНОСТИТЕ НА) is checked against a
// plain scan over random values chosen to sit on the edges of the
// language's equality.
#include "script/interpreter/DistinctValues.h"
#include "script/interpreter/RecordingHost.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>

using namespace InterpreterTesting;
using Script::Value;

namespace {

// The random choices the program makers share.
class RandomChoices
{
public:
    explicit RandomChoices(unsigned seed) : m_random(seed) {}

protected:
    int pick(int n) { return int(m_random() % unsigned(n)); }
    QString oneOf(std::initializer_list<const char*> choices)
    {
        return QString::fromUtf8(*(choices.begin() + pick(int(choices.size()))));
    }

    std::mt19937 m_random;
};

class ProgramMaker : RandomChoices
{
public:
    explicit ProgramMaker(unsigned seed) : RandomChoices(seed) {}

    QString program()
    {
        QStringList lines{
            QStringLiteral("л = [1; „а“]"),
            QStringLiteral("т = „x“"),
            QStringLiteral("м = [0]"),
            QStringLiteral("т2 = [{к: 1; в: „а“}; {к: 2; в: „б“}]"),
            QStringLiteral("ч = 0"),
            QStringLiteral("ФУНКЦИЯ ф(н)"),
            QStringLiteral("  ГЛОБАЛНА л"),
            QStringLiteral("  ГЛОБАЛНА т"),
            QStringLiteral("  ГЛОБАЛНА м"),
            QStringLiteral("  ГЛОБАЛНА т2"),
        };
        const int effects = pick(3);
        for (int i = 0; i < effects; ++i)
            lines << QStringLiteral("  ") + oneOf({"т = т & „!“", "л = ДОБАВИ(л; н)", "м = л", "м = т", "ЛОГ т",
                                                  "ЛОГ ДЪЛЖИНА(л)", "л = [н]", "т = „нов“", "л += [н]",
                                                  "т2 = ДОБАВИ(т2; {к: н; в: т})"});
        lines << QStringLiteral("  ВЪРНИ ") + oneOf({"н", "т", "л", "НИЩО", "[н]", "„к{н}“"});
        lines << QStringLiteral("КРАЙ");
        // Recursion whose conditions compare numbers, texts and НИЩО.
        lines << QStringLiteral("ФУНКЦИЯ р(н; к = 1)");
        lines << QStringLiteral("  АКО ") + condition(QStringLiteral("н"));
        lines << QStringLiteral("    ВЪРНИ к");
        lines << QStringLiteral("  КРАЙ");
        lines << QStringLiteral("  АКО н < 1 ИЛИ н > 6");
        lines << QStringLiteral("    ВЪРНИ н");
        lines << QStringLiteral("  КРАЙ");
        lines << QStringLiteral("  ВЪРНИ р(н - 1; к + 1) + р(н - 2)");
        lines << QStringLiteral("КРАЙ");
        const int statements = 4 + pick(12);
        for (int i = 0; i < statements; ++i) {
            if (pick(4) == 0) {
                lines << QStringLiteral("ЗА i ОТ 1 ДО %1").arg(1 + pick(4));
                const int inner = 1 + pick(3);
                for (int j = 0; j < inner; ++j)
                    lines << QStringLiteral("  ") + statement();
                lines << QStringLiteral("КРАЙ");
            } else if (pick(8) == 0) {
                // Loops walk their list where it lies until something changes it.
                lines << QStringLiteral("ЗА ВСЕКИ е В ") + oneOf({"л", "т2", "УНИКАЛНИ(л)", "м"});
                const int inner = 1 + pick(2);
                for (int j = 0; j < inner; ++j)
                    lines << QStringLiteral("  ")
                            + oneOf({"ЛОГ е", "л = ДОБАВИ(л; е)", "л = л + [е]", "т = т & е", "л[1] = е", "л += [е]",
                                     "м = л", "е = 5", "ЛОГ ф(е)", "ЛОГ е; л", "т = т & е.в & „ “",
                                     "ч = ПОЛЕ_НА(е; „к“; 0) + ч", "ч = ПОЛЕ_НА(е; е.в; 2) * 2",
                                     "ч = ПОЛЕ_НА(е; „ к “) - 1", "е[„к“] = ПОЛЕ_НА(е; „к“) + 1"});
                lines << QStringLiteral("КРАЙ");
            } else {
                lines << statement().replace(QStringLiteral("i"), QStringLiteral("7"));
            }
        }
        lines << QStringLiteral("ЛОГ л; т; м; т2; ч");
        return lines.join(u'\n') + u'\n';
    }

private:
    QString item()
    {
        return pick(12) == 0 ? QStringLiteral("НИЩО")
                             : oneOf({"i", "„т“", "ф(i)", "л", "т", "{к: i}", "[i]", "м", "ДЪЛЖИНА(л)", "i * 2", "л[i] * 2"});
    }
    // A condition over a number variable and the program's values.
    QString condition(const QString& number)
    {
        const auto operand = [&] {
            return pick(3) == 0 ? number
                                : oneOf({"2", "2,0000000001", "„2“", "НИЩО", "ДЪЛЖИНА(л)", "т", "л[1]", "ИСТИНА",
                                         "т2[1].в", "т2[2][„к“]", "м[1]"});
        };
        const auto comparison = [&] {
            return QStringLiteral("%1 %2 %3").arg(operand(), oneOf({"=", "<>", "<", "<=", ">", ">="}), operand());
        };
        switch (pick(4)) {
        case 0:
            return comparison() + QStringLiteral(" И ") + comparison();
        case 1:
            return comparison() + QStringLiteral(" ИЛИ (") + comparison() + u')';
        case 2:
            return QStringLiteral("НЕ ") + comparison();
        default:
            return comparison();
        }
    }

    QString statement()
    {
        switch (pick(20)) {
        case 18:
            return QStringLiteral("ЛОГ %1 & %2 & „|“ & %3").arg(item(), item(), item());
        case 19:
            return QStringLiteral("м = %1 & (%2 & %3)").arg(item(), item(), item());
        case 16:
        case 17:
            return QStringLiteral("ч %1= %2").arg(oneOf({"+", "-"}), oneOf({"i", "л[1]", "ДЪЛЖИНА(т)", "„2“", "10 ^ 308"}));
        case 14:
            return QStringLiteral("АКО %1\n  ЛОГ %2\nКРАЙ").arg(condition(QStringLiteral("i")), item());
        case 15:
            return QStringLiteral("ЛОГ р(%1)").arg(oneOf({"i", "5", "„3“", "НИЩО", "ДЪЛЖИНА(л)"}));
        case 0:
        case 1:
            return QStringLiteral("л = ДОБАВИ(л; %1)").arg(item());
        case 2:
            return QStringLiteral("л = л + %1").arg(oneOf({"[i]", "ф(i)", "[т]", "л", "[ф(i); i]", "м", "[i; i]"}));
        case 3:
            return QStringLiteral("л += [%1]").arg(item());
        case 4:
            return QStringLiteral("т = т & %1").arg(item());
        case 5:
            return (pick(2) ? QStringLiteral("т = т + %1") : QStringLiteral("т += %1")).arg(item());
        case 6:
            return QStringLiteral("т = т & %1 & %2").arg(item(), item());
        case 7:
            return oneOf({"м = л", "м = т", "м = [л]", "л = м", "т = ТЕКСТ(л)", "м = НИЩО"});
        case 8:
            return QStringLiteral("л[1] = %1").arg(item());
        case 9:
            return QStringLiteral("ЛОГ ") + oneOf({"л", "т", "м", "УНИКАЛНИ(л)", "СТОЙНОСТИТЕ НА [в] В т2"});
        case 10:
            return QStringLiteral("т2 = ДОБАВИ(т2; %1)").arg(oneOf({"{к: i; в: т}", "i", "{к: 1; в: „А “}"}));
        case 11:
            return QStringLiteral("%1 = ДОБАВИ(%1; %2)").arg(oneOf({"м", "м", "т"}), item());
        case 12:
            return QStringLiteral("л = ДОБАВИ(%1; %2)").arg(oneOf({"м", "л", "УНИКАЛНИ(л)"}), item());
        default:
            return QStringLiteral("ЛОГ ДЪЛЖИНА(л); ДЪЛЖИНА(т)");
        }
    }

};

// Arithmetic and comparisons over numbers, list items, fields and their
// mix with values that are not numbers: the forms worked out without
// values, with the errors (division by zero, results out of range, indexes
// outside the list, operands that are not numbers) in every position.
class ArithmeticMaker : RandomChoices
{
public:
    explicit ArithmeticMaker(unsigned seed) : RandomChoices(seed) {}

    QString program()
    {
        QStringList lines{
            QStringLiteral("а = 3"),
            QStringLiteral("б = -0,5"),
            QStringLiteral("т = „4“"),
            QStringLiteral("н = НИЩО"),
            QStringLiteral("л = [1; 2; 3; „x“; 5; 2,5]"),
            QStringLiteral("з = {x: 7; y: 0; т: „а“}"),
            QStringLiteral("с = 0"),
            QStringLiteral("ЗА i ОТ 1 ДО %1").arg(60 + pick(100)),
        };
        const int statements = 2 + pick(5);
        for (int k = 0; k < statements; ++k) {
            const QString body = statement();
            // Most of them inside ОПИТАЙ, so that a run goes on past its errors.
            if (pick(5) != 0)
                lines << QStringLiteral("  ОПИТАЙ\n    %1\n  ПРИ ГРЕШКА г\n    ЛОГ „уловена: “ & г\n  КРАЙ").arg(body);
            else
                lines << QStringLiteral("  ") + body;
        }
        lines << QStringLiteral("КРАЙ");
        lines << QStringLiteral("ЛОГ а; б; с; л; з");
        return lines.join(u'\n') + u'\n';
    }

private:
    QString operand(int depth)
    {
        if (depth > 3 || pick(3) == 0)
            return oneOf({"i", "а", "б", "2", "0", "0,5", "10 ^ 308", "з.x", "з.y", "л[1]", "л[-1]", "л[i % 6 + 1]",
                          "т", "н", "з.т", "з.нема", "л[4]", "л[7]", "л[а / 2]", "ДЪЛЖИНА(л)", "ИСТИНА"});
        switch (pick(4)) {
        case 0:
            return QStringLiteral("-") + operand(depth + 1);
        case 1:
            return QStringLiteral("л[%1]").arg(expression(depth + 1));
        default:
            return QStringLiteral("(%1)").arg(expression(depth + 1));
        }
    }
    QString expression(int depth)
    {
        QString e = operand(depth);
        const int terms = pick(3);
        for (int k = 0; k < terms; ++k)
            e += QStringLiteral(" %1 %2").arg(oneOf({"+", "-", "*", "/", "%", "^", "+", "*"}), operand(depth));
        return e;
    }
    QString statement()
    {
        switch (pick(6)) {
        case 0:
            return QStringLiteral("ЛОГ ") + expression(0);
        case 1:
            return QStringLiteral("с += ") + expression(0);
        case 2:
            return QStringLiteral("АКО %1 %2 %3\n    ЛОГ i\n  КРАЙ")
                .arg(expression(1), oneOf({"=", "<>", "<", "<=", ">", ">="}), expression(1));
        case 3:
            return QStringLiteral("л[%1] = %2").arg(oneOf({"2", "i % 6 + 1", "-1"}), expression(1));
        case 4: {
            // A chain longer than the depth worked out at once.
            QStringList terms;
            const int n = 20 + pick(40);
            for (int k = 0; k < n; ++k)
                terms << (pick(8) == 0 ? oneOf({"т", "л[i % 6 + 1]", "1 / 0", "з.т"}) : oneOf({"i", "а", "з.x", "1"}));
            return QStringLiteral("ЛОГ ") + terms.join(QStringLiteral(" + "));
        }
        default:
            return QStringLiteral("а = %1").arg(expression(1));
        }
    }

};

// Programs in the forms the compact code compiles, and the statements it
// hands to the tree walker around and inside them: functions with
// parameters, locals, recursion and ВЪРНИ inside loops, the three loops
// with ПРЕКЪСНИ and ПРОДЪЛЖИ (also from inside ИЗБЕРИ and ОПИТАЙ), АКО
// chains with И, ИЛИ and НЕ, calls inside expressions and conditions,
// globals set from functions, lists and fields grown in place, ПАРАЛЕЛНО
// branches calling functions, and values that are not numbers, missing
// variables and broken operations where numbers are expected.
class CompactMaker : RandomChoices
{
public:
    // `growing`: lists, elements and texts grow twice as often, so that
    // programs run under a small list or text limit reach it in every form.
    explicit CompactMaker(unsigned seed, bool growing = false) : RandomChoices(seed), m_growing(growing) {}

    QString program()
    {
        QStringList lines{
            QStringLiteral("г = 0"),
            QStringLiteral("х = 2"),
            QStringLiteral("т = „а“"),
            QStringLiteral("л = [1; 2; 3]"),
            QStringLiteral("м = л"),
            QStringLiteral("з = {к: „б“; ч: 4}"),
            QStringLiteral("гр = {а: []; б: [1]}"),
            QStringLiteral("лл = [[1]; [2; 3]]"),
            QStringLiteral("н = НИЩО"),
            QStringLiteral("i = 1"),
            QStringLiteral("ч = {а: 1; б: 2}"),
            QStringLiteral("зз = [{к: „Б“; ч: 1}; {к: 2; ч: „в“}]"),
            QStringLiteral("тт = „ Аб. в “"),
        };
        // Functions: one with locals and loops, a recursive one, one that
        // sets a global.
        lines << QStringLiteral("ФУНКЦИЯ ф(п; к)");
        m_inFunction = true;
        m_locals = {QStringLiteral("п"), QStringLiteral("к"), QStringLiteral("а"), QStringLiteral("б")};
        lines << QStringLiteral("  а = %1").arg(number(1));
        lines << QStringLiteral("  б = [к]");
        block(lines, 1, 2 + pick(4), 0);
        lines << QStringLiteral("  ВЪРНИ ") + value(1);
        lines << QStringLiteral("КРАЙ");
        lines << QStringLiteral("ФУНКЦИЯ р(п)");
        lines << QStringLiteral("  АКО п < 1 ИЛИ п > %1").arg(3 + pick(5));
        lines << QStringLiteral("    ВЪРНИ ") + oneOf({"п", "1", "„1“", "НИЩО", "[п]", "п * 2"});
        lines << QStringLiteral("  КРАЙ");
        lines << QStringLiteral("  ВЪРНИ р(п - 1) ") + oneOf({"+", "-", "*", "+", "&"}) + QStringLiteral(" р(п - 2)");
        lines << QStringLiteral("КРАЙ");
        lines << QStringLiteral("ФУНКЦИЯ гл(п)");
        lines << QStringLiteral("  ГЛОБАЛНА г");
        lines << QStringLiteral("  ГЛОБАЛНА л");
        lines << QStringLiteral("  г ") + oneOf({"+=", "-=", "="}) + QStringLiteral(" п");
        lines << QStringLiteral("  ") + oneOf({"л = ДОБАВИ(л; п)", "л += [п]", "ЛОГ г", "г = г * 2"});
        lines << QStringLiteral("  ВЪРНИ г");
        lines << QStringLiteral("КРАЙ");
        m_inFunction = false;
        m_locals = {};
        const int statements = 4 + pick(10);
        for (int k = 0; k < statements; ++k) {
            // Most inside ОПИТАЙ, so that a run goes on past its errors.
            if (pick(4) == 0) {
                statement(lines, 0, 0);
                continue;
            }
            lines << QStringLiteral("ОПИТАЙ");
            statement(lines, 1, 1);
            lines << QStringLiteral("ПРИ ГРЕШКА грешка");
            lines << QStringLiteral("  ЛОГ „уловена: “ & грешка");
            lines << QStringLiteral("КРАЙ");
        }
        lines << QStringLiteral("ЛОГ г; х; т; л; м; з; гр; лл; ч");
        return lines.join(u'\n') + u'\n';
    }

private:
    // A variable this context may read.
    QString variable()
    {
        if (m_inFunction && pick(3) != 0)
            return m_locals.at(pick(int(m_locals.size())));
        // Mostly numbers; now and then a value that is none.
        return pick(6) == 0 ? oneOf({"т", "н", "л", "з.к", "у", "ч[„в“]"})
                            : oneOf({"г", "х", "х", "л[1]", "з.ч", "л[-1]", "i", "ч[„а“]", "ч[т]", "ч[з.к]"});
    }
    QString number(int depth)
    {
        if (depth > 2 || pick(3) == 0)
            return pick(2) == 0 ? variable()
                : pick(8) == 0  ? oneOf({"10 ^ 308", "„3“", "ИСТИНА", "0"})
                                : oneOf({"1", "2", "3", "0,5", "-1", "7"});
        switch (pick(6)) {
        case 0:
            return QStringLiteral("р(%1)").arg(oneOf({"3", "4", "х", "2"}));
        case 1:
            return QStringLiteral("ф(%1; %2)").arg(number(depth + 1), number(depth + 1));
        case 2:
            return QStringLiteral("-") + number(depth + 1);
        case 3:
            return QStringLiteral("ДЪЛЖИНА(%1)")
                .arg(oneOf({"л", "т", "гр.б", "м", "РАЗДЕЛИ(тт; „ “)", "ЗАМЕНИ(т; „а“; т)", "ДОБАВИ(л; р(2))"}));
        case 4:
            // A built-in over a user function's value, or a function of
            // arithmetic, now and then outside its domain.
            if (pick(2) == 0)
                return QStringLiteral("%1(%2)").arg(oneOf({"КОРЕН", "LN", "EXP", "АБС"}), number(depth + 1));
            return QStringLiteral("%1(%2; %3)")
                .arg(oneOf({"МАКС", "МИН"}), number(depth + 1), oneOf({"ф(1; 2)", "гл(х)", "р(2)", "ф(х; л)"}));
        default:
            return QStringLiteral("(%1 %2 %3)")
                .arg(number(depth + 1), oneOf({"+", "-", "*", "/", "%", "+", "*", "^"}), number(depth + 1));
        }
    }
    QString value(int depth)
    {
        switch (pick(8)) {
        case 0:
            return oneOf({"т", "л", "з", "[1; т]", "„x{х}“", "НИЩО", "гр"});
        case 1:
            return QStringLiteral("гл(%1)").arg(number(depth + 1));
        case 2:
            // The text built-ins and texts with parts read from elements
            // and fields, now and then over a value that makes them fail.
            return oneOf({"ДОЛНИ(т)", "ГОРНИ(тт)", "ЗАМЕНИ(тт; „.“; „“)", "ЗАМЕНИ(т; „а“; „бб“)", "РАЗДЕЛИ(тт; „ “)",
                          "СЪЕДИНИ(л; „-“)", "СЪЕДИНИ(РАЗДЕЛИ(ДОЛНИ(тт); „ “); „+“)", "„{л[1]}-{ч[т]}“",
                          "„{лл[2]}|{зз[1].к}“", "„{зз[х].ч}{гр[„б“]}“", "„{зз[-1].к}{л[х]}“", "ДОЛНИ(л)",
                          "ЗАМЕНИ(т; „“; „х“)", "РАЗДЕЛИ(т; н)", "ГОРНИ(„{з.к}{зз[i].к}“)", "„{ч[з.к]}“", "т & „-“ & х", "„<“ & зз[1].к & л[х] & „>“",
                          "з.к & л[i + 1] & т & тт", "т & лл[1]", "х & л[х * 2] & н"});
        case 3:
            // A built-in whose argument calls a user function.
            return oneOf({"ДОБАВИ(л; р(2))", "СЪЕДИНИ([т; ф(1; т)]; „,“)", "ДОЛНИ(гл(х))", "ЗАМЕНИ(т; „а“; ф(1; 2))",
                          "МАКС(г; гл(1))", "ДОБАВИ(ДОБАВИ([]; ф(х; 1)); гл(2))"});
        default:
            return number(depth);
        }
    }
    QString condition(int depth)
    {
        const auto comparison = [&] {
            if (pick(3) == 0)
                return QStringLiteral("%1 %2 %3")
                    .arg(oneOf({"т", "ДОЛНИ(т)", "з.к", "тт", "зз[1].к", "„{х}“", "ГОРНИ(з.к)", "„б“", "зз[х].к",
                                "л[х + 1]", "ч[т]", "у", "НИЩО", "лл[х]", "зз[1].ч"}),
                         oneOf({"=", "<>", "<", ">="}),
                         oneOf({"„“", "„а“", "т", "„ б “", "„Б“", "х", "„a*“", "з.к", "зз[2].ч", "НИЩО", "ИСТИНА",
                                "„\\*“", "л[-1]", "1", "„а*“", "„?“"}));
            return QStringLiteral("%1 %2 %3").arg(number(2), oneOf({"=", "<>", "<", "<=", ">", ">="}), number(2));
        };
        switch (depth > 1 ? 4 : pick(8)) {
        case 0:
            return condition(depth + 1) + QStringLiteral(" И ") + condition(depth + 1);
        case 1:
            return condition(depth + 1) + QStringLiteral(" ИЛИ ") + condition(depth + 1);
        case 2:
            return QStringLiteral("НЕ (%1)").arg(condition(depth + 1));
        case 3:
            return oneOf({"р(х)", "ф(1; 2)", "т", "л", "н", "х В л", "т В ч", "з.к В гр", "т В гр", "н В ч",
                          "з.ч В ч", "т В л"});
        default:
            return comparison();
        }
    }
    // A place the context may assign.
    QString target()
    {
        if (m_inFunction)
            return m_locals.at(2 + pick(2));
        return oneOf({"г", "х", "т", "л", "м", "i"});
    }

    void block(QStringList& lines, int indent, int count, int depth)
    {
        for (int k = 0; k < count; ++k)
            statement(lines, indent, depth);
    }

    void statement(QStringList& lines, int indent, int depth)
    {
        const QString pad(indent * 2, u' ');
        const int kinds = depth > 2 ? 9 : 17;
        static constexpr int growth[] = {3, 4, 4, 6};
        switch (m_growing && pick(2) == 0 ? growth[pick(4)] : pick(kinds)) {
        case 0:
        case 1:
            lines << pad + QStringLiteral("%1 = %2").arg(target(), value(0));
            return;
        case 2:
            lines << pad + QStringLiteral("%1 %2 %3").arg(target(), oneOf({"+=", "-="}), number(1));
            return;
        case 3: {
            const QString list = m_inFunction ? QStringLiteral("б") : oneOf({"л", "м"});
            if (m_inFunction && pick(2) == 0)
                lines << pad + QStringLiteral("б = ") + oneOf({"[]", "[п]", "л", "НИЩО"});
            lines << pad
                    + QString::fromUtf8(*(std::initializer_list<const char*>{"%1 = ДОБАВИ(%1; %2)", "%1 += [%2]",
                                                                               "%1 = %1 + [%2]", "%1 = ДОБАВИ(%1; [%1; %2])"}
                                              .begin()
                                          + pick(4)))
                          .arg(list, oneOf({"х", "1", "„д“", "{к: 1}", "i * 2", "х / 0", "у", "[х]"}));
            return;
        }
        case 4: {
            // Mostly an element or a field the container has, now and then one it lacks.
            const int form = pick(8);
            const QString element = form < 4 ? oneOf({"гр[„а“]", "гр[„б“]", "гр[з.к]", "гр[т]", "гр.а"})
                : form < 7                   ? QStringLiteral("лл[%1]").arg(oneOf({"1", "2", "х", "-1"}))
                                             : QStringLiteral("%1[%2]").arg(oneOf({"з", "гр", "лл"}),
                                                                            oneOf({"„в“", "1", "т", "з.к"}));
            lines << pad
                    + QStringLiteral("%1 = ДОБАВИ(%1; %2)").arg(element, oneOf({"х", "1", "i", "„е“", "гр", "{к: х}"}));
            return;
        }
        case 5:
            if (pick(3) == 0) {
                // A count kept in a record's field, read and set by its key.
                const QString key = oneOf({"т", "з.к", "„а“", "„в“", "„ а “", "х", "„ч“"});
                const QString record = oneOf({"ч", "ч", "з", "л", "зз"});
                lines << pad
                        + QStringLiteral("%1[%2] = ПОЛЕ_НА(%1; %2%3)%4")
                              .arg(record, key, oneOf({"; 0", "", "; 1", "; „0“"}),
                                   oneOf({" + 1", " + х", " * 2 - 1", " + з.ч", " / 0", ""}));
                return;
            }
            if (pick(2) == 0) {
                lines << pad
                        + QStringLiteral("%1 = %2")
                              .arg(oneOf({"з.ч", "з.нов", "ч[„а“]", "ч[т]", "ч[з.к]", "л[2]", "лл[1]", "ч[1]", "м[-1]"}),
                                   number(1));
                return;
            }
            lines << pad + QStringLiteral("ЛОГ %1; %2").arg(value(0), number(1));
            return;
        case 6:
            if (pick(2) == 0) {
                // A text grown by pieces of every kind, up to the text limit.
                lines << pad
                        + QStringLiteral("т = т & %1%2")
                              .arg(oneOf({"„-“", "х", "„{х}|{х * 2}“", "т", "н", "ИСТИНА", "л", "з.к", "i / 3",
                                          "„{зз[1].к}|{л[х]}“", "„{лл[х]}“", "„{зз[i].ч}“"}),
                                   pick(2) == 0 ? QStringLiteral(" & ") + oneOf({"„!“", "г", "ф(1; 2)", "„{л}“", "у"})
                                                : QString());
                return;
            }
            lines << pad + oneOf({"ф(х; 2)", "гл(1)", "р(3)", "ф(т; л)", "гл(х)"});
            return;
        case 7:
            if (m_loops > 0) {
                lines << pad + QStringLiteral("АКО %1").arg(condition(1));
                lines << pad + QStringLiteral("  ") + oneOf({"ПРЕКЪСНИ", "ПРОДЪЛЖИ"});
                lines << pad + QStringLiteral("КРАЙ");
            } else if (m_inFunction) {
                lines << pad + QStringLiteral("АКО %1").arg(condition(1));
                lines << pad + QStringLiteral("  ВЪРНИ ") + value(1);
                lines << pad + QStringLiteral("КРАЙ");
            } else if (pick(2) == 0) {
                lines << pad + QStringLiteral("х = ") + number(0);
            } else {
                lines << pad
                        + QStringLiteral("ЛОГ %1(%2) + 1").arg(oneOf({"КОРЕН", "LN", "EXP", "АБС"}), number(1));
            }
            return;
        case 8:
            if (m_inFunction && m_loops > 0) {
                lines << pad + QStringLiteral("АКО %1").arg(condition(1));
                lines << pad + QStringLiteral("  ВЪРНИ ") + value(1);
                lines << pad + QStringLiteral("КРАЙ");
            } else {
                lines << pad + QStringLiteral("ЛОГ ") + condition(0);
            }
            return;
        case 9:
        case 10: {
            lines << pad + QStringLiteral("АКО %1").arg(condition(0));
            block(lines, indent + 1, 1 + pick(2), depth + 1);
            if (pick(2) == 0) {
                lines << pad + QStringLiteral("ИНАЧЕ АКО %1").arg(condition(0));
                block(lines, indent + 1, 1, depth + 1);
            }
            if (pick(2) == 0) {
                lines << pad + QStringLiteral("ИНАЧЕ");
                block(lines, indent + 1, 1, depth + 1);
            }
            lines << pad + QStringLiteral("КРАЙ");
            return;
        }
        case 11: {
            const QString var = m_inFunction ? QStringLiteral("а") : QStringLiteral("i");
            lines << pad
                    + QStringLiteral("ЗА %1 ОТ %2 ДО %3%4")
                          .arg(var, oneOf({"1", "0", "х", "„2“", "5"}), oneOf({"3", "х", "5", "0", "ДЪЛЖИНА(л)", "н"}),
                               pick(3) == 0 ? QStringLiteral(" СТЪПКА ") + oneOf({"2", "-1", "0,5", "0"}) : QString());
            loop(lines, indent, depth);
            return;
        }
        case 12: {
            const QString var = m_inFunction ? QStringLiteral("б") : QStringLiteral("е");
            lines << pad
                    + QStringLiteral("ЗА ВСЕКИ %1 В %2")
                          .arg(var, oneOf({"л", "м", "т", "з", "[1; 2; 3]", "гр.б", "лл", "н", "5", "гр"}));
            loop(lines, indent, depth);
            return;
        }
        case 13: {
            // A counter that ends the loop, and a body that may end it sooner.
            const QString counter = m_inFunction ? QStringLiteral("к") : QStringLiteral("i");
            lines << pad + QStringLiteral("%1 = 0").arg(counter);
            lines << pad + QStringLiteral("ДОКАТО %1 < %2").arg(counter).arg(1 + pick(5));
            lines << pad + QStringLiteral("  %1 += 1").arg(counter);
            loop(lines, indent, depth);
            return;
        }
        case 14:
            lines << pad + QStringLiteral("ИЗБЕРИ ") + number(1);
            lines << pad + QStringLiteral("  СЛУЧАЙ 1; 2");
            block(lines, indent + 2, 1, depth + 1);
            lines << pad + QStringLiteral("  СЛУЧАЙ > 2");
            lines << pad + QStringLiteral("    ") + (m_loops > 0 ? oneOf({"ПРЕКЪСНИ", "ПРОДЪЛЖИ", "ЛОГ 3"}) : QStringLiteral("ЛОГ 3"));
            lines << pad + QStringLiteral("  ИНАЧЕ");
            block(lines, indent + 2, 1, depth + 1);
            lines << pad + QStringLiteral("КРАЙ");
            return;
        case 15:
            lines << pad + QStringLiteral("ОПИТАЙ");
            block(lines, indent + 1, 1 + pick(2), depth + 1);
            lines << pad + QStringLiteral("ПРИ ГРЕШКА ") + (m_inFunction ? QStringLiteral("а") : QStringLiteral("грешка"));
            lines << pad + QStringLiteral("  ЛОГ „уловена: “ & ") + (m_inFunction ? QStringLiteral("а") : QStringLiteral("грешка"));
            lines << pad + QStringLiteral("КРАЙ");
            return;
        default:
            if (m_inFunction) {
                lines << pad + QStringLiteral("ЛОГ ") + number(0);
                return;
            }
            // Branches run functions; what they may not do fails in them.
            lines << pad + QStringLiteral("м = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1; 2; 3]");
            lines << pad + QStringLiteral("  ") + oneOf({"ВЪРНИ ф(е; 2)", "ВЪРНИ р(е)", "ВЪРНИ гл(е)", "ВЪРНИ ф(е; л)"});
            lines << pad + QStringLiteral("КРАЙ");
            return;
        }
    }

    void loop(QStringList& lines, int indent, int depth)
    {
        ++m_loops;
        block(lines, indent + 1, 1 + pick(3), depth + 1);
        --m_loops;
        lines << QString(indent * 2, u' ') + QStringLiteral("КРАЙ");
    }

    bool m_growing = false;
    bool m_inFunction = false;
    QStringList m_locals;
    int m_loops = 0;
};

// The globals of a run in one text, by name.
QString globalsText(const Script::RunResult& result)
{
    QStringList names = result.globals.keys();
    names.sort();
    QStringList shown;
    for (const QString& name : names)
        shown << name + u'=' + Script::ValueOps::toText(result.globals.value(name));
    return shown.join(QStringLiteral(", "));
}

// The first checkpoint falls on each step near the end of `program` in turn
// (a loop of a growing length before it moves it) and cancels the run
// there: compact code must give the tree walker's log, steps and globals
// each time. Counts the runs that differ in *failed and gives the tree
// walker's outcomes, to see which ends the runs reached.
QStringList cancelAtEachStep(const QString& program, const Script::Limits& limits, int* failed)
{
    const auto setUp = [](ScriptRun& r, Script::Interpreter& in) {
        Script::Interpreter* running = &in;
        RecordingHost* host = &r.host;
        r.host.onCheckpoint = [running, host](int) {
            host->lines << QStringLiteral("проверка при %1 стъпки").arg(running->steps());
            throw Script::Cancelled();
        };
    };
    QStringList outcomes;
    for (int before = 900; before <= 1030; ++before) {
        const QString text = QStringLiteral("ЗА k ОТ 1 ДО %1\nКРАЙ\n").arg(before) + program;
        const auto compact = runScript(text, limits, setUp);
        const auto walker = runScript(text, limits, setUp, true, false);
        outcomes << walker->outcome();
        if (compact->outcome() != walker->outcome() || compact->steps != walker->steps
            || compact->measures != walker->measures
            || globalsText(compact->result) != globalsText(walker->result)) {
            qWarning().noquote() << before << "\ncompact:" << compact->outcome() << compact->steps
                                 << globalsText(compact->result) << "\ntree walker:" << walker->outcome()
                                 << walker->steps << globalsText(walker->result);
            ++*failed;
        }
    }
    return outcomes;
}

// Values on the edges of equality: numbers a tolerance apart, numbers
// across a power of two, numeric texts written several ways, texts that
// differ in case and spaces, and containers of those.
class ValueMaker
{
public:
    explicit ValueMaker(unsigned seed) : m_random(seed) {}

    Value value(int depth = 0)
    {
        switch (pick(depth < 2 ? 9 : 7)) {
        case 0:
        case 1:
            return number();
        case 2:
            return QString::number(number(), 'f', pick(12)).replace(u'.', pick(2) ? u',' : u'.');
        case 3:
            return texts[size_t(pick(int(std::size(texts))))];
        case 4:
            return Value();
        case 5:
            return pick(2) == 0;
        case 6:
            return QDate(2024, 1, 1 + pick(3));
        case 7: {
            auto list = Script::makeList(0);
            const int n = pick(3);
            for (int i = 0; i < n; ++i)
                list->items.push_back(value(depth + 1));
            return list;
        }
        default: {
            auto record = Script::makeRecord(0);
            const int n = pick(3);
            for (int i = 0; i < n; ++i)
                record->set(pick(2) ? QStringLiteral("а") : QStringLiteral("б"), value(depth + 1));
            return record;
        }
        }
    }

private:
    int pick(int n) { return int(m_random() % unsigned(n)); }
    double number()
    {
        // Powers of two are band edges; 1.5 and -1536 sit on a position's edge.
        static const double bases[] = {0,   1,   -1,   0.5, 1024, 1e-10, 123456789, 1e15, -3.75, 4503599627370496.0,
                                       1.5, -1536};
        const double base = bases[size_t(pick(int(std::size(bases))))];
        const double scale = std::max(std::fabs(base), 1.0);
        // Nudges of a fraction of the equality's tolerance either way.
        static const double nudges[] = {0, 0.4e-9, -0.4e-9, 0.9e-9, -0.9e-9, 1.1e-9, 2e-9, 0.99e-9};
        return base + scale * nudges[size_t(pick(int(std::size(nudges))))];
    }
    inline static const QString texts[] = {
        QStringLiteral("а"),  QStringLiteral("А"),     QStringLiteral(" а "), QStringLiteral("б"),
        QStringLiteral("1"),  QStringLiteral(" 1,0 "), QStringLiteral("-1"),  QStringLiteral("1 024"),
        QStringLiteral("0,5"), QStringLiteral(""),     QStringLiteral("Ab"),  QStringLiteral("aB "),
    };
    std::mt19937 m_random;
};

// The exact form of a value: numbers with all their digits.
QString exact(const Value& value)
{
    if (value.isNumber())
        return QString::number(value.number(), 'g', 17);
    if (value.isList()) {
        QStringList items;
        for (const Value& item : value.list()->items)
            items << exact(item);
        return u'[' + items.join(QStringLiteral("; ")) + u']';
    }
    return Script::ValueOps::typeName(value) + u' ' + Script::ValueOps::toText(value);
}

// Repeats left out by a plain scan: each item against every item kept before it.
QString plainUnique(const std::vector<Value>& items)
{
    auto kept = Script::makeList(0);
    for (const Value& item : items) {
        const bool seen = std::any_of(kept->items.begin(), kept->items.end(),
                                      [&](const Value& taken) { return Script::ValueOps::areEqual(item, taken, false); });
        if (!seen)
            kept->items.push_back(item);
    }
    return exact(Value(kept));
}

} // namespace

class TestDifferential : public QObject {
    Q_OBJECT

private slots:
    // What a variable's old value, a second name for it, or a function
    // called while the new value is made sees of a value grown in place.
    void growingKeepsEveryViewOfTheOldValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a second name keeps the old list")
            << "л = [1]\nм = л\nл = ДОБАВИ(л; 2)\nл = л + [3]\nЛОГ м; л"
            << "ЛОГ 5: [1]; [1; 2; 3]\nготово";
        QTest::newRow("a function replaces the list while the item is made")
            << "ФУНКЦИЯ ф()\n  ГЛОБАЛНА л\n  л = [9]\n  ВЪРНИ 5\nКРАЙ\nл = [1]\nл = ДОБАВИ(л; ф())\nл = л + [ф()]\nЛОГ л"
            << "ЛОГ 9: [1; 5; 5]\nготово";
        QTest::newRow("a function keeps the list while the item is made")
            << "ФУНКЦИЯ ф()\n  ГЛОБАЛНА л\n  ГЛОБАЛНА м\n  м = л\n  ВЪРНИ 5\nКРАЙ\nл = [1]\nл = ДОБАВИ(л; ф())\n"
               "ЛОГ м; л"
            << "ЛОГ 9: [1]; [1; 5]\nготово";
        QTest::newRow("a function grows the list while the item is made")
            << "ФУНКЦИЯ ф()\n  ГЛОБАЛНА л\n  л = ДОБАВИ(л; 7)\n  ВЪРНИ 5\nКРАЙ\nл = [1]\nл = ДОБАВИ(л; ф())\nЛОГ л"
            << "ЛОГ 8: [1; 5]\nготово";
        QTest::newRow("a function replaces the text while a piece is made")
            << "ФУНКЦИЯ ф()\n  ГЛОБАЛНА т\n  т = „б“\n  ВЪРНИ „в“\nКРАЙ\nт = „а“\nт = т & ф() & т\nЛОГ т"
            << "ЛОГ 8: авб\nготово";
        QTest::newRow("a function keeps the text while a piece is made")
            << "ФУНКЦИЯ ф()\n  ГЛОБАЛНА т\n  ГЛОБАЛНА м\n  м = т\n  ВЪРНИ „в“\nКРАЙ\nт = „а“\nт = т & ТЕКСТ(ф())\n"
               "ЛОГ м; т"
            << "ЛОГ 9: а; ав\nготово";
        QTest::newRow("НИЩО added to a text with + fails")
            << "т = „а“\nн = НИЩО\nт = т + н"
            << "грешка: Ред 3: „н“ няма стойност (НИЩО) - не може „+“";
        // A text made by & has one owner, so += would grow it in place.
        QTest::newRow("НИЩО added to a text with += fails")
            << "т = „а“ & 1\nт += НИЩО"
            << "грешка: Ред 2: „стойността“ е НИЩО - не може „+“";
        QTest::newRow("a variable holding НИЩО added with += fails")
            << "т = „а“ & 1\nн = НИЩО\nт += н\nЛОГ т"
            << "грешка: Ред 3: „н“ няма стойност (НИЩО) - не може „+“";
        QTest::newRow("a table takes a row and stays a table")
            << "т = ВЗЕМИ [а] ОТ [{а: 1}]\nт = ДОБАВИ(т; {а: 2})\nт = т + [{а: 3}]\nЛОГ ТИП(т); т"
            << "ЛОГ 4: таблица; [{а: 1}; {а: 2}; {а: 3}]\nготово";
        QTest::newRow("a table that takes a number is a list")
            << "т = ВЗЕМИ [а] ОТ [{а: 1}]\nт = ДОБАВИ(т; 2)\nЛОГ ТИП(т); т"
            << "ЛОГ 3: списък; [{а: 1}; 2]\nготово";
        QTest::newRow("a list added to itself")
            << "л = [1; 2]\nл = л + л\nл = ДОБАВИ(л; л)\nЛОГ ДЪЛЖИНА(л); л[5]"
            << "ЛОГ 4: 5; [1; 2; 1; 2]\nготово";
        QTest::newRow("a list that is not a list")
            << "л = „а“\nл = ДОБАВИ(л; 1)"
            << "грешка: Ред 2: ДОБАВИ иска списък, а стойността е текст";
        // Lists held in an element or a field.
        QTest::newRow("a second name keeps the old element")
            << "гр = {а: [1]}\nм = гр[„а“]\nгр[„а“] = ДОБАВИ(гр[„а“]; 2)\nгр.а = ДОБАВИ(гр.а; 3)\nЛОГ м; гр"
            << "ЛОГ 5: [1]; {а: [1; 2; 3]}\nготово";
        QTest::newRow("a function replaces the element while the item is made")
            << "ФУНКЦИЯ ф()\n  ГЛОБАЛНА гр\n  гр[„а“] = [9]\n  ВЪРНИ 5\nКРАЙ\nгр = {а: [1]}\n"
               "гр[„а“] = ДОБАВИ(гр[„а“]; ф())\nЛОГ гр"
            << "ЛОГ 8: {а: [1; 5]}\nготово";
        QTest::newRow("a function keeps the element while the item is made")
            << "ФУНКЦИЯ ф()\n  ГЛОБАЛНА гр\n  ГЛОБАЛНА м\n  м = гр[„а“]\n  ВЪРНИ 5\nКРАЙ\nгр = {а: [1]}\n"
               "гр[„а“] = ДОБАВИ(гр[„а“]; ф())\nЛОГ м; гр"
            << "ЛОГ 9: [1]; {а: [1; 5]}\nготово";
        QTest::newRow("a function moves the key while the item is made")
            << "ФУНКЦИЯ ф()\n  ГЛОБАЛНА к\n  к = „б“\n  ВЪРНИ 5\nКРАЙ\nк = „а“\nгр = {а: [1]; б: [2]}\n"
               "гр[к] = ДОБАВИ(гр[к]; ф())\nЛОГ гр"
            << "ЛОГ 9: {а: [1]; б: [1; 5]}\nготово";
        QTest::newRow("an element stored under another key")
            << "гр = {а: [1]}\nгр[„б“] = ДОБАВИ(гр[„а“]; 2)\nгр[„б“] = ДОБАВИ(гр[„б“]; 3)\nЛОГ гр"
            << "ЛОГ 4: {а: [1]; б: [1; 2; 3]}\nготово";
        QTest::newRow("a loop over the container keeps the element it walks")
            << "лл = [[1]; [2]]\nЗА ВСЕКИ е В лл\n  лл[1] = ДОБАВИ(лл[1]; 9)\n  ЛОГ е\nКРАЙ\nЛОГ лл"
            << "ЛОГ 4: [1]\nЛОГ 4: [2]\nЛОГ 6: [[1; 9; 9]; [2]]\nготово";
        QTest::newRow("a loop over the element walks what it had")
            << "гр = {а: [1; 2]}\nЗА ВСЕКИ е В гр[„а“]\n  гр[„а“] = ДОБАВИ(гр[„а“]; е * 10)\nКРАЙ\nЛОГ гр"
            << "ЛОГ 5: {а: [1; 2; 10; 20]}\nготово";
        QTest::newRow("an element table takes a row and then a number")
            << "гр = {т: ВЗЕМИ [а] ОТ [{а: 1}]}\nгр[„т“] = ДОБАВИ(гр[„т“]; {а: 2})\nЛОГ ТИП(гр.т)\n"
               "гр.т = ДОБАВИ(гр.т; 3)\nЛОГ ТИП(гр.т); гр"
            << "ЛОГ 3: таблица\nЛОГ 5: списък; {т: [{а: 1}; {а: 2}; 3]}\nготово";
        QTest::newRow("a list grown into its own element")
            << "лл = [[1]]\nлл[1] = ДОБАВИ(лл[1]; лл)\nЛОГ ДЪЛЖИНА(лл[1]); ДЪЛЖИНА(лл[1][2])"
            << "ЛОГ 3: 2; 1\nготово";
        QTest::newRow("a branch does not grow a list from outside")
            << "гр = {а: [1]}\nм = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1]\n  гр[„а“] = ДОБАВИ(гр[„а“]; е)\n  ВЪРНИ 1\nКРАЙ\n"
            << "грешка: Ред 2: ПАРАЛЕЛНО: всички клонове завършиха с грешка - Ред 3: в ПАРАЛЕЛНО списъците и "
               "записите отвън са само за четене - върнете резултата с ВЪРНИ";
    }
    void growingKeepsEveryViewOfTheOldValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto resolved = runScript(text);
        QCOMPARE(resolved->outcome(), expected);
        const auto byName = runScript(text, Script::Limits(), {}, false);
        QCOMPARE(byName->outcome(), expected);
        QCOMPARE(byName->steps, resolved->steps);
        const auto walker = runScript(text, Script::Limits(), {}, true, false);
        QCOMPARE(walker->outcome(), expected);
        QCOMPARE(walker->steps, resolved->steps);
    }

    // A list that only its element or field holds grows where it lies, with
    // compact code as with the tree walker: shown to the host after each
    // ДОБАВИ, it is the same list every time, not a copy made for each item.
    void elementListsGrowWhereTheyLie_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("compact");
        const QList<std::pair<const char*, const char*>> forms{
            {"гр[„а“] = ДОБАВИ(гр[„а“]; i)", "гр[„а“]"},
            {"гр[к] = ДОБАВИ(гр[к]; {н: i})", "гр[к]"},
            {"лл[-1] = ДОБАВИ(лл[-1]; „т{i}“)", "лл[2]"},
            {"гр.а = ДОБАВИ(гр.а; i)", "гр.а"},
        };
        for (const auto& [statement, element] : forms) {
            QTest::addRow("%s, compact code", statement) << statement << element << true;
            QTest::addRow("%s, tree walker", statement) << statement << element << false;
        }
    }
    void elementListsGrowWhereTheyLie()
    {
        QFETCH(QString, statement);
        QFETCH(QString, element);
        QFETCH(bool, compact);
        const QString text = QStringLiteral("гр = {а: []}\nк = „а“\nлл = [[]; []]\nЗА i ОТ 1 ДО 20\n  %1\n"
                                            "  КРАТКО(%2)\nКРАЙ\nЛОГ ДЪЛЖИНА(%2)")
                                 .arg(statement, element);
        QSet<const void*> lists;
        const auto setUp = [&lists](ScriptRun& r, Script::Interpreter&) {
            r.host.functions = [&lists](const QString&, const std::vector<Value>& args, Value*) {
                lists.insert(args.at(0).list().get());
                return true;
            };
        };
        const auto run = runScript(text, Script::Limits(), setUp, true, compact);
        QVERIFY2(run->result.ok, qPrintable(run->result.error.toString()));
        QVERIFY(run->host.lines.endsWith(QStringLiteral("ЛОГ 8: 20")));
        QCOMPARE(lists.size(), 1);
    }

    // A chain of & made at once checks, fails and evaluates its operands as
    // joining two at a time does: each join after its right operand, so a
    // join past the limit ends the chain before the next operand runs.
    void joinChainsAsTwoAtATime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("textLength");
        QTest::addColumn<QString>("expected");
        const QString calls = QStringLiteral("ФУНКЦИЯ ф()\n  ЛОГ „ф“\n  ВЪРНИ „в“\nКРАЙ\n");
        QTest::newRow("a join past the limit stops the chain")
            << calls + "т = „абв“ & „где“ & ф()" << 5 << "грешка: Ред 5: текстът е по-дълъг от 5 знака";
        QTest::newRow("the limit is met exactly") << calls + "ЛОГ „аб“ & „вг“ & ф()" << 5
                                                  << "ЛОГ 2: ф\nЛОГ 5: абвгв\nготово";
        QTest::newRow("a list's text form is made after the next operand")
            << calls + "т = [1; 2; 3] & ф()" << 5 << "ЛОГ 2: ф\nгрешка: Ред 5: текстът е по-дълъг от 5 знака";
        QTest::newRow("a number's text form past the limit")
            << calls + "т = 1234567 & ф()" << 5 << "ЛОГ 2: ф\nгрешка: Ред 5: текстът е по-дълъг от 5 знака";
        QTest::newRow("an operand fails before the later ones run")
            << calls + "ЛОГ „а“ & у & ф()" << 100
            << "грешка: Ред 5: „у“ няма стойност (не е зададена преди този ред)";
        QTest::newRow("a function changes a text read earlier in the chain")
            << "ФУНКЦИЯ ф()\n  ГЛОБАЛНА т\n  т = „нов“\n  ВЪРНИ „!“\nКРАЙ\nт = „стар“\nм = т & ф() & т\nЛОГ м; т"
            << 100 << "ЛОГ 8: стар!нов; нов\nготово";
        QTest::newRow("values of every kind")
            << "ЛОГ НИЩО & 1,5 & [1; „а“] & {а: 2} & ИСТИНА & НАДОЛУ & ДАТА(2024; 1; 2)" << 100
            << "ЛОГ 1: 1,5[1; а]{а: 2}ИСТИНАНАДОЛУ02.01.2024\nготово";
        QTest::newRow("a text grown by itself past the limit")
            << "i = 123\nт = „аб“\nт = т & „в“ & i\nЛОГ т" << 5
            << "грешка: Ред 3: текстът е по-дълъг от 5 знака";
        QTest::newRow("a text grown by itself to the limit")
            << "i = 1\nт = „аб“\nт = т & „в{i}“ & i\nЛОГ т" << 5 << "ЛОГ 4: абв11\nготово";
        QTest::newRow("a text grown in a loop until the limit")
            << "т = „“\nЗА i ОТ 1 ДО 9\n  т = т & i\n  ЛОГ т\nКРАЙ" << 5
            << "ЛОГ 4: 1\nЛОГ 4: 12\nЛОГ 4: 123\nЛОГ 4: 1234\nЛОГ 4: 12345\nгрешка: Ред 3: текстът е по-дълъг от 5 знака";
        QTest::newRow("chains inside chains, then + joins the text")
            << "ЛОГ „а“ & (1 + 2) & „б“ & („в“ & „г“ & 4) & 5 + 6" << 100 << "ЛОГ 1: а3бвг456\nготово";
    }
    void joinChainsAsTwoAtATime()
    {
        QFETCH(QString, text);
        QFETCH(int, textLength);
        QFETCH(QString, expected);
        Script::Limits limits;
        limits.textLength = textLength;
        const auto resolved = runScript(text, limits);
        QCOMPARE(resolved->outcome(), expected);
        const auto byName = runScript(text, limits, {}, false);
        QCOMPARE(byName->outcome(), expected);
        QCOMPARE(byName->steps, resolved->steps);
        const auto walker = runScript(text, limits, {}, true, false);
        QCOMPARE(walker->outcome(), expected);
        QCOMPARE(walker->steps, resolved->steps);
    }

    // Calls made from compact code give back what their frames held when
    // they end: under a memory bound that one call's list fits but hundreds
    // kept alive would not, hundreds of calls run to their end.
    void callsGiveBackWhatTheirFramesHeld_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString builds = QStringLiteral("ФУНКЦИЯ направи(н)\n  л = []\n  ЗА i ОТ 1 ДО н\n    л += [i]\n"
                                              "  КРАЙ\n  ВЪРНИ %1\nКРАЙ\n");
        QTest::newRow("a list in the callee's variable")
            << builds.arg(QStringLiteral("ДЪЛЖИНА(л)")) + "с = 0\nЗА к ОТ 1 ДО 400\n  с += направи(60)\nКРАЙ\nЛОГ с"
            << "ЛОГ 12: 24000\nготово";
        QTest::newRow("a list returned and replaced")
            << builds.arg(QStringLiteral("л")) + "ЗА к ОТ 1 ДО 400\n  р = направи(60)\nКРАЙ\nЛОГ ДЪЛЖИНА(р)"
            << "ЛОГ 11: 60\nготово";
        QTest::newRow("a list returned into an operator")
            << builds.arg(QStringLiteral("л")) + "ЗА к ОТ 1 ДО 400\n  р = направи(60) + направи(2)\nКРАЙ\n"
                                                 "ЛОГ ДЪЛЖИНА(р)"
            << "ЛОГ 11: 62\nготово";
    }
    void callsGiveBackWhatTheirFramesHeld()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Script::Limits limits;
        limits.memory = 40000;
        const auto compact = runScript(text, limits);
        QCOMPARE(compact->outcome(), expected);
        const auto walker = runScript(text, limits, {}, true, false);
        QCOMPARE(walker->outcome(), expected);
        QCOMPARE(walker->steps, compact->steps);
        QCOMPARE(walker->measures, compact->measures);
    }

    void randomProgramsAgree()
    {
        int failed = 0;
        int finished = 0;
        for (unsigned seed = 1; seed <= 400; ++seed) {
            const QString text = ProgramMaker(seed).program();
            Script::Limits limits;
            // Small bounds half of the time, so limits are reached inside the shortcuts.
            if (seed % 2 == 0) {
                limits.listLength = 40;
                limits.textLength = 200;
            }
            // The memory bound of a method on half of them. Not one they
            // reach: by name nothing grows in place, so more is made.
            if (seed % 4 < 2)
                limits.memory = qint64(1) << 30;
            const auto resolved = runScript(text, limits);
            QVERIFY2(!resolved->program->hasErrors(), qPrintable(text));
            const auto byName = runScript(text, limits, {}, false);
            const auto walker = runScript(text, limits, {}, true, false);
            finished += resolved->result.ok;
            if (resolved->outcome() != byName->outcome() || resolved->steps != byName->steps
                || walker->outcome() != byName->outcome() || walker->steps != byName->steps) {
                qWarning().noquote() << "seed" << seed << "\n" << text << "\nresolved:\n"
                                     << resolved->outcome() << resolved->steps << "\ntree walker:\n"
                                     << walker->outcome() << walker->steps << "\nby name:\n"
                                     << byName->outcome() << byName->steps;
                ++failed;
            }
        }
        qInfo("%d of 400 programs ran to their end; the others ended in an error", finished);
        QCOMPARE(failed, 0);
    }

    // Every checkpoint is written down with the step count it sees, and
    // half of the runs are cancelled at one of them: arithmetic worked out
    // without values must reach each at the same step, between the same
    // log lines, as the plain path.
    void arithmeticAgrees()
    {
        int failed = 0;
        int caught = 0;
        int checked = 0;
        for (unsigned seed = 1; seed <= 200; ++seed) {
            const QString text = ArithmeticMaker(seed).program();
            const int cancelAt = seed % 2 ? 0 : 1 + int(seed % 5);
            const auto setUp = [cancelAt](ScriptRun& r, Script::Interpreter& in) {
                Script::Interpreter* running = &in;
                RecordingHost* host = &r.host;
                r.host.onCheckpoint = [running, host, cancelAt](int n) {
                    host->lines << QStringLiteral("проверка при %1 стъпки").arg(running->steps());
                    if (n == cancelAt)
                        throw Script::Cancelled();
                };
            };
            const auto resolved = runScript(text, Script::Limits(), setUp);
            QVERIFY2(!resolved->program->hasErrors(),
                     qPrintable(text + resolved->program->diagnostics.value(0).toString()));
            const auto byName = runScript(text, Script::Limits(), setUp, false);
            const auto walker = runScript(text, Script::Limits(), setUp, true, false);
            caught += resolved->outcome().contains(QStringLiteral("уловена: "));
            checked += resolved->outcome().contains(QStringLiteral("проверка при "));
            if (resolved->outcome() != byName->outcome() || resolved->steps != byName->steps
                || walker->outcome() != byName->outcome() || walker->steps != byName->steps) {
                qWarning().noquote() << "seed" << seed << "\n" << text << "\nresolved:\n"
                                     << resolved->outcome() << resolved->steps << "\nby name:\n"
                                     << byName->outcome() << byName->steps;
                ++failed;
            }
        }
        QCOMPARE(failed, 0);
        qInfo("%d of 200 programs caught an error, %d reached a checkpoint", caught, checked);
        // The programs reach both the errors and the checkpoints.
        QVERIFY(caught > 50);
        QVERIFY(checked > 50);
    }

    // Random programs of the forms compiled to compact code run with it and
    // with the tree walker alone: every log line, every checkpoint with the
    // steps it sees, the error, the step count and the globals must agree,
    // also when the run is cancelled at a checkpoint, when a list or the
    // recursion reaches its limit and under a memory bound.
    void compactCodeAgreesWithTheTreeWalker()
    {
        int failed = 0;
        int finished = 0;
        int caught = 0;
        int cancelled = 0;
        for (unsigned seed = 1; seed <= 600; ++seed) {
            // All three limits small, or one of them so small that most
            // programs reach it within a few statements.
            enum Small { None, All, List, Text, Depth };
            const Small small = seed % 3 ? None : Small(1 + seed / 3 % 4);
            const QString text = CompactMaker(seed, small == List || small == Text).program();
            Script::Limits limits;
            switch (small) {
            case All:
                limits.listLength = 12;
                limits.depth = 6;
                limits.textLength = 40;
                break;
            case List:
                limits.listLength = 1 + int(seed / 12 % 4);
                break;
            case Text:
                limits.textLength = 1 + int(seed / 12 % 8);
                break;
            case Depth:
                limits.depth = 1 + int(seed / 12 % 3);
                break;
            case None:
                break;
            }
            // The memory bound a method runs with (never reached here), one
            // some programs reach, and one most of them reach.
            static constexpr qint64 bounds[] = {0, qint64(1) << 30, 0, 60000};
            limits.memory = seed % 7 == 0 ? 4000 : bounds[seed % 4];
            // Half of the runs are cancelled early; the others end long loops.
            const int cancelAt = seed % 2 ? 40 : 1 + int(seed % 5);
            const auto setUp = [cancelAt](ScriptRun& r, Script::Interpreter& in) {
                Script::Interpreter* running = &in;
                RecordingHost* host = &r.host;
                r.host.onCheckpoint = [running, host, cancelAt](int n) {
                    host->lines << QStringLiteral("проверка при %1 стъпки").arg(running->steps());
                    if (n == cancelAt)
                        throw Script::Cancelled();
                };
            };
            const auto compact = runScript(text, limits, setUp);
            QVERIFY2(!compact->program->hasErrors(),
                     qPrintable(text + compact->program->diagnostics.value(0).toString()));
            const auto walker = runScript(text, limits, setUp, true, false);
            finished += compact->result.ok;
            cancelled += compact->result.cancelled;
            caught += compact->outcome().contains(QStringLiteral("уловена: "));
            if (compact->outcome() != walker->outcome() || compact->steps != walker->steps
                || compact->measures != walker->measures
                || globalsText(compact->result) != globalsText(walker->result)) {
                if (failed < 3)
                    qWarning().noquote() << "seed" << seed << "\n" << text << "\ncompact:\n" << compact->outcome()
                                         << compact->steps << globalsText(compact->result) << "\ntree walker:\n"
                                         << walker->outcome() << walker->steps << globalsText(walker->result);
                ++failed;
            }
        }
        qInfo("%d of 600 programs ran to their end, %d were cancelled, %d caught an error", finished, cancelled,
              caught);
        QCOMPARE(failed, 0);
        // The programs reach the ends that matter.
        QVERIFY(finished > 60);
        QVERIFY(cancelled > 60);
        QVERIFY(caught > 60);
    }

    // A list that grows to its limit ends the run with the limit's error at
    // the step the tree walker counts, and with no checkpoint it never
    // reaches: the first checkpoint cancels the run, and a loop of a growing
    // length before the program moves the limit's step over it.
    void growingToTheListLimitAgrees_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("an element by a text") << "гр[„а“] = ДОБАВИ(гр[„а“]; х)";
        QTest::newRow("an element by a variable") << "гр[к] = ДОБАВИ(гр[к]; х)";
        QTest::newRow("an element by a field") << "гр[з.к] = ДОБАВИ(гр[з.к]; х * 2)";
        QTest::newRow("an element of a list") << "лл[2] = ДОБАВИ(лл[2]; х)";
        QTest::newRow("an element counted from the end") << "лл[-1] = ДОБАВИ(лл[-1]; „т“)";
        QTest::newRow("a field") << "гр.а = ДОБАВИ(гр.а; х)";
        QTest::newRow("a variable by ДОБАВИ") << "л = ДОБАВИ(л; х)";
        QTest::newRow("a variable by +=") << "л += [х]";
        QTest::newRow("a variable by +") << "л = л + [х]";
    }
    void growingToTheListLimitAgrees()
    {
        QFETCH(QString, statement);
        const QString program = QStringLiteral("гр = {а: []}\nк = „а“\nз = {к: „а“}\nлл = [[1]; []]\nл = []\nх = 1\n"
                                               "ЗА е ОТ 1 ДО 10\n  %1\nКРАЙ\n")
                                    .arg(statement);
        Script::Limits limits;
        limits.listLength = 5;
        int failed = 0;
        const QStringList outcomes = cancelAtEachStep(program, limits, &failed);
        const auto limited = std::count_if(outcomes.begin(), outcomes.end(), [](const QString& outcome) {
            return outcome.endsWith(QStringLiteral("списъкът е по-дълъг от 5 елемента"));
        });
        QCOMPARE(failed, 0);
        // Both ends occur: the limit before the first checkpoint, and the checkpoint first.
        QVERIFY(limited > 0 && limited < outcomes.size());
    }

    // The step at which a list reaches its limit is the one the rules give,
    // with compact code as with the tree walker.
    void theListLimitEndsTheRunAtItsStep()
    {
        const QString text = QStringLiteral("гр = {а: []}\nх = 1\nЗА е ОТ 1 ДО 10\n  гр[„а“] = ДОБАВИ(гр[„а“]; х)\nКРАЙ\n");
        Script::Limits limits;
        limits.listLength = 5;
        for (const bool compact : {true, false}) {
            const auto run = runScript(text, limits, {}, true, compact);
            QCOMPARE(run->outcome(), QStringLiteral("грешка: Ред 4: списъкът е по-дълъг от 5 елемента"));
            // 5 for the two assignments, 3 for the loop's start, 9 for each
            // pass that adds, 7 up to ДОБАВИ in the pass that cannot.
            QCOMPARE(run->steps, 60);
        }
    }

    // The first checkpoint falls on each step of a program in turn (a
    // loop of a growing length before it moves it) and cancels the run
    // there: what the run did before that step, its log and its globals,
    // must be the tree walker's at every one of them.
    void cancellingAtEveryStepAgrees()
    {
        const QString body = QStringLiteral(R"(ФУНКЦИЯ гл(п)
  ГЛОБАЛНА г
  г += п
  ВЪРНИ г * 2
КРАЙ
ФУНКЦИЯ сума(п)
  с = 0
  ЗА j ОТ 1 ДО п
    с += j
  КРАЙ
  ВЪРНИ с
КРАЙ
г = 0
х = 1
т = „“
л = []
гр = {а: []; б: 0}
ЗА i ОТ 1 ДО 3
  х += i * 2
  л = ДОБАВИ(л; i)
  гр[„а“] = ДОБАВИ(гр[„а“]; х)
  гр.б = гр.б + х
  гр[„б“] = гр[„б“] * 2
  т = т & „ред {i}: {х / 2}; “ & i
КРАЙ
ЗА ВСЕКИ е В л
  х = х + е
  л += [е]
КРАЙ
ДОКАТО х > 10
  х -= 7
  ЛОГ х
КРАЙ
у = гл(х) + сума(3)
ЛОГ у; х; л; гр; т
)");
        int failed = 0;
        const QStringList outcomes = cancelAtEachStep(body, Script::Limits(), &failed);
        QCOMPARE(failed, 0);
        // Every run is cancelled, after as many steps of the program as the loop leaves it.
        QVERIFY(std::all_of(outcomes.begin(), outcomes.end(),
                            [](const QString& outcome) { return outcome.endsWith(QStringLiteral("\nспрян")); }));
    }

    // A recursion with no loop in it meets its checkpoints as the tree
    // walker's does: the first one cancels it, after the calls made so far,
    // whatever it computes and however deep it goes.
    void cancellingARecursionAgrees_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("numbers") << QStringLiteral(R"(ФУНКЦИЯ р(д)
  ГЛОБАЛНА н
  н += 1
  АКО д < 1
    ВЪРНИ 0
  КРАЙ
  ВЪРНИ р(д - 1) + р(д - 1)
КРАЙ
н = 0
ЛОГ р(14)
)");
        QTest::newRow("a value called with") << QStringLiteral(R"(ФУНКЦИЯ п(д; т)
  ГЛОБАЛНА н
  н += 1
  АКО д < 1
    ВЪРНИ т
  КРАЙ
  ВЪРНИ п(д - 1; т & „а“) & п(д - 1; т)
КРАЙ
н = 0
ЛОГ ДЪЛЖИНА(п(12; „“))
)");
    }
    void cancellingARecursionAgrees()
    {
        QFETCH(QString, program);
        int failed = 0;
        const QStringList outcomes = cancelAtEachStep(program, Script::Limits(), &failed);
        QCOMPARE(failed, 0);
        QVERIFY(std::all_of(outcomes.begin(), outcomes.end(),
                            [](const QString& outcome) { return outcome.endsWith(QStringLiteral("\nспрян")); }));
    }

    // The remainder of whole numbers is taken with integers: it must be the
    // general form's result for every pair, near the bounds of that path too.
    void remaindersAgreeWithTheGeneralForm()
    {
        std::mt19937 random(7);
        static const double edges[] = {0, 1, 2, 3, 7, 2147483647.0, 2147483648.0, 4294967296.0, 1e15, 0.5, 2.25};
        QStringList program;
        QStringList expected;
        for (int i = 0; i < 400; ++i) {
            const auto draw = [&] {
                // Mostly whole numbers, some halves, and every third an edge.
                const double whole = double(random() % 100000);
                const double magnitude = i % 3 == 0 ? edges[random() % std::size(edges)]
                    : i % 10 == 1                   ? whole + 0.5
                                                    : whole;
                return random() % 2 ? -magnitude : magnitude;
            };
            const double a = draw();
            double b = draw();
            if (b == 0)
                b = 3;
            const QString left = Script::ValueOps::formatNumber(a);
            const QString right = Script::ValueOps::formatNumber(b);
            program << QStringLiteral("ЛОГ (%1) % (%2)").arg(left, right);
            expected << QStringLiteral("ЛОГ %1: %2")
                            .arg(i + 1)
                            .arg(Script::ValueOps::formatNumber(std::fma(-b, std::floor(a / b), a)));
        }
        const auto run = runScript(program.join(u'\n'));
        QVERIFY2(run->result.ok, qPrintable(run->result.error.toString()));
        QCOMPARE(run->host.lines, expected);
    }

    void distinctValuesAgreeWithAPlainScan()
    {
        for (unsigned seed = 1; seed <= 300; ++seed) {
            ValueMaker maker(seed);
            std::vector<Value> items;
            const int n = 1 + int(seed % 40);
            for (int i = 0; i < n; ++i)
                items.push_back(maker.value());
            Script::DistinctValues distinct;
            for (const Value& item : items)
                distinct.add(item);
            auto kept = Script::makeList(0);
            kept->items = distinct.take();
            QCOMPARE(exact(Value(kept)), plainUnique(items));
        }
    }
};

QTEST_GUILESS_MAIN(TestDifferential)
#include "tst_differential.moc"
