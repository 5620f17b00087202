#include "text/rich/RichText.h"

#include "text/rich/MarkdownTableCells.h"
#include "text/rich/MathDelimiters.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A formula in a table cell written as Markdown tables want it: an escaped
// pipe ("\|") is a pipe, not the backslash command of a double bar.
QString unescapePipes(const QString& tex)
{
    QString out;
    out.reserve(tex.size());
    for (qsizetype i = 0; i < tex.size(); ++i) {
        if (tex.at(i) == u'\\' && i + 1 < tex.size()) {
            if (tex.at(i + 1) != u'|')
                out += tex.at(i);
            out += tex.at(++i);
        } else {
            out += tex.at(i);
        }
    }
    return out;
}

// The length of what must reach Markdown unchanged at `at`: an autolink in
// angle brackets, a bare URL or e-mail address (an escaped underscore would
// cut or change the link), or an HTML tag that Markdown passes on. 0 when
// none starts there.
qsizetype literalAt(const QString& text, qsizetype at)
{
    static const QRegularExpression autolink(
        QStringLiteral("<(?:[A-Za-z][A-Za-z0-9+.\\-]{1,31}:[^\\s<>]*|[A-Za-z0-9.!#$%&'*+/"
                       "=?^_`{|}~\\-]+@[A-Za-z0-9.\\-]+)>"));
    static const QRegularExpression tag(QStringLiteral("</?[A-Za-z][A-Za-z0-9\\-]*(?:\\s[^<>]*)?/?>"));
    static const QRegularExpression url(QStringLiteral("(?:(?:https?|ftp)://|www\\.)[^\\s<>\"`\\\\]+"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression email(
        QStringLiteral("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)+"));
    // Each match is given only the text it could cover, up to `end`: given
    // all of it, every match would check all of it for valid UTF-16 again.
    const auto matchAt = [&](const QRegularExpression& re, qsizetype end) -> qsizetype {
        const auto m = re.match(QStringView(text).mid(at, end - at), 0, QRegularExpression::NormalMatch,
                                QRegularExpression::AnchorAtOffsetMatchOption);
        return m.hasMatch() ? m.capturedLength() : 0;
    };
    const auto endOf = [&](qsizetype from, const auto& stops) {
        while (from < text.size() && !stops(text.at(from)))
            ++from;
        return from;
    };
    const QChar c = text.at(at);
    if (c == u'<') {
        // Neither holds a "<" or a ">" before its closing ">".
        const qsizetype close = endOf(at + 1, [](QChar x) { return x == u'<' || x == u'>'; });
        if (close == text.size() || text.at(close) != u'>')
            return 0;
        if (const qsizetype length = matchAt(autolink, close + 1))
            return length;
        return matchAt(tag, close + 1);
    }
    const auto inWord = [](QChar p) {
        return p.isLetterOrNumber() || p == u'_' || p == u'.' || p == u'%' || p == u'+' || p == u'-';
    };
    if (at > 0 && inWord(text.at(at - 1)))
        return 0;
    const auto opens = [&](QLatin1String prefix) {
        return QStringView(text).mid(at).startsWith(prefix, Qt::CaseInsensitive);
    };
    if (opens(QLatin1String("http://")) || opens(QLatin1String("https://")) || opens(QLatin1String("ftp://"))
        || opens(QLatin1String("www."))) {
        const qsizetype end = endOf(at, [](QChar x) {
            return x.isSpace() || x == u'<' || x == u'>' || x == u'"' || x == u'`' || x == u'\\';
        });
        if (const qsizetype length = matchAt(url, end))
            return length;
    }
    if (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'_' || c == u'.')) {
        // Only a word that reaches an "@" can be an address.
        qsizetype end = at;
        while (end < text.size() && text.at(end).unicode() < 0x80 && inWord(text.at(end)))
            ++end;
        if (end < text.size() && text.at(end) == u'@')
            return matchAt(email, endOf(end + 1, [](QChar x) {
                               return !(x.unicode() < 0x80
                                        && (x.isLetterOrNumber() || x == u'-' || x == u'.'));
                           }));
    }
    return 0;
}

// Markdown of Qt 6.4 stops reading at a void element left open ("<br>"), and
// everything after it is lost; written as "<br />" it is read on.
QString selfClosed(QStringView tag)
{
    static const QRegularExpression voidTag(
        QStringLiteral(
            "^<(?:area|base|br|col|embed|hr|img|input|link|meta|param|source|track|wbr)(?:\\s|>|/)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = tag.toString();
    if (!out.endsWith(QLatin1String("/>")) && voidTag.match(out).hasMatch())
        out.insert(out.size() - 1, QLatin1String(" /"));
    return out;
}

// An HTML tag as the protection pass passes it on: where it stands in the
// output, its name, and whether it closes.
struct Tag {
    qsizetype at = 0;
    QString name;
    bool closing = false;
};

// The tag that `written` is, unless it needs no partner (void, self-closed)
// or is no tag at all (an autolink, a tag cut at a cell's border).
std::optional<Tag> pairedTag(const QString& written, qsizetype at)
{
    if (written.endsWith(QLatin1String("/>")) || !written.endsWith(u'>'))
        return std::nullopt;
    const bool closing = written.startsWith(QLatin1String("</"));
    qsizetype end = closing ? 2 : 1;
    while (end < written.size() && (written.at(end).isLetterOrNumber() || written.at(end) == u'-'))
        ++end;
    const QChar after = written.at(end);
    if (!after.isSpace() && after != u'/' && after != u'>')
        return std::nullopt;
    const qsizetype from = closing ? 2 : 1;
    return Tag{at, written.mid(from, end - from).toLower(), closing};
}

// Qt 6.4's Markdown reader holds back the HTML it meets until every tag it
// opened is closed: past an opener never closed ("vector<int>", "<T>") or a
// closer that opens nothing, the rest of the text is lost. Such tags are
// written as text ("\<"); the ones that pair up stay HTML.
void escapeUnpairedTags(QString& out, const QList<Tag>& tags)
{
    QList<qsizetype> unpaired;
    QList<const Tag*> open;
    QHash<QString, int> openNames;
    for (const Tag& tag : tags) {
        if (!tag.closing) {
            open.append(&tag);
            ++openNames[tag.name];
            continue;
        }
        if (openNames.value(tag.name) == 0) {
            unpaired.append(tag.at);
            continue;
        }
        // The tags opened inside this one and left open go unpaired.
        while (open.last()->name != tag.name) {
            --openNames[open.last()->name];
            unpaired.append(open.takeLast()->at);
        }
        --openNames[tag.name];
        open.removeLast();
    }
    for (const Tag* tag : std::as_const(open))
        unpaired.append(tag->at);
    if (unpaired.isEmpty())
        return;
    std::sort(unpaired.begin(), unpaired.end());
    QString escaped;
    escaped.reserve(out.size() + unpaired.size());
    qsizetype copied = 0;
    for (const qsizetype at : std::as_const(unpaired)) {
        escaped += QStringView(out).mid(copied, at - copied);
        escaped += u'\\';
        copied = at;
    }
    escaped += QStringView(out).mid(copied);
    out = escaped;
}

} // namespace

QString RichText::repairMath(const QString& tex, bool strict)
{
    static const QRegularExpression nTails(QStringLiteral(
        "(?:abla|eq|e|u|ot|otin|eg|i|ewline|exists|mid|leq|geq|less|gtr|sim|cong|parallel|prec|"
        "succ|subseteq|supseteq)(?![a-zA-Z])"));
    QString out;
    out.reserve(tex.size() + 8);
    const qsizetype n = tex.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = tex.at(i);
        const bool letterNext = i + 1 < n && isAsciiLetter(tex.at(i + 1));
        if (c == QChar(0x08)) {
            out += QLatin1String("\\b");
        } else if (c == QChar(0x09)) {
            out += QLatin1String("\\t");
        } else if (c == QChar(0x0C)) {
            out += QLatin1String("\\f");
        } else if (c == QChar(0x0D) && letterNext) {
            out += QLatin1String("\\r");
        } else if (c == QChar(0x0A) && letterNext
                   && (!strict
                       || nTails
                              .match(tex, i + 1, QRegularExpression::NormalMatch,
                                     QRegularExpression::AnchorAtOffsetMatchOption)
                              .hasMatch())) {
            out += QLatin1String("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

void RichText::addMath(const QString& text, qsizetype open, qsizetype after, const QString& tex, bool display,
                       QList<MathSpan>& spans, QString& out)
{
    const QString placeholder = QStringLiteral("MXQ%1QXM").arg(spans.size());
    bool alone = false;
    if (display) {
        const qsizetype from = open == 0 ? 0 : text.lastIndexOf(u'\n', open - 1) + 1;
        const QStringView before = QStringView(text).mid(from, open - from);
        qsizetype lineEnd = text.indexOf(u'\n', after);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView rest = QStringView(text).mid(after, lineEnd - after);
        alone =
            (before.isEmpty() || (before.size() == 1 && before.at(0).isSpace())) && rest.trimmed().isEmpty();
    }
    // Repaired before trimming: a damaged command at the very start (a form
    // feed that was \f) must not be trimmed away as white space.
    spans.append({repairMath(tex, display).trimmed(), display, alone});
    out += alone ? QLatin1String("\n\n") + placeholder + QLatin1String("\n\n") : placeholder;
}

QString RichText::protectMath(const QString& text, QList<MathSpan>& spans)
{
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    bool fence = false;
    // An opener before these has no closer: the search from an earlier one
    // reached the bound of its cell or stretch of text without one.
    qsizetype noParenCloserBefore = -1;
    qsizetype noBracketCloserBefore = -1;
    qsizetype noDisplayCloserBefore = -1;
    // A "$" before this has no closer: the search from an earlier "$" reached
    // a blank line or the end here without one, and so would its own.
    qsizetype noInlineCloserBefore = -1;

    // A formula never reaches across a table cell's border, nor into or out
    // of a table line; a code span stays on its table line.
    const QList<MarkdownTableCells::Row> rows = MarkdownTableCells::rows(text);
    qsizetype row = 0;
    bool inRow = false;
    qsizetype limit = n;
    qsizetype codeLimit = n;
    const auto bound = [&](qsizetype at) {
        while (row < rows.size() && rows.at(row).end <= at)
            ++row;
        inRow = row < rows.size() && rows.at(row).start <= at;
        if (!inRow) {
            limit = row < rows.size() ? rows.at(row).start : n;
            codeLimit = limit;
            return;
        }
        const QList<qsizetype>& borders = rows.at(row).borders;
        const auto next = std::upper_bound(borders.cbegin(), borders.cend(), at);
        codeLimit = rows.at(row).end;
        limit = next == borders.cend() ? codeLimit : *next;
    };
    // Where `closer` starts, searched from `from` and ending before the limit.
    const auto closerBefore = [&](const QString& closer, qsizetype from) -> qsizetype {
        const qsizetype at = QStringView(text).mid(from, limit - from).indexOf(closer);
        return at < 0 ? -1 : from + at;
    };
    const auto record = [&](qsizetype open, qsizetype after, qsizetype from, qsizetype to, bool display) {
        const QString tex = text.mid(from, to - from);
        addMath(text, open, after, inRow ? unescapePipes(tex) : tex, display, spans, out);
    };

    QList<Tag> tags;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (i == 0 || text.at(i - 1) == u'\n') {
            qsizetype end = text.indexOf(u'\n', i);
            if (end < 0)
                end = n;
            if (MarkdownTableCells::opensFence(QStringView(text).mid(i, end - i))) {
                out += QStringView(text).mid(i, end - i);
                i = end;
                fence = !fence;
                continue;
            }
        }
        if (fence) {
            out += c;
            ++i;
            continue;
        }
        if (c == u'`') {
            bound(i);
            qsizetype run = i;
            while (run < n && text.at(run) == u'`')
                ++run;
            const QString ticks = text.mid(i, run - i);
            const qsizetype close = QStringView(text).mid(run, codeLimit - run).indexOf(ticks);
            const qsizetype end = close >= 0 ? run + close + ticks.size() : run;
            // Qt's reader keeps a code span's pipes in their cell, and its "\|" as written.
            if (inRow && end > run)
                out += text.mid(i, end - i).replace(QLatin1String("\\|"), QLatin1String("|"));
            else
                out += QStringView(text).mid(i, end - i);
            i = end;
            continue;
        }
        if (c == u'\\' && i + 1 < n) {
            const QChar next = text.at(i + 1);
            qsizetype& missingBefore = next == u'(' ? noParenCloserBefore : noBracketCloserBefore;
            if ((next == u'(' || next == u'[') && i >= missingBefore) {
                bound(i);
                const QString closer = next == u'(' ? QStringLiteral("\\)") : QStringLiteral("\\]");
                const qsizetype close = closerBefore(closer, i + 2);
                if (close < 0)
                    missingBefore = limit;
                if (close >= 0) {
                    record(i, close + 2, i + 2, close, next == u'[');
                    i = close + 2;
                    continue;
                }
            }
            out += c;
            out += next;
            i += 2;
            continue;
        }
        if (c == u'$' && i + 1 < n && text.at(i + 1) == u'$') {
            bound(i);
            const qsizetype close =
                i < noDisplayCloserBefore ? -1 : closerBefore(QStringLiteral("$$"), i + 2);
            if (close < 0)
                noDisplayCloserBefore = limit;
            if (close >= 0) {
                record(i, close + 2, i + 2, close, true);
                i = close + 2;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        if (c == u'$' && i + 1 < n && !text.at(i + 1).isSpace()) {
            bound(i);
            qsizetype stop = -1;
            const qsizetype close =
                i < noInlineCloserBefore ? -1 : MathDelimiters::inlineCloser(text, i, limit, &stop);
            if (stop >= 0)
                noInlineCloserBefore = stop;
            if (close >= 0) {
                record(i, close + 1, i + 1, close, false);
                i = close + 1;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        if (c == u'<' || c == u'h' || c == u'H' || c == u'f' || c == u'F' || c == u'w' || c == u'W'
            || (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'_' || c == u'.'))) {
            if (qsizetype length = literalAt(text, i)) {
                bound(i);
                length = qMin(length, limit - i);
                const QStringView literal = QStringView(text).mid(i, length);
                if (c == u'<') {
                    const QString written = selfClosed(literal);
                    if (const std::optional<Tag> tag = pairedTag(written, out.size()))
                        tags.append(*tag);
                    out += written;
                } else {
                    out += literal;
                }
                i += length;
                continue;
            }
        }
        if (c == u'_')
            out += QLatin1String("\\_");
        else
            out += c;
        ++i;
    }
    escapeUnpairedTags(out, tags);
    return out;
}

bool RichText::hasMath(const QString& markdown) const
{
    // Most texts have no delimiter at all and need no walk.
    if (!markdown.contains(u'$') && !markdown.contains(QLatin1String("\\("))
        && !markdown.contains(QLatin1String("\\[")))
        return false;
    QList<MathSpan> spans;
    protectMath(markdown, spans);
    return !spans.isEmpty();
}
