#pragma once

class QGlyphRun;
class QPainter;
class QPointF;

namespace MathTeX {

// Paints a glyph run straight into the ARGB32 premultiplied image a formula
// is rendered into, from coverage masks kept per thread: each glyph's outline
// is filled once per size and quarter-pixel position, then only blended.
// False, having drawn nothing, when the painter is not such a plain image
// painter (clipped, rotated or mirrored, another composition or
// opacity); the caller then lets Qt draw the run.
bool paintGlyphRun(QPainter& painter, const QPointF& origin, const QGlyphRun& run);

} // namespace MathTeX
