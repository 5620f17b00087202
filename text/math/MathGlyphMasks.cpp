#include "text/math/MathGlyphMasks.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QtGui/private/qfontengine_p.h>
#include <QtGui/private/qrawfont_p.h>

#include <cmath>
#include <memory>
#include <vector>

namespace MathTeX {

namespace {

// A glyph is placed to the nearest half device pixel: within a quarter pixel
// of where the layout puts it, as with Qt's own four floored positions.
// Both halves come from one raster at twice the width (coverage adds up), so
// each glyph of each size and stretch is loaded and rasterised once.
constexpr int phases = 2;
constexpr qsizetype maxCachedMasks = 8192;

// Coverage of one glyph at one size and phase, placed relative to the device
// pixel at the left of its pen position and the pixel row of its baseline.
struct Mask {
    bool valid = false; // false: Qt could not rasterise it this way
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uchar> coverage;
};

struct MaskKey {
    QRawFont font;
    quint32 glyph = 0;
    double scaleX = 1;
    double scaleY = 1;
    int phase = 0;
    bool operator==(const MaskKey& other) const
    {
        return glyph == other.glyph && phase == other.phase && scaleX == other.scaleX
            && scaleY == other.scaleY && font == other.font;
    }
};

size_t qHash(const MaskKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.font, key.glyph, key.scaleX, key.scaleY, key.phase);
}

// The masks of every phase from Qt's raster of the glyph at `phases` times
// the width: device pixel x of phase p sums the wide columns that fall in it.
std::vector<Mask> masksFromWideRaster(QFontEngine& engine, quint32 glyph, double scaleX, double scaleY)
{
    std::vector<Mask> masks(phases);
    const QFontEngine::Glyph* wide = engine.glyphData(glyph, QFixedPoint(), QFontEngine::Format_A8,
                                                      QTransform::fromScale(phases * scaleX, scaleY));
    if (!wide || wide->format != QFontEngine::Format_A8 || (wide->width > 0 && !wide->data))
        return masks;
    const int stride = (wide->width + 3) & ~3;
    for (int p = 0; p < phases; ++p) {
        Mask& mask = masks[size_t(p)];
        mask.valid = true;
        if (wide->width == 0 || wide->height == 0)
            continue;
        const auto deviceColumn = [p](int wideColumn) {
            const int c = wideColumn + p;
            return c >= 0 ? c / phases : -((-c + phases - 1) / phases);
        };
        mask.left = deviceColumn(wide->x);
        mask.width = deviceColumn(wide->x + wide->width - 1) - mask.left + 1;
        mask.top = wide->y;
        mask.height = wide->height;
        mask.coverage.assign(size_t(mask.width) * mask.height, 0);
        // The wide column where device pixel 0 of the mask begins.
        const int first = mask.left * phases - p - wide->x;
        for (int y = 0; y < mask.height; ++y) {
            const uchar* from = wide->data + size_t(y) * stride;
            uchar* to = mask.coverage.data() + size_t(y) * mask.width;
            for (int x = 0; x < mask.width; ++x) {
                uint sum = 0;
                for (int k = 0, j = first + x * phases; k < phases; ++k, ++j)
                    sum += j >= 0 && j < wide->width ? from[j] : 0;
                to[x] = uchar((sum + phases / 2) / phases);
            }
        }
    }
    return masks;
}

const Mask& maskFor(const MaskKey& key, QFontEngine& engine)
{
    thread_local QHash<MaskKey, std::shared_ptr<const Mask>> cache;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return **it;
    if (cache.size() >= maxCachedMasks)
        cache.clear();
    std::vector<Mask> masks = masksFromWideRaster(engine, key.glyph, key.scaleX, key.scaleY);
    MaskKey other = key;
    const Mask* wanted = nullptr;
    for (int p = 0; p < phases; ++p) {
        other.phase = p;
        const auto it = cache.insert(other, std::make_shared<const Mask>(std::move(masks[size_t(p)])));
        if (p == key.phase)
            wanted = it->get();
    }
    return *wanted;
}

// x × a / 255 per channel, rounded as Qt's raster engine rounds it.
inline uint byteMul(uint x, uint a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return uint(t) | uint(t >> 24);
}

// The premultiplied colour at each coverage; a formula is painted in one
// colour or a few.
const QRgb* colorRamp(QRgb color)
{
    thread_local QRgb lastColor = 0;
    thread_local QRgb ramp[256] = {};
    if (color != lastColor || ramp[255] != color) {
        for (uint c = 0; c < 256; ++c)
            ramp[c] = byteMul(color, c);
        ramp[255] = color;
        lastColor = color;
    }
    return ramp;
}

// Source-over through an 8-bit coverage map, as Qt blends glyphs; most of a
// formula's image is still empty, where a pixel only takes the colour.
void blend(QImage& image, const uchar* coverage, int stride, int width, int height, int left, int top,
           const QRgb* ramp)
{
    const int fromY = std::max(0, -top);
    const int toY = std::min(height, image.height() - top);
    const int fromX = std::max(0, -left);
    const int toX = std::min(width, image.width() - left);
    if (fromY >= toY || fromX >= toX)
        return;
    uchar* bits = image.bits();
    const qsizetype lineBytes = image.bytesPerLine();
    for (int y = fromY; y < toY; ++y) {
        auto* dst = reinterpret_cast<QRgb*>(bits + (top + y) * lineBytes) + left;
        const uchar* row = coverage + size_t(y) * stride;
        for (int x = fromX; x < toX; ++x) {
            const uint c = row[x];
            if (c == 0)
                continue;
            const uint s = ramp[c];
            const uint d = dst[x];
            dst[x] = d == 0 ? s : s + byteMul(d, 255 - qAlpha(s));
        }
    }
}

} // namespace

bool paintGlyphRun(QPainter& painter, const QPointF& origin, const QGlyphRun& run)
{
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || painter.hasClipping()
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0
        || !painter.testRenderHint(QPainter::TextAntialiasing) || painter.pen().style() == Qt::NoPen
        || painter.pen().brush().style() != Qt::SolidPattern)
        return false;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0)
        return false;
    const QRawFont font = run.rawFont();
    QFontEngine* engine = font.isValid() ? QRawFontPrivate::get(font)->fontEngine : nullptr;
    if (!engine || !engine->hasInternalCaching())
        return false;

    const QRgb color = qPremultiply(painter.pen().color().rgba());
    if (qAlpha(color) == 0)
        return true;
    const QRgb* ramp = colorRamp(color);
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    MaskKey key{font, 0, toDevice.m11(), toDevice.m22(), 0};
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
        const QPointF at = toDevice.map(origin + positions[i]);
        // Far outside the image (or not a position at all): nothing to paint.
        if (!(std::abs(at.x()) < 1e6 && std::abs(at.y()) < 1e6))
            continue;
        const qint64 steps = std::llround(at.x() * phases);
        const qint64 column = steps >= 0 ? steps / phases : -((-steps + phases - 1) / phases);
        const int row = int(std::lround(at.y()));
        key.glyph = glyphs[i];
        key.phase = int(steps - column * phases);
        const Mask& mask = maskFor(key, *engine);
        if (mask.valid) {
            blend(*image, mask.coverage.data(), mask.width, mask.width, mask.height, int(column) + mask.left,
                  row - mask.top, ramp);
            continue;
        }
        // Too large for a wide raster: Qt's own raster at this phase, or Qt
        // draws the glyph as a path.
        const QFontEngine::Glyph* glyph =
            engine->glyphData(glyphs[i], QFixedPoint(QFixed::fromFixed(key.phase * 64 / phases), 0),
                              QFontEngine::Format_A8, QTransform::fromScale(key.scaleX, key.scaleY));
        if (glyph && glyph->format == QFontEngine::Format_A8 && glyph->data) {
            blend(*image, glyph->data, (glyph->width + 3) & ~3, glyph->width, glyph->height,
                  int(column) + glyph->x, row - glyph->y, ramp);
        } else if (!glyph) {
            QGlyphRun one = run;
            one.setGlyphIndexes({glyphs[i]});
            one.setPositions({positions[i]});
            painter.drawGlyphRun(origin, one);
        }
    }
    return true;
}

} // namespace MathTeX
