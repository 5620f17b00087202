#include "script/library/DataTableText.h"

#include "script/library/DataTableMessages.h"

#include <QSet>

#include <cmath>

namespace Script::DataTableText {

namespace {

constexpr QChar quote = u'"';

// The delimiter of the whole text, from its first line: commas only when they
// outnumber both others, then TABs over semicolons; ties go to ";".
QChar chooseDelimiter(QStringView text)
{
    int semicolons = 0;
    int tabs = 0;
    int commas = 0;
    bool inside = false;
    for (const QChar c : text) {
        if (c == u'\n')
            break;
        if (c == quote)
            inside = !inside;
        else if (inside)
            continue;
        else if (c == u';')
            ++semicolons;
        else if (c == u'\t')
            ++tabs;
        else if (c == u',')
            ++commas;
    }
    if (commas > semicolons && commas > tabs)
        return u',';
    if (tabs > semicolons)
        return u'\t';
    return u';';
}

// Splits the text into rows of raw cells, keeping only rows with something
// visible or a quoted cell.
QList<QStringList> splitRows(QStringView text, QChar delimiter)
{
    QList<QStringList> rows;
    QStringList cells;
    QString cell;
    bool inQuotes = false;
    bool keep = false;
    auto endCell = [&] {
        cells.append(cell);
        cell.clear();
    };
    auto endRow = [&] {
        endCell();
        if (keep)
            rows.append(cells);
        cells.clear();
        keep = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c != quote) {
                cell += c;
            } else if (i + 1 < text.size() && text[i + 1] == quote) {
                cell += quote;
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (c == quote && cell.trimmed().isEmpty()) {
            cell.clear();
            inQuotes = true;
            keep = true;
        } else if (c == delimiter) {
            endCell();
        } else if (c == u'\n') {
            endRow();
        } else if (c != u'\r') {
            cell += c;
            if (!c.isSpace())
                keep = true;
        }
    }
    endRow();
    return rows;
}

Cell cellValue(const QString& raw, QChar delimiter)
{
    const QString trimmed = raw.trimmed();
    if (trimmed.isEmpty())
        return std::monostate();
    QString number = trimmed;
    number.remove(u' ').remove(QChar(0x00A0));
    if (delimiter != u',')
        number.replace(u',', u'.');
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (ok && std::isfinite(value))
        return value;
    return trimmed;
}

} // namespace

QString fieldName(const QString& cell, int index)
{
    const QString lower = cell.trimmed().toLower();
    QString name;
    bool gap = false;
    for (const char32_t c : lower.toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            if (gap && !name.isEmpty())
                name += u'_';
            gap = false;
            name += QString::fromUcs4(&c, 1);
        } else {
            gap = true;
        }
    }
    // Leading and trailing runs vanish, which strips the outer underscores.
    if (!name.isEmpty() && QChar::isDigit(name.toUcs4().first()))
        name.prepend(DataTableMessages::digitPrefix);
    if (name.isEmpty())
        name = DataTableMessages::columnPrefix.arg(index + 1);
    return name;
}

bool read(const QString& source, Table* out, QString* error)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    QStringView text(source);
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    if (text.trimmed().isEmpty())
        return fail(DataTableMessages::empty);
    if (text.size() > DataTableLimits::textCharacters)
        return fail(DataTableMessages::tooLong.arg(DataTableLimits::textCharacters));

    const QChar delimiter = chooseDelimiter(text);
    const QList<QStringList> rows = splitRows(text, delimiter);
    if (rows.size() < 2)
        return fail(DataTableMessages::needsRows);
    if (rows.size() - 1 > DataTableLimits::dataRows)
        return fail(DataTableMessages::tooManyRows.arg(rows.size() - 1).arg(DataTableLimits::dataRows));
    const QStringList& header = rows.first();
    if (header.size() > DataTableLimits::columns)
        return fail(DataTableMessages::tooManyColumns.arg(header.size()).arg(DataTableLimits::columns));

    Table table;
    QSet<QString> taken;
    for (int i = 0; i < header.size(); ++i) {
        const QString base = fieldName(header.at(i), i);
        QString name = base;
        for (int n = 2; taken.contains(name); ++n)
            name = QStringLiteral("%1_%2").arg(base).arg(n);
        taken.insert(name);
        table.columns.append(name);
    }
    const qsizetype width = table.columns.size();
    table.rows.reserve(rows.size() - 1);
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& cells = rows.at(r);
        if (cells.size() > width)
            return fail(DataTableMessages::rowTooWide.arg(r + 1).arg(cells.size()).arg(width));
        QList<Cell> row;
        row.reserve(width);
        for (const QString& raw : cells)
            row.append(cellValue(raw, delimiter));
        row.resize(width);
        table.rows.append(std::move(row));
    }
    if (out)
        *out = std::move(table);
    return true;
}

} // namespace Script::DataTableText
