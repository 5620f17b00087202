/*
 * Strokes a repeating curve along an item's width; a new colour or size asks for a new drawing, a
 * mere move does not.
 */
#include "app/editor/WaveLine.h"

#include <QPainter>
#include <QPainterPath>

WaveLine::WaveLine(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void WaveLine::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void WaveLine::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void WaveLine::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(m_color, 1));
    QPainterPath path(QPointF(0, 2));
    // Each turn adds 4 px: a width of 10 takes x = 0, 4 and 8, so the path ends at 12.
    for (qreal x = 0; x < width(); x += 4) {
        path.quadTo(x + 1, 0, x + 2, 2);
        path.quadTo(x + 3, 4, x + 4, 2);
    }
    painter->drawPath(path);
}
