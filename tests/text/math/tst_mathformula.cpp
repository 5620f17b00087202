#include "MathTestSupport.h"

#include "text/math/MathFormula.h"
#include "text/math/MathFonts.h"
#include "text/math/MathParser.h"
#include "text/math/MathBox.h"

#include <QDir>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>
#include <QTest>

#include <cmath>

using namespace MathTeX;

namespace {

// A formula whose box is replaced, so exact widths can be tried.
MathFormula withBox(double width, double height, double depth)
{
    MathFormula f(QString(), false, 16);
    auto box = std::make_shared<Box>();
    box->width = width;
    box->height = height;
    box->depth = depth;
    f.box = box;
    return f;
}

QString referenceDir()
{
    return QStringLiteral(VELMORA_TEST_DIR "/references");
}

// Share of pixels whose coverage differs by more than a quarter.
double differingShare(const QImage& a, const QImage& b)
{
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 64)
                ++differing;
    return double(differing) / (qint64(a.width()) * a.height());
}

// The coverage summed over an image; `lastColumn` gets the rightmost column with ink.
qint64 inkOf(const QImage& image, int* lastColumn = nullptr)
{
    qint64 sum = 0;
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const int alpha = qAlpha(image.pixel(x, y)); alpha > 0) {
                sum += alpha;
                last = std::max(last, x);
            }
    if (lastColumn)
        *lastColumn = last;
    return sum;
}

} // namespace

class TestMathFormula : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(MathTest::loadMathFont()); }

    void metricsFollowTheBox()
    {
        MathFormula f(QStringLiteral("\\frac{a}{b}"), true, 20);
        QVERIFY(f.width() > 0);
        QVERIFY(f.ascent() > 0);
        QVERIFY(f.descent() > 0);
        QCOMPARE(f.width(), f.box->width);
        QVERIFY(!f.hadUnknown);
        QVERIFY(MathFormula(QStringLiteral("\\foo"), false, 20).hadUnknown);
        QCOMPARE(MathFormula::fontFamily(), QStringLiteral("Latin Modern Math"));

        // A lowered box keeps ascent and descent at zero or more; negative widths stay.
        const MathFormula lowered = withBox(-3, -2, -1);
        QCOMPARE(lowered.ascent(), 0.0);
        QCOMPARE(lowered.descent(), 0.0);
        QCOMPARE(lowered.width(), -3.0);
        QVERIFY(MathFormula(QStringLiteral("\\kern-5em"), false, 10).width() < 0);
    }

    void imageSizes_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("depth");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("side");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("rounding noise adds no pixel") << 10.0004 << 5.0 << 0.0 << 2.0 << 0.0 << 0.0 << 0.0 << QSize(20, 10);
        QTest::newRow("a real fraction of a pixel does") << 10.002 << 5.0 << 0.0 << 2.0 << 0.0 << 0.0 << 0.0 << QSize(22, 10);
        QTest::newRow("margins") << 10.0 << 4.5 << 1.2 << 2.0 << 1.5 << 2.25 << 3.0 << QSize(32, 20);
        QTest::newRow("ratio three") << 10.0 << 5.0 << 2.0 << 3.0 << 0.0 << 0.0 << 0.0 << QSize(30, 21);
        QTest::newRow("negative height counts as zero") << 10.0 << -4.0 << 2.0 << 1.0 << 1.0 << 1.0 << 0.0 << QSize(10, 4);
    }

    void imageSizes()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, depth);
        QFETCH(double, dpr);
        QFETCH(double, top);
        QFETCH(double, bottom);
        QFETCH(double, side);
        QFETCH(QSize, pixels);
        const QImage image = withBox(width, height, depth).image(Qt::black, dpr, top, bottom, side);
        QCOMPARE(image.size(), pixels);
        QCOMPARE(image.devicePixelRatio(), dpr);
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(image.dotsPerMeterX(), 2835);
        QCOMPARE(image.pixel(0, 0), qRgba(0, 0, 0, 0));
    }

    void lowBoxStartsAtTheBaseline()
    {
        // A box entirely below the baseline: its ink starts right under the top margin.
        MathFormula f(QStringLiteral("x"), false, 20);
        const double inkHeight = f.box->height;
        auto lowered = std::make_shared<Shift>(f.box, 0);
        lowered->shift = -30;
        lowered->height = f.box->height - 30;
        lowered->depth = f.box->depth + 30;
        f.box = lowered;
        const QImage image = f.image(Qt::black, 1, 0, 0, 0);
        QCOMPARE(image.height(), int(std::ceil(lowered->depth - 0.001)));
        int firstInk = -1;
        for (int y = 0; y < image.height() && firstInk < 0; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) {
                    firstInk = y;
                    break;
                }
        QVERIFY(std::abs(firstInk - (30 - inkHeight)) <= 1.5);
    }

    // Threads keep what they measured and shaped; ending them must release it cleanly.
    void threadsThatEnd()
    {
        for (int round = 0; round < 3; ++round) {
            QImage image;
            std::unique_ptr<QThread> thread(QThread::create([&image] {
                image = MathFormula(QStringLiteral("\\int_0^1 \\frac{dx}{\\sqrt{x}} = 2 \\text{ скорост}"),
                                    true, 18)
                            .image(Qt::black, 2, 1, 1, 1);
            }));
            thread->start();
            QVERIFY(thread->wait(10000));
            QVERIFY(!image.isNull());
        }
        QVERIFY(!MathFormula(QStringLiteral("x"), false, 18).image(Qt::black, 2, 0, 0, 0).isNull());
    }

    void noInkIsClipped_data()
    {
        QTest::addColumn<QString>("tex");
        for (const char* tex : {"V", "T", "P", "Y", "f", "Y \\mid Z", "x^2 + f", "W_V", "\\mathrm{T}",
                                "\\hat{F}", "\\vec{F}", "\\bar{T}", "\\widehat{V}", "\\tilde{f}", "x = \\dot{T}",
                                "\\overrightarrow{F}", "\\overline{T}", "\\sqrt{T}", "\\hat{F}_1", "{\\hat{T}}{}",
                                "\\begin{aligned} x &= F \\end{aligned}"})
            QTest::newRow(tex) << QString::fromLatin1(tex);
    }
    void noInkIsClipped()
    {
        // An image without margins holds all the ink that one with wide margins holds.
        QFETCH(QString, tex);
        for (const bool display : {false, true}) {
            const MathFormula formula(tex, display, 24);
            const qint64 tight = inkOf(formula.image(Qt::black, 2, 0, 0, 0));
            const qint64 padded = inkOf(formula.image(Qt::black, 2, 0, 0, 20));
            QVERIFY(padded > 0);
            QVERIFY2(tight >= padded * 0.995, qPrintable(QStringLiteral("%1 of %2").arg(tight).arg(padded)));
        }
    }

    void accentKeepsItsLettersInk_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("accented");
        QTest::newRow("hat F") << "F" << "\\hat{F}";
        QTest::newRow("vec F") << "F" << "\\vec{F}";
        QTest::newRow("bar T") << "T" << "\\bar{T}";
        QTest::newRow("widehat V") << "V" << "\\widehat{V}";
        QTest::newRow("tilde T") << "T" << "\\tilde{T}";
        QTest::newRow("overrightarrow F") << "F" << "\\overrightarrow{F}";
    }
    void accentKeepsItsLettersInk()
    {
        // The accented image reaches as far right as the bare letter's and holds
        // at least its ink: the accent adds ink above and cuts none off.
        QFETCH(QString, letter);
        QFETCH(QString, accented);
        for (const double size : {16.0, 24.0}) {
            const MathFormula bare(letter, false, size);
            const MathFormula withAccent(accented, false, size);
            QVERIFY(!withAccent.hadUnknown);
            int bareLast = 0;
            int accentLast = 0;
            const qint64 bareInk = inkOf(bare.image(Qt::black, 2, 0, 0, 0), &bareLast);
            const qint64 accentInk = inkOf(withAccent.image(Qt::black, 2, 0, 0, 0), &accentLast);
            QVERIFY(bareInk > 0);
            QVERIFY2(accentLast >= bareLast,
                     qPrintable(QStringLiteral("last ink column %1, bare letter %2").arg(accentLast).arg(bareLast)));
            QVERIFY2(accentInk > bareInk,
                     qPrintable(QStringLiteral("ink %1, bare letter %2").arg(accentInk).arg(bareInk)));
        }
    }

    void overhangWidensTheFormula()
    {
        // A final slanted T and a leading f reach past the box; the formula is that much wider.
        const MathFormula t(QStringLiteral("T"), false, 24);
        QVERIFY(t.box->italic > 0);
        QCOMPARE(t.width(), t.box->width + t.box->italic);
        const MathFormula script(QStringLiteral("W_V"), false, 24);
        QVERIFY(script.width() > script.box->width);
    }

    void cyrillicInASerifFace()
    {
        // Letters the math fonts lack fall back to a serif face, as the math around them.
        const QFont text = MathTeX::font(20, Face::Text);
        QCOMPARE(text.styleHint(), QFont::Serif);
        const auto familyOf = [](const QFont& font) {
            QTextLayout layout(QStringLiteral("скорост"), font, MathTeX::device());
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const auto runs = layout.glyphRuns();
            return runs.isEmpty() ? QString() : runs.first().rawFont().familyName();
        };
        QFont sans = text;
        sans.setStyleHint(QFont::SansSerif);
        sans.setFamilies({});
        sans.setFamily(QStringLiteral("sans-serif"));
        QFont serif = sans;
        serif.setStyleHint(QFont::Serif);
        serif.setFamily(QStringLiteral("serif"));
        if (familyOf(sans) == familyOf(serif))
            QSKIP("this machine has one face for Cyrillic");
        QCOMPARE(familyOf(text), familyOf(serif));
    }

    void visualReferences_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tex");
        QTest::newRow("fraction") << "fraction" << "\\frac{a+b}{2c} = \\tfrac12 x";
        QTest::newRow("root") << "root" << "\\sqrt{x^2+y^2} + \\sqrt[3]{\\frac{1}{n}}";
        QTest::newRow("matrix") << "matrix" << "A = \\begin{pmatrix} a_{11} & a_{12} \\\\ a_{21} & a_{22} \\end{pmatrix}";
        QTest::newRow("cases") << "cases" << "|x| = \\begin{cases} x & x \\ge 0 \\\\ -x & \\text{иначе} \\end{cases}";
        QTest::newRow("integral") << "integral" << "\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt\\pi}{2}, \\quad \\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}";
        QTest::newRow("accents") << "accents" << "\\hat{x} + \\bar{y} + \\vec{v} + \\tilde{n} + \\dot{q} + \\widehat{AB} + \\overline{z}";
        QTest::newRow("aligned") << "aligned"
            << "\\begin{aligned} \\nabla \\cdot \\mathbf{E} &= \\frac{\\rho}{\\varepsilon_0} \\\\ "
               "\\nabla \\times \\mathbf{B} &= \\mu_0 \\mathbf{J} + \\mu_0\\varepsilon_0 \\frac{\\partial \\mathbf{E}}{\\partial t} \\\\ "
               "p(\\theta \\mid x) &\\propto p(x \\mid \\theta)\\, p(\\theta) \\end{aligned}";
    }

    void visualReferences()
    {
        QFETCH(QString, name);
        QFETCH(QString, tex);
        const MathFormula formula(tex, true, 22);
        QVERIFY(!formula.hadUnknown);
        const QImage image = formula.image(Qt::black, 1, 2, 2, 2);
        const QString path = referenceDir() + u'/' + name + QStringLiteral(".png");
        if (qEnvironmentVariableIsSet("VELMORA_WRITE_MATH_REFERENCES")) {
            QDir().mkpath(referenceDir());
            QVERIFY(image.save(path));
            QSKIP("reference written");
        }
        QImage reference(path);
        QVERIFY2(!reference.isNull(), qPrintable(path));
        reference = reference.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Glyph rasters differ a little between FreeType versions; layout must not.
        QVERIFY(std::abs(reference.width() - image.width()) <= 2);
        QVERIFY(std::abs(reference.height() - image.height()) <= 2);
        if (reference.size() == image.size())
            QVERIFY2(differingShare(reference, image) < 0.03, qPrintable(name));
    }
};

QTEST_MAIN(TestMathFormula)
#include "tst_mathformula.moc"
