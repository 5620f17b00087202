#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Where the cells of Markdown pipe tables begin and end, as Qt's Markdown
// reader splits them: at every pipe that no backslash escapes and no code
// span holds. The renderer's passes keep every formula inside its cell.
namespace MarkdownTableCells {

// One line of a table that has cell borders: where it stands in the text
// and the positions of its border pipes (the outer ones included).
struct Row {
    qsizetype start = 0;
    qsizetype end = 0; // its "\n", or the end of the text
    QList<qsizetype> borders;
};

// The table lines of a Markdown text, in order; code fences hold none.
QList<Row> rows(QStringView markdown);

// The border pipes of one line of a table with `columns` columns (0: not
// known), as positions in the line. Where splitting at every such pipe gives
// a row more cells than its table has columns, and keeping the pipes inside
// formulas gives it just as many, those pipes stay in their formulas
// ($P(A|B)$, $|x|$).
QList<qsizetype> bordersOf(QStringView line, int columns = 0);

// How many cells the borders make: a blank edge outside the outer pipes is
// no cell.
int cellCount(QStringView line, const QList<qsizetype>& borders);

// The row of dashes under a header: "|---|:---:|".
bool isDelimiterRow(QStringView line);

bool opensFence(QStringView line);

} // namespace MarkdownTableCells
