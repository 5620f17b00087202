#pragma once

#include <QColor>
#include <QQuickPaintedItem>

// A wave under a checked place: half waves of 2 px up and down along the
// item's width, drawn anew only when it is resized or recoloured.
class WaveLine : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit WaveLine(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;

signals:
    void colorChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QColor m_color;
};
