#include "text/rich/MarkdownTables.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace MarkdownTables {

namespace {

const QChar minus(0x2212);

const QRegularExpression& delimiterRow()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*\\|?\\s*:?-+:?\\s*(?:\\|\\s*:?-+:?\\s*)*\\|?\\s*$"));
    return re;
}

// A number as a table cell holds it: a sign, digits, decimals, an optional
// percent; or a bound such as "< 0,0001", which aligns but sets no decimals.
const QRegularExpression& numberCell()
{
    static const QRegularExpression re(
        QStringLiteral("^([<>≤≥≈~]\\s?)?([+\\-\\x{2212}]?)(\\d+)(?:([.,])(\\d+))?(\\s?%)?$"));
    return re;
}

// Cells that say "no value" and leave a column numeric.
bool isBlank(const QString& cell)
{
    static const QStringList marks{QString(),           QStringLiteral("—"),   QStringLiteral("–"),
                                   QStringLiteral("-"), QStringLiteral("н/д"), QStringLiteral("n/a")};
    return marks.contains(cell, Qt::CaseInsensitive);
}

bool opensFence(const QString& line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1String("```")) || t.startsWith(QLatin1String("~~~"));
}

// The cells of a table line, split at pipes that are not escaped; the outer
// pipes are not cells.
QStringList cellsOf(const QString& line)
{
    QString t = line.trimmed();
    if (t.startsWith(u'|'))
        t.remove(0, 1);
    if (t.endsWith(u'|') && !t.endsWith(QLatin1String("\\|")))
        t.chop(1);
    QStringList cells;
    QString cell;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i) == u'\\' && i + 1 < t.size() && t.at(i + 1) == u'|') {
            cell += QLatin1String("\\|");
            ++i;
        } else if (t.at(i) == u'|') {
            cells.append(cell.trimmed());
            cell.clear();
        } else {
            cell += t.at(i);
        }
    }
    cells.append(cell.trimmed());
    return cells;
}

QString lineOf(const QStringList& cells)
{
    return QStringLiteral("| ") + cells.join(QLatin1String(" | ")) + QStringLiteral(" |");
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
    QList<QStringList> body;
    for (qsizetype i = header + 2; i < end; ++i)
        body.append(cellsOf(lines.at(i)));
    QStringList head = cellsOf(lines.at(header));
    QStringList delimiter = cellsOf(lines.at(header + 1));

    bool changed = false;
    for (int column = 0; column < delimiter.size(); ++column) {
        if (!formatColumn(body, column))
            continue;
        changed = true;
        delimiter[column] = QStringLiteral("---:");
    }
    if (!changed)
        return;
    lines[header] = lineOf(head);
    lines[header + 1] = lineOf(delimiter);
    for (qsizetype i = header + 2; i < end; ++i)
        lines[i] = lineOf(body.at(i - header - 2));
}

} // namespace

QString alignNumbers(const QString& markdown)
{
    if (!markdown.contains(u'|'))
        return markdown;
    QStringList lines = markdown.split(u'\n');
    bool fence = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (opensFence(lines.at(i))) {
            fence = !fence;
            continue;
        }
        // A table opens with a header row and a row of dashes with as many cells.
        if (fence || i + 1 >= lines.size() || !lines.at(i).contains(u'|') || !lines.at(i + 1).contains(u'|')
            || !delimiterRow().match(lines.at(i + 1)).hasMatch()
            || cellsOf(lines.at(i)).size() != cellsOf(lines.at(i + 1)).size())
            continue;
        qsizetype end = i + 2;
        while (end < lines.size() && lines.at(end).contains(u'|') && !lines.at(end).trimmed().isEmpty()
               && !opensFence(lines.at(end)))
            ++end;
        alignTable(lines, i, end);
        i = end - 1;
    }
    return lines.join(u'\n');
}

} // namespace MarkdownTables
