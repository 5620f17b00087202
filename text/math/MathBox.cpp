#include "text/math/MathBox.h"

#include "text/math/MathFonts.h"
#include "text/math/MathShapedText.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace MathTeX {

namespace {

// Strokes take the colour of the painter's current pen, so a Colored box
// above recolours them.
void setStroke(QPainter& painter, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    const QColor color = painter.pen().color();
    painter.setPen(QPen(QBrush(color), width, Qt::SolidLine, cap, join));
    painter.setBrush(Qt::NoBrush);
}

void fillRule(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, painter.pen().color());
}

} // namespace

void Box::draw(QPainter&, double, double) const {}

// --- Colored ---------------------------------------------------------------

Colored::Colored(BoxPtr c, const QColor& col) : child(std::move(c)), color(col)
{
    width = child->width;
    height = child->height;
    depth = child->depth;
    italic = child->italic;
}

void Colored::draw(QPainter& painter, double x, double baseline) const
{
    const QPen old = painter.pen();
    painter.setPen(color);
    child->draw(painter, x, baseline);
    painter.setPen(old);
}

// --- Glyph -----------------------------------------------------------------

Glyph::Glyph(const QString& t, const QFont& f) : text(t), font(f), shaped(shapedText(t, f))
{
    width = shaped->advance();
    ink = shaped->ink();
    if (ink.width() > 0 && ink.height() > 0) {
        height = std::max(-ink.y(), 0.0);
        depth = std::max(ink.y() + ink.height(), 0.0);
        italic = std::max(ink.x() + ink.width() - width, 0.0);
    }
}

void Glyph::draw(QPainter& painter, double x, double baseline) const
{
    shaped->draw(painter, x, baseline);
}

// --- HList -----------------------------------------------------------------

void HList::add(const BoxPtr& box)
{
    items.push_back({width, box});
    width += box->width;
    height = std::max(height, box->height);
    depth = std::max(depth, box->depth);
    italic = box->italic;
}

void HList::draw(QPainter& painter, double x, double baseline) const
{
    for (const Item& item : items)
        item.box->draw(painter, x + item.x, baseline);
}

// --- Shift -----------------------------------------------------------------

Shift::Shift(const BoxPtr& glyph, double a) : child(glyph)
{
    shift = 0.25 * a - (glyph->height - glyph->depth) / 2;
    width = glyph->width;
    height = glyph->height + shift;
    depth = glyph->depth - shift;
    italic = glyph->italic;
}

void Shift::draw(QPainter& painter, double x, double baseline) const
{
    child->draw(painter, x, baseline - shift);
}

// --- Stretched -------------------------------------------------------------

Stretched::Stretched(const QString& t, const QFont& f, double h, double a, double widen)
    : text(t), font(f), shaped(shapedText(t, f))
{
    const QRectF tight = shaped->ink();
    scaleY = h / std::max(tight.height(), 1.0);
    scaleX = std::min(1 + (scaleY - 1) * widen, 1.7);
    inkCenter = tight.y() + tight.height() * 0.5;
    axis = a;
    width = shaped->advance() * scaleX;
    height = h / 2 + axis;
    depth = h / 2 - axis;
}

void Stretched::draw(QPainter& painter, double x, double baseline) const
{
    painter.save();
    painter.translate(x, baseline - axis);
    painter.scale(scaleX, scaleY);
    shaped->draw(painter, 0, -inkCenter);
    painter.restore();
}

// --- Frac ------------------------------------------------------------------

Frac::Frac(BoxPtr n, BoxPtr d, double a, Style style, bool withRule) : num(std::move(n)), den(std::move(d))
{
    axis = 0.25 * a;
    pad = 0.12 * a;
    rule = withRule ? 0.04 * a : 0;
    const bool display = style == Style::Display;
    double u = display ? 0.677 * a : 0.394 * a;
    double v = display ? 0.686 * a : 0.345 * a;
    if (withRule) {
        const double phi = display ? 3 * 0.04 * a : 0.04 * a;
        u = std::max(u, axis + rule / 2 + phi + num->depth);
        v = std::max(v, rule / 2 + phi + den->height - axis);
    } else {
        const double phi = display ? 7 * 0.04 * a : 3 * 0.04 * a;
        const double gap = (u - num->depth) - (den->height - v);
        if (gap < phi) {
            u += (phi - gap) / 2;
            v += (phi - gap) / 2;
        }
    }
    numShift = u;
    denShift = v;
    width = std::max(num->width, den->width) + 2 * pad;
    height = u + num->height;
    depth = v + den->depth;
}

void Frac::draw(QPainter& painter, double x, double baseline) const
{
    num->draw(painter, x + (width - num->width) / 2, baseline - numShift);
    den->draw(painter, x + (width - den->width) / 2, baseline + denShift);
    if (rule > 0)
        fillRule(painter, QRectF(x + pad, baseline - axis - rule / 2, width - 2 * pad, rule));
}

// --- Radical ---------------------------------------------------------------

Radical::Radical(BoxPtr b, BoxPtr i, double a, Style style) : body(std::move(b)), index(std::move(i))
{
    const double theta = 0.04 * a;
    rule = theta;
    surdSize = a;
    const double phi = style == Style::Display ? 0.431 * a : theta;
    const double clearance = theta + phi / 4;
    barHeight = theta / 2 + std::max(body->height + clearance, 0.78 * a);
    surdDepth = std::max(body->depth, 0.2 * a);
    surdWidth = std::min(0.56 * a + 0.1 * std::max(surdDepth + barHeight - a, 0.0), 0.85 * a);
    if (index) {
        indexX = 0.278 * a;
        surdX = std::max(0.278 * a + index->width - 0.556 * a, 0.0);
    }
    bodyX = surdX + surdWidth + 0.03 * a;
    width = bodyX + body->width + 0.05 * a;
    height = barHeight + theta;
    depth = surdDepth;
    if (index) {
        indexRaise = (height - depth) * 0.6;
        height = std::max(height, indexRaise + index->height);
    }
}

void Radical::draw(QPainter& painter, double x, double baseline) const
{
    const double x0 = x + surdX;
    const double w = surdSize;
    const double yTop = baseline - barHeight;
    const double yBot = baseline + surdDepth;
    const double m = std::min(w, yBot - yTop);
    if (index)
        index->draw(painter, x + indexX, baseline - indexRaise);

    painter.save();
    setStroke(painter, 0.9 * rule, Qt::RoundCap, Qt::RoundJoin);
    painter.drawLine(QPointF(x0 + 0.03 * w, yBot - 0.4 * m), QPointF(x0 + 0.14 * w, yBot - 0.475 * m));
    setStroke(painter, 2.1 * rule, Qt::RoundCap, Qt::RoundJoin);
    painter.drawLine(QPointF(x0 + 0.14 * w, yBot - 0.475 * m), QPointF(x0 + 0.33 * w, yBot));
    setStroke(painter, rule, Qt::FlatCap, Qt::MiterJoin);
    QPainterPath path;
    path.moveTo(x0 + 0.33 * w, yBot);
    path.lineTo(x0 + surdWidth, yTop);
    path.lineTo(x + bodyX + body->width, yTop);
    painter.drawPath(path);
    painter.restore();

    body->draw(painter, x + bodyX, baseline);
}

// --- Accent ----------------------------------------------------------------

Accent::Accent(BoxPtr b, char32_t accent, bool wide, bool skew, double a)
    : base(std::move(b)), text(str(accent)), font(MathTeX::font(a, Face::Math)),
      shaped(shapedText(text, font))
{
    ink = shaped->ink();
    if (wide && ink.width() > 0)
        scaleX = std::clamp(base->width * 0.9 / ink.width(), 1.0, 8.0);
    const double skewBy = skew ? 0.05 * a + base->italic * 0.5 : 0;
    dx = base->width * 0.5 + skewBy - scaleX * (ink.x() + ink.width() * 0.5);
    raise = std::max(base->height - 0.45 * a, 0.0);
    width = base->width;
    height = std::max(base->height, raise - ink.y());
    depth = base->depth;
}

void Accent::draw(QPainter& painter, double x, double baseline) const
{
    base->draw(painter, x, baseline);
    painter.save();
    painter.translate(x + dx, baseline - raise);
    painter.scale(scaleX, 1);
    shaped->draw(painter, 0, 0);
    painter.restore();
}

// --- Arrow -----------------------------------------------------------------

std::shared_ptr<Arrow> Arrow::extensible(double labelWidth, double a, bool left)
{
    auto arrow = std::make_shared<Arrow>();
    arrow->penWidth = 0.04 * a;
    arrow->shaftX = 0;
    arrow->length = 0.6 * a + std::max(labelWidth, 0.8 * a);
    arrow->raise = 0.25 * a;
    arrow->headSize = 0.15 * a;
    arrow->leftHead = left;
    arrow->rightHead = !left;
    arrow->width = arrow->length;
    arrow->height = 0.4 * a;
    arrow->depth = 0;
    return arrow;
}

std::shared_ptr<Arrow> Arrow::over(BoxPtr label, double a, bool left, bool right)
{
    auto arrow = std::make_shared<Arrow>();
    arrow->penWidth = 0.04 * a;
    arrow->length = std::max(label->width, 0.6 * a);
    arrow->shaftX = (label->width - arrow->length) / 2;
    arrow->raise = label->height + 0.2 * a;
    arrow->headSize = 0.15 * a;
    arrow->leftHead = left;
    arrow->rightHead = right;
    arrow->width = label->width;
    arrow->height = arrow->raise + 0.8 * arrow->headSize;
    arrow->depth = label->depth;
    arrow->label = std::move(label);
    return arrow;
}

std::shared_ptr<Arrow> Arrow::vec(BoxPtr label, double a, bool skew)
{
    auto arrow = std::make_shared<Arrow>();
    arrow->penWidth = 0.04 * a;
    arrow->length = 0.42 * a;
    arrow->headSize = 0.11 * a;
    const double skewBy = skew ? 0.05 * a + label->italic * 0.5 : 0;
    arrow->shaftX = (label->width - arrow->length) / 2 + skewBy;
    arrow->raise = std::max(label->height, 0.431 * a) + 0.16 * a;
    arrow->rightHead = true;
    arrow->width = label->width;
    arrow->height = arrow->raise + 0.8 * arrow->headSize;
    arrow->depth = label->depth;
    arrow->label = std::move(label);
    return arrow;
}

void Arrow::draw(QPainter& painter, double x, double baseline) const
{
    if (label)
        label->draw(painter, x, baseline);
    const double y = baseline - raise;
    const double xL = x + shaftX;
    const double xR = xL + length;
    const double h = headSize;
    QPainterPath path;
    path.moveTo(xL, y);
    path.lineTo(xR, y);
    if (rightHead) {
        path.moveTo(xR - h, y - 0.75 * h);
        path.quadTo(xR - 0.3 * h, y - 0.15 * h, xR, y);
        path.quadTo(xR - 0.3 * h, y + 0.15 * h, xR - h, y + 0.75 * h);
    }
    if (leftHead) {
        path.moveTo(xL + h, y - 0.75 * h);
        path.quadTo(xL + 0.3 * h, y - 0.15 * h, xL, y);
        path.quadTo(xL + 0.3 * h, y + 0.15 * h, xL + h, y + 0.75 * h);
    }
    painter.save();
    setStroke(painter, penWidth, Qt::RoundCap, Qt::RoundJoin);
    painter.drawPath(path);
    painter.restore();
}

// --- Limits ----------------------------------------------------------------

std::shared_ptr<Limits> Limits::stacked(BoxPtr base, BoxPtr script, double a, bool above)
{
    auto box = std::make_shared<Limits>();
    box->width = std::max(base->width, script->width);
    box->height = base->height;
    box->depth = base->depth;
    if (above) {
        box->upperShift = base->height + 0.12 * a + script->depth;
        box->height = box->upperShift + script->height;
        box->upper = std::move(script);
    } else {
        box->lowerShift = base->depth + 0.15 * a + script->height;
        box->depth = box->lowerShift + script->depth;
        box->lower = std::move(script);
    }
    box->base = std::move(base);
    return box;
}

std::shared_ptr<Limits> Limits::arrowLabels(const std::shared_ptr<Arrow>& arrow, BoxPtr upper, BoxPtr lower,
                                            double a)
{
    auto box = std::make_shared<Limits>();
    box->width = arrow->width;
    box->upperShift = 0.12 * a + arrow->raise + upper->depth;
    box->height = box->upperShift + upper->height;
    if (lower) {
        box->lowerShift = 0.15 * a - arrow->raise + lower->height;
        box->depth = box->lowerShift + lower->depth;
    }
    box->base = arrow;
    box->upper = std::move(upper);
    box->lower = std::move(lower);
    return box;
}

void Limits::draw(QPainter& painter, double x, double baseline) const
{
    base->draw(painter, x + (width - base->width) / 2, baseline);
    if (upper)
        upper->draw(painter, x + (width - upper->width) / 2, baseline - upperShift);
    if (lower)
        lower->draw(painter, x + (width - lower->width) / 2, baseline + lowerShift);
}

// --- Line ------------------------------------------------------------------

Line::Line(BoxPtr c, bool o, double a) : child(std::move(c)), over(o), rule(0.04 * a)
{
    width = child->width;
    height = over ? child->height + 5 * rule : child->height;
    depth = over ? child->depth : child->depth + 4 * rule;
}

void Line::draw(QPainter& painter, double x, double baseline) const
{
    child->draw(painter, x, baseline);
    const double top = over ? baseline - child->height - 4 * rule : baseline + child->depth + 3 * rule;
    fillRule(painter, QRectF(x, top, width, rule));
}

// --- Brace -----------------------------------------------------------------

Brace::Brace(BoxPtr c, bool o, double a)
    : child(std::move(c)), over(o), rule(0.04 * a), gap(0.12 * a), braceHeight(0.3 * a)
{
    width = child->width;
    height = over ? child->height + gap + braceHeight : child->height;
    depth = over ? child->depth : child->depth + gap + braceHeight;
}

void Brace::draw(QPainter& painter, double x, double baseline) const
{
    child->draw(painter, x, baseline);
    const double w = child->width;
    const double y0 = over ? baseline - child->height - gap : baseline + child->depth + gap;
    const double d = over ? -braceHeight : braceHeight;
    const double ym = y0 + d / 2;
    const double r = std::min(w / 4, braceHeight);
    const double xm = x + w / 2;
    const double xe = x + w;
    QPainterPath path;
    path.moveTo(x, y0);
    path.quadTo(x, ym, x + r, ym);
    path.lineTo(xm - r, ym);
    path.quadTo(xm, ym, xm, y0 + d);
    path.quadTo(xm, ym, xm + r, ym);
    path.lineTo(xe - r, ym);
    path.quadTo(xe, ym, xe, y0);
    painter.save();
    setStroke(painter, 1.2 * rule, Qt::RoundCap, Qt::RoundJoin);
    painter.drawPath(path);
    painter.restore();
}

// --- Overlay ---------------------------------------------------------------

Overlay::Overlay(BoxPtr b, BoxPtr o) : base(std::move(b)), overlay(std::move(o))
{
    width = std::max(base->width, overlay->width);
    height = std::max(base->height, overlay->height);
    depth = std::max(base->depth, overlay->depth);
}

void Overlay::draw(QPainter& painter, double x, double baseline) const
{
    base->draw(painter, x, baseline);
    overlay->draw(painter, x + (width - overlay->width) / 2, baseline);
}

// --- Frame -----------------------------------------------------------------

Frame::Frame(BoxPtr c, double a) : child(std::move(c)), pad(0.3 * a), rule(0.04 * a)
{
    width = child->width + 2 * (pad + rule);
    height = child->height + pad + rule;
    depth = child->depth + pad + rule;
}

void Frame::draw(QPainter& painter, double x, double baseline) const
{
    child->draw(painter, x + pad + rule, baseline);
    painter.save();
    setStroke(painter, rule, Qt::SquareCap, Qt::BevelJoin);
    const QRectF outline(x + rule / 2, baseline - height + rule / 2, width - rule, height + depth - rule);
    painter.drawRects(&outline, 1);
    painter.restore();
}

// --- Phantom ---------------------------------------------------------------

Phantom::Phantom(const Box& of, Keep keep)
{
    if (keep != HeightOnly)
        width = of.width;
    if (keep != WidthOnly) {
        height = of.height;
        depth = of.depth;
    }
}

// --- Grid ------------------------------------------------------------------

void Grid::draw(QPainter& painter, double x, double baseline) const
{
    const double top = baseline - height;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        for (std::size_t j = 0; j < row.size(); ++j) {
            const Box& cell = *row[j];
            const char how = j < align.size() ? align[j] : 'c';
            const double room = columnWidth[j] - cell.width;
            const double dx = how == 'l' ? 0 : (how == 'r' ? room : room / 2);
            cell.draw(painter, x + columnX[j] + dx, top + rowY[i]);
        }
    }
}

// --- Scripts ---------------------------------------------------------------

void Scripts::draw(QPainter& painter, double x, double baseline) const
{
    base->draw(painter, x, baseline);
    if (sup)
        sup->draw(painter, x + supX, baseline - supShift);
    if (sub)
        sub->draw(painter, x + subX, baseline + subShift);
}

} // namespace MathTeX
