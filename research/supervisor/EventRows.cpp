#include "research/supervisor/EventRows.h"

#include "research/agents/DetailRows.h"
#include "research/supervisor/SupervisorMessages.h"
#include "services/literature/Work.h"

#include <QStringList>

namespace EventRows {

namespace Text = SupervisorMessages;
using Agents::resultItem;

QVariantMap metricItem(const QString& label, const QVariant& value)
{
    return QVariantMap{{QStringLiteral("k"), label}, {QStringLiteral("v"), value.toString()}};
}

QString countText(qint64 n, const QString& singular, const QString& plural)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? singular : plural);
}

QString partCountText(qint64 done, qint64 all, const QString& singular, const QString& plural)
{
    const QString whole = countText(all, singular, plural);
    return done == all ? whole : Text::partOf.arg(done).arg(whole);
}

QVariantMap workItem(const Work& work, bool viaCitations)
{
    QStringList parts;
    if (viaCitations)
        parts.append(Text::viaCitations);
    if (work.year > 0)
        parts.append(QString::number(work.year));
    parts.append(Text::citations.arg(work.cited));
    if (!work.authors.isEmpty()) {
        QString author = work.authors.first().section(QStringLiteral(" ("), 0, 0);
        if (work.authors.size() >= 2)
            author += Text::andOthers;
        parts.append(author);
    }

    QVariantMap options{
        {QStringLiteral("sub"), parts.join(Text::dot)},
        {QStringLiteral("url"), work.link()},
        {QStringLiteral("icon"), work.oaPdf ? QStringLiteral("download") : QStringLiteral("open_in_new")},
    };
    if (!work.oaUrl.isEmpty()) {
        options.insert(QStringLiteral("tag"), work.oaPdf ? Text::pdfTag : Text::freeTag);
        options.insert(QStringLiteral("tone"), QStringLiteral("ok"));
    }
    return resultItem(work.title, options);
}

} // namespace EventRows
