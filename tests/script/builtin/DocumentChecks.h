#pragma once

// Checks of the documents the built-in methods write (header only), shared by
// the tests that run them: references, and how the texts read in Bulgarian
// (dashes, the minus, number agreement, whole titles).

#include <QRegularExpression>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <utility>

namespace DocumentChecks {

// The works a "## Литература" section lists that the document neither cites
// elsewhere nor marks as judged relevant.
inline QStringList unjudgedReferences(const QString& document)
{
    static const QRegularExpression listed(QStringLiteral("^- \\[(W\\d+)\\](.*)$"), QRegularExpression::MultilineOption);
    const qsizetype at = document.indexOf(QStringLiteral("## Литература"));
    if (at < 0)
        return {};
    qsizetype end = document.indexOf(QStringLiteral("\n## "), at + 5);
    if (end < 0)
        end = document.size();
    const QString section = document.mid(at, end - at);
    const QString rest = document.left(at) + document.mid(end);
    QStringList out;
    for (auto it = listed.globalMatch(section); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool cited = rest.contains(m.captured(1));
        const bool judged = m.captured(2).contains(QStringLiteral("Уместност"));
        if (!cited && !judged)
            out.append(m.captured(1));
    }
    return out;
}

// Every text of a value: the strings of a map or list, at any depth, but
// those `skip` says to leave out.
inline void collectTexts(const QVariant& value, QStringList* out, const std::function<bool(const QString&)>& skip = {})
{
    if (value.typeId() == QMetaType::QString && !(skip && skip(value.toString())))
        out->append(value.toString());
    else if (value.typeId() == QMetaType::QVariantMap)
        for (const QVariant& v : value.toMap())
            collectTexts(v, out, skip);
    else if (value.typeId() == QMetaType::QVariantList)
        for (const QVariant& v : value.toList())
            collectTexts(v, out, skip);
}

// The text as prose: without code blocks, inline code and formulas, where a
// hyphen or a minus is the language's own.
inline QString prose(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("```.*?(```|$)|`[^`\n]*`|\\$\\$.*?\\$\\$|\\$[^$\n]*\\$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return QString(text).replace(code, QStringLiteral(" "));
}

// Spaced hyphens standing for a dash, and hyphens standing for a minus before
// a number, each with a little of its context.
inline QStringList hyphensAsDashes(const QString& text)
{
    static const QRegularExpression hyphen(QStringLiteral("\\S - \\S|(^|[\\s(])-\\d"), QRegularExpression::MultilineOption);
    const QString plain = prose(text);
    QStringList out;
    for (auto it = hyphen.globalMatch(plain); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append(plain.mid(std::max<qsizetype>(0, m.capturedStart() - 30), m.capturedLength() + 60));
    }
    return out;
}

// Counted words that disagree with their number: after exactly 1 the
// singular, after any other number the plural or count form (1 труд,
// 2 труда, 21 труда), and the verb after a count of 1 in the singular. The
// pairs are the words the methods count.
inline QStringList numberDisagreements(const QString& text)
{
    static const QList<std::pair<QString, QString>> words = {
        {"труд", "труда"},       {"статия", "статии"},         {"идея", "идеи"},         {"решение", "решения"},
        {"мисъл", "мисли"},      {"хипотеза", "хипотези"},     {"възел", "възела"},      {"вариант", "варианта"},
        {"програма", "програми"}, {"вдъхновение", "вдъхновения"}, {"верига", "вериги"},   {"находка", "находки"},
        {"рецензия", "рецензии"}, {"понятие", "понятия"},      {"остров", "острова"},    {"кръг", "кръга"},
        {"цикъл", "цикъла"},     {"заявка", "заявки"},         {"стъпка", "стъпки"},     {"пример", "примера"},
        {"версия", "версии"},    {"среща", "срещи"},           {"точка", "точки"},       {"единица", "единици"},
        {"пасаж", "пасажа"},     {"блок", "блока"},            {"двойка", "двойки"},     {"цел", "цели"},
        {"посока", "посоки"},    {"предложение", "предложения"}, {"клъстер", "клъстера"}, {"поправка", "поправки"}};
    static const QRegularExpression counted = [] {
        QStringList all;
        for (const auto& [one, many] : words)
            all << one << many;
        return QRegularExpression(QStringLiteral("(?<![\\d,.\\w−-])(\\d+) (") + all.join(u'|') + QStringLiteral(")(?!\\w)"),
                                  QRegularExpression::UseUnicodePropertiesOption);
    }();
    const QString plain = prose(text);
    QStringList out;
    for (auto it = counted.globalMatch(plain); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool one = m.captured(1) == u"1";
        for (const auto& [singular, plural] : words) {
            if ((one && m.captured(2) == plural && plural != singular) || (!one && m.captured(2) == singular))
                out.append(m.captured(0));
        }
    }
    // A verb or adjective in the plural that agrees with a count of 1: after
    // „1 от 3 деца“ or „1 хипотеза“, or before the 1 („остават 1 с…“).
    static const QString plural = QStringLiteral(
        "(са|продължават|остават|останаха|отпаднаха|минаха|нямат|влизат|спряха|заеха|изместиха|бяха|влязоха)");
    static const QList<QRegularExpression> agreement = {
        QRegularExpression(QStringLiteral("(?<![\\d,.\\w−-])1 от \\d+ (\\w+ )?\\w+ ") + plural + QStringLiteral("(?!\\w)"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral("(?<![\\d,.\\w−-])1 \\w+ ") + plural + QStringLiteral("(?!\\w)"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral("(?<![\\d,.\\w−-])1 \\w+ \\w+ като най-\\w+и(?!\\w)"),
                           QRegularExpression::UseUnicodePropertiesOption),
        // A plural participle after a count of 1: „1, оценени като…“.
        QRegularExpression(QStringLiteral("(?<![\\d,.\\w−-])1(?: \\w+)?, \\w+ни като(?!\\w)"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral("(?<!\\w)") + plural + QStringLiteral(" 1(?![\\d,.\\w])"),
                           QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption),
    };
    for (const QRegularExpression& re : agreement)
        for (auto it = re.globalMatch(plain); it.hasNext();)
            out.append(it.next().captured(0));
    return out;
}

} // namespace DocumentChecks
