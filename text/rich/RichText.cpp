#include "text/rich/RichText.h"

#include "text/math/MathFormula.h"
#include "text/math/MathImageUrl.h"
#include "text/rich/MarkdownTables.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {

// Qt's GitHub dialect as 6.4 knows it: permissive URL, e-mail and www
// autolinks, tables, strikethrough, task lists, underline. (Front matter is a
// newer flag.)
constexpr int markdownFeatures = 0x4F0C;

// Qt's Markdown import spaces paragraphs by two thirds of the document's
// default point size; at 18 pt that is the 12 px the rewrites below look for.
constexpr int markdownPointSize = 18;

// A formula wider than its line shrinks to fit down to this share of its
// size, and no further: smaller, its scripts cannot be read; its view
// scrolls sideways instead.
constexpr double smallestFormula = 0.7;

int roundHalfAway(double x)
{
    return int(std::round(x));
}

// Punctuation that closes on what stands before it: after a formula it must
// not begin the next line.
bool closesOnFormula(QChar c)
{
    static const QString closing = QStringLiteral(")]}.,;:!?\u2026%\u2030\u00BB\u201C\u201D\u2019");
    return closing.contains(c);
}

// The closing punctuation that follows position `at` of the HTML body, past
// any closing tags (a formula at the end of bold text).
QString closingPunctuationAt(const QString& body, qsizetype at)
{
    while (body.mid(at, 2) == QLatin1String("</")) {
        const qsizetype end = body.indexOf(u'>', at);
        if (end < 0)
            return {};
        at = end + 1;
    }
    qsizetype end = at;
    while (end < body.size() && closesOnFormula(body.at(end)))
        ++end;
    return body.mid(at, end - at);
}

} // namespace

RichText::RichText(QObject* parent) : QObject(parent) {}

QString RichText::html(const QString& markdown, double fontSize, const QColor& color, const QColor& linkColor,
                       double maxWidth) const
{
    const QString key = QString::number(fontSize, 'g', 17) + u'|' + color.name(QColor::HexArgb) + u'|'
        + linkColor.name(QColor::HexArgb) + u'|' + QString::number(maxWidth, 'g', 17) + u'|' + markdown;
    if (const QString* kept = m_rendered.object(key))
        return *kept;
    const QString rendered = render(markdown, fontSize, color, linkColor, maxWidth);
    m_rendered.insert(key, new QString(rendered), std::max<qsizetype>(1, rendered.size()));
    return rendered;
}

QString RichText::render(const QString& markdown, double fontSize, const QColor& color,
                         const QColor& linkColor, double maxWidth) const
{
    const bool delimited = markdown.contains(u'$') || markdown.contains(QLatin1String("\\("))
        || markdown.contains(QLatin1String("\\["));
    QList<MathSpan> spans;
    const QString source = MarkdownTables::alignNumbers(
        MarkdownTables::wholeTables(protectMath(delimited ? markdown : wrapAllBareMath(markdown), spans)));

    QTextDocument document;
    QFont font = document.defaultFont();
    font.setPointSize(markdownPointSize);
    document.setDefaultFont(font);
    // Qt's Markdown import inserts a paragraph piece by piece and, outside an
    // edit block, lays the paragraph out again after each piece.
    QTextCursor edit(&document);
    edit.beginEditBlock();
    document.setMarkdown(source, QTextDocument::MarkdownFeatures(markdownFeatures));
    edit.endEditBlock();
    linkRemoteImages(document);
    QString body = document.toHtml();
    const qsizetype bodyTag = body.indexOf(QLatin1String("<body"));
    const qsizetype bodyOpen = bodyTag >= 0 ? body.indexOf(u'>', bodyTag) : -1;
    const qsizetype bodyClose = body.lastIndexOf(QLatin1String("</body>"));
    if (bodyOpen >= 0 && bodyClose > bodyOpen)
        body = body.mid(bodyOpen + 1, bodyClose - bodyOpen - 1).trimmed();

    return placeFormulas(joinNumbers(styleTables(restyle(body, fontSize, linkColor), fontSize, color)), spans,
                         fontSize, color, maxWidth);
}

QString RichText::styleTables(const QString& body, double fontSize, const QColor& color)
{
    if (!body.contains(QLatin1String("<table")))
        return body;
    // One thin rule between cells in the text's colour thinned on white,
    // instead of Qt's double frame; a half-pixel border draws one device
    // pixel. (Qt Quick fills a cell's background only behind its text, so
    // the header is set apart by its bold type alone.)
    const auto thinned = [&color](double share) {
        return QColor::fromRgbF(float(1 - share + share * color.redF()),
                                float(1 - share + share * color.greenF()),
                                float(1 - share + share * color.blueF()))
            .name();
    };
    const QString table =
        QStringLiteral("<table border=\"0.5\" cellspacing=\"0\" cellpadding=\"%1\" "
                       "style=\"border-collapse:collapse; border-style:solid; border-color:%2;\">")
            .arg(qMax(3, roundHalfAway(0.4 * fontSize)))
            .arg(thinned(0.25));

    static const QRegularExpression opening(QStringLiteral("<table[^>]*>"));
    QString out;
    out.reserve(body.size() + 256);
    qsizetype copied = 0;
    auto it = opening.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(body).mid(copied, m.capturedStart() - copied);
        out += table;
        copied = m.capturedEnd();
        // The first row is the header; it stands over its column as the
        // first row below it does (Qt's import aligns only the body).
        const qsizetype rowEnd = body.indexOf(QLatin1String("</tr>"), copied);
        if (rowEnd < 0)
            continue;
        QStringList header = body.mid(copied, rowEnd - copied).split(QLatin1String("<td>"));
        const qsizetype nextEnd = body.indexOf(QLatin1String("</tr>"), rowEnd + 5);
        const QStringList below =
            nextEnd < 0 ? QStringList() : body.mid(rowEnd, nextEnd - rowEnd).split(QLatin1String("<td>"));
        for (qsizetype i = 1; i < header.size() && i < below.size(); ++i) {
            for (const QLatin1String align :
                 {QLatin1String("align=\"right\""), QLatin1String("align=\"center\"")}) {
                if (below.at(i).startsWith(QLatin1String("\n<p "))
                    && QStringView(below.at(i)).mid(4).startsWith(align)
                    && header.at(i).startsWith(QLatin1String("\n<p ")))
                    header[i].insert(4, u' ').insert(4, align);
            }
        }
        out += header.join(QLatin1String("<td>"));
        copied = rowEnd;
    }
    out += QStringView(body).mid(copied);
    // The text after a table stands apart from it as from a paragraph.
    out.replace(QLatin1String("</table>\n<p style=\" margin-top:0px;"),
                QStringLiteral("</table>\n<p style=\" margin-top:%1px;").arg(roundHalfAway(0.6 * fontSize)));
    // Qt Quick draws an image that begins a line at the line's left edge,
    // whatever the alignment of its cell, unless something with an advance
    // stands before it: a word joiner with a hair of letter spacing.
    static const QRegularExpression alignedFormula(
        QStringLiteral("(<td>\n<p align=\"(?:center|right)\"[^>]*>(?:<span [^>]*>)?)(MXQ\\d+QXM)"));
    out.replace(
        alignedFormula,
        QStringLiteral("\\1<span style=\"letter-spacing:0.5px;\">%1</span>\\2").arg(QChar(wordJoiner)));

    // Numbers in a column line up digit under digit in the interface font's
    // copy with figures of one width.
    static const QString rightCell = QStringLiteral("<p align=\"right\" style=\"");
    static const QString tabular = QStringLiteral("font-family:'Onest Tabular'; ");
    for (qsizetype at = out.indexOf(QLatin1String("<table")); at >= 0;
         at = out.indexOf(QLatin1String("<table"), at + 1)) {
        qsizetype end = out.indexOf(QLatin1String("</table>"), at);
        for (qsizetype cell = out.indexOf(rightCell, at); cell >= 0 && (end < 0 || cell < end);
             cell = out.indexOf(rightCell, cell + 1)) {
            out.insert(cell + rightCell.size(), tabular);
            end += end < 0 ? 0 : tabular.size();
        }
    }
    return out;
}

QString RichText::restyle(const QString& body, double fontSize, const QColor& linkColor)
{
    QString html = body;
    html.replace(QLatin1String("margin-top:12px;"), QLatin1String("margin-top:0px;"));
    const QString bottom = QStringLiteral("margin-bottom:%1px;").arg(roundHalfAway(0.6 * fontSize));
    html.replace(QLatin1String("margin-bottom:12px;"), bottom);
    if (const qsizetype last = html.lastIndexOf(bottom); last >= 0)
        html.replace(last, bottom.size(), QLatin1String("margin-bottom:0px;"));

    html.replace(QLatin1String("font-size:xx-large;"),
                 QStringLiteral("font-size:%1px;").arg(roundHalfAway(1.45 * fontSize)));
    html.replace(QLatin1String("font-size:x-large;"),
                 QStringLiteral("font-size:%1px;").arg(roundHalfAway(1.25 * fontSize)));
    html.replace(QLatin1String("font-size:large;"),
                 QStringLiteral("font-size:%1px;").arg(roundHalfAway(1.12 * fontSize)));
    html.replace(QLatin1String("font-weight:700;"), QLatin1String("font-weight:600;"));

    static const QRegularExpression family(QStringLiteral("font-family:'[^']*'"));
    html.replace(family, QStringLiteral("font-family:'JetBrains Mono'"));
    static const QRegularExpression link(
        QStringLiteral("(<a [^>]*><span style=\"[^\"]*?)color:#[0-9a-fA-F]{6};"));
    html.replace(link, QStringLiteral("\\1color:%1;").arg(linkColor.name()));
    // A table cell's formula stands as its column aligns it.
    static const QRegularExpression lonePlaceholder(
        QStringLiteral("(?<!<td>\n)<p([^>]*)>\\s*(MXQ\\d+QXM)\\s*</p>"));
    html.replace(lonePlaceholder, QStringLiteral("<p align=\"center\"\\1>\\2</p>"));
    return inlineListMarks(html, fontSize);
}

QString RichText::placeFormulas(const QString& body, const QList<MathSpan>& spans, double fontSize,
                                const QColor& color, double maxWidth)
{
    static const QRegularExpression placeholder(QStringLiteral("MXQ(\\d+)QXM"));
    const double baseSize = 1.1 * fontSize;
    QFont font = QGuiApplication::font();
    font.setPixelSize(qMax(1, roundHalfAway(fontSize)));
    const double xHeight = QFontMetrics(font).xHeight();
    const QFontMetricsF textMetrics(font);

    QString out;
    out.reserve(body.size() + spans.size() * 200);
    qsizetype copied = 0;
    auto it = placeholder.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(body).mid(copied, match.capturedStart() - copied);
        copied = match.capturedEnd();

        bool ok = false;
        int index = match.captured(1).toInt(&ok);
        if (!ok)
            index = 0;
        const MathSpan span = index < spans.size() ? spans.at(index) : MathSpan{};

        double size = baseSize;
        MathFormula formula(span.tex, span.display, size);
        if (maxWidth > 0 && formula.width() > maxWidth) {
            size = qMax(smallestFormula * baseSize, baseSize * maxWidth / formula.width());
            formula = MathFormula(span.tex, span.display, size);
        }
        const double a = formula.ascent();
        const double d = formula.descent();
        const double w = formula.width();
        const double top = qMax(xHeight / 2 + d - a, 0.0) + 1;
        double bottom = qMax(a - d - xHeight / 2, 0.0) + 1;
        const double total = top + a + d + bottom;
        const int height = int(std::ceil(total));
        bottom += height - total;
        const double side = span.alone && w < maxWidth ? std::floor((maxWidth - w) / 2) : 0.0;

        // Qt breaks a line after any inline image when the text that follows
        // does not fit. The image leaves room for its closing punctuation, and
        // a word joiner with a negative advance pulls that punctuation back
        // over the room: the text after the image takes no width, so the line
        // breaks before the formula or after its punctuation.
        const QString punctuation = closingPunctuationAt(body, copied);
        const int bare = int(std::ceil(2 * side + w - 0.001));
        const int after = punctuation.isEmpty()
            ? 0
            : int(std::ceil(bare + textMetrics.horizontalAdvance(punctuation))) - bare;

        const MathImageUrl image{span.display, size, color, top, bottom, side, span.tex, double(after)};
        out += QStringLiteral("<span style=\"font-size:%1px;\"><img src=\"%2\" "
                              "width=\"%3\" height=\"%4\" style=\"vertical-align: middle;\" /></span>")
                   .arg(QString::number(roundHalfAway(fontSize)), image.url(), QString::number(bare + after),
                        QString::number(height));
        if (after > 0)
            out += QStringLiteral("<span style=\"letter-spacing:-%1px;\">%2</span>")
                       .arg(QString::number(after), QChar(wordJoiner));
    }
    out += QStringView(body).mid(copied);
    return out;
}

void RichText::setSelectionOwner(QObject* owner)
{
    const bool changed = m_selectionOwner.isNull() ? owner != nullptr : m_selectionOwner != owner;
    if (!changed)
        return;
    m_selectionOwner = owner;
    emit selectionOwnerChanged();
}
