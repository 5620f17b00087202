#include "text/rich/MarkdownTableCells.h"

#include "text/rich/MathDelimiters.h"

#include <QRegularExpression>

#include <algorithm>

namespace MarkdownTableCells {

namespace {

// The end of the code span opened by the backtick run at `at`: after its
// closing run of as many backticks, or -1 when the line holds none.
qsizetype codeSpanEnd(QStringView line, qsizetype at, qsizetype* run)
{
    qsizetype open = at;
    while (open < line.size() && line.at(open) == u'`')
        ++open;
    *run = open - at;
    for (qsizetype j = open; j < line.size();) {
        if (line.at(j) != u'`') {
            ++j;
            continue;
        }
        qsizetype close = j;
        while (close < line.size() && line.at(close) == u'`')
            ++close;
        if (close - j == *run)
            return close;
        j = close;
    }
    return -1;
}

// The end of the formula that opens at `at` ("$…$", "$$…$$", "\(…\)",
// "\[…\]"), as the protection pass finds it, or -1. Once a closer is
// missing, it is missing for every later opener of its kind.
struct Formulas {
    QStringView line;
    qsizetype noInlineCloserBefore = -1;
    bool noDisplayCloser = false;
    bool noParenCloser = false;
    bool noBracketCloser = false;

    qsizetype endAt(qsizetype at)
    {
        const QStringView rest = line.mid(at);
        const auto after = [&](bool& missing, QStringView closer) -> qsizetype {
            const qsizetype close = missing ? -1 : rest.indexOf(closer, 2);
            missing = close < 0;
            return close < 0 ? -1 : at + close + closer.size();
        };
        if (rest.startsWith(u"$$"))
            return after(noDisplayCloser, u"$$");
        if (rest.startsWith(u"\\("))
            return after(noParenCloser, u"\\)");
        if (rest.startsWith(u"\\["))
            return after(noBracketCloser, u"\\]");
        if (!rest.startsWith(u'$') || rest.size() < 2 || rest.at(1).isSpace() || at < noInlineCloserBefore)
            return -1;
        qsizetype stop = -1;
        const qsizetype close = MathDelimiters::inlineCloser(line, at, line.size(), &stop);
        if (close < 0)
            noInlineCloserBefore = stop;
        return close < 0 ? -1 : close + 1;
    }
};

QList<qsizetype> split(QStringView line, bool formulasWhole)
{
    QList<qsizetype> borders;
    Formulas formulas{line};
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        if (formulasWhole && (c == u'$' || c == u'\\')) {
            if (const qsizetype end = formulas.endAt(i); end > i) {
                i = end;
                continue;
            }
        }
        if (c == u'\\') {
            i += 2;
        } else if (c == u'`') {
            qsizetype run = 0;
            const qsizetype end = codeSpanEnd(line, i, &run);
            i = end < 0 ? i + run : end;
        } else {
            if (c == u'|')
                borders.append(i);
            ++i;
        }
    }
    return borders;
}

// How many block quotes a line stands in ("> > x": 2), and where its
// content begins after their marks.
int quoteDepth(QStringView line, qsizetype* content = nullptr)
{
    int depth = 0;
    qsizetype at = 0;
    for (;;) {
        qsizetype mark = at;
        while (mark < line.size() && mark - at < 3 && line.at(mark) == u' ')
            ++mark;
        if (mark >= line.size() || line.at(mark) != u'>')
            break;
        ++depth;
        at = mark + 1;
        if (at < line.size() && line.at(at) == u' ')
            ++at;
    }
    if (content)
        *content = at;
    return depth;
}

// A bullet or a number that begins a list item, which ends a table for
// Qt's reader as for a reader's eye ("- a | b"; not "-1 | 2").
bool opensListItem(QStringView content)
{
    qsizetype at = 0;
    while (at < content.size() && at < 3 && content.at(at) == u' ')
        ++at;
    if (at < content.size() && (content.at(at) == u'-' || content.at(at) == u'+' || content.at(at) == u'*')) {
        ++at;
    } else {
        const qsizetype digits = at;
        while (at < content.size() && at - digits < 10 && content.at(at) >= u'0' && content.at(at) <= u'9')
            ++at;
        if (at == digits || at - digits > 9 || at >= content.size()
            || (content.at(at) != u'.' && content.at(at) != u')'))
            return false;
        ++at;
    }
    return at == content.size() || content.at(at) == u' ' || content.at(at) == u'\t';
}

bool isBlankEdge(QStringView edge)
{
    for (const QChar c : edge) {
        if (!c.isSpace() && c != u'>')
            return false;
    }
    return true;
}

} // namespace

bool opensFence(QStringView line)
{
    const QStringView t = line.trimmed();
    return t.startsWith(u"```") || t.startsWith(u"~~~");
}

bool isDelimiterRow(QStringView line)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:>\\s*)*\\|?\\s*:?-+:?\\s*(?:\\|\\s*:?-+:?\\s*)*\\|?\\s*$"));
    return line.contains(u'|') && re.match(line).hasMatch();
}

int cellCount(QStringView line, const QList<qsizetype>& borders)
{
    if (borders.isEmpty())
        return line.trimmed().isEmpty() ? 0 : 1;
    int count = int(borders.size()) + 1;
    if (isBlankEdge(line.left(borders.first())))
        --count;
    if (isBlankEdge(line.mid(borders.last() + 1)))
        --count;
    return count;
}

QList<qsizetype> bordersOf(QStringView line, int columns)
{
    const QList<qsizetype> borders = split(line, false);
    if (columns <= 0 || cellCount(line, borders) <= columns)
        return borders;
    return split(line, true);
}

QList<Table> tables(const QList<QStringView>& lines)
{
    QList<Table> found;
    bool fence = false;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QStringView header = lines.at(k);
        if (opensFence(header)) {
            fence = !fence;
            continue;
        }
        if (fence || k + 1 >= lines.size() || !header.contains(u'|') || !isDelimiterRow(lines.at(k + 1))
            || quoteDepth(lines.at(k + 1)) != quoteDepth(header))
            continue;
        const QStringView dashes = lines.at(k + 1);
        Table table;
        table.header = k;
        table.borders.append(bordersOf(header, cellCount(dashes, split(dashes, false))));
        table.borders.append(split(dashes, false));
        const int headerCells = cellCount(header, table.borders.first());
        // A row's pipes split its formulas only while it fits the wider of
        // the header and the dashes.
        const int width = std::max(headerCells, cellCount(dashes, table.borders.last()));
        table.columns = std::max(1, headerCells);
        const int depth = quoteDepth(header);
        qsizetype end = k + 2;
        for (; end < lines.size(); ++end) {
            const QStringView line = lines.at(end);
            qsizetype content = 0;
            if (line.trimmed().isEmpty() || opensFence(line) || quoteDepth(line, &content) != depth
                || opensListItem(line.mid(content)))
                break;
            QList<qsizetype> borders = bordersOf(line, width);
            if (borders.isEmpty())
                break;
            table.columns = std::max(table.columns, cellCount(line, borders));
            table.borders.append(std::move(borders));
        }
        table.end = end;
        found.append(std::move(table));
        k = end - 1;
    }
    return found;
}

QList<Row> rows(QStringView markdown)
{
    QList<Row> rows;
    if (!markdown.contains(u'|'))
        return rows;
    // Each line's start, and one past the last line's end.
    QList<qsizetype> starts{0};
    for (qsizetype at = markdown.indexOf(u'\n'); at >= 0; at = markdown.indexOf(u'\n', at + 1))
        starts.append(at + 1);
    starts.append(markdown.size() + 1);
    QList<QStringView> lines;
    lines.reserve(starts.size() - 1);
    for (qsizetype k = 0; k + 1 < starts.size(); ++k)
        lines.append(markdown.mid(starts.at(k), starts.at(k + 1) - 1 - starts.at(k)));

    for (Table& table : tables(lines)) {
        for (qsizetype r = table.header; r < table.end; ++r) {
            QList<qsizetype> borders = std::move(table.borders[r - table.header]);
            if (borders.isEmpty())
                continue;
            for (qsizetype& b : borders)
                b += starts.at(r);
            rows.append({starts.at(r), starts.at(r + 1) - 1, std::move(borders)});
        }
    }
    return rows;
}

} // namespace MarkdownTableCells
