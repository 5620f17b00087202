#include "text/rich/MarkdownTables.h"

#include "text/rich/MarkdownTableCells.h"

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
    static const QStringList marks{QString(),           QStringLiteral("—"),   QStringLiteral("–"),
                                   QStringLiteral("-"), QStringLiteral("н/д"), QStringLiteral("n/a")};
    return marks.contains(cell, Qt::CaseInsensitive);
}

// A table line as its cells, split where Markdown splits them; the outer
// pipes are not cells, and what stands before the first (a quote's ">")
// stays before it.
struct Line {
    QString prefix;
    QStringList cells;
};

Line cellsOf(const QString& line)
{
    const QList<qsizetype> borders = MarkdownTableCells::bordersOf(line);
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
// delimiter below it and its body up to `end`).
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
        if (!formatColumn(cells, column))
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

// A table's header and delimiter rows at line `i`, with as many cells.
bool opensTable(const QStringList& lines, qsizetype i)
{
    return i + 1 < lines.size() && lines.at(i).contains(u'|') && lines.at(i + 1).contains(u'|')
        && MarkdownTableCells::isDelimiterRow(lines.at(i + 1))
        && cellsOf(lines.at(i)).cells.size() == cellsOf(lines.at(i + 1)).cells.size();
}

// Each table of `lines` outside code fences, as a table opens (a header row
// and a row of dashes with as many cells), with the end of its body, which
// runs on while `inBody` holds for a line. `visit` may change the table's lines.
template <typename InBody, typename Visit>
void forEachTable(QStringList& lines, InBody inBody, Visit visit)
{
    bool fence = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (MarkdownTableCells::opensFence(lines.at(i))) {
            fence = !fence;
            continue;
        }
        if (fence || !opensTable(lines, i))
            continue;
        qsizetype end = i + 2;
        while (end < lines.size() && !lines.at(end).trimmed().isEmpty()
               && !MarkdownTableCells::opensFence(lines.at(end)) && inBody(lines.at(end)))
            ++end;
        visit(i, end);
        i = end - 1;
    }
}

// Qt's reader gives every row of a table all its columns: a short text that
// declares thousands of columns over a few thousand lines would take
// gigabytes. A table of more cells than this is shown as the text it is.
constexpr qsizetype maxTableCells = 100000;

} // namespace

QString largeTablesAsText(const QString& markdown)
{
    if (!markdown.contains(u'|'))
        return markdown;
    QStringList lines = markdown.split(u'\n');
    bool changed = false;
    // The body runs on to a blank line, as Qt reads it.
    forEachTable(
        lines, [](const QString&) { return true; },
        [&](qsizetype header, qsizetype end) {
            if (cellsOf(lines.at(header + 1)).cells.size() * (end - header - 1) <= maxTableCells)
                return;
            // An escaped dash makes the row of dashes text.
            QString& delimiter = lines[header + 1];
            delimiter.insert(delimiter.indexOf(u'-'), u'\\');
            changed = true;
        });
    return changed ? lines.join(u'\n') : markdown;
}

QString separateFromText(const QString& markdown)
{
    if (!markdown.contains(u'|'))
        return markdown;
    const QStringList lines = markdown.split(u'\n');
    QStringList out;
    out.reserve(lines.size() + 4);
    bool fence = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (MarkdownTableCells::opensFence(line))
            fence = !fence;
        // Not under a table line (that is a row of the table above) nor in a quote.
        else if (!fence && i > 0 && opensTable(lines, i)) {
            const QString before = lines.at(i - 1).trimmed();
            if (!before.isEmpty() && !before.contains(u'|') && !before.startsWith(u'>')
                && !MarkdownTableCells::opensFence(before))
                out.append(QString());
        }
        out.append(line);
    }
    return out.join(u'\n');
}

QString alignNumbers(const QString& markdown)
{
    if (!markdown.contains(u'|'))
        return markdown;
    QStringList lines = markdown.split(u'\n');
    forEachTable(
        lines, [](const QString& line) { return line.contains(u'|'); },
        [&](qsizetype header, qsizetype end) { alignTable(lines, header, end); });
    return lines.join(u'\n');
}

} // namespace MarkdownTables
