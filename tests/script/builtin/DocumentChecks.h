#pragma once

// Checks of the documents the built-in methods write (header only), shared by
// the tests that run them.

#include <QRegularExpression>
#include <QStringList>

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

} // namespace DocumentChecks
