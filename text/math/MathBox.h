#pragma once

#include "text/math/MathTables.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;

namespace MathTeX {

class ShapedText;

// A laid-out piece of a formula: its advance, the extent above and below the
// baseline, and how far its ink overhangs the advance on the right.
// Boxes are complete once made; painting never changes them.
struct Box {
    double width = 0;
    double height = 0;
    double depth = 0;
    double italic = 0;

    virtual ~Box() = default;
    // Paints with the left edge at x and the baseline at y = baseline, in the
    // colour of the painter's current pen.
    virtual void draw(QPainter& painter, double x, double baseline) const;
};

using BoxPtr = std::shared_ptr<Box>;

// Recolours everything below it; the parser's colours and unknown commands.
struct Colored : Box {
    BoxPtr child;
    QColor color;
    Colored(BoxPtr child, const QColor& color);
    void draw(QPainter& painter, double x, double baseline) const override;
};

// Empty horizontal space.
struct Kern : Box {
    explicit Kern(double w) { width = w; }
};

struct Glyph : Box {
    QString text;
    QFont font;
    QRectF ink; // tight ink bounds relative to the pen position
    std::shared_ptr<const ShapedText> shaped;
    Glyph(const QString& text, const QFont& font);
    void draw(QPainter& painter, double x, double baseline) const override;
};

struct HList : Box {
    struct Item {
        double x = 0;
        BoxPtr box;
    };
    std::vector<Item> items;
    void add(const BoxPtr& box);
    void draw(QPainter& painter, double x, double baseline) const override;
};

// A big operator glyph centred on the math axis.
struct Shift : Box {
    BoxPtr child;
    double shift = 0;
    Shift(const BoxPtr& glyph, double a);
    void draw(QPainter& painter, double x, double baseline) const override;
};

// A glyph scaled to a wanted height, its ink centred on the axis.
struct Stretched : Box {
    QString text;
    QFont font;
    double scaleX = 1;
    double scaleY = 1;
    double inkCenter = 0;
    double axis = 0;
    std::shared_ptr<const ShapedText> shaped;
    Stretched(const QString& text, const QFont& font, double height, double axis, double widen);
    void draw(QPainter& painter, double x, double baseline) const override;
};

struct Frac : Box {
    BoxPtr num;
    BoxPtr den;
    double numShift = 0;
    double denShift = 0;
    double rule = 0;
    double axis = 0;
    double pad = 0;
    Frac(BoxPtr num, BoxPtr den, double a, Style style, bool withRule);
    void draw(QPainter& painter, double x, double baseline) const override;
};

struct Radical : Box {
    BoxPtr body;
    BoxPtr index; // may be null
    double rule = 0;
    double surdSize = 0;
    double barHeight = 0;
    double surdDepth = 0;
    double surdX = 0;
    double surdWidth = 0;
    double bodyX = 0;
    double indexX = 0;
    double indexRaise = 0;
    Radical(BoxPtr body, BoxPtr index, double a, Style style);
    void draw(QPainter& painter, double x, double baseline) const override;
};

struct Accent : Box {
    BoxPtr base;
    QString text;
    QFont font;
    double dx = 0;
    double raise = 0;
    double scaleX = 1;
    QRectF ink; // the accent character's tight bounds in `font`, before scaling
    std::shared_ptr<const ShapedText> shaped;
    Accent(BoxPtr base, char32_t accent, bool wide, bool skew, double a);
    void draw(QPainter& painter, double x, double baseline) const override;
};

struct Arrow : Box {
    BoxPtr label; // may be null
    double shaftX = 0;
    double length = 0;
    double raise = 0;
    double penWidth = 0;
    double headSize = 0;
    bool leftHead = false;
    bool rightHead = false;

    // \xrightarrow and \xleftarrow: a bare arrow long enough for labels `labelWidth` wide.
    static std::shared_ptr<Arrow> extensible(double labelWidth, double a, bool left);
    // \overrightarrow and relatives over a formula.
    static std::shared_ptr<Arrow> over(BoxPtr label, double a, bool left, bool right);
    // \vec; skew applies over a single character.
    static std::shared_ptr<Arrow> vec(BoxPtr label, double a, bool skew);
    void draw(QPainter& painter, double x, double baseline) const override;
};

struct Limits : Box {
    BoxPtr base;
    BoxPtr upper; // may be null
    BoxPtr lower; // may be null
    double upperShift = 0;
    double lowerShift = 0;

    // \overset, \stackrel (above) and \underset (below).
    static std::shared_ptr<Limits> stacked(BoxPtr base, BoxPtr script, double a, bool above);
    // The labels of an extensible arrow; `lower` may be null.
    static std::shared_ptr<Limits> arrowLabels(const std::shared_ptr<Arrow>& arrow, BoxPtr upper,
                                               BoxPtr lower, double a);
    void draw(QPainter& painter, double x, double baseline) const override;
};

struct Line : Box {
    BoxPtr child;
    bool over = false;
    double rule = 0;
    Line(BoxPtr child, bool over, double a);
    void draw(QPainter& painter, double x, double baseline) const override;
};

struct Brace : Box {
    BoxPtr child;
    bool over = false;
    double rule = 0;
    double gap = 0;
    double braceHeight = 0;
    Brace(BoxPtr child, bool over, double a);
    void draw(QPainter& painter, double x, double baseline) const override;
};

struct Overlay : Box {
    BoxPtr base;
    BoxPtr overlay;
    Overlay(BoxPtr base, BoxPtr overlay);
    void draw(QPainter& painter, double x, double baseline) const override;
};

struct Frame : Box {
    BoxPtr child;
    double pad = 0;
    double rule = 0;
    Frame(BoxPtr child, double a);
    void draw(QPainter& painter, double x, double baseline) const override;
};

// Keeps the space of a formula without painting it.
struct Phantom : Box {
    enum Keep { All, WidthOnly, HeightOnly };
    Phantom(const Box& of, Keep keep);
};

struct Grid : Box {
    std::vector<std::vector<BoxPtr>> rows;
    std::vector<double> columnX;
    std::vector<double> columnWidth;
    std::vector<double> rowY; // baselines measured down from the top edge
    std::vector<char> align;  // 'l', 'c' or 'r' per column
    void draw(QPainter& painter, double x, double baseline) const override;
};

struct Scripts : Box {
    BoxPtr base;
    BoxPtr sup; // may be null
    BoxPtr sub; // may be null
    double supShift = 0;
    double subShift = 0;
    double supX = 0;
    double subX = 0;
    void draw(QPainter& painter, double x, double baseline) const override;
};

} // namespace MathTeX
