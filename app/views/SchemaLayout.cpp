/*
 * Runs the layout through a working object made for each call, and offers helpers that count
 * wrapped lines, find a box by name and write a route as SVG.
 */
#include "app/views/SchemaLayout.h"

#include "app/views/SchemaLayouter.h"

#include <algorithm>

namespace Script {

int LayoutOptions::linesFor(const QString& text, int perLine, int maxLines)
{
    // Below 1 the loop that breaks long words would never end.
    if (perLine < 1)
        return 1;
    int lines = 1;
    int length = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int w = int(word.size());
        if (length > 0 && length + 1 + w > perLine) {
            ++lines;
            length = 0;
        }
        length = length > 0 ? length + 1 + w : w;
        while (length > perLine) {
            ++lines;
            length -= perLine;
        }
    }
    return std::min(lines, maxLines);
}

SchemaLayout SchemaLayout::compute(const Schema& schema, const LayoutOptions& options)
{
    return SchemaLayouter(schema, options).run();
}

QRectF SchemaLayout::rectOf(const QString& name) const
{
    for (const Box& box : nodes)
        if (box.name == name)
            return box.rect;
    for (const StageBox& box : stages)
        if (box.name == name)
            return box.rect;
    return {};
}

QString SchemaLayout::svgPath(const QList<QPointF>& points)
{
    QString path;
    for (int i = 0; i < points.size(); ++i) {
        path += i == 0 ? QLatin1Char('M') : QLatin1Char('L');
        path += QString::number(points.at(i).x(), 'f', 1) + QLatin1Char(' ')
            + QString::number(points.at(i).y(), 'f', 1) + QLatin1Char(' ');
    }
    // Drops the space left after the last point; no points give an empty string.
    return path.trimmed();
}

} // namespace Script
