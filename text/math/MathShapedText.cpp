#include "text/math/MathShapedText.h"

#include "text/math/MathFonts.h"
#include "text/math/MathGlyphMasks.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

namespace MathTeX {

namespace {

struct TextKey {
    QString text;
    QFont font;
    bool operator==(const TextKey& other) const { return text == other.text && font == other.font; }
};

// The engine's fonts differ in size, weight, slant and their list of
// families; hashing those few fields is much cheaper than the whole font.
size_t qHash(const TextKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font.pointSizeF(), key.font.weight(), int(key.font.style()),
                      key.font.families().size());
}

constexpr qsizetype maxCachedTexts = 4096;

bool isOneCodePoint(const QString& text)
{
    return text.size() == 1
        ? !text.front().isSurrogate()
        : text.size() == 2 && text.front().isHighSurrogate() && text.back().isLowSurrogate();
}

// The font's own face as the measuring device sees it.
QRawFont rawFontOf(const QFont& font)
{
    thread_local QHash<TextKey, QRawFont> cache;
    const TextKey key{QString(), font};
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    if (cache.size() >= 256)
        cache.clear();
    return *cache.insert(key, QRawFont::fromFont(QFont(font, device())));
}

} // namespace

ShapedText::ShapedText(const QString& text, const QFont& font) : m_text(text), m_font(font)
{
    if (isOneCodePoint(text) && takeOneGlyph())
        return;
    const QFontMetricsF metrics(font, device());
    m_advance = metrics.horizontalAdvance(text, -1);
    m_ink = metrics.tightBoundingRect(text);
}

// Nearly every text of a formula is one symbol that the font itself has: its
// glyph is looked up without shaping, with the very advance and tight bounds
// that QFontMetricsF gives for it (bounds that reach at least to the pen
// position and the baseline, as Qt measures them).
bool ShapedText::takeOneGlyph()
{
    const QRawFont raw = rawFontOf(m_font);
    if (!raw.isValid())
        return false;
    const QList<quint32> glyphs = raw.glyphIndexesForString(m_text);
    if (glyphs.size() != 1 || glyphs.front() == 0)
        return false;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    if (advances.size() != 1 || advances.front().x() == 0)
        return false;
    const QRectF box = raw.boundingRect(glyphs.front());
    const double right = std::max(box.right(), 0.0);
    const double bottom = std::max(box.bottom(), 0.0);
    m_advance = advances.front().x();
    m_ink = QRectF(box.left(), box.top(), right - box.left(), bottom - box.top());
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions({QPointF(0, 0)});
    m_runs = {run};
    std::call_once(m_shapedOnce, [] {}); // laid out already: painting keeps this run
    return true;
}

void ShapedText::draw(QPainter& painter, double x, double baseline) const
{
    std::call_once(m_shapedOnce, [this] {
        QTextLayout layout(m_text, m_font, device());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1e6);
        layout.endLayout();
        m_runs = layout.glyphRuns();
        m_ascent = line.isValid() ? line.ascent() : 0;
    });
    // The pixels of drawText, without laying the text out on every paint.
    const QPointF origin(x, baseline - m_ascent);
    for (const QGlyphRun& run : m_runs)
        if (!paintGlyphRun(painter, origin, run))
            painter.drawGlyphRun(origin, run);
}

std::shared_ptr<const ShapedText> shapedText(const QString& text, const QFont& font)
{
    thread_local QHash<TextKey, std::shared_ptr<const ShapedText>> cache;
    TextKey key{text, font};
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    if (cache.size() >= maxCachedTexts)
        cache.clear();
    auto shaped = std::make_shared<const ShapedText>(text, font);
    cache.insert(std::move(key), shaped);
    return shaped;
}

} // namespace MathTeX
