/*
 * Checks the value layer of the script interpreter: storing and finding record fields, sharing of
 * lists, and turning values into text, numbers, equality and order. Small helpers build lists,
 * records and texts, so that a case can be written as one nested expression and often judged by
 * the text it prints. Fixed expectations cover the single rules. Field lookup and text comparison
 * are also run on random input against a plain reference, a linear scan or Qt's own case mapping
 * and collator. Those random runs use fixed seeds, so a failure comes back on the next run.
 */
#include "script/interpreter/FoldedText.h"
#include "script/interpreter/Value.h"
#include "script/interpreter/ValueOps.h"

#include <QCollator>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

using Script::Value;
namespace ValueOps = Script::ValueOps;

namespace {

// The items are copied into a new list, and the Value returned shares that list. Nested calls
// therefore build nested values, as in list({text("а"), 1, true}).
Value list(std::initializer_list<Value> items)
{
    auto l = Script::makeList(0);
    l->items = items;
    return l;
}

// Fields go in through set, in the order written, so the order of keys is the order of the braces.
Value record(std::initializer_list<std::pair<QString, Value>> fields)
{
    auto r = Script::makeRecord(0);
    for (const auto& [name, value] : fields)
        r->set(name, value);
    return r;
}

Value text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row and reads its
// cells with QFETCH.
class TestValueOps : public QObject {
    Q_OBJECT

private slots:
    void recordSetKeepsFirstPosition()
    {
        auto r = Script::makeRecord(3);
        QCOMPARE(r->owner, 3);
        r->set(QStringLiteral("б"), 1);
        r->set(QStringLiteral("а"), 2);
        r->set(QStringLiteral("б"), 3);
        // The second write to „б“ replaces the value but not the place: „б“ stays first, before
        // „а“, though it was written last.
        QCOMPARE(r->keys, QStringList({QStringLiteral("б"), QStringLiteral("а")}));
        // A failed tryGet must leave the output as it was, so it starts with a text that no field
        // holds.
        Value out = text("непокътнато");
        QVERIFY(!r->tryGet(QStringLiteral("в"), &out));
        QCOMPARE(out.text(), QStringLiteral("непокътнато"));
        QVERIFY(r->tryGet(QStringLiteral("б"), &out));
        QCOMPARE(out.number(), 3.0);
    }

    void manyFields()
    {
        // Past a dozen fields a record finds them through its index.
        auto r = Script::makeRecord(0);
        for (int i = 0; i < 40; ++i)
            r->set(QStringLiteral("поле%1").arg(i), i);
        // Field 7 already exists and is found through the index here. Writing it again must
        // neither add a 41st key nor move it from place 7.
        r->set(QStringLiteral("поле7"), QStringLiteral("седем"));
        QCOMPARE(r->keys.size(), 40);
        QCOMPARE(r->keys.at(7), QStringLiteral("поле7"));
        QCOMPARE(r->find(QStringLiteral("поле7"))->text(), QStringLiteral("седем"));
        QCOMPARE(r->find(QStringLiteral("поле39"))->number(), 39.0);
        QVERIFY(!r->find(QStringLiteral("поле40")));
        const Script::RecordData copy = *r;
        r->set(QStringLiteral("ново"), 1);
        QVERIFY(!copy.contains(QStringLiteral("ново")));
        QVERIFY(r->contains(QStringLiteral("ново")));
        // Two separate records are made from the copy, so that equality has to look at the fields
        // and cannot be settled by both sides being one object.
        QVERIFY(ValueOps::areEqual(Value(std::make_shared<Script::RecordData>(copy)),
                                   Value(std::make_shared<Script::RecordData>(copy)), false));
    }

    // Whatever the number of fields, a record finds a field exactly when a
    // scan of its names in order finds one equal in every code unit: names
    // that differ only in case, start alike or are empty stay apart.
    void recordFindsFieldsAsAScan_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("a dozen, scanned") << 12;
        QTest::newRow("one past a dozen, indexed") << 13;
        QTest::newRow("forty") << 40;
        QTest::newRow("a thousand") << 1000;
        QTest::newRow("five thousand, the table grown many times") << 5000;
    }
    void recordFindsFieldsAsAScan()
    {
        QFETCH(int, count);
        const QStringList pieces{QStringLiteral("к"), QStringLiteral("К"), QStringLiteral("a"),
                                 QStringLiteral("A"), QStringLiteral("1"), QStringLiteral(" "),
                                 QStringLiteral("ю"), QStringLiteral("\u00e9")};
        // Seeded with the row's count, so each row draws the same names on every run.
        QRandomGenerator random{quint32(count)};
        // Zero to five pieces, the empty name included. The eight pieces are single, different
        // characters, which gives 1 + 8 + 64 + 512 + 4096 + 32768 = 37449 possible names, enough
        // for the row of five thousand.
        const auto name = [&] {
            QString n;
            for (int i = random.bounded(6); i > 0; --i)
                n += pieces.at(random.bounded(int(pieces.size())));
            return n;
        };
        auto r = Script::makeRecord(0);
        QStringList written;
        // Counts the fields and not the draws, since a repeated name adds no key. The value is the
        // number of the draw, so a later draw overwrites it: a name drawn as 2 and again as 7 must
        // hold 7, which is what lastIndexOf in written gives.
        while (r->keys.size() < count) {
            const QString n = name();
            r->set(n, Value(double(written.size())));
            written << n;
        }
        // The reference: the first key equal in every code unit, or -1 when there is none, the
        // same answer indexOf has to give.
        const auto scan = [&](const Script::RecordData& record, const QString& n) {
            for (qsizetype i = 0; i < record.keys.size(); ++i) {
                if (record.keys.at(i) == n)
                    return i;
            }
            return qsizetype(-1);
        };
        // The first count probes take every key of the record in turn. The other two thirds are
        // fresh random names, which may be present or missing, so both answers are tested.
        const auto checkAll = [&](const Script::RecordData& record) {
            for (int probe = 0; probe < 3 * count; ++probe) {
                // A copy made from its characters, so that no lookup is
                // decided by the names sharing their data.
                const QString n = probe < count ? QString(record.keys.at(probe).constData(), record.keys.at(probe).size())
                                                : name();
                QCOMPARE(record.indexOf(n), scan(record, n));
                const Value* found = record.find(n);
                QCOMPARE(found != nullptr, scan(record, n) >= 0);
                if (found)
                    QCOMPARE(found->number(), double(written.lastIndexOf(n)));
                if (QTest::currentTestFailed())
                    return;
            }
        };
        checkAll(*r);
        // A failing QCOMPARE inside checkAll returns only from the lambda, so the test has to ask
        // for itself whether to go on.
        if (QTest::currentTestFailed())
            return;
        // A copy and an assigned record keep their own index.
        const Script::RecordData copy = *r;
        // Built empty and then assigned, so that copy assignment is exercised apart from the copy
        // constructor above.
        Script::RecordData assigned;
        assigned = *r;
        // Contains letters that are in none of the pieces, so no random draw can have stored this
        // name already.
        const QString added = QStringLiteral("ново поле");
        r->set(added, 1);
        QVERIFY(r->contains(added));
        QVERIFY(!copy.contains(added) && !assigned.contains(added));
        checkAll(copy);
        checkAll(assigned);
        // Clearing must empty the index along with the keys: an old name is no longer found, and
        // the next field starts again at place 0.
        r->clear();
        QVERIFY(!r->contains(copy.keys.first()));
        r->set(added, 2);
        QCOMPARE(r->indexOf(added), 0);
    }

    void listsAreShared()
    {
        const Value a = list({1, 2});
        const Value b = a;
        // Writing through b changes what a prints, because copying a Value copies the reference to
        // the list and not its items.
        b.list()->items[0] = text("х");
        QCOMPARE(ValueOps::toText(a), QStringLiteral("[х; 2]"));
        QVERIFY(a.list() == b.list());
    }

    void deepNestingNeitherOverflowsNorLeaks()
    {
        // A list nested a million levels deep is printed, compared and freed
        // without recursion.
        Value deep = list({});
        // Each turn wraps the previous value in a new list, so the chain hangs on the outermost
        // one.
        for (int i = 0; i < 1000000; ++i)
            deep = list({deep});
        QString shown;
        // The full text would take over two million brackets. With a limit of 100 the call returns
        // false and leaves the beginning in shown.
        QVERIFY(!ValueOps::toTextWithin(deep, 100, &shown));
        QVERIFY(shown.startsWith(QStringLiteral("[[[[")));
        QVERIFY(ValueOps::areEqual(deep, deep, false));
        // Dropping the last reference frees the whole chain here. Were each level freed from
        // within the one above, a million nested calls would exhaust the stack.
        deep = Value();
        // Records and lists in turn, each level beside a flat record.
        Value mixed = record({});
        // Even steps make a list with the nested value last, odd steps a record with the nested
        // value first, so the way down lies in different places among the siblings.
        for (int i = 0; i < 1000000; ++i)
            mixed = i % 2 ? record({{QStringLiteral("а"), mixed}, {QStringLiteral("б"), record({})}})
                          : list({record({{QStringLiteral("в"), 1}}), mixed});
        mixed = Value();
    }

    void cyclesStayPrintable()
    {
        const Value a = list({1});
        a.list()->items.push_back(a);
        // The list is its own second item. Printing marks the place where it meets itself again
        // with […] and does not go down once more.
        QCOMPARE(ValueOps::toText(a), QStringLiteral("[1; […]]"));
        const Value b = list({1});
        b.list()->items.push_back(b);
        // Two different lists of the same circular shape: the comparison has to end, and to find
        // them equal.
        QVERIFY(ValueOps::areEqual(a, b, false));
        // Each list holds a reference to itself, which would keep it alive after the test.
        // Emptying it breaks the circle.
        a.list()->items.clear();
        b.list()->items.clear();
    }

    void typeNamesAndTruth()
    {
        auto table = Script::makeList(0);
        // A table is a list with this flag set; the type name follows the flag.
        table->isTable = true;
        QCOMPARE(ValueOps::typeName(Value()), QStringLiteral("нищо"));
        QCOMPARE(ValueOps::typeName(Value(true)), QStringLiteral("логическа"));
        QCOMPARE(ValueOps::typeName(Value(table)), QStringLiteral("таблица"));
        QCOMPARE(ValueOps::typeName(list({})), QStringLiteral("списък"));
        QCOMPARE(ValueOps::typeName(Script::KeywordValue{QStringLiteral("НАДОЛУ")}), QStringLiteral("стойност"));
        // A single space counts as true and only the text without characters as false, so truth is
        // decided without trimming, unlike equality.
        QVERIFY(ValueOps::isTruthy(text(" ")));
        QVERIFY(!ValueOps::isTruthy(text("")));
        QVERIFY(!ValueOps::isTruthy(list({})));
        QVERIFY(!ValueOps::isTruthy(record({})));
        QVERIFY(ValueOps::isTruthy(QDate(2024, 1, 1)));
        QVERIFY(!ValueOps::isTruthy(Value(0)));
    }

    void formatNumber_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("expected");
        // 0.1 + 0.2 is 0.30000000000000004 as a double. The text keeps at most ten decimals and
        // drops trailing zeros, which leaves 0,3.
        QTest::newRow("sum") << 0.1 + 0.2 << "0,3";
        QTest::newRow("negative") << -2.5 << "-2,5";
        QTest::newRow("tiny") << 1e-11 << "0";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("third") << 1.0 / 3 << "0,3333333333";
        QTest::newRow("whole") << 100.0 << "100";
        QTest::newRow("huge") << 1e20 << "100000000000000000000";
        // Rounds to zero at ten decimals, and the minus sign must go with the digits: "0", not
        // "-0".
        QTest::newRow("small negative rounds to zero") << -0.00000000001 << "0";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "Infinity";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "-Infinity";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "NaN";
    }
    void formatNumber()
    {
        QFETCH(double, x);
        QFETCH(QString, expected);
        QCOMPARE(ValueOps::formatNumber(x), expected);
    }

    void toText()
    {
        const Value r = record({{QStringLiteral("б"), 1}, {QStringLiteral("а"), list({true, Value()})}});
        // Fields print in the order they were set, „б“ before „а“, and НИЩО prints as nothing,
        // which leaves the bare "; " before the bracket.
        QCOMPARE(ValueOps::toText(r), QStringLiteral("{б: 1; а: [ИСТИНА; ]}"));
        QCOMPARE(ValueOps::toText(list({text("а"), 1, true})), QStringLiteral("[а; 1; ИСТИНА]"));
        QCOMPARE(ValueOps::toText(list({record({{QStringLiteral("а"), 1}}), record({{QStringLiteral("а"), 2}})})),
                 QStringLiteral("[{а: 1}; {а: 2}]"));
        QCOMPARE(ValueOps::toText(QDate(2024, 3, 5)), QStringLiteral("05.03.2024"));
        QCOMPARE(ValueOps::toText(Value()), QString());
        QCOMPARE(ValueOps::toText(list({std::numeric_limits<double>::infinity()})), QStringLiteral("[Infinity]"));
    }

    void parseNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("grouped") << QString::fromUtf8("1 234,5") << true << 1234.5;
        // The true minus sign and the en dash below are both read as a minus.
        QTest::newRow("minus sign") << QString::fromUtf8("−3") << true << -3.0;
        QTest::newRow("en dash") << QString::fromUtf8("–3") << true << -3.0;
        QTest::newRow("leading comma") << ",5" << true << 0.5;
        QTest::newRow("plus") << "+7" << true << 7.0;
        QTest::newRow("million") << "1 000 000" << true << 1e6;
        QTest::newRow("trailing space") << QString::fromUtf8("0,5 ") << true << 0.5;
        QTest::newRow("no-break space") << QString::fromUtf8("1\u00a0000") << true << 1000.0;
        // A comma alone is the decimal mark, but a comma and a point in one number are refused,
        // not read as a thousands mark.
        QTest::newRow("two points") << "1,000.5" << false << 0.0;
        QTest::newRow("exponent") << "1e5" << false << 0.0;
        QTest::newRow("lone minus") << "-" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("letters") << QString::fromUtf8("12а") << false << 0.0;
    }
    void parseNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // Starts at 99 because the failing rows expect 0: a refused text must still write zero to
        // the output.
        double out = 99;
        QCOMPARE(ValueOps::tryParseNumber(text, &out), ok);
        QCOMPARE(out, value);
    }

    void rounding()
    {
        // 2.675 is stored slightly below its written value, so plain scaling and rounding could
        // give 2.67; the expected 2.68 follows the decimal digits. Halves go away from zero, as
        // -2.5 to -3 shows.
        QCOMPARE(ValueOps::round(2.675, 2), 2.68);
        QCOMPARE(ValueOps::round(-2.5, 0), -3.0);
        // Negative digits round to the left of the decimal mark, here to whole hundreds.
        QCOMPARE(ValueOps::round(1234.5, -2), 1200.0);
        QCOMPARE(ValueOps::roundUp(-2.1, 0), -3.0);
        // 0.29 * 100 is 28.999999999999996 as a double, and cutting that off would give 0.28.
        // Likewise 0.1 * 3 lies just above 0.3, and rounding it up must not give 0.4.
        QCOMPARE(ValueOps::roundDown(0.29, 2), 0.29);
        QCOMPARE(ValueOps::roundUp(0.1 * 3, 1), 0.3);
        // Too large to scale: unchanged, never infinity.
        QCOMPARE(ValueOps::round(1e300, 15), 1e300);
        // Scaling by 15 digits would give 1e315, beyond the largest double of about 1.8e308.
        QCOMPARE(ValueOps::round(-1e300, 15), -1e300);
        QCOMPARE(ValueOps::roundUp(1e300, 10), 1e300);
        QCOMPARE(ValueOps::roundDown(1e308, 5), 1e308);
        QVERIFY(std::isinf(ValueOps::round(std::numeric_limits<double>::infinity(), 2)));
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        QTest::newRow("prefix") << QString::fromUtf8("Алфа") << QString::fromUtf8("а*") << true;
        QTest::newRow("one char") << QString::fromUtf8("Алфа") << QString::fromUtf8("?ЛФА") << true;
        QTest::newRow("inside") << QString::fromUtf8("Алфа") << QString::fromUtf8("*ф*") << true;
        QTest::newRow("escaped star") << QString::fromUtf8("а*б") << QString::fromUtf8("а\\*б") << true;
        QTest::newRow("escaped star is literal") << QString::fromUtf8("аXб") << QString::fromUtf8("а\\*б") << false;
        QTest::newRow("empty text, stars") << "" << "**" << true;
        QTest::newRow("empty text, letter") << "" << "a*" << false;
        // The star first takes nothing, and "bc" fits but "d" then meets "b". The match has to go
        // back and let the star take "bc", after which "bcd" fits the end.
        QTest::newRow("backtrack") << "abcbcd" << "a*bcd" << true;
        QTest::newRow("spaces trimmed") << "  abc " << "A?C" << true;
    }
    void patterns()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        QCOMPARE(ValueOps::matchesPattern(text, pattern), matches);
    }

    void equality()
    {
        QVERIFY(ValueOps::areEqual(text("  абв "), text("АБВ"), false));
        // The last argument says whether the right-hand text is a pattern; with false, as in the
        // next line, the star is an ordinary character.
        QVERIFY(ValueOps::areEqual(text("abc"), text("a*"), true));
        QVERIFY(!ValueOps::areEqual(text("abc"), text("a*"), false));
        QVERIFY(ValueOps::areEqual(1, 1 + 1e-10, false));
        QVERIFY(ValueOps::areEqual(text("1"), 1, false));
        // Two texts are compared as texts even when both look like numbers. A text is read as a
        // number only against a number, as in the line above.
        QVERIFY(!ValueOps::areEqual(text("5"), text("5,0"), false));
        // Only the right side is a pattern: the star on the left is plain text, and the escaped
        // star matches exactly that.
        QVERIFY(ValueOps::areEqual(text("a*"), text("a\\*"), true));
        QVERIFY(ValueOps::areEqual(record({{QStringLiteral("а"), 1}, {QStringLiteral("б"), 2}}),
                                   record({{QStringLiteral("б"), 2}, {QStringLiteral("а"), 1}}), false));
        QVERIFY(!ValueOps::areEqual(list({1, 2}), list({1}), false));
        QVERIFY(!ValueOps::areEqual(Value(), Value(false), false));
        QVERIFY(!ValueOps::areEqual(true, 1, false));
    }

    void ordering()
    {
        int result = 0;
        QString error;
        QVERIFY(ValueOps::tryCompare(text("б"), text("А"), &result, &error));
        QCOMPARE(result, 1);
        QVERIFY(!ValueOps::tryCompare(true, 1, &result, &error));
        QCOMPARE(error, QStringLiteral("не може да се сравнява логическа с число"));
        QVERIFY(!ValueOps::tryCompare(Value(), 1, &result, &error));
        QCOMPARE(error, QStringLiteral("НИЩО не може да се сравнява с „<“ или „>“"));
        // A text against a number compares by value, so 10 is above 9. The two texts below compare
        // as texts, where "1" comes before "9", and the answer turns round.
        QVERIFY(ValueOps::tryCompare(text("10"), 9, &result, &error));
        QCOMPARE(result, 1);
        QVERIFY(ValueOps::tryCompare(text("10"), text("9"), &result, &error));
        QCOMPARE(result, -1);

        // tryCompare refuses some of these pairs, but sorting needs an answer for every pair:
        // numbers come first, then texts, then logical values, and НИЩО last.
        std::vector<Value> items{Value(), text("б"), 2, true, text("а"), 1};
        std::stable_sort(items.begin(), items.end(),
                         [](const Value& a, const Value& b) { return ValueOps::compareForSort(a, b) < 0; });
        auto sorted = Script::makeList(0);
        sorted->items = items;
        QCOMPARE(ValueOps::toText(sorted), QStringLiteral("[1; 2; а; б; ИСТИНА; ]"));
    }

    // Texts are compared where they lie: the answers must be those of the
    // trimmed, upper-case texts and of the Bulgarian collation of the
    // trimmed texts, also for the characters whose case does not map one
    // to one (ß, ı, ſ), the letters the collation orders with a mark (Й,
    // Ё) and the spaces trimming removes. Their case is changed as Qt
    // changes it.
    void textsCompareAsTrimmedAndFolded_data()
    {
        QTest::addColumn<QString>("alphabet");
        QTest::newRow("ASCII letters") << QStringLiteral("aAbBzZ");
        QTest::newRow("ASCII with digits and signs") << QStringLiteral("aB09 .,-_*?\\~");
        QTest::newRow("Bulgarian letters") << QStringLiteral("аАбБиИйЙъЪьЬюЮяЯ");
        QTest::newRow("Cyrillic outside Bulgarian") << QStringLiteral("ёЁѐЀѝЍыЫэЭђЂ");
        QTest::newRow("Latin and Cyrillic mixed") << QStringLiteral("aAяЯ1 ");
        QTest::newRow("folds that change length") << QStringLiteral("sSßẞıIiİſ");
        QTest::newRow("spaces trimmed") << QStringLiteral("a\t\n\u00a0\u2003\u3000 А");
        // draw takes single code units, so the two halves of the emoji can also come up alone or
        // in the wrong order.
        QTest::newRow("beyond the fast set") << QStringLiteral("aáÅåαΑ😀ǆǅ");
    }
    void textsCompareAsTrimmedAndFolded()
    {
        QFETCH(QString, alphabet);
        // The reference for order. Case is ignored here too, so that texts differing only in case
        // compare as 0.
        QCollator collation{QLocale(QLocale::Bulgarian, QLocale::Bulgaria)};
        collation.setCaseSensitivity(Qt::CaseInsensitive);
        QRandomGenerator random(7);
        const auto draw = [&] {
            QString out;
            for (int n = int(random.bounded(6)); n > 0; --n)
                out += alphabet.at(random.bounded(int(alphabet.size())));
            return out;
        };
        for (int i = 0; i < 4000; ++i) {
            const QString a = draw();
            // Every third pair differs only in case, so that equal texts come up.
            const QString b = i % 3 == 0 ? a.toUpper() : draw();
            // Equality is judged by the upper-case forms and not by the collator: "ß" becomes "SS"
            // and so equals "ss".
            const bool same = a.trimmed().toUpper() == b.trimmed().toUpper();
            QVERIFY2(ValueOps::areEqual(Value(a), Value(b), false) == same, qPrintable(a + u'|' + b));
            const int c = collation.compare(a.trimmed(), b.trimmed());
            int order = 0;
            QString error;
            QVERIFY(ValueOps::tryCompare(Value(a), Value(b), &order, &error));
            // The collator promises only a sign, while tryCompare must give exactly -1, 0 or 1, so
            // the sign is reduced before comparing.
            QVERIFY2(order == (c < 0 ? -1 : c > 0 ? 1 : 0), qPrintable(a + u'|' + b));
            QCOMPARE(Script::FoldedText::lower(a), a.toLower());
            QCOMPARE(Script::FoldedText::upper(a), a.toUpper());
        }
    }

    void containment()
    {
        // The items of the list act as patterns for the value sought: „а*“ in the list accepts
        // „АБВ“.
        QVERIFY(ValueOps::contains(list({text("а*")}), text("АБВ")));
        // A record is searched by its field names and not its values, and the number 1 matches the
        // name "1".
        QVERIFY(ValueOps::contains(record({{QStringLiteral("1"), 0}}), 1));
        QVERIFY(ValueOps::contains(text("Голяма Къща"), text(" къща")));
        QVERIFY(ValueOps::contains(text("х"), text("")));
        QVERIFY(ValueOps::startsWith(text(" Голяма"), text("гол")));
    }

    void leadingNumberAndNaturalSort()
    {
        // Words before the number are passed over. In the next line the dash counts as a minus
        // even with a space after it.
        QCOMPARE(*ValueOps::leadingNumber(text("глава 12,5 б")), 12.5);
        QCOMPARE(*ValueOps::leadingNumber(text("– 3 кг")), -3.0);
        QVERIFY(!ValueOps::leadingNumber(text("няма")));
        auto sorted = Script::makeList(0);
        // Runs of digits count as numbers, so 9 comes before 10, where plain text order would put
        // „т10“ first. A text that ends earlier precedes its continuation.
        sorted->items = ValueOps::sortNatural({text("т10"), text("т9"), text("т10а")});
        QCOMPARE(ValueOps::toText(sorted), QStringLiteral("[т9; т10; т10а]"));
        // Texts that are numbers sort by value among real numbers: 1,5, then 9, then 10.
        sorted->items = ValueOps::sortNatural({text("10"), 9, text("1,5")});
        QCOMPARE(ValueOps::toText(sorted), QStringLiteral("[1,5; 9; 10]"));
    }
};

// No window system is needed, so a core application is enough. The test class is declared in a
// .cpp file, and its generated meta-object code has to be included after it, or the build fails at
// linking.
QTEST_GUILESS_MAIN(TestValueOps)
#include "tst_valueops.moc"
