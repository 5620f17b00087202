#include "script/frontend/Source.h"

namespace Script {

Source::Source(const QString& input) : text(input)
{
    if (!text.isEmpty() && text.at(0) == QChar(0xFEFF))
        text.remove(0, 1);
    lineStarts.append(0);
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n') {
            lineStarts.append(i + 1);
        } else if (c == u'\r') {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
                lineStarts.append(i + 2);
                ++i;
            } else {
                lineStarts.append(i + 1);
            }
        }
    }
}

void Source::position(int offset, int* line, int* column) const
{
    offset = qBound(0, offset, int(text.size()));
    int index = 0;
    if (lineStarts.size() > 1) {
        int low = 0;
        int high = int(lineStarts.size()) - 1;
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            if (lineStarts.at(mid) <= offset)
                low = mid;
            else
                high = mid - 1;
        }
        index = low;
    }
    if (line)
        *line = index + 1;
    if (column)
        *column = offset - lineStarts.at(index) + 1;
}

QString Source::line(int n) const
{
    if (n < 1 || n > lineStarts.size())
        return QString();
    const int start = lineStarts.at(n - 1);
    int end = n < lineStarts.size() ? lineStarts.at(n) : int(text.size());
    if (start >= end)
        return QString();
    while (end > start && (text.at(end - 1) == QLatin1Char('\n') || text.at(end - 1) == QLatin1Char('\r')))
        --end;
    if (end == start)
        return QString();
    return text.mid(start, end - start);
}

QString Source::mid(int start, int length) const
{
    const int size = int(text.size());
    start = qBound(0, start, size);
    length = qBound(0, length, size - start);
    return text.mid(start, length);
}

} // namespace Script
