#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <mutex>

class QPainter;

namespace MathTeX {

// One text in one font as the engine measures and paints it: its advance and
// tight ink bounds on the measuring device, and its glyph runs, made on the
// first paint so that a formula that is only measured never shapes.
class ShapedText
{
public:
    ShapedText(const QString& text, const QFont& font);

    double advance() const { return m_advance; }
    const QRectF& ink() const { return m_ink; }

    // Draws the text with its pen position at (x, baseline), as drawText would.
    void draw(QPainter& painter, double x, double baseline) const;

private:
    bool takeOneGlyph();

    QString m_text;
    QFont m_font;
    double m_advance = 0;
    QRectF m_ink;
    mutable std::once_flag m_shapedOnce;
    mutable QList<QGlyphRun> m_runs;
    mutable double m_ascent = 0; // the runs' baseline below their origin
};

// The same few symbols recur in every formula: each text is measured once per
// thread (font engines belong to the thread that made them) and kept while
// the thread's collection stays small.
std::shared_ptr<const ShapedText> shapedText(const QString& text, const QFont& font);

} // namespace MathTeX
