#pragma once

#include <QList>
#include <QString>

namespace Script {

// A script text with the index of its line starts, so that any UTF-16 offset
// turns into a 1-based line and column.
struct Source {
    QString text;          // without one leading byte order mark
    QList<int> lineStarts; // ascending, first element always 0

    Source() : lineStarts{0} {}
    explicit Source(const QString& text);

    void position(int offset, int* line, int* column) const;
    QString line(int n) const;
    QString mid(int start, int length) const;
};

} // namespace Script
