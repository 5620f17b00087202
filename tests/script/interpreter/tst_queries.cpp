// Table queries, grouping and aggregates over small tables: each row is a
// program that sets х, and the expected type word and text of х, or the
// run's error.
#include "script/interpreter/RecordingHost.h"

#include <QtTest>

using namespace InterpreterTesting;
using Script::Value;

namespace {

// Orders of two customers; one price is missing and one is a numeric text.
const char* const orders = "т = [{клиент: „Ана“; цена: 10; бр: 1}; {клиент: „Боб“; цена: НИЩО; бр: 2}; "
                           "{клиент: „ана “; цена: „5,5“; бр: 3}; {клиент: „Боб“; цена: 4; бр: 4}]\n";

// Uses the bare message and not toString, so the expected errors carry no line number and a row
// can gain lines without changing them. On success the type word comes first, which tells a table
// from a plain list with similar text.
QString evaluate(const QString& program)
{
    const auto run = runScript(program);
    if (!run->result.ok)
        return QStringLiteral("грешка: ") + run->result.error.message;
    const Value x = run->result.globals.value(QStringLiteral("х"));
    return Script::ValueOps::typeName(x) + u' ' + Script::ValueOps::toText(x);
}

// Adds to the table of the running _data slot, so both columns must already be declared, in this
// order: program, then expected.
void row(const char* name, const QString& program, const QString& expected)
{
    QTest::newRow(name) << program << expected;
}

// The orders end with a line break, so the given text starts as the second line of the program and
// can use т at once.
QString withOrders(const char* program)
{
    return QString::fromUtf8(orders) + QString::fromUtf8(program);
}

} // namespace

class TestQueries : public QObject {
    Q_OBJECT

private slots:
    void select_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        // The numeric text „5,5“ counts as a number in the filter and passes, while 4 and the
        // missing price don't. The name is shown as stored, with its trailing space.
        row("projection, alias and filter",
            withOrders("х = ВЗЕМИ [клиент]; [бр] * 2 КАТО двойно ОТ т КЪДЕТО [цена] > 5"),
            "таблица [{клиент: Ана; двойно: 2}; {клиент: ана ; двойно: 6}]");
        row("a filter drops rows whose field is nothing", withOrders("х = БРОЙ ОТ т КЪДЕТО [цена] < 100"),
            "число 3");
        // Counterpart of the row above: only a filter treats a missing value as no match, while an
        // ordinary expression reports it.
        row("the same comparison outside a query fails", "н = НИЩО\nх = н < 100",
            "грешка: „<“: НИЩО не може да се сравнява с „<“ или „>“");
        row("a column twice", "х = ВЗЕМИ [име]; [име] ОТ []",
            "грешка: колоната „име“ е повече от веднъж - дайте друго име с КАТО");
        row("a column twice, renamed", "х = ВЗЕМИ [име]; [име] КАТО второ ОТ [{име: 1}]",
            "таблица [{име: 1; второ: 1}]");
        row("computed columns are numbered", "х = ВЗЕМИ ДЪЛЖИНА([име]); [бр] + 1 ОТ [{име: „абв“; бр: 1}]",
            "таблица [{колона1: 3; колона2: 2}]");
        // A member expression names its column by the member, к, though its value comes from
        // outside the table and would be the same in each row.
        row("members and capital words name columns", "з = {к: 7}\nх = ВЗЕМИ з.к; ЦЕНА ОТ [{ЦЕНА: 2}]",
            "таблица [{к: 7; ЦЕНА: 2}]");
        row("one record is one row", "х = ВЗЕМИ [а] ОТ {а: 1}", "таблица [{а: 1}]");
        row("a list of numbers", "х = ВЗЕМИ [а] ОТ [1; 2]",
            "грешка: ОТ иска таблица (списък от записи), а елемент 1 е число");
        // The position in the message counts from 1, and a good first record doesn't spare the
        // later items from the check.
        row("a later item that is no record", "х = ВЗЕМИ [а] ОТ [{а: 1}; „б“]",
            "грешка: ОТ иска таблица (списък от записи), а елемент 2 е текст");
        row("nothing as the source", "н = НИЩО\nх = ВЗЕМИ [а] ОТ н", "грешка: ОТ: таблицата е НИЩО");
        row("a number as the source", "х = ВЗЕМИ [а] ОТ 5", "грешка: ОТ иска таблица, а стойността е число");
        row("the short form", "х = ВЗЕМИ [а] ОТ „предмет“",
            "грешка: ОТ „предмет“ е кратката форма от количествата на Costivo 7 - тук ОТ иска таблица: ОТ списък");
        // The missing price stays last even when the order is turned round: 10, „5,5“, 4, then
        // nothing.
        row("order down, nothing last, ties in source order",
            withOrders("х = ВЗЕМИ [бр] ОТ т ПОДРЕДИ ПО [цена] НАДОЛУ"),
            "таблица [{бр: 1}; {бр: 3}; {бр: 4}; {бр: 2}]");
        // „Ана“ and „ана “ tie on the first key, so the second decides between them and puts бр 3
        // before бр 1.
        row("order by two keys, texts equal but for case and spaces", withOrders("х = ВЗЕМИ [клиент]; [бр] ОТ т ПОДРЕДИ ПО [клиент]; [бр] НАДОЛУ"),
            "таблица [{клиент: ана ; бр: 3}; {клиент: Ана; бр: 1}; {клиент: Боб; бр: 4}; {клиент: Боб; бр: 2}]");
        row("order by a field that is not projected", withOrders("х = ВЗЕМИ [бр] ОТ т ПОДРЕДИ ПО [бр] * -1"),
            "таблица [{бр: 4}; {бр: 3}; {бр: 2}; {бр: 1}]");
        row("order by a projected column reads the record",
            withOrders("х = ВЗЕМИ 10 - [бр] КАТО бр ОТ т ПОДРЕДИ ПО [бр] НАДОЛУ"),
            "таблица [{бр: 9}; {бр: 8}; {бр: 7}; {бр: 6}]");
        row("first, a negative count", withOrders("х = ВЗЕМИ [бр] ОТ т ПЪРВИТЕ -1"),
            "грешка: ПЪРВИТЕ иска число от 0 нагоре");
        row("first, more than there are", withOrders("х = ДЪЛЖИНА(ВЗЕМИ [бр] ОТ т ПЪРВИТЕ 100)"), "число 4");
        row("first, a word", withOrders("х = ВЗЕМИ [бр] ОТ т ПЪРВИТЕ „два“"),
            "грешка: ПЪРВИТЕ иска число, а е текст „два“");
        // A count within rounding error of a whole number is taken as that number, so 2,9999999999
        // gives three rows. Zero is allowed and gives an empty list.
        row("first zero and nearly three", withOrders("а = ВЗЕМИ [бр] ОТ т ПЪРВИТЕ 0\nб = ВЗЕМИ [бр] ОТ т ПЪРВИТЕ 2,9999999999\nх = [а; б]"),
            "списък [[]; [{бр: 1}; {бр: 2}; {бр: 3}]]");
        row("result records are writable", "р = ВЗЕМИ [а] ОТ [{а: 1}]\nр[1].а = 2\nх = р", "таблица [{а: 2}]");
        row("a capital word reads the row", "х = ВЗЕМИ ЦЕНА * 2 КАТО д ОТ [{ЦЕНА: 2}]", "таблица [{д: 4}]");
        // A word in capitals must match the field's case exactly; a near match is only offered in
        // the message. The next row shows the opposite slip, brackets around a name written in
        // capitals.
        row("a capital word near a field", "х = ВЗЕМИ ЦЕНА ОТ [{Цена: 2; Брой: 1}]",
            "грешка: ЦЕНА - няма такова поле; има Цена");
        row("a bracketed field that is written in capitals", "х = ВЗЕМИ [цена] ОТ [{ЦЕНА: 2}]",
            "грешка: [цена] е поле на таблицата - пише се без скоби: ЦЕНА");
        row("a bracketed name with spaces", "х = ВЗЕМИ [ цена ] КАТО ц ОТ [{цена: 2}]", "таблица [{ц: 2}]");
        row("a row field named НОВ_РЕД wins", "х = ВЗЕМИ НОВ_РЕД КАТО н ОТ [{НОВ_РЕД: 1}]", "таблица [{н: 1}]");
        // The failed query is caught, and the next read of ЦЕНА must then fail as a read outside a
        // query. If the row being read outlived the error, the message would be different.
        row("an error leaves no current row", "ОПИТАЙ\n  х = ВЗЕМИ ЦЕНА ОТ [{а: 1}]\nПРИ ГРЕШКА г\nКРАЙ\nх = ЦЕНА",
            "грешка: ЦЕНА се чете само в заявка (СУМА ЦЕНА ОТ …) или с точка: м.ЦЕНА");
        // Blank text and missing values are left out, and the rest is sorted, not kept in the
        // order of first appearance.
        row("distinct values in natural order",
            "х = СТОЙНОСТИТЕ НА [етикет] В [{етикет: „б“}; {етикет: „а“}; {етикет: „ “}; {етикет: НИЩО}; {етикет: "
            "„а“}]",
            "списък [а; б]");
        row("distinct values by their leading numbers",
            "х = СТОЙНОСТИТЕ НА [н] В [{н: „т10“}; {н: „т9“}; {н: „т10а“}]", "списък [т9; т10; т10а]");
        // Here the text „1“ and the number 1 count as the same value, unlike in grouping, where a
        // numeric text gets its own group.
        row("distinct, equal numbers once", "х = СТОЙНОСТИТЕ НА [н] В [{н: 2}; {н: „1“}; {н: 1}]",
            "списък [1; 2]");
        row("distinct with a filter", withOrders("х = СТОЙНОСТИТЕ НА [клиент] В т КЪДЕТО [бр] > 1"),
            "списък [ана ; Боб]");
    }
    // Qt Test pairs this slot with select_data by name and calls it once per row, so the two must
    // be renamed together.
    void select() { check(); }

    void grouping_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        // The missing price is skipped by the sum and by the divisor of the mean: 19,5 over 3 is
        // 6,5. The count still takes all 4 rows.
        row("aggregates skip nothing, count counts rows",
            withOrders("х = [СУМА [цена] ОТ т; СРЕДНО [цена] ОТ т; БРОЙ ОТ т; НАЙ-МАЛКО [цена] ОТ т; НАЙ-МНОГО "
                       "[цена] ОТ т]"),
            "списък [19,5; 6,5; 4; 4; 10]");
        // With no values the sum is 0, but the mean and the smallest have no answer and show as
        // empty.
        row("aggregates over an empty table",
            "т = []\nх = [СУМА [цена] ОТ т; СРЕДНО [цена] ОТ т; БРОЙ ОТ т; НАЙ-МАЛКО [цена] ОТ т]",
            "списък [0; ; 0; ]");
        row("an aggregate with a filter", withOrders("х = СУМА [бр] ОТ т КЪДЕТО [клиент] = „Боб“"), "число 6");
        // Sums over rows fail on overflow exactly as `+` does.
        row("a sum over rows overflows", "а = 10 ^ 308\nх = СУМА [к] ОТ [{к: а}; {к: а}]",
            "грешка: числото е твърде голямо");
        // The mean itself, 10 ^ 308, would fit in a double, but the sum behind it doesn't, and
        // that is what fails.
        row("a mean over rows overflows", "а = 10 ^ 308\nх = СРЕДНО [к] ОТ [{к: а}; {к: НИЩО}; {к: а}]",
            "грешка: числото е твърде голямо");
        row("a projected sum overflows", "а = 10 ^ 308\nх = ВЗЕМИ СУМА [к] ОТ [{к: а}; {к: а}]",
            "грешка: числото е твърде голямо");
        row("a grouped mean overflows",
            "а = 10 ^ 308\nх = ВЗЕМИ [г]; СРЕДНО [к] ОТ [{г: 1; к: а}; {г: 2; к: 1}; {г: 1; к: а}] ГРУПИРАЙ ПО [г]",
            "грешка: числото е твърде голямо");
        row("huge values that cancel in a group",
            "а = 10 ^ 308\nх = ВЗЕМИ [г]; СУМА [к] КАТО с ОТ [{г: 1; к: а}; {г: 1; к: -а}] ГРУПИРАЙ ПО [г]",
            "таблица [{г: 1; с: 0}]");
        row("a yes in a sum", "х = СУМА [цена] ОТ [{цена: ИСТИНА}]",
            "грешка: СУМА: стойността е логическа „ИСТИНА“, а не число");
        // Text compares without regard to case. By character code the capital „В“ would come
        // before both small letters, and „б“ would win.
        row("the largest text", "х = НАЙ-МНОГО [и] ОТ [{и: „б“}; {и: „В“}; {и: „а“}]", "текст В");
        row("values that do not compare", "х = НАЙ-МНОГО [и] ОТ [{и: 1}; {и: „а“}]",
            "грешка: НАЙ-МНОГО: не може да се сравнява текст с число");
        // Without grouping, aggregates give exactly one row even when the source is empty; with
        // grouping, as in the next row, no rows means no groups.
        row("ungrouped aggregates over an empty table", "х = ВЗЕМИ СУМА [цена]; СРЕДНО [цена]; БРОЙ ОТ []",
            "таблица [{колона1: 0; колона2: ; БРОЙ: 0}]");
        row("grouped over an empty table", "х = ВЗЕМИ [клиент]; СУМА [цена] ОТ [] ГРУПИРАЙ ПО [клиент]",
            "таблица []");
        // The first row of a group supplies the name shown. Ана gets 10 + 5,5 = 15,5; for Боб the
        // missing price adds nothing to the sum, yet its row is counted.
        row("groups ignore case and spaces, first row shows",
            withOrders("х = ВЗЕМИ [клиент]; СУМА [цена] КАТО с; БРОЙ ОТ т ГРУПИРАЙ ПО [клиент]"),
            "таблица [{клиент: Ана; с: 15,5; БРОЙ: 2}; {клиент: Боб; с: 4; БРОЙ: 2}]");
        row("nearly equal numbers share a group, a numeric text does not",
            "х = ВЗЕМИ [к]; БРОЙ ОТ [{к: 1}; {к: 1,0000000001}; {к: „1“}] ГРУПИРАЙ ПО [к]",
            "таблица [{к: 1; БРОЙ: 2}; {к: 1; БРОЙ: 1}]");
        // The tolerance that joins 1 and 1,0000000001 must not swallow large numbers: 10 ^ 20 and
        // 10 ^ 20 + 10 ^ 5 stay apart although they differ by just one part in 10 ^ 15.
        row("huge magnitudes keep their own groups",
            "х = ВЗЕМИ БРОЙ ОТ [{к: 10 ^ 300}; {к: 2 * 10 ^ 300}; {к: 10 ^ 300}; {к: 10 ^ 20}; {к: 10 ^ 20 + "
            "10 ^ 5}] ГРУПИРАЙ ПО [к]",
            "таблица [{БРОЙ: 2}; {БРОЙ: 1}; {БРОЙ: 1}; {БРОЙ: 1}]");
        row("zero and minus zero are one group", "х = ВЗЕМИ БРОЙ ОТ [{к: 0}; {к: -0}; {к: 0 * -1}] ГРУПИРАЙ ПО [к]",
            "таблица [{БРОЙ: 3}]");
        // The second key is a yes or no value, so each customer splits into two groups, one for бр
        // up to 2 and one above, four in all.
        row("grouping by two keys", withOrders("х = ВЗЕМИ БРОЙ ОТ т ГРУПИРАЙ ПО [клиент]; [бр] > 2"),
            "таблица [{БРОЙ: 1}; {БРОЙ: 1}; {БРОЙ: 1}; {БРОЙ: 1}]");
        row("a field neither grouped nor aggregated",
            withOrders("х = ВЗЕМИ [клиент]; [цена] ОТ т ГРУПИРАЙ ПО [клиент]"),
            "грешка: [ЦЕНА] трябва да е в ГРУПИРАЙ ПО или в СУМА/БРОЙ/СРЕДНО/НАЙ-МАЛКО/НАЙ-МНОГО");
        row("a bracketed key matches whatever its case",
            withOrders("х = ВЗЕМИ [Клиент] КАТО к ОТ т ГРУПИРАЙ ПО [клиент]"),
            "грешка: полето [Клиент] го няма; има [клиент]");
        // The two spellings are different expressions to the grouping check, even when they name
        // the same field.
        row("a capital word does not match a bracketed key",
            "х = ВЗЕМИ КОД ОТ [{КОД: 1}] ГРУПИРАЙ ПО [КОД]",
            "грешка: КОД трябва да е в ГРУПИРАЙ ПО или в СУМА/БРОЙ/СРЕДНО/НАЙ-МАЛКО/НАЙ-МНОГО");
        row("aggregates mixed with fields, no grouping", withOrders("х = ВЗЕМИ [клиент]; СУМА [цена] ОТ т"),
            "грешка: [КЛИЕНТ]: без ГРУПИРАЙ ПО всички изрази на ВЗЕМИ са агрегати (СУМА, БРОЙ…) или никой не е");
        // БРОЙ without ОТ has two meanings: an ordinary field when there is no grouping, and the
        // number of rows in the group when there is, as in the row after.
        row("a bare count reads the field when ungrouped", "х = ВЗЕМИ [име]; БРОЙ ОТ [{име: „а“; БРОЙ: 7}]",
            "таблица [{име: а; БРОЙ: 7}]");
        row("a bare count counts the group", "х = ВЗЕМИ [име]; БРОЙ ОТ [{име: „а“}; {име: „а“}] ГРУПИРАЙ ПО [име]",
            "таблица [{име: а; БРОЙ: 2}]");
        // The aggregate is worked out per group first and then passed to the function: (10 + 5,5)
        // / 2 = 7,75 for Ана, and 4 / 1 for Боб.
        row("an aggregate inside a call", withOrders("х = ВЗЕМИ [клиент]; ЗАКРЪГЛИ(СРЕДНО [цена]; 2) КАТО ср ОТ т "
                                                     "ГРУПИРАЙ ПО [клиент]"),
            "таблица [{клиент: Ана; ср: 7,75}; {клиент: Боб; ср: 4}]");
        row("groups ordered by an aggregate column",
            withOrders("х = ВЗЕМИ [клиент]; СУМА [бр] КАТО общо ОТ т ГРУПИРАЙ ПО [клиент] ПОДРЕДИ ПО общо НАДОЛУ"),
            "таблица [{клиент: Боб; общо: 6}; {клиент: Ана; общо: 4}]");
        // A field outside the grouping may serve as a sort key and is read from the group's first
        // row: бр 1 for Ана and 2 for Боб, so Боб leads when sorted down.
        row("groups ordered by a source field of their first row",
            withOrders("х = ВЗЕМИ [клиент] ОТ т ГРУПИРАЙ ПО [клиент] ПОДРЕДИ ПО [бр] НАДОЛУ"),
            "таблица [{клиент: Боб}; {клиент: Ана}]");
    }
    void grouping() { check(); }

private:
    // Kept out of the slots section, so Qt Test doesn't run it as a test of its own. QFETCH works
    // here because it reads the current row of whichever slot called.
    void check()
    {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        QCOMPARE(evaluate(program), expected);
    }
};

QTEST_GUILESS_MAIN(TestQueries)
#include "tst_queries.moc"
