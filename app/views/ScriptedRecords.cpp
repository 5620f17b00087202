/*
 * Turns the loosely typed values of a method's records into display text and finds fields that
 * methods may name differently. Lookups go through columnAliases and aliasValue. valueText calls
 * itself for the parts of maps and lists and folds each part onto one line, so nested data still
 * gives one line per field or element.
 */
#include "app/views/ScriptedViews.h"

#include "app/views/NumberText.h"
#include "app/views/ScriptedMessages.h"
#include "app/views/Tidy.h"
#include "script/interpreter/ValueOps.h"

#include <cmath>

namespace Views::ScriptedRecords {

namespace {

const QString keysField = QStringLiteral("__keys");

// One line of a record or list: its line breaks become "; ".
QString oneLine(const QString& text)
{
    // The two-character break goes first; otherwise its carriage return would be left behind in
    // the text.
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral("; "));
    line.replace(QLatin1Char('\n'), QStringLiteral("; "));
    return line;
}

bool isNumber(const QVariant& value)
{
    const int type = value.typeId();
    return type == QMetaType::Double || type == QMetaType::Float;
}

} // namespace

// The order of each list is its priority. "идея" and "твърдение" stand in both the title and the
// statement list, so a field may qualify as either.
const QStringList& columnAliases(Alias alias)
{
    static const QStringList id{QStringLiteral("ид"), QStringLiteral("ИД"), QStringLiteral("id")};
    static const QStringList title{QStringLiteral("заглавие"), QStringLiteral("ЗАГЛАВИЕ"),
                                   QStringLiteral("име"),      QStringLiteral("текст"),
                                   QStringLiteral("идея"),     QStringLiteral("твърдение")};
    static const QStringList statement{QStringLiteral("твърдение"), QStringLiteral("хипотеза"),
                                       QStringLiteral("идея"),      QStringLiteral("предложение"),
                                       QStringLiteral("същност"),   QStringLiteral("описание"),
                                       QStringLiteral("резюме")};
    switch (alias) {
    case Alias::Id:
        return id;
    case Alias::Title:
        return title;
    case Alias::Statement:
        break;
    }
    return statement;
}

// The first name present wins even if its value is null or empty; later aliases are then not
// tried.
QVariant aliasValue(const QVariantMap& record, const QStringList& aliases)
{
    for (const QString& name : aliases) {
        const auto it = record.constFind(name);
        if (it != record.constEnd())
            return it.value();
    }
    return {};
}

// Two decimals below 100 in size, none from there on: 99.456 becomes 99.46 and 123.4 becomes 123.
double displayRounded(double value)
{
    return Script::ValueOps::round(value, std::abs(value) < 100 ? 2 : 0);
}

QString valueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? ScriptedMessages::yes : ScriptedMessages::no;
    if (isNumber(value))
        return NumberText::of(displayRounded(value.toDouble()));
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap record = value.toMap();
        QStringList names = record.value(keysField).toStringList();
        // Without a key list the fields come in the map's own sorted order.
        if (names.isEmpty())
            names = record.keys();
        QStringList lines;
        for (const QString& name : names) {
            if (name == keysField)
                continue;
            const QString text = oneLine(valueText(record.value(name)).trimmed());
            if (!text.isEmpty())
                lines.append(QStringLiteral("**%1:** %2").arg(Tidy::label(name), text));
        }
        return lines.join(QLatin1Char('\n'));
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QStringList lines;
        // A list of "a" and an inner list of "b" and "c" gives the lines "- a" and "- - b; - c".
        // Elements with no text leave no bullet.
        for (const QVariant& element : value.toList()) {
            const QString text = valueText(element).trimmed();
            if (!text.isEmpty())
                lines.append(QStringLiteral("- ") + oneLine(text));
        }
        return lines.join(QLatin1Char('\n'));
    }
    return value.toString();
}

} // namespace Views::ScriptedRecords
