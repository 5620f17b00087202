#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

#include <memory>

class QPainter;

namespace MathTeX {
struct Box;
}

// One TeX formula laid out by the math engine: measured, painted, rendered.
// A value; copies share the box tree.
class MathFormula
{
public:
    // Longer sources are cut here; nothing that long fits any image we make.
    static constexpr qsizetype maxSourceLength = 50000;
    // Rendered images never exceed these device pixels; larger formulas are cropped.
    static constexpr int maxImageSide = 8192;
    static constexpr qint64 maxImagePixels = 16 * 1024 * 1024;

    MathFormula(const QString& tex, bool display, double size);

    double width() const;
    double ascent() const;
    double descent() const;

    // Draws with the baseline at p.y() and the left edge at p.x(), in the painter's pen.
    void paint(QPainter& painter, const QPointF& p) const;

    // A transparent image of the formula with margins, at `dpr` device pixels
    // per logical one; `after` widens it on the right only.
    QImage image(const QColor& color, double dpr, double top, double bottom, double side,
                 double after = 0) const;

    static QString fontFamily();

    std::shared_ptr<MathTeX::Box> box; // baseline at y = 0
    bool hadUnknown = false;

private:
    // Ink beyond the box's left and right ends, added to the width.
    double m_left = 0;
    double m_right = 0;
};
