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
// a row more cells than its table has columns, the pipes inside formulas
// stay in their formulas ($P(A|B)$, $|x|$).
QList<qsizetype> bordersOf(QStringView line, int columns = 0);

// One table of a text's lines: a header line with a row of dashes under it,
// and the rows that follow. The rows end where a reader sees the table end:
// at a blank line, a fence, a list item, a line of another quote depth, or a
// line with no cell border ("Общо: 450 лв." under a table is text).
struct Table {
    qsizetype header = 0; // its line; the dashes are on the next
    qsizetype end = 0;    // one past its last row
    // The most cells the header or a row has: the columns that hold every
    // value, though the row of dashes may declare more or fewer.
    int columns = 0;
    QList<QList<qsizetype>> borders; // of each line from the header to the end
};

QList<Table> tables(const QList<QStringView>& lines);

// How many cells the borders make: a blank edge outside the outer pipes is
// no cell.
int cellCount(QStringView line, const QList<qsizetype>& borders);

// The row of dashes under a header: "|---|:---:|".
bool isDelimiterRow(QStringView line);

bool opensFence(QStringView line);

} // namespace MarkdownTableCells
