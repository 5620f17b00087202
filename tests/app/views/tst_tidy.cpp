/*
 * Checks the tidying of Markdown text: Tidy::lists turns inline enumerations and arrow chains into
 * numbered lists, document turns bold lead-ins into headings and splits enumerations too,
 * lineBreaks keeps line ends visible, and label makes a heading from a key. Each test compares
 * exactly, blank lines included, against the rows of its data function. The helpers enumeration
 * and list build input and expected text from the same items. Several rows sit close to a length
 * limit, so rewording a shared string can move a row across it.
 */
#include "app/views/Tidy.h"

#include <QTest>

namespace {

const QString arrow = QStringLiteral(" \u2192 ");

// An inline enumeration "lead 1) a 2) b ..." padded in its lead to exactly `length` characters.
QString enumeration(const QStringList& items, int length, const QString& lead = QStringLiteral("План"))
{
    QString tail;
    for (int i = 0; i < items.size(); ++i)
        tail += QStringLiteral(" %1) %2").arg(i + 1).arg(items.at(i));
    const QString head = lead + QLatin1Char(':');
    // The blanks go between the lead and the first marker. With the items of three, the rest takes
    // 67 characters, so a length of 100 adds 33. A text already longer than length is not cut.
    return head + QString(std::max(0, int(length - head.size() - tail.size())), QLatin1Char(' ')) + tail;
}

// Builds the expected output: a lead is followed by an empty line, an empty lead adds nothing, and
// the last item ends with a newline like the others.
QString list(const QString& lead, const QStringList& items)
{
    QString out = lead.isEmpty() ? QString() : lead + QStringLiteral("\n\n");
    for (int i = 0; i < items.size(); ++i)
        out += QStringLiteral("%1. %2\n").arg(i + 1).arg(items.at(i));
    return out;
}

const QStringList three = {QStringLiteral("съберете трудовете"), QStringLiteral("сравнете методите"),
                           QStringLiteral("напишете обзора")};
// Joined by two arrows of three characters, the steps make 44 + 42 + 45 + 6 = 137 characters, just
// short of the 140 that the guards below ask for. Rows that need a long chain therefore add words.
const QString stepA = QStringLiteral("Съберете всички трудове по темата от индекса");
const QString stepB = QStringLiteral("Сравнете методите и данните им един с друг");
const QString stepC = QStringLiteral("Напишете кратък обзор с изводите и пропуските");
// Its 183 characters are just past the 179 that its own text names, so cutting even a word could
// put the "long body" row on the other side.
const QString longBody = QStringLiteral("Тук описваме подхода с няколко изречения, достатъчно дълги, за да надхвърлят "
                                        "границата от сто седемдесет и девет знака, след която текстът не остава "
                                        "обикновен абзац под водещите думи.");

} // namespace

class TidyTest : public QObject {
    Q_OBJECT

private slots:
    void lists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("expected");

        // The same line at 100 and at 99 characters, one blank apart: the first is split, the
        // second comes back unchanged.
        const QString at100 = enumeration(three, 100);
        QTest::newRow("three markers") << at100 << false << list(QStringLiteral("План:"), three);
        QTest::newRow("too short a line") << enumeration(three, 99) << false << enumeration(three, 99);

        // A list has to begin at 1, so the leading 2) stays part of the lead. Two markers in
        // sequence are enough for a split.
        const QString outOfOrder = QStringLiteral("Стъпки 2) нулева стъпка, ") + QString(60, QLatin1Char('.')) +
                                   QStringLiteral(" 1) първа стъпка 2) втора стъпка");
        QTest::newRow("out of sequence passed over")
            << outOfOrder << false
            << list(QStringLiteral("Стъпки 2) нулева стъпка, ") + QString(60, QLatin1Char('.')),
                    {QStringLiteral("първа стъпка"), QStringLiteral("втора стъпка")});

        // 3) would be next in turn, but a comma follows it, so it remains text of the second item.
        const QString comma = enumeration({QStringLiteral("едно"), QStringLiteral("две 3), три")}, 110);
        QTest::newRow("marker needs a blank after it")
            << comma << false << list(QStringLiteral("План:"), {QStringLiteral("едно"), QStringLiteral("две 3), три")});

        QStringList twelve;
        QString line = QStringLiteral("Списък:");
        for (int i = 1; i <= 12; ++i) {
            twelve.append(QStringLiteral("точка %1").arg(i));
            // Eleven markers have one bracket and the twelfth has two; both forms count when the
            // number is the next in turn.
            line += (i == 12 ? QStringLiteral(" (12) ") : QStringLiteral(" %1) ").arg(i)) + twelve.last();
        }
        QTest::newRow("bracketed twelfth") << line << false << list(QStringLiteral("Списък:"), twelve);
        // After 1 the next marker must be 2, so (12) stays inside the first item.
        const QString early = enumeration({QStringLiteral("а (12) б"), QStringLiteral("в")}, 120);
        QTest::newRow("bracketed number out of turn")
            << early << false << list(QStringLiteral("План:"), {QStringLiteral("а (12) б"), QStringLiteral("в")});
        // Nothing stands between 1) and 2). One empty item keeps the whole line as it was,
        // although it is over 100 characters.
        const QString emptyItem = QStringLiteral("Празно 1) 2) нещо") + QString(100, QLatin1Char('.'));
        QTest::newRow("empty item keeps the line") << emptyItem << false << emptyItem;

        const QString chain3 = stepA + arrow + stepB + arrow + stepC + QStringLiteral(" и пратете на рецензент");
        // A shorter chain would be tested against the wrong rule. A failure here also leaves the
        // data function at once, so the rows below would not be added.
        QVERIFY(chain3.size() >= 140);
        QTest::newRow("arrow chain of three")
            << chain3 << false << list({}, {stepA, stepB, stepC + QStringLiteral(" и пратете на рецензент")});
        // Two steps stay a sentence unless force is set or a bold lead comes before them, as the
        // next three rows show with this chain.
        const QString chain2 = stepA + QStringLiteral(" и отбележете годините им на издаване") + arrow + stepB + QStringLiteral(" ред по ред и подробно");
        QVERIFY(chain2.size() >= 140);
        QTest::newRow("two steps stay") << chain2 << false << chain2;
        QTest::newRow("two steps forced")
            << chain2 << true
            << list({}, {stepA + QStringLiteral(" и отбележете годините им на издаване"), stepB + QStringLiteral(" ред по ред и подробно")});
        const QString led = QStringLiteral("**План:** ") + chain2;
        QTest::newRow("two steps with a bold lead")
            << led << false
            << list(QStringLiteral("**План:**"),
                    {stepA + QStringLiteral(" и отбележете годините им на издаване"), stepB + QStringLiteral(" ред по ред и подробно")});
        // At 146 characters the line is long enough, so it is the one-word step that keeps it
        // whole, even with force.
        const QString shortStep = stepA + arrow + QStringLiteral("кратко") + arrow + stepB + arrow + stepC;
        QTest::newRow("short step keeps the line") << shortStep << true << shortStep;
        const QString shortLine = stepA + arrow + stepB + arrow + QStringLiteral("Обзор на всичко досега");
        // Here length alone has to stop the split: three full steps but only 114 characters, and
        // force does not lift that limit.
        QVERIFY(shortLine.size() < 140);
        QTest::newRow("chain in a short line") << shortLine << true << shortLine;

        // The same line stands inside and after the fence. Only the second is split, so the
        // closing marks must end the protected part.
        const QString fenced = QStringLiteral("```\n") + at100 + QStringLiteral("\n```\n") + at100;
        QTest::newRow("fence") << fenced << true
                               << QStringLiteral("```\n") + at100 + QStringLiteral("\n```\n") +
                                      list(QStringLiteral("План:"), three);
        // These openings already give the line a meaning in Markdown: table, quote, heading,
        // indented code, list item. A split would break that block, so even force leaves them.
        for (const QString& prefix : {QStringLiteral("| "), QStringLiteral("> "), QStringLiteral("# "),
                                      QStringLiteral("    "), QStringLiteral("\t"), QStringLiteral("- "),
                                      QStringLiteral("12. ")})
            QTest::newRow(qPrintable(QStringLiteral("kept after '%1'").arg(prefix))) << prefix + at100 << true
                                                                                    << prefix + at100;
        QTest::newRow("blank lines kept") << QStringLiteral("а\n\n") + at100 << false
                                          << QStringLiteral("а\n\n") + list(QStringLiteral("План:"), three);
    }
    void lists()
    {
        QFETCH(QString, text);
        QFETCH(bool, force);
        QFETCH(QString, expected);
        QCOMPARE(Tidy::lists(text, force), expected);
    }

    void document_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString body = QStringLiteral("Кратко описание на подхода.");
        const QString next = QStringLiteral("Следващ ред.");
        // The short body gets a heading because another line follows directly; before a blank line
        // or at the end of the text the same words stay a paragraph, as rows below show. The stop
        // or colon of the lead-in is dropped.
        QTest::newRow("lead-in becomes a heading")
            << QStringLiteral("**Метод.** ") + body + QLatin1Char('\n') + next
            << QStringLiteral("## Метод\n\n") + body + QLatin1Char('\n') + next;
        // The new heading goes one level below the last one in the text, but no deeper than four:
        // # gives ##, ### gives ####, and ##### gives #### too.
        QTest::newRow("after a level-1 heading")
            << QStringLiteral("# Доклад\n**Метод:** ") + body + QLatin1Char('\n') + next
            << QStringLiteral("# Доклад\n## Метод\n\n") + body + QLatin1Char('\n') + next;
        QTest::newRow("after a level-2 heading")
            << QStringLiteral("## Част\n**Метод**: ") + body + QLatin1Char('\n') + next
            << QStringLiteral("## Част\n### Метод\n\n") + body + QLatin1Char('\n') + next;
        QTest::newRow("after a level-3 heading")
            << QStringLiteral("### Част\n**Метод** ") + body + QLatin1Char('\n') + next
            << QStringLiteral("### Част\n#### Метод\n\n") + body + QLatin1Char('\n') + next;
        QTest::newRow("never deeper than four")
            << QStringLiteral("##### Част\n**Метод** ") + body + QLatin1Char('\n') + next
            << QStringLiteral("##### Част\n#### Метод\n\n") + body + QLatin1Char('\n') + next;
        // Both come out at level 2, so a heading made here must not count as the parent of the
        // next.
        QTest::newRow("made headings do not nest")
            << QStringLiteral("**Едно** ") + body + QLatin1Char('\n') + QStringLiteral("**Две** ") + body +
                   QLatin1Char('\n') + next
            << QStringLiteral("## Едно\n\n") + body + QLatin1Char('\n') + QStringLiteral("## Две\n\n") + body +
                   QLatin1Char('\n') + next;

        const QString paragraph = QStringLiteral("**Метод.** ") + body + QStringLiteral("\n\n") + next;
        QTest::newRow("paragraph before a blank line") << paragraph << paragraph;
        QTest::newRow("paragraph at the end") << QStringLiteral("**Метод.** ") + body
                                              << QStringLiteral("**Метод.** ") + body;
        // Length decides: this body also stands before a blank line, yet it gets a heading.
        QTest::newRow("long body")
            << QStringLiteral("**Метод.** ") + longBody + QStringLiteral("\n\n")
            << QStringLiteral("## Метод\n\n") + longBody + QStringLiteral("\n\n");
        // Short and at the end of the text, these bodies would stay paragraphs; the list mark or
        // formula they open with brings the heading.
        for (const QString& start : {QStringLiteral("- точка"), QStringLiteral("1. точка"), QStringLiteral("$$x^2$$")})
            QTest::newRow(qPrintable(QStringLiteral("body opens with %1").arg(start)))
                << QStringLiteral("**Метод.** ") + start
                << QStringLiteral("## Метод\n\n") + start;
        const QString split = enumeration(three, 110, QStringLiteral("Стъпки"));
        // Two changes meet on one line: the lead-in becomes a heading, and the body under it is
        // still split into a list.
        QTest::newRow("body with an enumeration")
            << QStringLiteral("**Метод.** ") + split
            << QStringLiteral("## Метод\n\n") + list(QStringLiteral("Стъпки:"), three);
        const QString chain2 = stepA + QStringLiteral(" и отбележете годините им на издаване") + arrow + stepB + QStringLiteral(" ред по ред и подробно");
        // With no lead-in, the two-step chain comes back as it is, the same as from Tidy::lists
        // without force.
        QTest::newRow("plain line splits without force") << chain2 << chain2;
        QTest::newRow("fenced lead-in stays")
            << QStringLiteral("```\n**Метод.** ") + body + QStringLiteral("\nа\n```")
            << QStringLiteral("```\n**Метод.** ") + body + QStringLiteral("\nа\n```");
    }
    void document()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Tidy::document(text), expected);
    }

    void lineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A backslash at the end of a line is a hard break in Markdown; without it the three
        // fields would flow into one paragraph. The last line gets none, as nothing follows it.
        QTest::newRow("a record, one field a line") << "**Годен:** да\n**Ред:** 0\n**Стъпки:** 3072"
                                                    << "**Годен:** да\\\n**Ред:** 0\\\n**Стъпки:** 3072";
        QTest::newRow("a program") << "опити = 400\nЗА опит ОТ 1 ДО опити\n  сума = сума + 1\nКРАЙ"
                                   << "опити = 400\\\nЗА опит ОТ 1 ДО опити\\\n  сума = сума + 1\\\nКРАЙ";
        QTest::newRow("paragraphs stay paragraphs") << "първи\n\nвтори" << "първи\n\nвтори";
        QTest::newRow("list items are blocks of their own") << "Увод:\n- а\n- б\n> цитат"
                                                            << "Увод:\n- а\n- б\n> цитат";
        // Inside a fence the backslash would show as a character of the code, and text after a
        // heading starts a block without help.
        QTest::newRow("tables and fences are left alone")
            << "| a |\n|---|\n| 1 |\n```\nx\ny\n```\n# Глава\nтекст"
            << "| a |\n|---|\n| 1 |\n```\nx\ny\n```\n# Глава\nтекст";
        QTest::newRow("one line") << "ред" << "ред";
    }
    void lineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Tidy::lineBreaks(text), expected);
    }

    void label_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("heading");
        // This row and the next need fixed phrases: blanks for underscores and one capital would
        // only give "Проверка" and "Най близък труд".
        QTest::newRow("table") << QStringLiteral("проверка") << QStringLiteral("Как да се провери");
        QTest::newRow("table, underscore") << QStringLiteral("най_близък_труд") << QStringLiteral("Най-близък труд");
        QTest::newRow("two words") << QStringLiteral("нова_идея") << QStringLiteral("Нова идея");
        QTest::newRow("one letter") << QStringLiteral("x") << QStringLiteral("X");
        // Three Latin letters become capitals throughout; the five of "score" do not, nor do three
        // Cyrillic ones.
        QTest::newRow("Latin abbreviation") << QStringLiteral("ucb") << QStringLiteral("UCB");
        QTest::newRow("Latin word") << QStringLiteral("score") << QStringLiteral("Score");
        QTest::newRow("short Cyrillic word") << QStringLiteral("ред") << QStringLiteral("Ред");
        // Only the first letter is raised, and the capitals of ROC must survive.
        QTest::newRow("rest unchanged") << QStringLiteral("мярка_ROC") << QStringLiteral("Мярка ROC");
        // There is no first letter to raise here, so the result has to stay empty.
        QTest::newRow("empty") << QString() << QString();
    }
    void label()
    {
        QFETCH(QString, key);
        QFETCH(QString, heading);
        QCOMPARE(Tidy::label(key), heading);
    }
};

QTEST_GUILESS_MAIN(TidyTest)
#include "tst_tidy.moc"
