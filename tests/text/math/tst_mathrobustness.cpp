#include "MathTestSupport.h"

#include "text/math/MathFormula.h"
#include "text/math/MathParser.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

using namespace MathTeX;

namespace {

QString repeated(const QString& open, int n, const QString& middle, const QString& close)
{
    return open.repeated(n) + middle + close.repeated(n);
}

int treeDepth(const Box& box)
{
    int deepest = 0;
    auto visit = [&](const BoxPtr& b) {
        if (b)
            deepest = std::max(deepest, treeDepth(*b));
    };
    if (auto l = dynamic_cast<const HList*>(&box))
        for (const auto& item : l->items)
            visit(item.box);
    if (auto c = dynamic_cast<const Colored*>(&box)) visit(c->child);
    if (auto f = dynamic_cast<const Frac*>(&box)) { visit(f->num); visit(f->den); }
    if (auto r = dynamic_cast<const Radical*>(&box)) { visit(r->body); visit(r->index); }
    if (auto s = dynamic_cast<const Scripts*>(&box)) { visit(s->base); visit(s->sup); visit(s->sub); }
    if (auto g = dynamic_cast<const Grid*>(&box))
        for (const auto& row : g->rows)
            for (const auto& cell : row)
                visit(cell);
    if (auto a = dynamic_cast<const Accent*>(&box)) visit(a->base);
    if (auto l = dynamic_cast<const Limits*>(&box)) { visit(l->base); visit(l->upper); visit(l->lower); }
    return deepest + 1;
}

} // namespace

// Formulas come from model replies: no input may crash, hang or exhaust memory.
class TestMathRobustness : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(MathTest::loadMathFont()); }

    void hostileInput_data()
    {
        QTest::addColumn<QString>("tex");
        const int n = 10000;
        QTest::newRow("braces") << repeated("{", n, "x", "}");
        QTest::newRow("fractions") << repeated("\\frac{", n, "x", "}{y}");
        QTest::newRow("roots") << repeated("\\sqrt{", n, "x", "}");
        QTest::newRow("root indices") << repeated("\\sqrt[", n, "x", "]{y}");
        QTest::newRow("superscripts") << repeated("x^{", n, "y", "}");
        QTest::newRow("left right") << repeated("\\left(", n, "x", "\\right)");
        QTest::newRow("environments") << repeated("\\begin{pmatrix}", n, "x", "\\end{pmatrix}");
        QTest::newRow("texts") << repeated("\\text{$", n, "x", "$}");
        QTest::newRow("accents") << repeated("\\hat{", n, "x", "}");
        QTest::newRow("colours") << repeated("\\textcolor{red}{", n, "x", "}");
        QTest::newRow("unbalanced open") << QString("{").repeated(n) + "x";
        QTest::newRow("unbalanced close") << "x" + QString("}").repeated(n);
        QTest::newRow("row storm") << QString("\\\\").repeated(100000);
        QTest::newRow("cell storm") << QString("&").repeated(100000);
        QTest::newRow("row storm in matrix") << "\\begin{matrix}" + QString("a\\\\").repeated(50000) + "\\end{matrix}";
        QTest::newRow("stops") << QString("\\right)\\middle|\\end{x}\\cr").repeated(5000);
        QTest::newRow("primes") << "f" + QString("'").repeated(100000);
        QTest::newRow("long letters") << QString("abc+").repeated(100000);
        QTest::newRow("lone backslash") << "x\\";
        QTest::newRow("huge kern") << "\\kern99999999999999999999999999999999999999999999999em x";
        QTest::newRow("huge delimiter") << "\\left(" + QString("\\\\x").repeated(3000) + "\\right)";
        QTest::newRow("surrogates") << QString::fromUtf8("\xF0\x9D\x90\x80 \xED\xA0\x80") + QChar(0xD800) + "x";
        QTest::newRow("optional without end") << "\\sqrt[" + QString("[").repeated(n);
    }

    void hostileInput()
    {
        QFETCH(QString, tex);
        QElapsedTimer timer;
        timer.start();
        const MathFormula formula(tex, true, 16);
        QVERIFY(formula.box);
        // Nesting beyond the limit is shown flat, so the tree stays shallow enough to paint.
        QVERIFY(treeDepth(*formula.box) < 8 * Parser::maxDepth);
        const QImage image = formula.image(Qt::black, 2, 0, 0, 0);
        QVERIFY(image.width() <= MathFormula::maxImageSide);
        QVERIFY(qint64(image.width()) * image.height() <= MathFormula::maxImagePixels);
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    }

    void nestingWithinTheLimitIsKept()
    {
        const MathFormula formula(repeated("\\frac{", 20, "x", "}{y}"), true, 16);
        QVERIFY(treeDepth(*formula.box) > 20);
    }

    void nestingBeyondTheLimitIsShownFlat()
    {
        // The y's within the limit are laid out; what lies past it is shown as
        // its source without braces, so the innermost x is still drawn.
        const QString tex = repeated("{y", 3 * Parser::maxDepth, "x", "}");
        MathFormula formula(tex, false, 16);
        QStringList texts;
        std::function<void(const Box&)> collect = [&](const Box& b) {
            if (auto g = dynamic_cast<const Glyph*>(&b))
                texts.append(g->text);
            if (auto l = dynamic_cast<const HList*>(&b))
                for (const auto& item : l->items)
                    collect(*item.box);
        };
        collect(*formula.box);
        QVERIFY(texts.size() >= Parser::maxDepth - 2);
        QVERIFY(texts.size() <= Parser::maxDepth + 2);
        const QString flat = texts.last();
        QVERIFY(flat.endsWith("x"));
        QCOMPARE(flat.count(u'y') + texts.size() - 1, 3 * Parser::maxDepth);

        // 500 braces around x: an image with the x in it, not an empty one.
        const MathFormula braces(repeated("{", 500, "x", "}"), false, 20);
        QVERIFY(braces.width() > 5);
        const QImage image = braces.image(Qt::black, 2, 0, 0, 0);
        qint64 ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qAlpha(image.pixel(x, y));
        QVERIFY(ink > 0);
    }

    void longSourcesAreCut()
    {
        const MathFormula cut(QString("x").repeated(MathFormula::maxSourceLength + 1000), false, 16);
        const MathFormula whole(QString("x").repeated(MathFormula::maxSourceLength), false, 16);
        QCOMPARE(cut.width(), whole.width());
    }
};

QTEST_MAIN(TestMathRobustness)
#include "tst_mathrobustness.moc"
