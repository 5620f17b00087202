// The built-in functions, one table per family: each row is a program that
// sets х, and the expected type word and text of х, or the run's error.
#include "script/interpreter/RecordingHost.h"
#include "script/interpreter/SortOrder.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace InterpreterTesting;
using Script::Value;

namespace {

// The table ДАННИ of every row: three read-only rows from a host.
Value sampleTable()
{
    // Builds the table by hand, as a host would hand it over. The flags isTable and isRow are what
    // tell it from an ordinary list of records.
    auto table = Script::makeList(0);
    table->isTable = true;
    table->columns = {QStringLiteral("име"), QStringLiteral("оценка")};
    // The names а and в share the mark 3 on purpose: sorting by оценка can then show whether equal
    // rows keep their order.
    const QList<QPair<QString, int>> rows{{QStringLiteral("а"), 3}, {QStringLiteral("б"), 5}, {QStringLiteral("в"), 3}};
    for (const auto& [name, mark] : rows) {
        auto row = Script::makeRecord(0);
        row->set(QStringLiteral("име"), name);
        row->set(QStringLiteral("оценка"), mark);
        row->isRow = true;
        table->items.emplace_back(row);
    }
    return table;
}

// What a row compares: the type word and text of х or the error, and how many random numbers were
// asked of the host.
struct Outcome {
    QString shown;
    int draws = 0;
};

// Runs a program and reduces its result to one line of text. The result is read from the global х,
// a Cyrillic letter, so a program that sets the Latin x would not deliver its value here.
Outcome evaluate(const QString& program, const QList<double>& randoms = {},
                 const Script::Limits& limits = Script::Limits())
{
    // The lambdas below capture this value by reference. It is declared before the run that holds
    // them, so it outlives them.
    const Value table = sampleTable();
    const auto run = runScript(program, limits, [&](ScriptRun& r, Script::Interpreter&) {
        r.host.randoms = randoms;
        r.host.tables = [&](const QString& name, Value* out) {
            // Any other table name is answered with false, which tells the interpreter that the
            // host has no such table.
            if (name != u"ДАННИ")
                return false;
            *out = table;
            return true;
        };
    });
    Outcome outcome;
    outcome.draws = run->host.draws;
    if (!run->result.ok) {
        // Only the message is used, without the position, so the rows stay independent of the line
        // on which a program fails.
        outcome.shown = QStringLiteral("грешка: ") + run->result.error.message;
        return outcome;
    }
    const Value x = run->result.globals.value(QStringLiteral("х"));
    // The type word and the text are joined by a space. НИЩО has an empty text, so the rows
    // expecting it end in a space, as in „нищо “; trimming that would break them.
    outcome.shown = Script::ValueOps::typeName(x) + u' ' + Script::ValueOps::toText(x);
    return outcome;
}

void addColumns()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
}

// Plain literals become QString through its UTF-8 conversion. The two values are streamed in the
// order in which addColumns declares them.
void row(const char* name, const QString& program, const QString& expected)
{
    QTest::newRow(name) << program << expected;
}

} // namespace

// Most slots here are pairs: a _data slot fills rows of program and expected text, and its partner
// just calls check(). The random and limit tests have bodies of their own because they need preset
// draws or smaller limits.
class TestBuiltins : public QObject {
    Q_OBJECT

private slots:
    void numbers_data()
    {
        addColumns();
        // In the language the comma is the decimal sign and the semicolon separates arguments.
        // Negative digits round to the left of the comma, so -2 turns 1234,5 into 1200.
        row("round to hundreds", "х = ЗАКРЪГЛИ(1234,5; -2)", "число 1200");
        row("round half away from zero", "х = [ЗАКРЪГЛИ(2,5; 0); ЗАКРЪГЛИ(-2,5; 0)]", "списък [3; -3]");
        // НАГОРЕ rounds away from zero, so -2,1 becomes -3. The second value guards against binary
        // fractions: 0,29 * 100 is slightly below 29 as a double, and simply cutting it off would
        // give 0,28.
        row("round up and down", "х = [ЗАКРЪГЛИ_НАГОРЕ(-2,1; 0); ЗАКРЪГЛИ_НАДОЛУ(0,29; 2)]", "списък [-3; 0,29]");
        row("digits above fifteen", "х = ЗАКРЪГЛИ(1; 16)", "грешка: ЗАКРЪГЛИ: знаците са цяло число (от -15 до 15)");
        row("digits not whole", "х = ЗАКРЪГЛИ_НАДОЛУ(1; 1,5)",
            "грешка: ЗАКРЪГЛИ_НАДОЛУ: знаците са цяло число (от -15 до 15)");
        row("a numeric text is a number", "х = ЗАКРЪГЛИ(„2,25“; 1)", "число 2,3");
        row("a text that is no number", "х = АБС(„абв“)", "грешка: АБС иска число, а е текст „абв“");
        // The value is passed through a variable so that the message can name it. Other wrong
        // arguments are described by type and text, as in the row above.
        row("nothing as an argument", "н = НИЩО\nх = АБС(н)", "грешка: „н“ няма стойност (НИЩО) - не може „АБС“");
        row("absolute value", "х = АБС(-3,5)", "число 3,5");
        row("square root", "х = КОРЕН(2,25)", "число 1,5");
        row("square root of a negative", "х = КОРЕН(-1)", "грешка: КОРЕН от отрицателно число");
        row("logarithm and exponent", "х = [LN(1); EXP(0)]", "списък [0; 1]");
        row("logarithm of zero", "х = LN(0)", "грешка: LN иска число над 0");
        // The exponential of 1000 is far beyond the largest double, about 1,8 * 10 ^ 308, and must
        // be an error, never an infinite value.
        row("exponent overflows", "х = EXP(1000)", "грешка: числото е твърде голямо");
        row("number from a text", "х = ЧИСЛО(„12,5“)", "число 12,5");
        // ЧИСЛО answers НИЩО for what it cannot convert, whereas АБС fails on the same text.
        // ИСТИНА is not converted to 1 either.
        row("number from a word", "х = ЧИСЛО(„абв“)", "нищо ");
        row("number from yes", "х = ЧИСЛО(ИСТИНА)", "нищо ");
        row("text with decimals", "х = ТЕКСТ(2; 2)", "текст 2,00");
        // Rounding to two decimals leaves zero, and the minus sign must go with it: 0,00 and not
        // -0,00.
        row("text of a tiny negative", "х = ТЕКСТ(-0,001; 2)", "текст 0,00");
        row("text with eleven decimals", "х = ТЕКСТ(2; 11)", "грешка: ТЕКСТ: знаците са от 0 до 10");
        row("text of a list", "х = ТЕКСТ([1; ИСТИНА])", "текст [1; ИСТИНА]");
        row("number with a point", "х = [ЧИСЛО_ТОЧКА(3,50); ЧИСЛО_ТОЧКА(2,345; 2)]", "списък [3.5; 2.35]");
        row("number with a point, eleven decimals", "х = ЧИСЛО_ТОЧКА(1; 11)",
            "грешка: ЧИСЛО_ТОЧКА: знаците са от 0 до 10");
        row("sum skips nothing", "х = СУМА([1; НИЩО; „2,5“])", "число 3,5");
        row("sum of an empty list", "х = СУМА([])", "число 0");
        // НИЩО is left out of the count as well as of the sum, so the mean is 3 / 2 = 1,5 and not
        // 3 / 3 = 1. Over an empty list a sum is 0 but a mean is НИЩО.
        row("mean", "х = СРЕДНО([1; 2; НИЩО])", "число 1,5");
        row("mean of an empty list", "х = СРЕДНО([])", "нищо ");
        row("sum of a word", "х = СУМА([1; „а“])", "грешка: СУМА: елементът „а“ не е число");
        // Sums fail on overflow exactly as `+` does, never giving Infinity.
        row("sum overflows", "а = 10 ^ 308\nх = СУМА([а; 1; а])", "грешка: числото е твърде голямо");
        // The mean itself, 10 ^ 308, would fit into a double. It fails because the sum under it
        // does not, which keeps the mean in line with СУМА.
        row("mean overflows", "а = 10 ^ 308\nх = СРЕДНО([а; а])", "грешка: числото е твърде голямо");
        row("sum of a numeric text overflows", "х = СУМА([10 ^ 308; „-1“; „9,5“; 10 ^ 308])",
            "грешка: числото е твърде голямо");
        // The running sum alternates between 10 ^ 308 and 0 and never leaves the range. The result
        // depends on adding from left to right: taking both positive values first would overflow.
        row("huge values that cancel step by step", "а = 10 ^ 308\nх = [СУМА([а; -а; а; -а]); СРЕДНО([а; -а])]",
            "списък [0; 0]");
        // A one and 308 zeros is 10 ^ 308, still below the largest double. Dividing by 10 ^ 300
        // leaves 10 ^ 8, short enough to print in full.
        row("a literal of 309 digits still fits", QStringLiteral("х = 1") + QString(308, u'0') + QStringLiteral(" / 10 ^ 300"),
            "число 100000000");
        row("sum of no list", "х = СУМА(5)", "грешка: СУМА иска списък, а стойността е число");
        row("sequence", "х = РЕДИЦА(1; 5)", "списък [1; 2; 3; 4; 5]");
        // Three steps of 0,1 add up to slightly more than 0,3 in binary. An exact comparison with
        // the end would lose the last value and give 3 elements instead of 4.
        row("sequence keeps the last despite rounding", "х = ДЪЛЖИНА(РЕДИЦА(0; 0,3; 0,1))", "число 4");
        row("sequence downwards is empty", "х = РЕДИЦА(5; 1)", "списък []");
        row("sequence with a negative step", "х = РЕДИЦА(5; 1; -2)", "списък [5; 3; 1]");
        row("sequence with step zero", "х = РЕДИЦА(1; 5; 0)", "грешка: РЕДИЦА: стъпката е 0");
        // The bound of 1000000 comes from the default limits, as this row passes none of its own.
        row("sequence past the list limit", "х = РЕДИЦА(1; 2000000)", "грешка: списъкът е по-дълъг от 1000000 елемента");
        row("smallest of arguments and of a list", "х = [МИН(3; 1; 2); МИН([3; 1; 2])]", "списък [1; 1]");
        // НИЩО is skipped while there are other candidates, and the answer is НИЩО when none are
        // left. Inside a printed list it shows as an empty place, hence the two bare semicolons.
        row("largest of nothing", "х = [МАКС([]); МАКС(НИЩО); МАКС(НИЩО; 2)]", "списък [; ; 2]");
        row("largest of incomparable values", "х = МАКС(1; „а“)",
            "грешка: МАКС: не може да се сравнява текст с число");
        // A list is searched only when it is the sole argument. Next to others it counts as one
        // value, which cannot be compared with a number.
        row("a list among arguments is one candidate", "х = МИН([1; 2]; 0)",
            "грешка: МИН: не може да се сравнява число с списък");
        row("texts by the collation", "х = МАКС(„б“; „А“; „в“)", "текст в");
        // The text is compared by its number, so 9 is the smaller. Compared as texts, „10“ would
        // come first.
        row("a numeric text against a number", "х = МИН(„10“; 9)", "число 9");
        // The two letters count as equal because case is ignored, and the earlier one is returned
        // exactly as it was written.
        row("the first of equals wins", "х = МИН(„а“; „А“)", "текст а");
    }
    void numbers() { check(); }

    void texts_data()
    {
        addColumns();
        // A number is measured by its text, so five digits give 5.
        row("length of a number", "х = ДЪЛЖИНА(12345)", "число 5");
        row("length of nothing", "х = ДЪЛЖИНА(НИЩО)", "число 0");
        row("length of a record and a list", "х = [ДЪЛЖИНА({а: 1; б: 2; в: 3}); ДЪЛЖИНА([1; 2])]", "списък [3; 2]");
        row("length counts code units", "х = ДЪЛЖИНА(„абв“)", "число 3");
        row("upper and lower case", "х = [ГОРНИ(„абв x“); ДОЛНИ(„АБВ X“)]", "списък [АБВ X; абв x]");
        // The search goes on after the replaced piece, so four letters hold two matches and not
        // three.
        row("replace without overlaps", "х = ЗАМЕНИ(„аааа“; „аа“; „б“)", "текст бб");
        row("replace keeps case", "х = ЗАМЕНИ(„Аа“; „а“; „б“)", "текст Аб");
        row("replace nothing", "х = ЗАМЕНИ(„а“; „“; „б“)", "грешка: ЗАМЕНИ: какво да се замени е празно");
        row("split keeps empty pieces", "х = РАЗДЕЛИ(„а;;б“; „;“)", "списък [а; ; б]");
        // An empty text splits into one empty piece, not into none.
        row("split an empty text", "х = ДЪЛЖИНА(РАЗДЕЛИ(„“; „,“))", "число 1");
        row("split by nothing", "х = РАЗДЕЛИ(„а“; „“)", "грешка: РАЗДЕЛИ: разделителят е празен");
        row("join with the default", "х = СЪЕДИНИ([1; 2; 3])", "текст 1, 2, 3");
        row("join with a separator", "х = СЪЕДИНИ([1; „а“]; „-“)", "текст 1-а");
        row("join of no list", "х = СЪЕДИНИ(„а“)", "грешка: СЪЕДИНИ иска списък, а стойността е текст");
        // ДАННИ is a table only because of its flag; a list in brackets, even an empty one, is a
        // списък. The sorting direction НАДОЛУ is a value too and answers with the general word.
        row("type words", "х = [ТИП(1); ТИП(ДАННИ); ТИП([]); ТИП(НИЩО); ТИП(НАДОЛУ)]",
            "списък [число; таблица; списък; нищо; стойност]");
    }
    void texts() { check(); }

    void containers_data()
    {
        addColumns();
        // A record with the same fields keeps the result a table. The next row adds a number,
        // which turns the copy into a plain list, while ДАННИ itself still has 3 rows.
        row("append a row to a table", "х = ДОБАВИ(ДАННИ; {име: „г“; оценка: 1})",
            "таблица [{име: а; оценка: 3}; {име: б; оценка: 5}; {име: в; оценка: 3}; {име: г; оценка: 1}]");
        row("append a number to a table", "х = [ТИП(ДОБАВИ(ДАННИ; 5)); ДЪЛЖИНА(ДАННИ)]", "списък [списък; 3]");
        row("append leaves the source", "л = [1]\nм = ДОБАВИ(л; 2)\nх = [л; м]", "списък [[1]; [1; 2]]");
        // Equality ignores case and matches a numeric text with its number. The first of each
        // equal group stays, so four values shrink to two.
        row("unique by the language's equality", "х = УНИКАЛНИ([„а“; „А“; 1; „1“])", "списък [а; 1]");
        row("repeat a list", "х = ПОВТОРИ([1]; 2)",
            "грешка: ПОВТОРИ повтаря число, текст, ИСТИНА/ЛЪЖА или НИЩО - списък от списъци или записи се прави с "
            "цикъл");
        row("repeat a number", "х = ПОВТОРИ(0; 3)", "списък [0; 0; 0]");
        row("repeat a negative count", "х = ПОВТОРИ(1; -1)", "грешка: ПОВТОРИ: броят е под нулата");
        row("repeat a broken count", "х = ПОВТОРИ(1; 1,5)", "грешка: ПОВТОРИ: броят е цяло число");
        // Spaces around a field name are ignored. The third argument is returned when the field is
        // missing; without it the missing field is an error that lists the existing names, as a
        // row below shows.
        row("field of a record", "х = [ПОЛЕ_НА({цена: 5}; „ цена “); ПОЛЕ_НА({а: 1}; „липсва“; 0)]",
            "списък [5; 0]");
        row("field of a list", "х = ПОЛЕ_НА([1]; „а“)", "грешка: ПОЛЕ_НА иска запис, а е списък");
        row("missing field", "х = ПОЛЕ_НА({а: 1; б: 2}; „в“)", "грешка: ПОЛЕ_НА: няма поле „в“; полетата са: а, б");
        row("field names in order", "х = ПОЛЕТА_НА({б: 1; а: 2})", "списък [б; а]");
        row("field names of a text", "х = ПОЛЕТА_НА(„а“)", "грешка: ПОЛЕТА_НА иска запис, а е текст");
        row("without a field", "х = [БЕЗ_ПОЛЕ({а: 1; б: 2}; „ а “); БЕЗ_ПОЛЕ({а: 1}; „х“)]",
            "списък [{б: 2}; {а: 1}]");
        // A row from the host is read-only, but БЕЗ_ПОЛЕ gives a new record. The assignment to
        // р.оценка would fail if the copy were still treated as a row.
        row("a row without a field is a writable record", "р = БЕЗ_ПОЛЕ(ДАННИ[1]; „име“)\nр.оценка = 9\nх = р",
            "запис {оценка: 9}");
        row("one of", "х = [ЕДНО_ОТ(„да“; „не“); ЕДНО_ОТ(1; 2,5)]",
            "списък [{ЕДНО_ОТ: [да; не]}; {ЕДНО_ОТ: [1; 2,5]}]");
    }
    void containers() { check(); }

    void dates_data()
    {
        addColumns();
        row("not a date", "х = ДАТА(2024; 2; 30)", "грешка: ДАТА(2024; 2; 30) не е дата");
        // The parts are rounded before the check: 29,4 becomes 29, which exists in February
        // because 2024 is a leap year.
        row("leap day from a rounded day", "х = ДАТА(2024; 2; 29,4)", "дата 29.02.2024");
        row("year zero", "х = ДАТА(0; 1; 1)", "грешка: ДАТА(0; 1; 1) не е дата");
        // This month does not fit into a 32-bit integer. It has to be refused by its full value,
        // since a cut-down number could happen to be a valid month.
        row("a huge month", "х = ДАТА(2024; 1000000000000; 1)", "грешка: ДАТА(2024; 1000000000000; 1) не е дата");
        row("thirteenth month", "х = ДАТА(2024; 13; 1,5)", "грешка: ДАТА(2024; 13; 2) не е дата");
        // Only the type is compared, because the date changes from day to day. ТИП returns a text,
        // so the expected line starts with „текст“.
        row("today is a date", "х = ТИП(ДНЕС())", "текст дата");
    }
    void dates() { check(); }

    void formatting_data()
    {
        addColumns();
        row("whole", "х = ФОРМАТ(2,5; „0“)", "текст 3");
        row("two decimals", "х = ФОРМАТ(3,14159; „0,00“)", "текст 3,14");
        // In a pattern # is a digit shown only when needed and 0 is one always shown. So 3,1 drops
        // its second decimal, and 3 in the next row still prints 3,0.
        row("optional digit dropped", "х = ФОРМАТ(3,1; „0,0#“)", "текст 3,1");
        row("required digit kept", "х = ФОРМАТ(3; „0,0#“)", "текст 3,0");
        row("grouping", "х = ФОРМАТ(1234567,891; „# ##0,00“)", "текст 1 234 567,89");
        row("grouping with a no-break space", "х = ФОРМАТ(1234; „#\u00A0##0“)", "текст 1 234");
        row("leading zeros", "х = ФОРМАТ(7; „000“)", "текст 007");
        // With # before the comma the zero of 0,5 is not written, and the text starts with the
        // comma.
        row("no integer digit", "х = ФОРМАТ(0,5; „#,##“)", "текст ,5");
        row("percent", "х = ФОРМАТ(0,256; „0,0%“)", "текст 25,6%");
        // The value а * 10 is 10 ^ 308 and still fits. The percent sign multiplies it by 100, and
        // only that step overflows.
        row("percent past the largest number", "а = 10 ^ 307\nх = ФОРМАТ(а * 10; „0%“)", "грешка: числото е твърде голямо");
        row("no minus for a rounded zero", "х = ФОРМАТ(-0,001; „0,00 лв.“)", "текст 0,00 лв.");
        // The minus sign stands directly before the digits and not before the text in front of
        // them.
        row("minus after the prefix", "х = ФОРМАТ(-5; „€ 0“)", "текст € -5");
        row("a point is no separator", "х = ФОРМАТ(1; „0.00“)", "грешка: ФОРМАТ: непознат шаблон „0.00“");
        row("two commas", "х = ФОРМАТ(1; „0,0,0“)", "грешка: ФОРМАТ: непознат шаблон „0,0,0“");
        // A space groups digits only to the left of the comma; between decimals it makes the
        // pattern unknown.
        row("space after the comma", "х = ФОРМАТ(1; „0,0 0“)", "грешка: ФОРМАТ: непознат шаблон „0,0 0“");
        row("empty pattern", "х = ФОРМАТ(5; „“)", "грешка: ФОРМАТ: непознат шаблон „“");
        row("a numeric text", "х = ФОРМАТ(„12,5“; „0,00“)", "текст 12,50");
        row("nothing", "х = ФОРМАТ(НИЩО; „0“)", "грешка: ФОРМАТ иска число или дата, а стойността е нищо");
        row("zero with an optional digit", "х = [ФОРМАТ(0; „#“); ФОРМАТ(0; „0“)]", "списък [; 0]");
        row("date with Cyrillic letters", "х = ФОРМАТ(ДАТА(2024; 3; 5); „дд.ММ.гггг“)", "текст 05.03.2024");
        row("date with Latin letters", "х = ФОРМАТ(ДАТА(2024; 3; 5); „yyyy-MM-dd“)", "текст 2024-03-05");
        row("date with the month's name", "х = ФОРМАТ(ДАТА(2024; 3; 5); „д ММММ гггг“)", "текст 5 март 2024");
        // More decimals than the digits' buffer on the stack holds.
        row("two hundred decimals",
            QStringLiteral("х = ФОРМАТ(-1,5; „0,") + QString(200, u'0') + QStringLiteral("“)"),
            QStringLiteral("текст -1,5") + QString(199, u'0'));
        // Halves go away from zero for either sign: 0,125 gives 0,13 and -0,0005 gives -0,001.
        // НАГОРЕ lifts 1,231 to 1,24, while НАДОЛУ moves -1,239 towards zero, to -1,23.
        row("rounding to a power of ten",
            "х = [ФОРМАТ(0,125; „0,00“); ФОРМАТ(2,5; „0“); ФОРМАТ(-0,0005; „0,000“); "
            "ЗАКРЪГЛИ_НАГОРЕ(1,231; 2); ЗАКРЪГЛИ_НАДОЛУ(-1,239; 2)]",
            "списък [0,13; 3; -0,001; 1,24; -1,23]");
    }
    void formatting() { check(); }

    void sortingAndSlicing_data()
    {
        addColumns();
        // НИЩО goes last in both directions, so sorting downwards is not simply the upward order
        // reversed.
        row("nothing last upwards", "х = ПОДРЕДИ([3; НИЩО; 1])", "списък [1; 3; ]");
        row("nothing last downwards", "х = ПОДРЕДИ([3; НИЩО; 1]; НАДОЛУ)", "списък [3; 1; ]");
        row("upwards named", "х = ПОДРЕДИ([2; 1]; НАГОРЕ)", "списък [1; 2]");
        // Across kinds the order is numbers, texts, ИСТИНА, and НИЩО at the very end.
        row("mixed kinds", "х = ПОДРЕДИ([НИЩО; „б“; 2; ИСТИНА; „а“; 1])", "списък [1; 2; а; б; ИСТИНА; ]");
        // Beside a real number, numeric texts are ordered by value, which puts 9 before 9,5 and
        // 10. The list in the next row has no number, so its texts follow the collation and „10“
        // comes before „9“.
        row("numeric texts among numbers", "х = ПОДРЕДИ([„10“; 9,5; „9“])", "списък [9; 9,5; 10]");
        row("texts only by the collation", "х = ПОДРЕДИ([„в“; „10“; „А“; „9“; „б“])", "списък [10; 9; А; б; в]");
        row("a table by a field, equals stay in order", "х = ПОДРЕДИ(ДАННИ; „оценка“; НАДОЛУ)",
            "таблица [{име: б; оценка: 5}; {име: а; оценка: 3}; {име: в; оценка: 3}]");
        row("the last direction counts", "х = ПОДРЕДИ([1; 2]; НАДОЛУ; НАГОРЕ)", "списък [1; 2]");
        // Without quotes НАДОЛУ is a direction, in quotes it is the name of a field. Numbers have
        // no fields, so this call must fail instead of sorting downwards.
        row("a quoted НАДОЛУ is a field", "х = ПОДРЕДИ([1; 2]; „НАДОЛУ“)",
            "грешка: ПОДРЕДИ по поле „НАДОЛУ“ иска таблица (списък от записи)");
        row("by a field of no records", "х = ПОДРЕДИ([1; 2]; „х“)",
            "грешка: ПОДРЕДИ по поле „х“ иска таблица (списък от записи)");
        row("by a missing field", "х = ПОДРЕДИ([{а: 1}; {б: 2}]; „а“)", "грешка: ПОДРЕДИ: полето „а“ го няма");
        row("sorting no list", "х = ПОДРЕДИ(„абв“)", "грешка: ПОДРЕДИ иска списък, а стойността е текст");
        row("the source stays", "л = [2; 1]\nм = ПОДРЕДИ(л)\nх = [л; м]", "списък [[2; 1]; [1; 2]]");
        row("slice to the end", "л = [1; 2; 3; 4; 5]\nх = ЧАСТ(л; 2)", "списък [2; 3; 4; 5]");
        // Both bounds are included and count from 1. A start of 0 means the beginning, so 0 to 2
        // gives the first two elements.
        row("slice from zero", "л = [1; 2; 3; 4; 5]\nх = ЧАСТ(л; 0; 2)", "списък [1; 2]");
        // Negative bounds count from the end: -2 is the second last of five elements, position 4,
        // both as a start and as an end.
        row("slice from the end", "л = [1; 2; 3; 4; 5]\nх = [ЧАСТ(л; -2); ЧАСТ(л; 1; -2)]",
            "списък [[4; 5]; [1; 2; 3; 4]]");
        // Bounds that meet nothing give an empty list and no error, both when the end is before
        // the start and when the start is past the last element.
        row("slice backwards is empty", "л = [1; 2; 3; 4; 5]\nх = [ЧАСТ(л; 4; 2); ЧАСТ(л; 7)]", "списък [[]; []]");
        row("slice past the end", "л = [1; 2; 3; 4; 5]\nх = ЧАСТ(л; 3; 100)", "списък [3; 4; 5]");
        row("slice from a broken start", "х = ЧАСТ([1]; 1,5)", "грешка: ЧАСТ: началото е цяло число");
        row("slice to a broken end", "х = ЧАСТ([1]; 1; „а“)", "грешка: ЧАСТ иска число, а е текст „а“");
        row("slice of a text", "х = [ЧАСТ(„България“; 1; 3); ЧАСТ(„абв“; -1)]", "списък [Бъл; в]");
        row("slice of a table", "х = ЧАСТ(ДАННИ; 3)", "таблица [{име: в; оценка: 3}]");
        row("slice of a number", "х = ЧАСТ(5; 1)", "грешка: ЧАСТ иска списък или текст, а стойността е число");
    }
    void sortingAndSlicing() { check(); }

    void random_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QList<double>>("randoms");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("draws");
        // The largest double below 1, the highest value a generator with an open upper end can
        // give. Scaled to six numbers it must still land on 6, not on 7.
        const double top = std::nextafter(1.0, 0.0);
        QTest::newRow("random from the host") << "х = СЛУЧАЙНО()" << QList<double>{0.25} << "число 0,25" << 1;
        QTest::newRow("whole at the top of the range") << "х = СЛУЧАЙНО_ЦЯЛО(1; 6)" << QList<double>{top} << "число 6" << 1;
        QTest::newRow("whole at the bottom") << "х = СЛУЧАЙНО_ЦЯЛО(1; 6)" << QList<double>{0.0} << "число 1" << 1;
        // The bounds are checked before anything is drawn, so the expected number of draws is 0.
        QTest::newRow("bounds reversed") << "х = СЛУЧАЙНО_ЦЯЛО(3; 2)" << QList<double>{}
                                         << "грешка: СЛУЧАЙНО_ЦЯЛО: горната граница е под долната" << 0;
        QTest::newRow("broken lower bound") << "х = СЛУЧАЙНО_ЦЯЛО(0,5; 2)" << QList<double>{}
                                            << "грешка: СЛУЧАЙНО_ЦЯЛО: долната граница е цяло число" << 0;
        QTest::newRow("shuffle an empty list") << "х = РАЗБЪРКАЙ([])" << QList<double>{} << "списък []" << 0;
        // Places are filled from the front: 0,9 of three candidates picks the third, giving 3; 2;
        // 1, and 0,0 of the remaining two keeps the 2. The last element needs no draw.
        QTest::newRow("shuffle draws one less than the length")
            << "х = РАЗБЪРКАЙ([1; 2; 3])" << QList<double>{0.9, 0.0} << "списък [3; 2; 1]" << 2;
        QTest::newRow("host numbers outside the range stay inside the list")
            << "х = РАЗБЪРКАЙ([1; 2; 3])" << QList<double>{std::numeric_limits<double>::quiet_NaN(), 7.0}
            << "списък [1; 3; 2]" << 2;
        // The same walk, stopped after two places: 0,5 of five picks the 3, which swaps with the
        // 1, and 0,5 of the remaining four picks the 4.
        QTest::newRow("sample two") << "х = ИЗВАДКА([1; 2; 3; 4; 5]; 2)" << QList<double>{0.5, 0.5}
                                    << "списък [3; 4]" << 2;
        QTest::newRow("sample a negative count") << "х = ИЗВАДКА([1; 2; 3]; -3)" << QList<double>{} << "списък []" << 0;
        // The count is capped at the list's length, and the fifth place has one candidate left, so
        // four draws are enough.
        QTest::newRow("sample more than there is") << "х = ИЗВАДКА([1; 2; 3; 4; 5]; 100)"
                                                   << QList<double>{0, 0, 0, 0} << "списък [1; 2; 3; 4; 5]" << 4;
        // The seeded sequence never asks the host for numbers, hence 0 draws. Its value is fixed
        // here, so another generator or another use of the seed fails this row.
        QTest::newRow("seeded sequence") << "х = СЛУЧАЙНА_РЕДИЦА(0; 1)" << QList<double>{}
                                         << "списък [0,0000224779]" << 0;
        // The seed loses its sign and its fraction, so -5,7 gives the same sequence as 5, while 6
        // must give a different one.
        QTest::newRow("seeds by their whole magnitude")
            << "х = [СЛУЧАЙНА_РЕДИЦА(5; 3) = СЛУЧАЙНА_РЕДИЦА(-5,7; 3); СЛУЧАЙНА_РЕДИЦА(5; 3) = СЛУЧАЙНА_РЕДИЦА(6; 3)]"
            << QList<double>{} << "списък [ИСТИНА; ЛЪЖА]" << 0;
        QTest::newRow("seeded sequence, negative count") << "х = СЛУЧАЙНА_РЕДИЦА(1; -1)" << QList<double>{}
                                                          << "грешка: СЛУЧАЙНА_РЕДИЦА: броят е под нулата" << 0;
    }
    void random()
    {
        QFETCH(QString, program);
        QFETCH(QList<double>, randoms);
        QFETCH(QString, expected);
        QFETCH(int, draws);
        const Outcome outcome = evaluate(program, randoms);
        QCOMPARE(outcome.shown, expected);
        // The number of draws is checked along with the result, since an extra draw would shift
        // every later random value of a script.
        QCOMPARE(outcome.draws, draws);
    }

    void argumentCounts_data()
    {
        addColumns();
        // The message takes a different form for an exact count, a minimum and a range, and quotes
        // the parameters each time, even when there are none.
        row("exact count", "х = ЗАКРЪГЛИ(2,5)", "грешка: ЗАКРЪГЛИ иска 2 аргумента (x; знаци)");
        row("at least one", "х = МИН()", "грешка: МИН иска поне 1 аргумента (a; b; … или списък)");
        row("a range", "х = ЧАСТ([1])", "грешка: ЧАСТ иска 2 до 3 аргумента (списък или текст; от; до)");
        row("none", "х = ДНЕС(1)", "грешка: ДНЕС иска 0 аргумента ()");
    }
    void argumentCounts() { check(); }

    void textLimit_data()
    {
        addColumns();
        // Five letters doubled make exactly 10, and reaching the limit is allowed. Only a longer
        // text is refused.
        row("replacement within the limit", "х = ДЪЛЖИНА(ЗАМЕНИ(„ааааа“; „а“; „бб“))", "число 10");
        row("replacement past the limit", "х = ЗАМЕНИ(„аааааа“; „а“; „бб“)", "грешка: текстът е по-дълъг от 10 знака");
        // The two texts have 10 characters together. The default separator, a comma and a space,
        // brings the result to 12.
        row("join past the limit", "х = СЪЕДИНИ([„абвгд“; „абвгд“])", "грешка: текстът е по-дълъг от 10 знака");
        row("a list past the limit", "х = ПОВТОРИ(1; 11)", "грешка: списъкът е по-дълъг от 10 елемента");
        row("a sequence past the limit", "х = РЕДИЦА(1; 11)", "грешка: списъкът е по-дълъг от 10 елемента");
        // Ten separators still fit the text limit but make eleven pieces, so the limit on lists is
        // the one that stops it.
        row("a split past the limit", "х = РАЗДЕЛИ(„,,,,,,,,,,“; „,“)", "грешка: списъкът е по-дълъг от 10 елемента");
    }
    void textLimit()
    {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        // Both limits are set to 10, which keeps the programs short. The expected messages quote
        // that number.
        Script::Limits limits;
        limits.textLength = 10;
        limits.listLength = 10;
        QCOMPARE(evaluate(program, {}, limits).shown, expected);
    }

    // Whatever mix of kinds and NaN, the order is a valid total order: the
    // result is a permutation, every neighbour pair is in order, and equal
    // keys keep their places.
    void sortOrderIsTotal()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The pool holds the awkward cases: NaN twice, two numbers 1e-12 apart, numeric texts, and
        // one value of nearly every other kind.
        const std::vector<Value> pool{Value(nan), Value(1.0), Value(1.0 + 1e-12), Value(QStringLiteral("10")),
                                      Value(QStringLiteral("9")), Value(9.5), Value(QStringLiteral("б")),
                                      Value(true), Value(), Value(QDate(2024, 1, 1)), Value(-3.0), Value(nan)};
        for (bool descending : {false, true}) {
            Script::SortOrder::Column column;
            column.descending = descending;
            // A fixed seed gives the same 400 keys in each run, so a failure can be repeated. The
            // unsigned arithmetic wraps by design, and the shift takes the upper bits because the
            // low bits of such a generator repeat quickly.
            quint32 seed = 7;
            for (int i = 0; i < 400; ++i) {
                seed = seed * 1103515245u + 12345u;
                column.keys.push_back(pool[(seed >> 16) % pool.size()]);
            }
            const auto order = Script::SortOrder::positions({column}, column.keys.size());
            // positions() returns indexes into the keys. Sorted, they must read 0, 1, 2 and so on;
            // a lost or doubled index shows up as a mismatch.
            std::vector<size_t> sorted = order;
            std::sort(sorted.begin(), sorted.end());
            for (size_t i = 0; i < sorted.size(); ++i)
                QCOMPARE(sorted[i], i);
            // НИЩО only at the end, NaN after every other number.
            bool nothingSeen = false;
            for (size_t i = 0; i < order.size(); ++i) {
                const Value& v = column.keys[order[i]];
                if (nothingSeen)
                    QVERIFY(v.isNothing());
                nothingSeen = nothingSeen || v.isNothing();
            }
            for (size_t i = 1; i < order.size(); ++i) {
                const Value& a = column.keys[order[i - 1]];
                const Value& b = column.keys[order[i]];
                // Comparisons with NaN are false, so a NaN followed by an ordinary number fails
                // here, while a NaN in second place passes. The check applies to the upward order
                // only.
                if (a.isNumber() && b.isNumber() && !descending)
                    QVERIFY(std::isnan(b.number()) || a.number() <= b.number());
                // NaN never equals itself in C++, yet the order must treat two of them as equal
                // keys. Their original positions therefore have to rise, in both directions.
                if (a.isNumber() && b.isNumber() && std::isnan(a.number()) && std::isnan(b.number()))
                    QVERIFY(order[i - 1] < order[i]); // stable among equals
            }
        }
    }

    // РАЗДЕЛИ and ЗАМЕНИ give for random texts what QString's own split
    // and replace give: separators and replaced texts of one character
    // and of more, replacements shorter, as long and longer, at the ends,
    // side by side, and missing.
    void splitAndReplaceAgreeWithQString()
    {
        // The fixed seed makes the 300 random texts the same in every run.
        QRandomGenerator random(11);
        const QString alphabet = QStringLiteral("а;; .бx");
        const QStringList parts{QStringLiteral(";"), QStringLiteral(" "), QStringLiteral("а"), QStringLiteral(";;"),
                                QStringLiteral(". "), QStringLiteral("я")};
        const QStringList withs{QString(), QStringLiteral("х"), QStringLiteral("хх"), QStringLiteral(";")};
        QStringList program;
        QStringList expected;
        for (int i = 0; i < 300; ++i) {
            QString text;
            // Texts have 0 to 9 characters, so the empty one occurs too. The part „я“ is not in
            // the alphabet and stands for a separator that is never found.
            for (int n = int(random.bounded(10)); n > 0; --n)
                text += alphabet.at(random.bounded(int(alphabet.size())));
            const QString& part = parts.at(random.bounded(int(parts.size())));
            const QString& with = withs.at(random.bounded(int(withs.size())));
            // The three texts are filled in by a single call, which replaces all markers at once
            // and does not search the inserted texts for further markers.
            program << QStringLiteral("ЛОГ ДЪЛЖИНА(РАЗДЕЛИ(„%1“; „%2“)); РАЗДЕЛИ(„%1“; „%2“); ЗАМЕНИ(„%1“; „%2“; „%3“)")
                           .arg(text, part, with);
            auto pieces = Script::makeList(0);
            for (const QString& piece : text.split(part, Qt::KeepEmptyParts))
                pieces->items.emplace_back(piece);
            // Each program line is one ЛОГ, so the line number that the host records is i + 1.
            // QString(text) makes a copy because replace changes the string in place.
            expected << QStringLiteral("ЛОГ %1: %2; %3; %4")
                            .arg(i + 1)
                            .arg(pieces->items.size())
                            .arg(Script::ValueOps::toText(Value(pieces)), QString(text).replace(part, with));
        }
        // All lines run as one program, and an error on any of them would end it early. The result
        // is therefore checked before the recorded lines are compared.
        const auto run = runScript(program.join(u'\n'));
        QVERIFY2(run->result.ok, qPrintable(run->result.error.toString()));
        QCOMPARE(run->host.lines, expected);
    }

private:
    // Shared body of the slots that compare a program with one text. QFETCH reads the current row
    // of whichever slot is running. A failed QCOMPARE leaves only this helper, which is enough as
    // long as the slots do nothing after the call.
    void check()
    {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        QCOMPARE(evaluate(program).shown, expected);
    }
};

QTEST_GUILESS_MAIN(TestBuiltins)
#include "tst_builtins.moc"
