#include "text/rich/MarkdownTableCells.h"

#include "text/rich/MathDelimiters.h"

#include <QRegularExpression>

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
    const QList<qsizetype> whole = split(line, true);
    return cellCount(line, whole) == columns ? whole : borders;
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
    const qsizetype lineCount = starts.size();
    starts.append(markdown.size() + 1);
    const auto line = [&](qsizetype k) {
        return markdown.mid(starts.at(k), starts.at(k + 1) - 1 - starts.at(k));
    };

    bool fence = false;
    for (qsizetype k = 0; k < lineCount; ++k) {
        const QStringView header = line(k);
        if (opensFence(header)) {
            fence = !fence;
            continue;
        }
        if (fence || k + 1 >= lineCount || !header.contains(u'|') || !isDelimiterRow(line(k + 1)))
            continue;
        const QStringView delimiter = line(k + 1);
        const int columns = cellCount(delimiter, split(delimiter, false));
        // The body goes on to a blank line, as Qt reads it, or to a fence.
        qsizetype end = k + 2;
        while (end < lineCount && !line(end).trimmed().isEmpty() && !opensFence(line(end)))
            ++end;
        for (qsizetype r = k; r < end; ++r) {
            QList<qsizetype> borders = bordersOf(line(r), columns);
            if (borders.isEmpty())
                continue;
            for (qsizetype& b : borders)
                b += starts.at(r);
            rows.append({starts.at(r), starts.at(r + 1) - 1, borders});
        }
        k = end - 1;
    }
    return rows;
}

} // namespace MarkdownTableCells
