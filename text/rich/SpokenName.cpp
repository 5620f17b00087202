#include "text/rich/SpokenName.h"

#include "text/rich/RichText.h"

#include <QRegularExpression>
#include <QStringList>

namespace SpokenName {

namespace {

// Header cells named before "…" stands for the rest; a caption longer than
// this many characters is cut at a word.
constexpr int headerCells = 3;
constexpr int captionLength = 80;
constexpr int formulaLength = 40;

bool isDelimiterRow(const QString& line)
{
    static const QRegularExpression row(QStringLiteral(R"(^\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?$)"));
    return line.contains(u'-') && row.match(line).hasMatch();
}

QStringList cellsOf(QString line)
{
    if (line.startsWith(u'|'))
        line.remove(0, 1);
    if (line.endsWith(u'|') && !line.endsWith(QLatin1String("\\|")))
        line.chop(1);
    QStringList cells;
    for (const QString& cell : line.split(u'|'))
        cells << cell.trimmed();
    return cells;
}

// Emphasis, heading and code marks go; a formula is said by its symbols.
QString plainLine(QString line)
{
    static const QRegularExpression math(QStringLiteral(R"(\$\$?([^$]+)\$\$?)"));
    QRegularExpressionMatch m;
    while ((m = math.match(line)).hasMatch())
        line.replace(m.capturedStart(), m.capturedLength(), RichText::texToPlain(m.captured(1)));
    static const QRegularExpression marks(QStringLiteral(R"(^#+\s*|[*_`]+)"));
    line.remove(marks);
    return line.simplified();
}

QString cut(const QString& text, int length)
{
    if (text.size() <= length)
        return text;
    const qsizetype space = text.lastIndexOf(u' ', length);
    return text.left(space > length / 2 ? space : length).trimmed() + QStringLiteral("…");
}

QString tableName(const QStringList& lines, int header)
{
    // The line just before the table leads into it when it ends with a
    // colon or names the table.
    for (int i = header - 1; i >= 0; --i) {
        const QString line = plainLine(lines[i]);
        if (line.isEmpty())
            continue;
        if (line.endsWith(u':') || line.startsWith(QStringLiteral("Таблица"))) {
            QString caption = line.endsWith(u':') ? line.chopped(1).trimmed() : line;
            if (!caption.isEmpty())
                return QStringLiteral("Таблица „%1“").arg(cut(caption, captionLength));
        }
        break;
    }
    QStringList cells;
    for (const QString& cell : cellsOf(lines[header].trimmed())) {
        const QString plain = plainLine(cell);
        if (!plain.isEmpty())
            cells << plain;
    }
    if (cells.isEmpty())
        return QStringLiteral("Таблица");
    const bool more = cells.size() > headerCells;
    return QStringLiteral("Таблица: ") + QStringList(cells.mid(0, headerCells)).join(QStringLiteral(", "))
        + (more ? QStringLiteral("…") : QString());
}

QString formulaName(const QString& markdown)
{
    static const QRegularExpression display(QStringLiteral(R"(\$\$(.+?)\$\$|\\\[(.+?)\\\]|\$([^$\n]+)\$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = display.match(markdown);
    if (!m.hasMatch())
        return {};
    const QString tex =
        m.captured(1).isEmpty() ? (m.captured(2).isEmpty() ? m.captured(3) : m.captured(2)) : m.captured(1);
    const QString plain = RichText::texToPlain(tex.trimmed()).simplified();
    return plain.isEmpty() ? QStringLiteral("Формула")
                           : QStringLiteral("Формула ") + cut(plain, formulaLength);
}

} // namespace

QString of(const QString& markdown)
{
    const QStringList lines = markdown.split(u'\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].contains(u'|') && isDelimiterRow(lines[i + 1].trimmed()))
            return tableName(lines, i);
    }
    return formulaName(markdown);
}

} // namespace SpokenName
