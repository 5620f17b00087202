#include "MathTestSupport.h"

#include "text/math/MathFonts.h"
#include "text/math/MathLetters.h"
#include "text/math/MathShapedText.h"
#include "text/math/MathTables.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace MathTeX;

namespace {

// Every text a formula sets on its own: symbols, operators, accents, the
// letters and digits of every alphabet, and a few runs that need shaping.
QStringList formulaTexts()
{
    QStringList texts;
    for (const SymbolInfo& symbol : symbols())
        texts << str(symbol.code);
    for (const BigOpInfo& op : bigOps())
        texts << str(op.code);
    for (char32_t accent : accents())
        texts << str(accent);
    for (const FunctionInfo& function : functions())
        texts << function.text;
    for (int variant = 0; variant <= 9; ++variant)
        for (char32_t c : U"aAfgxyzFTVW019")
            if (c)
                texts << str(mapLetter(c, variant));
    texts << "(" << ")" << "[" << "|" << "+" << "=" << "/" << "'" << "\u2032" << " " << "скорост" << "Tr";
    texts.removeDuplicates();
    return texts;
}

} // namespace

// The measurement and painting of one text in one font that every glyph box
// of a formula shares.
class TestMathShapedText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(MathTest::loadMathFont()); }

    void measuresAsFontMetrics_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("math") << font(16, Face::Math);
        QTest::newRow("math script") << font(16 * 0.7, Face::Math);
        QTest::newRow("math display operator") << font(22.4, Face::Math);
        QTest::newRow("text") << font(17.6, Face::Text);
        QTest::newRow("text bold") << font(17.6, Face::TextBold);
        QTest::newRow("text italic") << font(17.6, Face::TextItalic);
    }
    void measuresAsFontMetrics()
    {
        // Exactly the advance and tight bounds of QFontMetricsF on the measuring
        // device, however the text is looked up.
        QFETCH(QFont, font);
        const QFontMetricsF metrics(font, device());
        for (const QString& text : formulaTexts()) {
            const auto shaped = shapedText(text, font);
            QVERIFY2(shaped->advance() == metrics.horizontalAdvance(text, -1),
                     qPrintable(QStringLiteral("advance of %1").arg(text)));
            QVERIFY2(shaped->ink() == metrics.tightBoundingRect(text),
                     qPrintable(QStringLiteral("ink of %1: %2,%3 %4x%5 against %6,%7 %8x%9")
                                    .arg(text)
                                    .arg(shaped->ink().x()).arg(shaped->ink().y())
                                    .arg(shaped->ink().width()).arg(shaped->ink().height())
                                    .arg(metrics.tightBoundingRect(text).x()).arg(metrics.tightBoundingRect(text).y())
                                    .arg(metrics.tightBoundingRect(text).width()).arg(metrics.tightBoundingRect(text).height())));
        }
    }
};

QTEST_MAIN(TestMathShapedText)
#include "tst_mathshapedtext.moc"
