#include "text/rich/RichText.h"

#include <QRegularExpression>

namespace {

// Qt breaks a line at any ordinary space, joiner or not: a space that must
// hold is a no-break space, which copying turns back into a space.
constexpr char16_t noBreakSpace = 0x00A0;

// A number and what belongs to it, as one piece of a line: its groups of
// digits ("123 456"), a range ("19–27", "19 – 27"), or a unit or short word
// after it ("12 %", "5 кг", "3 дни", "123 456 лв."), or an abbreviated
// one ("4 седм.").
QString joinText(const QString& text)
{
    static const QRegularExpression range(QStringLiteral("(\\d)( ?)([\u2013\u2014])( ?)(?=\\d)"));
    static const QRegularExpression unit(
        QStringLiteral(
            "(\\d) (?=[%\u2030\u00B0\u2103\u20AC$\u00A3]|\\p{L}{1,3}(?:\\.|(?!\\p{L}))|\\p{L}{4,5}\\.)"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    qsizetype copied = 0;
    // A line may break after a dash even before a no-break space: a word
    // joiner behind the dash holds it to what follows.
    for (auto it = range.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(copied, m.capturedStart() - copied);
        out += m.captured(1);
        if (m.capturedLength(2) > 0)
            out += QChar(noBreakSpace);
        out += m.captured(3) + QChar(RichText::wordJoiner);
        if (m.capturedLength(4) > 0)
            out += QChar(noBreakSpace);
        copied = m.capturedEnd();
    }
    out += QStringView(text).mid(copied);
    static const QRegularExpression groups(QStringLiteral("(\\d) (?=\\d{3}(?!\\d))"));
    out.replace(groups, QStringLiteral("\\1") + QChar(noBreakSpace));
    out.replace(unit, QStringLiteral("\\1") + QChar(noBreakSpace));
    return out;
}

} // namespace

QString RichText::joinNumbers(const QString& body)
{
    QString out;
    out.reserve(body.size() + 64);
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype tag = body.indexOf(u'<', at);
        const qsizetype end = tag < 0 ? body.size() : tag;
        out += joinText(body.mid(at, end - at));
        if (tag < 0)
            break;
        const qsizetype close = body.indexOf(u'>', tag);
        const qsizetype after = close < 0 ? body.size() : close + 1;
        out += QStringView(body).mid(tag, after - tag);
        at = after;
    }
    return out;
}

QString RichText::joinNumbersText(const QString& text) const
{
    return joinText(text);
}
