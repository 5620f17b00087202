/*
 * Reworks text line by line with regular expressions. Both lists() and document() pass ordinary
 * lines to splitInline(), which returns either a numbered list or the line unchanged; document()
 * also turns bold lead-ins into headings and keeps track of the current heading level to choose
 * their depth. lineBreaks() is a separate pass that marks breaks to be kept, and label() words a
 * single key. The three passes over text each follow code fences with a flag that flips at every
 * fence line, so they need the whole text, not pieces of it.
 */
#include "app/views/Tidy.h"

#include "app/views/TidyLabels.h"

#include <QRegularExpression>
#include <QStringList>

namespace Tidy {

namespace {

// The blanks are part of the separator: an arrow written tight between two words splits nothing.
const QString arrow = QStringLiteral(" \u2192 ");

// The blank required after the marker keeps "**bold**" from counting as a bullet, so such lines
// still reach the lead-in check in document().
const QRegularExpression& listItem()
{
    static const QRegularExpression re(QStringLiteral("^(?:[-*+]|\\d{1,3}\\.)\\s"));
    return re;
}
// Matches "(1)" and "1)" at the start or after a blank, so the call in "f(1) is" is no marker.
const QRegularExpression& inlineMarker()
{
    static const QRegularExpression re(QStringLiteral("(?:^|(?<=\\s))\\(?(\\d{1,2})\\)(?=\\s)"));
    return re;
}
const QRegularExpression& boldBeforeArrows()
{
    static const QRegularExpression re(QStringLiteral("^(\\*\\*[^*]+\\*\\*[.:]?)\\s+(.*)$"));
    return re;
}
// The short match leaves the closing mark out of the title: "**Method:** We fit" gives "Method"
// and "We fit".
const QRegularExpression& boldLeadIn()
{
    static const QRegularExpression re(QStringLiteral("^\\*\\*([^*]{2,60}?)[.:]?\\*\\*[.:]?\\s+(\\S.*)$"));
    return re;
}
const QRegularExpression& notAParagraph()
{
    static const QRegularExpression re(QStringLiteral("^(?:[-*+]\\s|\\d{1,3}\\.\\s|\\$\\$)"));
    return re;
}

// Headings, tables, quotes, indented code and list items are already structured.
bool keepsLine(const QString& line)
{
    const QString t = line.trimmed();
    if (t.isEmpty())
        return true;
    if (t.startsWith(QLatin1Char('#')) || t.startsWith(QLatin1Char('|')) || t.startsWith(QLatin1Char('>')))
        return true;
    // Tests the untrimmed line, since trimming removes the very indent that marks code.
    if (line.startsWith(QLatin1String("    ")) || line.startsWith(QLatin1Char('\t')))
        return true;
    return listItem().match(t).hasMatch();
}

// Each item ends with a line break, so when the caller joins the lines again, a blank line parts
// the list from the text after it.
QString numberedList(const QString& lead, const QStringList& items)
{
    QString out = lead.trimmed();
    if (!out.isEmpty())
        out += QLatin1String("\n\n");
    for (int i = 0; i < items.size(); ++i)
        out += QString::number(i + 1) + QLatin1String(". ") + items.at(i) + QLatin1Char('\n');
    return out;
}

QString splitInline(const QString& line, bool force)
{
    // Markers count up from 1; a number out of sequence is ordinary text.
    QList<std::pair<qsizetype, qsizetype>> markers;
    auto it = inlineMarker().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).toInt() == markers.size() + 1)
            markers.append({m.capturedStart(0), m.capturedEnd(0)});
    }
    // An item runs from the end of its marker to the start of the next: "Steps: (1) fit (2) test"
    // in a line of 100 or more characters gives the lead "Steps:" and the items "fit" and "test".
    // One empty item drops the whole list, and the arrows are tried instead.
    if (markers.size() >= 2 && line.size() > 99) {
        QStringList items;
        bool complete = true;
        for (int k = 0; k < markers.size(); ++k) {
            const qsizetype end = k + 1 < markers.size() ? markers.at(k + 1).first : line.size();
            const QString item = line.mid(markers.at(k).second, end - markers.at(k).second).trimmed();
            complete = complete && !item.isEmpty();
            items.append(item);
        }
        if (complete)
            return numberedList(line.left(markers.first().first), items);
    }

    if (line.size() < 140 || !line.contains(arrow))
        return line;
    QString lead;
    QString rest = line;
    const QRegularExpressionMatch bold = boldBeforeArrows().match(line);
    if (bold.hasMatch()) {
        lead = bold.captured(1);
        rest = bold.captured(2);
    }
    QStringList parts = rest.split(arrow, Qt::KeepEmptyParts);
    for (QString& part : parts) {
        part = part.trimmed();
        // One step under 20 characters leaves the whole line as it was; short chains read well
        // inline.
        if (part.size() < 20)
            return line;
    }
    // Two steps become a list only after a bold lead or with `force`; three or more always do.
    if (!lead.isEmpty() || force || parts.size() > 2)
        return numberedList(lead, parts);
    return line;
}

bool opensFence(const QString& line)
{
    return line.trimmed().startsWith(QLatin1String("```"));
}

} // namespace

QString lists(const QString& text, bool force)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    bool fence = false;
    for (QString& line : lines) {
        if (opensFence(line)) {
            fence = !fence;
            continue;
        }
        if (!fence && !keepsLine(line))
            line = splitInline(line, force);
    }
    return lines.join(QLatin1Char('\n'));
}

QString document(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    QStringList out;
    out.reserve(lines.size());
    bool fence = false;
    int level = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (opensFence(line)) {
            fence = !fence;
            out.append(line);
            continue;
        }
        if (fence) {
            out.append(line);
            continue;
        }
        // Structured lines pass through unchanged, but headings among them set the level for the
        // lead-ins that follow.
        if (keepsLine(line)) {
            const QString t = line.trimmed();
            if (t.startsWith(QLatin1Char('#'))) {
                level = 0;
                while (level < t.size() && t.at(level) == QLatin1Char('#'))
                    ++level;
            }
            out.append(line);
            continue;
        }
        const QRegularExpressionMatch m = boldLeadIn().match(line.trimmed());
        if (!m.hasMatch()) {
            out.append(splitInline(line, false));
            continue;
        }
        const QString body = m.captured(2);
        const QString converted = splitInline(body, true);
        const bool lastOfParagraph = i + 1 == lines.size() || lines.at(i + 1).trimmed().isEmpty();
        // A short lead-in stays bold text if it is a paragraph of one line, its body was not split
        // and the body does not open with a list or formula. A body of 180 characters, or another
        // line after it, is enough for a heading.
        if (lastOfParagraph && converted == body && body.size() <= 179
            && !notAParagraph().match(body).hasMatch()) {
            out.append(line);
            continue;
        }
        // One level below the current heading, between 2 and 4: level 0 or 1 gives 2, 2 gives 3,
        // and 3 or more gives 4. Headings made here leave `level` alone, so lead-ins in one
        // section share a depth.
        const int depth = level <= 1 ? 2 : level <= 3 ? level + 1 : 4;
        out.append(QString(depth, QLatin1Char('#')) + QLatin1Char(' ') + m.captured(1).trimmed()
                   + QLatin1String("\n\n") + converted);
    }
    return out.join(QLatin1Char('\n'));
}

QString lineBreaks(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    bool fence = false;
    const auto joins = [](const QString& line) {
        const QString t = line.trimmed();
        return !t.isEmpty() && !t.startsWith(QLatin1Char('|')) && !t.startsWith(QLatin1Char('#'))
            && !opensFence(line) && !t.endsWith(QLatin1Char('\\'));
    };
    // Stops before the last line, which has no break after it. "a: 1\nb: 2" gets a backslash after
    // the 1 and none after the 2.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (opensFence(lines.at(i)))
            fence = !fence;
        // A break before a new block (a list item, a quote) would end that
        // block with a stray backslash.
        const QString next = lines.at(i + 1).trimmed();
        if (fence || !joins(lines.at(i)) || !joins(lines.at(i + 1)) || listItem().match(next).hasMatch()
            || next.startsWith(QLatin1Char('>')))
            continue;
        // A backslash before the break is Markdown's hard break; trailing
        // blanks would be lost to trimming further on.
        lines[i] += QLatin1Char('\\');
    }
    return lines.join(QLatin1Char('\n'));
}

QString label(const QString& key)
{
    // The table comes first, so an entry there overrides both rules below.
    const auto found = labelTable().constFind(key);
    if (found != labelTable().constEnd())
        return found.value();
    // A short Latin key is an abbreviation: ucb, auc, rmse.
    static const QRegularExpression abbreviation(QStringLiteral("^[a-z]{2,4}$"));
    if (abbreviation.match(key).hasMatch())
        return key.toUpper();
    // Other keys become words with a capital: "mean_score" reads "Mean score". An empty key stays
    // empty, and the test keeps text[0] off an empty string.
    QString text = key;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

} // namespace Tidy
