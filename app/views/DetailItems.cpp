/*
 * Gives each row of the panel the same set of keys and decides which links may be opened. The file
 * rows are made through item(), so they carry the defaults too; item() itself takes a link as
 * given, and a caller with an unchecked one passes it through safeLink() first.
 */
#include "app/views/DetailItems.h"

#include "app/sessions/Attachments.h"
#include "app/views/ViewMessages.h"

#include <QDir>
#include <QUrl>

namespace DetailItems {

QVariantMap item(const QString& text, const QVariantMap& overrides)
{
    QVariantMap out{{"t", text},       {"sub", QString()}, {"lvl", 0},
                    {"bold", false},   {"cut", false},     {"tag", QString()},
                    {"tone", "muted"}, {"val", QString()}, {"url", QString()}};
    // Inserting replaces a key already there, so a "t" among the overrides wins over `text`, and
    // keys outside the defaults are kept as well.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QVariantList fileItems(const QList<Sessions::Attachment>& files)
{
    QVariantList out;
    for (const QVariant& element : Attachments::describe(files)) {
        const QVariantMap file = element.toMap();
        const bool exists = file.value("exists").toBool();
        out.append(item(file.value("name").toString(),
                        {{"sub", exists ? file.value("sizeText").toString() : ViewMessages::fileMissing},
                         {"tag", ViewMessages::tagFile},
                         {"tone", "info"},
                         {"url", exists ? file.value("url").toString() : QString()}}));
    }
    return out;
}

QString safeLink(const Views::Context& ctx, const QString& url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid())
        return {};
    const QString scheme = parsed.scheme().toLower();
    if ((scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty())
        return trimmed;
    if (scheme != u"file")
        return {};
    // Both sides are cleaned before comparing, so "/data/./a.pdf" matches an attachment at
    // "/data/a.pdf".
    const QString path = QDir::cleanPath(parsed.toLocalFile());
    for (const Sessions::Attachment& file : Attachments::allOf(ctx.session)) {
        if (QDir::cleanPath(file.path) == path)
            return trimmed;
    }
    return {};
}

} // namespace DetailItems
