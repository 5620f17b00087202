#include "app/sessions/Attachments.h"

#include <QFileInfo>
#include <QLocale>
#include <QUrl>

namespace Attachments {

QList<Sessions::Attachment> fromUrls(const QVariantList& urls)
{
    QList<Sessions::Attachment> out;
    for (const QVariant& element : urls) {
        QUrl url = element.toUrl();
        if (!url.isValid())
            url = QUrl(element.toString());
        const QString path = url.isLocalFile() ? url.toLocalFile() : element.toString();
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isFile())
            continue;
        out.append({info.fileName(), info.absoluteFilePath(), info.size()});
    }
    return out;
}

QVariantList describe(const QList<Sessions::Attachment>& files)
{
    static const QLocale bulgarian(QLocale::Bulgarian, QLocale::Bulgaria);
    QVariantList out;
    out.reserve(files.size());
    for (const Sessions::Attachment& file : files) {
        out.append(QVariantMap{
            {"name", file.name},
            {"path", file.path},
            {"url", QUrl::fromLocalFile(file.path).toString()},
            {"sizeText", bulgarian.formattedDataSize(file.size, 1, QLocale::DataSizeTraditionalFormat)},
            {"exists", QFileInfo::exists(file.path)}});
    }
    return out;
}

QList<Sessions::Attachment> allOf(const Sessions::Session& session)
{
    QList<Sessions::Attachment> out = session.goalFiles;
    for (const Sessions::ChatEntry& entry : session.extra)
        out.append(entry.files);
    return out;
}

} // namespace Attachments
