/*
 * Asks the provider for images by slash-separated ids and checks their size, colour and limits,
 * and that parallel requests give the same pixels as serial ones. Ids are mostly built by one
 * helper, and the expected sizes come from the margins or from a formula object made directly. The
 * math font is registered once before the other tests, since the formulas are drawn with it.
 */
#include "app/MathImageProvider.h"
#include "text/math/MathFormula.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTest>
#include <QThreadPool>

#include <cmath>
#include <vector>

namespace {

QString mathId(const QString& kind, const QString& size, const QString& color, const QString& top,
               const QString& bottom, const QString& side, const QString& tex)
{
    // The URL-safe alphabet has no slash, so the formula cannot be mistaken for further fields.
    // For example, x^2 becomes eF4y, and the whole id reads d/16.00/ff000000/0/0/0/eF4y.
    const QByteArray b64 = tex.toUtf8().toBase64(QByteArray::Base64UrlEncoding
                                                 | QByteArray::OmitTrailingEquals);
    return QStringList{kind, size, color, top, bottom, side, QString::fromLatin1(b64)}.join(u'/');
}

} // namespace

// The image provider that serves the math images of the rich text to Qt Quick.
class MathImageProviderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // addApplicationFont returns -1 when the font cannot be loaded.
        QVERIFY(QFontDatabase::addApplicationFont(
                    QStringLiteral(VELMORA_SOURCE_DIR "/resources/fonts/LatinModernMath.otf"))
                >= 0);
    }

    void providerServesIds()
    {
        MathImageProvider provider;
        QCOMPARE(provider.imageType(), QQuickImageProvider::Image);
        QSize size(-7, -7);
        // This id stops after six fields, with no formula. The result is a null image and the
        // caller's size stays as it was, which the odd -7 makes visible.
        QVERIFY(provider.requestImage(QStringLiteral("d/16/ff000000/0/0/0"), &size, {}).isNull());
        QCOMPARE(size, QSize(-7, -7));

        // An empty formula is just its margins, at least at ratio 2.
        const double ratio = std::max(qGuiApp->devicePixelRatio(), 2.0);
        // The side margin counts twice and top and bottom once each: 6 by 3.75 rounds up to 6 by
        // 4, which is 12 by 8 pixels at ratio 2. Taking off 0.001 first keeps a tiny
        // floating-point excess from adding a whole unit.
        const QImage empty = provider.requestImage(
            mathId("i", "16.00", "ff000000", "2.50", "1.25", "3", QString()), &size, {});
        QCOMPARE(empty.size(), QSize(int(std::ceil(std::ceil(6 - 0.001) * ratio)),
                                     int(std::ceil(std::ceil(3.75 - 0.001) * ratio))));
        QCOMPARE(size, empty.size());
        QCOMPARE(empty.devicePixelRatio(), ratio);

        // The requested size of 5 by 5 has no effect: the image keeps the formula's natural size.
        const QImage formula = provider.requestImage(
            mathId("d", "16.00", "ff000000", "0", "0", "0", QStringLiteral("x^2")), &size, QSize(5, 5));
        const MathFormula expected(QStringLiteral("x^2"), true, 16);
        QCOMPARE(formula.size(), expected.image(Qt::black, ratio, 0, 0, 0).size());

        // Room after the formula (an eighth field) widens the image on the right only.
        const QString bareId = mathId("i", "16.00", "ff000000", "1", "1", "0", QStringLiteral("T"));
        const QImage bare = provider.requestImage(bareId, &size, {});
        const QImage roomy = provider.requestImage(bareId + QStringLiteral("/7.50"), &size, {});
        const double w = MathFormula(QStringLiteral("T"), false, 16).width();
        QCOMPARE(roomy.width(), int(std::ceil(std::ceil(w + 7.5 - 0.001) * ratio)));
        QCOMPARE(roomy.height(), bare.height());
        // The left part must match pixel for pixel, so the extra room does not shift or redraw the
        // formula.
        QCOMPARE(roomy.copy(0, 0, bare.width(), bare.height()), bare);
    }

    void providerColours_data()
    {
        // Eight digits put alpha first, so 80ff0000 is red at alpha 128; six digits mean an opaque
        // colour.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("opaque black") << "ff000000" << QColor(0, 0, 0);
        QTest::newRow("half red") << "80ff0000" << QColor(255, 0, 0, 128);
        QTest::newRow("six digits") << "00ff00" << QColor(0, 255, 0);
    }

    void providerColours()
    {
        QFETCH(QString, field);
        QFETCH(QColor, expected);
        MathImageProvider provider;
        QSize size;
        const QImage image = provider.requestImage(
            mathId("i", "30", field, "0", "0", "0", QStringLiteral("\\blacksquare")), &size, {})
            .convertToFormat(QImage::Format_ARGB32);
        // The most covered pixel carries the colour.
        QRgb best = 0;
        // Edge pixels are only partly covered, so the search looks for the highest alpha. A blank
        // image leaves it at 0, which fails the alpha check below.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                    best = image.pixel(x, y);
        const QColor got = QColor::fromRgba(best);
        // A tolerance of 2 absorbs the rounding of colour channels stored multiplied by alpha.
        QVERIFY2(std::abs(got.alpha() - expected.alpha()) <= 2, qPrintable(got.name(QColor::HexArgb)));
        QVERIFY2(std::abs(got.red() - expected.red()) <= 2, qPrintable(got.name(QColor::HexArgb)));
        QVERIFY2(std::abs(got.green() - expected.green()) <= 2, qPrintable(got.name(QColor::HexArgb)));
    }

    // Hostile ids arrive through model-written HTML: they must stay small and quick.
    void providerBoundsHostileIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("huge font") << mathId("d", "1e9", "ff000000", "0", "0", "0", "x^2");
        QTest::newRow("huge margins") << mathId("d", "16", "ff000000", "1e9", "1e9", "1e9", "x");
        // Qt parses nan and inf as valid doubles, unlike abc, and comparisons with nan are false,
        // so a simple range check can miss it.
        QTest::newRow("not numbers") << mathId("d", "nan", "zz", "inf", "-inf", "abc", "x");
        // Here the font size and margins are ordinary, and the excessive width comes from the
        // formula itself.
        QTest::newRow("wide kern") << mathId("d", "16", "ff000000", "0", "0", "0", "\\kern 99999999999em x");
        QTest::newRow("huge room after") << mathId("i", "16", "ff000000", "0", "0", "0", "x") + "/1e9";
        QTest::newRow("extra fields") << mathId("i", "16", "ff000000", "0", "0", "0", "x") + "/more/fields";
    }

    void providerBoundsHostileIds()
    {
        QFETCH(QString, id);
        MathImageProvider provider;
        QSize size;
        const QImage image = provider.requestImage(id, &size, {});
        // A null image measures 0 by 0, so turning an id down also meets these limits.
        QVERIFY(image.width() <= MathFormula::maxImageSide);
        QVERIFY(image.height() <= MathFormula::maxImageSide);
        // Widened to 64 bits before multiplying, so the product cannot overflow int.
        QVERIFY(qint64(image.width()) * image.height() <= MathFormula::maxImagePixels);
    }

    // Qt Quick asks for images from its own threads; requests share no state.
    void providerOnManyThreads()
    {
        MathImageProvider provider;
        QStringList ids;
        // Only eight different ids come out of the 64, as i and i + 8 give the same one, so equal
        // formulas are also drawn at the same time. With i = 3 the id is of kind d and the sum
        // runs to 3.
        for (int i = 0; i < 64; ++i)
            ids << mathId(i % 2 ? "d" : "i", "18", "ff000000", "1", "1", "2",
                          QStringLiteral("\\sum_{k=1}^{%1} \\frac{x_k^2}{\\sqrt{k+%1}}").arg(i % 8));
        // Sized in advance so that each task writes to its own slot and nothing is reallocated;
        // this needs no lock.
        std::vector<QImage> parallel(ids.size());
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            pool.start([&provider, &ids, &parallel, i] {
                QSize size;
                parallel[i] = provider.requestImage(ids.at(i), &size, {});
            });
        }
        // The tasks refer to local variables and fill the vector, so they must all finish before
        // it is read.
        pool.waitForDone();
        for (qsizetype i = 0; i < ids.size(); ++i) {
            QSize size;
            QCOMPARE(parallel.at(i), provider.requestImage(ids.at(i), &size, {}));
        }
    }
};

QTEST_MAIN(MathImageProviderTest)
#include "tst_mathimageprovider.moc"
