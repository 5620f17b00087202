#include "text/math/MathFormula.h"

#include "text/math/MathBox.h"
#include "text/math/MathInk.h"
#include "text/math/MathParser.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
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
    // Ink past the box's ends (a final italic T, also under an accent; a
    // leading f) is part of the formula's width, so no image cuts it off.
    if (const MathTeX::InkSpan ink = MathTeX::inkSpan(*box); !ink.isEmpty()) {
        m_left = std::max(finiteOr(-ink.left, 0), 0.0);
        m_right = std::max(finiteOr(ink.right - box->width, 0), 0.0);
    }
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

QImage MathFormula::image(const QColor& color, double dpr, double top, double bottom, double side,
                          double after) const
{
    dpr = finiteOr(dpr, 1);
    dpr = dpr <= 0 ? 1 : std::min(dpr, 8.0);
    top = finiteOr(top, 0);
    bottom = finiteOr(bottom, 0);
    side = finiteOr(side, 0);
    after = std::max(finiteOr(after, 0), 0.0);
    const double w = finiteOr(width(), 0);
    const double h = std::max(finiteOr(box->height, 0), 0.0);
    const double d = std::max(finiteOr(box->depth, 0), 0.0);

    // Sizes are computed in doubles and bounded before they become ints.
    const double fullW = std::ceil(std::ceil(w + 2 * side + after - 0.001) * dpr);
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
