#include "MathTestSupport.h"

#include "text/math/MathFormula.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// The formula painted as MathFormula::image paints it; `qtDraws` clips the
// painter to the whole image, which leaves every glyph to Qt's own drawing.
QImage painted(const MathFormula& formula, const QColor& color, const QTransform& transform, bool qtDraws)
{
    QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (qtDraws)
        painter.setClipRect(QRectF(0, 0, 80, 60));
    painter.setTransform(transform);
    painter.setPen(color);
    formula.paint(painter, QPointF(6.3, 40.6));
    // A second coat lands on ink already there.
    formula.paint(painter, QPointF(6.3 + formula.width() / 3, 40.6));
    painter.end();
    return image;
}

} // namespace

// Glyphs are blended into the formula's image from coverage masks of their
// own; the result must be Qt's drawing of the same glyphs.
class TestMathGlyphMasks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(MathTest::loadMathFont()); }

    void paintsAsQtPaints_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::addColumn<bool>("display");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<bool>("oneColour"); // where two colours meet, a glyph's step changes which wins
        const QColor ink(0x2a, 0x33, 0x44);
        const QColor halfRed(255, 0, 0, 128);
        QTest::newRow("letters") << "x^2 + y_i = \\alpha" << false << ink << QTransform() << true;
        QTest::newRow("fraction") << "\\frac{a+b}{2c} \\le \\sqrt{n}" << false << halfRed << QTransform() << true;
        QTest::newRow("words") << "\\text{скорост} = \\sin\\theta" << false << QColor(Qt::black) << QTransform() << true;
        QTest::newRow("large operators") << "\\sum_{k=1}^{n} \\int_0^1 f" << true << ink << QTransform() << true;
        // Delimiters and wide accents are glyphs stretched more one way than the other.
        QTest::newRow("stretched glyphs") << "\\left( \\frac{a}{b} \\right] \\Bigg\\{ \\widehat{xyz}" << true << ink
                                          << QTransform() << true;
        QTest::newRow("colours") << "{\\color{red} F} \\hat{T} \\foo" << false << ink << QTransform() << false;
        QTest::newRow("scaled") << "x^2 + y" << false << ink << QTransform::fromScale(1.37, 1.37) << true;
        QTest::newRow("turned") << "x^2 + y" << false << ink << QTransform().rotate(12) << true;
        QTest::newRow("stretched") << "x^2 + y" << false << ink << QTransform::fromScale(1.5, 1) << true;
    }
    void paintsAsQtPaints()
    {
        QFETCH(QString, tex);
        QFETCH(bool, display);
        QFETCH(QColor, color);
        QFETCH(QTransform, transform);
        QFETCH(bool, oneColour);
        const MathFormula formula(tex, display, 18);
        const QImage ours = painted(formula, color, transform, false);
        const QImage qt = painted(formula, color, transform, true);
        qint64 ourInk = 0;
        qint64 qtInk = 0;
        qint64 differing = 0;
        int worstChannel = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                const QRgb a = ours.pixel(x, y);
                const QRgb b = qt.pixel(x, y);
                ourInk += qAlpha(a);
                qtInk += qAlpha(b);
                if (std::abs(qAlpha(a) - qAlpha(b)) > 64)
                    ++differing;
                if (qAlpha(a) == qAlpha(b) && qAlpha(a) > 0)
                    worstChannel = std::max({worstChannel, std::abs(qRed(a) - qRed(b)),
                                             std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        QVERIFY(qtInk > 0);
        // Glyphs may sit up to half a device pixel from where Qt's quarter
        // steps put them; their ink and colour are Qt's.
        QVERIFY2(std::abs(ourInk - qtInk) <= qtInk / 100,
                 qPrintable(QStringLiteral("ink %1 against %2").arg(ourInk).arg(qtInk)));
        QVERIFY2(differing * 100 < qint64(ours.width()) * ours.height(),
                 qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
        if (oneColour)
            QVERIFY2(worstChannel <= 2, qPrintable(QStringLiteral("colour off by %1").arg(worstChannel)));
    }

    void placesGlyphsWithinAQuarterPixel()
    {
        // A letter moved by eighths of a device pixel moves its ink with it, to
        // within a quarter pixel, as Qt's own drawing does.
        const MathFormula formula(QStringLiteral("\\mathrm{I}"), false, 20);
        const auto inkCentre = [&formula](double x, bool qtDraws) {
            QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            if (qtDraws)
                painter.setClipRect(QRectF(0, 0, 20, 20));
            painter.setPen(Qt::black);
            formula.paint(painter, QPointF(x, 16));
            painter.end();
            double sum = 0;
            double moment = 0;
            for (int py = 0; py < image.height(); ++py)
                for (int px = 0; px < image.width(); ++px) {
                    sum += qAlpha(image.pixel(px, py));
                    moment += (px + 0.5) * qAlpha(image.pixel(px, py));
                }
            return moment / sum;
        };
        for (const bool qtDraws : {false, true}) {
            const double start = inkCentre(3, qtDraws);
            for (int eighths = 1; eighths <= 16; ++eighths) {
                const double moved = inkCentre(3 + eighths / 16.0, qtDraws) - start;
                QVERIFY2(std::abs(moved - eighths / 8.0) <= 0.26,
                         qPrintable(QStringLiteral("%1 device pixels for %2 (Qt: %3)")
                                        .arg(moved).arg(eighths / 8.0).arg(qtDraws)));
            }
        }
    }
};

QTEST_MAIN(TestMathGlyphMasks)
#include "tst_mathglyphmasks.moc"
