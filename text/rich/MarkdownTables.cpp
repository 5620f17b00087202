#include "text/rich/MarkdownTables.h"

#include "text/rich/MarkdownTableCells.h"
#include "text/rich/RichText.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace MarkdownTables {

namespace {

const QChar minus(0x2212);

// A number as a table cell holds it: a sign, digits (in groups of three or
// not: "1 250"), decimals, an optional percent; or a bound such as
// "< 0,0001", which aligns but sets no decimals.
const QRegularExpression& numberCell()
{
    static const QRegularExpression re(
        QStringLiteral("^([<>≤≥≈~]\\s?)?([+\\-\\x{2212}]?)(\\d{1,3}(?:[ "
                       "\\x{00A0}\\x{202F}]\\d{3})+|\\d+)(?:([.,])(\\d+))?(\\s?%)?$"));
    return re;
}

// Cells that say "no value" and leave a column numeric.
bool isBlank(const QString& cell)
{
    static const QStringList marks{QString(),
                                   QString(QChar(RichText::wordJoiner)), // an empty cell held apart
                                   QStringLiteral("—"),
                                   QStringLiteral("–"),
                                   QStringLiteral("-"),
                                   QStringLiteral("н/д"),
                                   QStringLiteral("n/a")};
    return marks.contains(cell, Qt::CaseInsensitive);
}

// A table line as its cells, split where Markdown splits them; the outer
// pipes are not cells, and what stands before the first (a quote's ">")
// stays before it.
struct Line {
    QString prefix;
    QStringList cells;
};

Line cellsOf(const QString& line, const QList<qsizetype>& borders)
{
    QStringList pieces;
    qsizetype from = 0;
    for (const qsizetype border : borders) {
        pieces.append(line.mid(from, border - from));
        from = border + 1;
    }
    pieces.append(line.mid(from));
    Line out;
    if (!borders.isEmpty() && pieces.first().trimmed().remove(u'>').trimmed().isEmpty())
        out.prefix = pieces.takeFirst();
    else
        out.prefix = pieces.first().left(pieces.first().size() - pieces.first().trimmed().size());
    if (pieces.size() > 1 && pieces.last().trimmed().isEmpty())
        pieces.removeLast();
    for (const QString& piece : std::as_const(pieces))
        out.cells.append(piece.trimmed());
    return out;
}

Line cellsOf(const QString& line)
{
    return cellsOf(line, MarkdownTableCells::bordersOf(line));
}

QString lineOf(const Line& line)
{
    return line.prefix + QStringLiteral("| ") + line.cells.join(QLatin1String(" | ")) + QStringLiteral(" |");
}

struct Column {
    bool numeric = true;
    bool anyNumber = false;
    int decimals = 0;
    QChar separator;
};

// The numbers of one column in one format; false when the column is not numeric.
bool formatColumn(QList<QStringList>& rows, int column)
{
    Column c;
    for (const QStringList& row : std::as_const(rows)) {
        const QString cell = column < row.size() ? row.at(column) : QString();
        if (isBlank(cell))
            continue;
        const QRegularExpressionMatch m = numberCell().match(cell);
        if (!m.hasMatch())
            return false;
        c.anyNumber = true;
        if (!m.captured(1).isEmpty())
            continue;
        if (c.separator.isNull() && m.capturedLength(4) > 0)
            c.separator = m.captured(4).at(0);
        c.decimals = std::max(c.decimals, int(m.capturedLength(5)));
    }
    if (!c.anyNumber)
        return false;
    if (c.separator.isNull())
        c.separator = u',';
    for (QStringList& row : rows) {
        if (column >= row.size())
            continue;
        const QRegularExpressionMatch m = numberCell().match(row.at(column));
        if (!m.hasMatch())
            continue;
        const QString sign = m.captured(2) == u"+" ? QStringLiteral("+")
            : m.captured(2).isEmpty()              ? QString()
                                                   : QString(minus);
        QString digits = m.captured(3);
        QString decimals = m.captured(5);
        const QString separator = m.capturedLength(4) > 0 ? m.captured(4) : QString(c.separator);
        if (m.captured(1).isEmpty() && decimals.size() < c.decimals)
            decimals += QString(c.decimals - decimals.size(), u'0');
        row[column] = m.captured(1) + sign + digits + (decimals.isEmpty() ? QString() : separator + decimals)
            + m.captured(6);
    }
    return true;
}

// Rewrites the table of `lines` from `header` (the header line, the
// delimiter below it and its body up to `end`). A column of numbers is
// right-aligned unless the row of dashes aligns it otherwise; a column set
// to the left or the centre keeps its numbers as written.
void alignTable(QStringList& lines, qsizetype header, qsizetype end)
{
    QList<Line> body;
    QList<QStringList> cells;
    for (qsizetype i = header + 2; i < end; ++i) {
        body.append(cellsOf(lines.at(i)));
        cells.append(body.last().cells);
    }
    Line delimiter = cellsOf(lines.at(header + 1));

    bool changed = false;
    for (int column = 0; column < delimiter.cells.size(); ++column) {
        if (delimiter.cells.at(column).startsWith(u':') || !formatColumn(cells, column))
            continue;
        changed = true;
        delimiter.cells[column] = QStringLiteral("---:");
    }
    if (!changed)
        return;
    lines[header] = lineOf(cellsOf(lines.at(header)));
    lines[header + 1] = lineOf(delimiter);
    for (qsizetype i = header + 2; i < end; ++i) {
        body[i - header - 2].cells = cells.at(i - header - 2);
        lines[i] = lineOf(body.at(i - header - 2));
    }
}

QList<MarkdownTableCells::Table> tablesOf(const QStringList& lines)
{
    QList<QStringView> views;
    views.reserve(lines.size());
    for (const QString& line : lines)
        views.append(line);
    return MarkdownTableCells::tables(views);
}

// Qt's reader gives every row of a table all its columns: a short text that
// declares thousands of columns over a few thousand lines would take
// gigabytes. A table of more cells than this is shown as the text it is.
constexpr qsizetype maxTableCells = 100000;
// Qt's reader takes time that grows with the square of the columns (5 000
// columns of one row: 1.4 s; 1 000: 65 ms): a wider table is text too.
constexpr int maxTableColumns = 1000;

// A header or row with `columns` cells. Qt's reader merges a run of empty
// cells into the cell before them (its stand-in for a cell that spans
// columns, which Markdown has not), and a short row ends in such a run: each
// empty cell gets a word joiner, which draws nothing and is never copied.
QString filledRow(const QString& line, const QList<qsizetype>& borders, int columns)
{
    bool full = MarkdownTableCells::cellCount(line, borders) >= columns;
    for (qsizetype b = 0; full && b + 1 < borders.size(); ++b)
        full = !QStringView(line)
                    .mid(borders.at(b) + 1, borders.at(b + 1) - borders.at(b) - 1)
                    .trimmed()
                    .isEmpty();
    if (full)
        return line;
    Line row = cellsOf(line, borders);
    for (QString& cell : row.cells) {
        if (cell.isEmpty())
            cell = QChar(RichText::wordJoiner);
    }
    if (row.cells.size() < columns)
        row.cells.resize(columns, QString(QChar(RichText::wordJoiner)));
    return lineOf(row);
}

// The row of dashes with `columns` cells, each of at least three marks
// (Qt's reader takes "|-|" for text).
QString fittedDashes(const QString& dashes, int columns)
{
    qsizetype start = 0;
    while (start < dashes.size() && (dashes.at(start).isSpace() || dashes.at(start) == u'>'))
        ++start;
    QStringList cells = dashes.mid(start).split(u'|');
    for (QString& cell : cells)
        cell = cell.trimmed();
    if (!cells.isEmpty() && cells.first().isEmpty())
        cells.removeFirst();
    if (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    bool fits = cells.size() == columns;
    for (QString& cell : cells) {
        if (cell.size() >= 3)
            continue;
        fits = false;
        cell.insert(cell.startsWith(u':') ? 1 : 0, QString(3 - cell.size(), u'-'));
    }
    if (fits)
        return dashes;
    cells.resize(columns, QStringLiteral("---"));
    return dashes.left(start) + QStringLiteral("| ") + cells.join(QLatin1String(" | "))
        + QStringLiteral(" |");
}

// The blank line that ends a table before the line `next`, inside the
// table's quote when the line goes on in it.
QString closingLine(const QString& header, const QString& next)
{
    qsizetype marks = 0;
    while (marks < header.size() && (header.at(marks).isSpace() || header.at(marks) == u'>'))
        ++marks;
    const QString quote = header.left(marks).trimmed();
    return quote.isEmpty() || !next.trimmed().startsWith(u'>') ? QString() : quote;
}

} // namespace

QString wholeTables(const QString& markdown)
{
    if (!markdown.contains(u'|'))
        return markdown;
    const QStringList lines = markdown.split(u'\n');
    const QList<MarkdownTableCells::Table> tables = tablesOf(lines);
    if (tables.isEmpty())
        return markdown;
    QStringList out;
    out.reserve(lines.size() + tables.size());
    qsizetype copied = 0;
    for (const MarkdownTableCells::Table& table : tables) {
        while (copied < table.header)
            out.append(lines.at(copied++));
        // Qt's reader, unlike GitHub's, takes a table right under a line of
        // text for more of the paragraph; not so in a quote, nor under a line
        // with a pipe.
        const QString before = table.header > 0 ? lines.at(table.header - 1).trimmed() : QString();
        if (!before.isEmpty() && !before.contains(u'|') && !before.startsWith(u'>')
            && !MarkdownTableCells::opensFence(before))
            out.append(QString());
        const QString& header = lines.at(table.header);
        QString dashes = lines.at(table.header + 1);
        if (table.columns > maxTableColumns
            || qsizetype(table.columns) * (table.end - table.header - 1) > maxTableCells) {
            // An escaped dash makes the row of dashes text.
            dashes.insert(dashes.indexOf(u'-'), u'\\');
            for (copied = table.header; copied < table.end; ++copied)
                out.append(copied == table.header + 1 ? dashes : lines.at(copied));
        } else {
            for (copied = table.header; copied < table.end; ++copied) {
                out.append(copied == table.header + 1
                               ? fittedDashes(dashes, table.columns)
                               : filledRow(lines.at(copied), table.borders.at(copied - table.header),
                                           table.columns));
            }
        }
        // Qt's reader would go on with the table up to a blank line.
        if (copied < lines.size() && !lines.at(copied).trimmed().isEmpty())
            out.append(closingLine(header, lines.at(copied)));
    }
    while (copied < lines.size())
        out.append(lines.at(copied++));
    return out.size() == lines.size() && out == lines ? markdown : out.join(u'\n');
}

QString alignNumbers(const QString& markdown)
{
    if (!markdown.contains(u'|'))
        return markdown;
    QStringList lines = markdown.split(u'\n');
    for (const MarkdownTableCells::Table& table : tablesOf(lines))
        alignTable(lines, table.header, table.end);
    return lines.join(u'\n');
}

} // namespace MarkdownTables
