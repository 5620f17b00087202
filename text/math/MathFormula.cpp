#include "text/math/MathFormula.h"

#include "text/math/MathBox.h"
#include "text/math/MathParser.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// How far the ink of the formula's first glyph reaches left of its start
// (the tail of an italic f).
double leadingOverhang(const MathTeX::Box* box)
{
    for (int steps = 0; box && steps < 1000; ++steps) {
        if (auto glyph = dynamic_cast<const MathTeX::Glyph*>(box))
            return glyph->ink.width() > 0 ? std::max(-glyph->ink.x(), 0.0) : 0.0;
        if (auto colored = dynamic_cast<const MathTeX::Colored*>(box))
            box = colored->child.get();
        else if (auto scripts = dynamic_cast<const MathTeX::Scripts*>(box))
            box = scripts->base.get();
        else if (auto list = dynamic_cast<const MathTeX::HList*>(box))
            box = list->items.empty() || list->items.front().x != 0 ? nullptr : list->items.front().box.get();
        else
            return 0;
    }
    return 0;
}

// How far the ink at the formula's right end reaches past its width: a final
// slanted letter, also as a script.
double trailingOverhang(const MathTeX::Box* box, int depth)
{
    if (!box || depth > 1000)
        return 0;
    const auto reach = [&](const MathTeX::Box* child, double x) {
        return child ? x + child->width + trailingOverhang(child, depth + 1) - box->width : 0.0;
    };
    double over = 0;
    if (auto glyph = dynamic_cast<const MathTeX::Glyph*>(box))
        over = glyph->italic;
    else if (auto colored = dynamic_cast<const MathTeX::Colored*>(box))
        over = reach(colored->child.get(), 0);
    else if (auto list = dynamic_cast<const MathTeX::HList*>(box))
        over = list->items.empty() ? 0 : reach(list->items.back().box.get(), list->items.back().x);
    else if (auto scripts = dynamic_cast<const MathTeX::Scripts*>(box))
        over = std::max({reach(scripts->base.get(), 0), reach(scripts->sup.get(), scripts->supX),
                         reach(scripts->sub.get(), scripts->subX)});
    return std::max(over, 0.0);
}

} // namespace

MathFormula::MathFormula(const QString& tex, bool display, double size)
{
    MathTeX::Ctx ctx;
    ctx.size = std::clamp(finiteOr(size, 0), 0.0, 2000.0);
    ctx.style = display ? MathTeX::Style::Display : MathTeX::Style::Text;
    MathTeX::Parser parser(tex.size() > maxSourceLength ? tex.left(maxSourceLength) : tex);
    box = parser.parse(ctx);
    hadUnknown = parser.hadUnknown;
    // Ink past the box's ends (a final italic T, a leading f) is part of the
    // formula's width, so no image cuts it off.
    m_left = finiteOr(leadingOverhang(box.get()), 0);
    m_right = finiteOr(trailingOverhang(box.get(), 0), 0);
}

double MathFormula::width() const
{
    return box->width + m_left + m_right;
}

double MathFormula::ascent() const
{
    return std::max(box->height, 0.0);
}

double MathFormula::descent() const
{
    return std::max(box->depth, 0.0);
}

void MathFormula::paint(QPainter& painter, const QPointF& p) const
{
    box->draw(painter, p.x() + m_left, p.y());
}

QImage MathFormula::image(const QColor& color, double dpr, double top, double bottom, double side) const
{
    dpr = finiteOr(dpr, 1);
    dpr = dpr <= 0 ? 1 : std::min(dpr, 8.0);
    top = finiteOr(top, 0);
    bottom = finiteOr(bottom, 0);
    side = finiteOr(side, 0);
    const double w = finiteOr(width(), 0);
    const double h = std::max(finiteOr(box->height, 0), 0.0);
    const double d = std::max(finiteOr(box->depth, 0), 0.0);

    // Sizes are computed in doubles and bounded before they become ints.
    const double fullW = std::ceil(std::ceil(w + 2 * side - 0.001) * dpr);
    const double fullH = std::ceil(std::ceil(h + d + top + bottom - 0.001) * dpr);
    if (!(fullW >= 1) || !(fullH >= 1))
        return {};
    const int pixelsW = int(std::min(fullW, double(maxImageSide)));
    int pixelsH = int(std::min(fullH, double(maxImageSide)));
    pixelsH = int(std::min<qint64>(pixelsH, maxImagePixels / pixelsW));

    QImage image(pixelsW, pixelsH, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
    painter.setPen(color);
    box->draw(painter, side + m_left, top + h);
    painter.end();
    return image;
}

QString MathFormula::fontFamily()
{
    return QStringLiteral("Latin Modern Math");
}
