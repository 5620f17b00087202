#include "text/rich/SpokenName.h"

#include <QTest>

// The words a screen reader says for a text too wide for its column.
class SpokenNameTest : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
};

void SpokenNameTest::names_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("name");
    const QString table = QStringLiteral("| Обект | Бюджет | Изразходвано | Остатък |\n|---|---:|:---:|---|\n"
                                         "| ПСОВ | 123 456 лв. | 98 200 лв. | 25 256 лв. |");
    QTest::newRow("caption leads in")
        << QStringLiteral("Бюджетът по обекти към края на месеца:\n\n") + table
        << QStringLiteral("Таблица „Бюджетът по обекти към края на месеца“");
    QTest::newRow("bold caption with a number")
        << QStringLiteral("**Таблица 2.** Разход по обекти\n") + table
        << QStringLiteral("Таблица „Таблица 2. Разход по обекти“");
    QTest::newRow("prose before: the header cells")
        << QStringLiteral("Остатъкът покрива закъсненията.\n\n") + table
        << QStringLiteral("Таблица: Обект, Бюджет, Изразходвано…");
    QTest::newRow("three cells, no rest") << QStringLiteral("| a | b | c |\n|--|--|--|\n| 1 | 2 | 3 |")
                                          << QStringLiteral("Таблица: a, b, c");
    QTest::newRow("marks and math in the header")
        << QStringLiteral("| **Мярка** | $R^2$ |\n|---|---|\n| x | 0,93 |") << QStringLiteral("Таблица: Мярка, R²");
    QTest::newRow("header without outer pipes") << QStringLiteral("Срок | Статус\n--- | ---\n12 | в ход")
                                                << QStringLiteral("Таблица: Срок, Статус");
    QTest::newRow("a long caption is cut at a word")
        << QStringLiteral("Разходите по всички обекти на пречиствателната станция в Кубратово и по помпените "
                          "станции към тях, по месеци:\n") + table
        << QStringLiteral("Таблица „Разходите по всички обекти на пречиствателната станция в Кубратово и по…“");
    QTest::newRow("display formula") << QStringLiteral("Целевата функция е\n\n$$F(x) = a x^2$$\n\nи тя се минимизира.")
                                     << QStringLiteral("Формула F(x) = a x²");
    QTest::newRow("inline formula") << QStringLiteral("Вътре в реда: $x_1^2$ се минимизира.")
                                    << QStringLiteral("Формула x₁²");
    QTest::newRow("a pipe in prose is no table") << QStringLiteral("a | b\nи после още") << QString();
    QTest::newRow("plain text") << QStringLiteral("https://example.org/много/дълъг/адрес") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void SpokenNameTest::names()
{
    QFETCH(QString, markdown);
    QFETCH(QString, name);
    QCOMPARE(SpokenName::of(markdown), name);
}

QTEST_GUILESS_MAIN(SpokenNameTest)
#include "tst_spokenname.moc"
