// The sort order of ПОДРЕДИ and ВЗЕМИ … ПОДРЕДИ ПО against the pairwise
// comparison it stands for: texts are placed by byte keys made once, and
// the order they give must be exactly the one of sorting with
// ValueOps::compareForSort (texts by the thread's collator) pair by pair.
#include "script/interpreter/SortOrder.h"
#include "script/interpreter/Value.h"
#include "script/interpreter/ValueOps.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <numeric>

using Script::Value;

namespace {

// Pieces of the random texts: Cyrillic and Latin in both cases, letters the
// Bulgarian collation places apart (ё, ѝ, й, ъ, ь), a letter with a
// combining accent and its composed form, digits, spaces inside and around,
// a tab, a no-break space and punctuation.
const QStringList pieces{
    QStringLiteral("а"), QStringLiteral("А"), QStringLiteral("б"), QStringLiteral("Б"), QStringLiteral("в"),
    QStringLiteral("е"), QStringLiteral("ё"), QStringLiteral("й"), QStringLiteral("и"), QStringLiteral("ѝ"),
    QStringLiteral("Ѝ"), QStringLiteral("ъ"), QStringLiteral("ь"), QStringLiteral("ю"), QStringLiteral("Я"),
    QStringLiteral("щ"), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("e"), QStringLiteral("z"),
    QStringLiteral("Z"), QStringLiteral("é"), QStringLiteral("e\u0301"), QStringLiteral("0"), QStringLiteral("1"),
    QStringLiteral("9"), QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("\t"), QStringLiteral("\u00a0"),
    QStringLiteral("-"), QStringLiteral("."), QStringLiteral(","), QStringLiteral("'"), QStringLiteral("„"),
    QStringLiteral("*"), QStringLiteral("_")};

QString randomText(QRandomGenerator& random, int most)
{
    QString text;
    const int length = random.bounded(most + 1);
    for (int i = 0; i < length; ++i)
        text += pieces.at(random.bounded(int(pieces.size())));
    return text;
}

enum class Mix { Texts, LongPrefixes, WithNothing, WithOtherKinds };

// Random keys: a third repeat an earlier text as it is, in other case or
// with spaces around; LongPrefixes share a long start, so that keys differ
// only past their first bytes or end inside one another.
std::vector<Value> randomKeys(quint32 seed, int count, Mix mix)
{
    QRandomGenerator random(seed);
    std::vector<Value> keys;
    std::vector<QString> texts;
    const QString start = QStringLiteral("Абвгдежзийклмноп рстуф");
    for (int i = 0; i < count; ++i) {
        const int roll = random.bounded(100);
        if (mix == Mix::WithNothing && roll < 10) {
            keys.emplace_back();
            continue;
        }
        if (mix == Mix::WithOtherKinds && roll < 15) {
            switch (roll % 4) {
            case 0:
                keys.emplace_back(QDate(2024, 1, 1).addDays(random.bounded(5)));
                break;
            case 1:
                keys.emplace_back(random.bounded(2) == 0);
                break;
            case 2:
                keys.emplace_back();
                break;
            default:
                keys.emplace_back(Script::makeList(0));
                break;
            }
            continue;
        }
        QString text;
        if (!texts.empty() && roll >= 66) {
            const QString& earlier = texts[size_t(random.bounded(int(texts.size())))];
            text = roll < 78 ? earlier : roll < 90 ? earlier.toUpper() : QStringLiteral(" ") + earlier + u'\t';
        } else if (mix == Mix::LongPrefixes) {
            text = start.left(random.bounded(int(start.size()) + 1)) + randomText(random, 3);
        } else {
            text = randomText(random, 10);
        }
        texts.push_back(text);
        keys.emplace_back(text);
    }
    return keys;
}

// The order the sort stands for: a stable sort by compareForSort, column by
// column, negated downwards unless a key is НИЩО.
std::vector<size_t> pairwiseOrder(const std::vector<Script::SortOrder::Column>& columns, size_t count)
{
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        for (const auto& column : columns) {
            const Value& a = column.values()[x];
            const Value& b = column.values()[y];
            int c = Script::ValueOps::compareForSort(a, b);
            if (column.descending && !a.isNothing() && !b.isNothing())
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    return order;
}

} // namespace

class TestSortOrder : public QObject {
    Q_OBJECT

private slots:
    void textsAsByTheCollator_data()
    {
        QTest::addColumn<int>("mix");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("twoColumns");
        const auto row = [](const char* name, Mix mix, int count, bool descending, bool twoColumns) {
            QTest::newRow(name) << int(mix) << count << descending << twoColumns;
        };
        row("texts upwards", Mix::Texts, 3000, false, false);
        row("texts downwards", Mix::Texts, 3000, true, false);
        row("long shared starts upwards", Mix::LongPrefixes, 3000, false, false);
        row("long shared starts downwards", Mix::LongPrefixes, 3000, true, false);
        row("texts and НИЩО upwards", Mix::WithNothing, 2000, false, false);
        row("texts and НИЩО downwards", Mix::WithNothing, 2000, true, false);
        row("texts among dates, yes/no, lists and НИЩО", Mix::WithOtherKinds, 2000, false, false);
        row("the same, downwards", Mix::WithOtherKinds, 2000, true, false);
        row("two columns of texts", Mix::LongPrefixes, 2000, false, true);
        row("two columns, the second downwards", Mix::WithNothing, 2000, false, true);
        row("two texts", Mix::Texts, 2, false, false);
    }
    void textsAsByTheCollator()
    {
        QFETCH(int, mix);
        QFETCH(int, count);
        QFETCH(bool, descending);
        QFETCH(bool, twoColumns);
        for (quint32 seed = 1; seed <= 4; ++seed) {
            std::vector<Script::SortOrder::Column> columns(1);
            columns[0].descending = descending;
            if (twoColumns) {
                // Few distinct texts first, so that the second column decides often.
                QRandomGenerator random(seed + 100);
                for (int i = 0; i < count; ++i)
                    columns[0].keys.emplace_back(pieces.at(random.bounded(4)));
                columns.emplace_back();
                columns[1].descending = mix == int(Mix::WithNothing);
            }
            columns.back().keys = randomKeys(seed, count, Mix(mix));
            const auto expected = pairwiseOrder(columns, size_t(count));
            const auto order = Script::SortOrder::positions(columns, size_t(count));
            if (order != expected) {
                for (size_t i = 0; i < order.size(); ++i) {
                    if (order[i] != expected[i]) {
                        const auto shown = [&](size_t p) {
                            return Script::ValueOps::toText(columns.back().values()[p]);
                        };
                        QFAIL(qPrintable(QStringLiteral("seed %1, place %2: „%3“ (at %4) where „%5“ (at %6) belongs")
                                             .arg(seed)
                                             .arg(i)
                                             .arg(shown(order[i]))
                                             .arg(order[i])
                                             .arg(shown(expected[i]))
                                             .arg(expected[i])));
                    }
                }
            }
        }
    }

    // A column of plain numbers with many ties, either way: equal numbers
    // keep the order they came in.
    void numbersKeepTheOrderOfTies()
    {
        QRandomGenerator random(5);
        std::vector<Value> keys;
        for (int i = 0; i < 5000; ++i)
            keys.emplace_back(double(random.bounded(40)) / 4);
        for (const bool descending : {false, true}) {
            std::vector<Script::SortOrder::Column> columns(1);
            columns[0].keys = keys;
            columns[0].descending = descending;
            std::vector<size_t> expected(keys.size());
            std::iota(expected.begin(), expected.end(), size_t(0));
            std::stable_sort(expected.begin(), expected.end(), [&](size_t x, size_t y) {
                return descending ? keys[y].number() < keys[x].number() : keys[x].number() < keys[y].number();
            });
            QCOMPARE(Script::SortOrder::positions(columns, keys.size()), expected);
        }
    }

    // ПОДРЕДИ reads the list's own items as the keys; the borrowed keys give
    // the same order as a copy of them.
    void borrowedKeysSortAsCopied()
    {
        const std::vector<Value> keys = randomKeys(9, 500, Mix::WithNothing);
        std::vector<Script::SortOrder::Column> copied(1);
        copied[0].keys = keys;
        std::vector<Script::SortOrder::Column> borrowed(1);
        borrowed[0].borrowed = &keys;
        const auto order = Script::SortOrder::positions(borrowed, keys.size());
        QCOMPARE(order, Script::SortOrder::positions(copied, keys.size()));
        QCOMPARE(order, pairwiseOrder(copied, keys.size()));
    }

    // The keys of equal texts are equal, and case and surrounding spaces do
    // not count; other texts differ in the direction tryCompare gives.
    void textKeysCompareAsTheCollator_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("case") << QStringLiteral("Ябълка") << QStringLiteral("яБЪЛКА");
        QTest::newRow("spaces around") << QStringLiteral("  дума\t") << QStringLiteral("дума");
        QTest::newRow("Cyrillic after Latin") << QStringLiteral("zebra") << QStringLiteral("абв");
        QTest::newRow("digits as texts") << QStringLiteral("10") << QStringLiteral("9");
        QTest::newRow("a start of the other") << QStringLiteral("абвгдежзийклмноп") << QStringLiteral("абвгдежзийклмнопр");
        QTest::newRow("ѝ and и") << QStringLiteral("ѝ") << QStringLiteral("и");
        QTest::newRow("composed and combining") << QStringLiteral("é") << QStringLiteral("e\u0301");
        QTest::newRow("empty") << QString() << QStringLiteral("а");
    }
    void textKeysCompareAsTheCollator()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        std::string keyA;
        std::string keyB;
        QVERIFY(Script::ValueOps::appendTextSortKey(a, keyA));
        QVERIFY(Script::ValueOps::appendTextSortKey(b, keyB));
        QVERIFY(keyA.find('\0') == std::string::npos && keyB.find('\0') == std::string::npos);
        int expected = 0;
        QString error;
        QVERIFY(Script::ValueOps::tryCompare(Value(a), Value(b), &expected, &error));
        const int byKeys = keyA.compare(keyB); // std::string compares bytes as unsigned
        QCOMPARE(byKeys < 0 ? -1 : byKeys > 0 ? 1 : 0, expected);
    }
};

QTEST_GUILESS_MAIN(TestSortOrder)
#include "tst_sortorder.moc"
