/*
 * Cuts strings to at most n UTF-16 units, one table row per run, and checks that the text and the
 * reported boundary agree and that no surrogate pair is split.
 */
#include "services/strings/TextCut.h"

#include <QTest>

class TextCutTest : public QObject
{
    Q_OBJECT

private slots:
    void left_data();
    void left();
};

void TextCutTest::left_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");

    const QString pair = QString::fromUtf8("𝒳"); // two UTF-16 units
    QTest::newRow("shorter than n") << "abc" << 5 << "abc";
    QTest::newRow("exactly n") << "abcde" << 5 << "abcde";
    QTest::newRow("plain cut") << "abcdef" << 4 << "abcd";
    QTest::newRow("zero") << "abc" << 0 << "";
    QTest::newRow("negative") << "abc" << -3 << "";
    QTest::newRow("empty text") << "" << 3 << "";
    // "ab" takes units 0 and 1 and the pair takes 2 and 3, so n = 3 would keep half of it; the cut
    // steps back to 2.
    QTest::newRow("n ends inside a pair") << "ab" + pair + "cd" << 3 << "ab";
    QTest::newRow("n ends after a pair") << "ab" + pair + "cd" << 4 << "ab" + pair;
    QTest::newRow("pair at the very start") << pair + "x" << 1 << "";
    QTest::newRow("whole text ending in a pair") << "ab" + pair << 4 << "ab" + pair;
    QTest::newRow("Cyrillic is one unit each") << QString::fromUtf8("резюме") << 3 << QString::fromUtf8("рез");
}

void TextCutTest::left()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, expected);
    const QString cut = TextCut::left(text, n);
    QCOMPARE(cut, expected);
    QCOMPARE(TextCut::boundary(text, n), expected.size());
    // An empty result has no last character, so isEmpty() has to be asked before back().
    QVERIFY(cut.isEmpty() || !cut.back().isHighSurrogate());
}

QTEST_GUILESS_MAIN(TextCutTest)
#include "tst_textcut.moc"
