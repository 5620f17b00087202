/*
 * Writes negative numbers with the minus sign U+2212 by replacing the leading hyphen alone.
 */
#include "app/views/NumberText.h"

#include "script/interpreter/ValueOps.h"

#include <QRegularExpression>

namespace NumberText {

namespace {

const QChar minus(0x2212);

} // namespace

QString of(double value)
{
    QString text = Script::ValueOps::formatNumber(value);
    if (text.startsWith(u'-'))
        text[0] = minus;
    return text;
}

QString typographic(const QString& text)
{
    // "-57,02" matches and is rewritten; "-3-5" and "-2e5" do not match and stay as they are.
    static const QRegularExpression number(QStringLiteral("^-\\d+(?:[.,]\\d+)?$"));
    if (!text.startsWith(u'-') || !number.match(text).hasMatch())
        return text;
    QString out = text;
    out[0] = minus;
    return out;
}

} // namespace NumberText
