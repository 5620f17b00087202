#pragma once
// Headings for the field keys of scripted results that need more than the key itself.

#include <QHash>
#include <QString>

namespace Tidy {

inline const QHash<QString, QString>& labelTable()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("най_близък_труд"), QStringLiteral("Най-близък труд")},
        {QStringLiteral("второ_зърно"), QStringLiteral("Второ зърно")},
        {QStringLiteral("защо"), QStringLiteral("Обосновка")},
        {QStringLiteral("проверка"), QStringLiteral("Как да се провери")},
        {QStringLiteral("ефект"), QStringLiteral("Очакван ефект")},
        {QStringLiteral("допускания"), QStringLiteral("Верига от допускания")},
        {QStringLiteral("рецензент"), QStringLiteral("Рецензия")},
        {QStringLiteral("от"), QStringLiteral("Откъде е")},
        // As the results panel and the built-in method spell the rating.
        {QStringLiteral("ело"), QStringLiteral("Elo")},
    };
    return table;
}

} // namespace Tidy
