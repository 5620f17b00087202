/*
 * Measures, for each text, the widest piece between ordinary spaces, and remembers the widths
 * between calls. Words are capped and numbers are not.
 */
#include "app/TextPieces.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>

namespace {

// A sign or a digit first, and no longer than a number with its unit is.
bool isNumber(QStringView piece)
{
    if (piece.isEmpty() || piece.size() > 24)
        return false;
    qsizetype at = 0;
    static const QString signs = QStringLiteral("-+\u2212\u00B1");
    // A sign alone is not a number: a digit has to follow it.
    if (signs.contains(piece.at(0)))
        ++at;
    return at < piece.size() && piece.at(at).isDigit();
}

} // namespace

QList<qreal> TextPieces::widest(const QStringList& texts, const QString& family, qreal pointSize, int weight,
                                qreal wordCap)
{
    QFont font = QGuiApplication::font();
    font.setFamily(family);
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    const QFontMetricsF metrics(font);
    // The line break separates the font's key from the piece, so one cache can serve many fonts.
    const QString fontKey = font.key() + u'\n';
    QList<qreal> out;
    out.reserve(texts.size());
    for (const QString& text : texts) {
        qreal widest = 0;
        for (const QStringView piece : QStringView(text).split(u' ', Qt::SkipEmptyParts)) {
            const QString key = fontKey + piece.toString();
            qreal width = 0;
            if (const qreal* kept = m_widths.object(key)) {
                width = *kept;
            } else {
                width = metrics.horizontalAdvance(piece.toString());
                m_widths.insert(key, new qreal(width));
            }
            // With a wordCap of 80, a word 120 wide counts as 80, but a number 120 wide counts as
            // 120.
            widest = std::max(widest, isNumber(piece) ? width : std::min(width, wordCap));
        }
        out.append(widest);
    }
    return out;
}
