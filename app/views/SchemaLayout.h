#pragma once
// Layered drawing of a method's schema: card boxes, nested stage frames,
// orthogonal link routes with label anchors, and the size of the picture.
// Long chains of layers are wrapped into rows that suit the page's shape.
// Pure and deterministic: the same schema and options give the same numbers.

#include "script/frontend/Schema.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace Script {

// Sizes that drive the layout; the defaults are the script view's card sizes.
struct LayoutOptions {
    double cardWidth = 280;
    double cardHeight = 56;
    double noteLineHeight = 18;
    double nodeGap = 36;
    double layerGap = 52;
    double stagePadding = 16;
    double stageTitleHeight = 24;
    double margin = 20;
    int noteLineChars = 38;
    int titleLineChars = 25;
    double titleSecondLine = 17;
    // The room the diagram opens in (the stage of the diagram pane in a
    // 1440 x 900 window, less its margins): a long chain is wrapped into
    // rows so that the picture fits it. 0 keeps every chain in one row.
    double pageWidth = 1168;
    double pageHeight = 734;
    // The smallest scale at which the cards still read (their smallest
    // text, 11.5, at 11 px): a row may grow past the page to this scale.
    double smallestScale = 11.0 / 11.5;

    // Lines that `text` takes wrapped at `perLine` characters, at most `maxLines`.
    static int linesFor(const QString& text, int perLine, int maxLines);
};

struct SchemaLayout {
    struct Box {
        QString name;
        QRectF rect;
    };
    struct StageBox {
        QString name;
        QRectF rect;
        int depth = 0; // 0 at the top level
    };
    struct Route {
        int edge = -1;           // index into Schema::edges
        QList<QPointF> points;   // source to target along the axes; empty when an end is unknown
        QPointF label;           // baseline anchor of the label text
        bool labelStart = false; // true: text starts at the anchor; false: centred on it
    };

    QList<Box> nodes;       // in the order of Schema::nodes
    QList<StageBox> stages; // in the order of Schema::stages
    QList<Route> edges;     // in the order of Schema::edges
    double width = -1;
    double height = -1;

    static SchemaLayout compute(const Schema& schema, const LayoutOptions& options = {});
    // First node box with that name, else first stage box, else a null rectangle.
    QRectF rectOf(const QString& name) const;
    // SVG path data of a polyline: "M320.0 96.0 L320.0 148.0".
    static QString svgPath(const QList<QPointF>& points);
};

} // namespace Script
