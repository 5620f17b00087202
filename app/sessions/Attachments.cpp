/*
 * Sorts chosen files into attachments and refusals, and describes both to the interface. take()
 * judges one element, and fromUrls() and describeChosen() both go through it, so they agree on
 * what is refused and why. describe() makes the maps of accepted files, and refusal() joins the
 * collected reasons into one message. Nothing here opens a file for its contents: only its kind,
 * size and existence are looked at.
 */
#include "app/sessions/Attachments.h"

#include "app/sessions/AttachmentMessages.h"
#include "text/files/RegularFile.h"

#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <variant>

namespace Attachments {

namespace {

// One chosen element: the attachment, or why there is none.
std::variant<Sessions::Attachment, Refused> take(const QVariant& element)
{
    QUrl url = element.toUrl();
    if (!url.isValid())
        url = QUrl(element.toString());
    const QString text = element.toString();
    // A one-letter scheme is taken for a drive letter: "C:/data/a.csv" parses as a URL with scheme
    // "c" and must go on as a path. An https URL has a longer scheme and is refused.
    if (!url.isLocalFile() && !url.isRelative() && url.scheme().size() > 1)
        return Refused{url.fileName().isEmpty() ? text : url.fileName(), text, AttachmentMessages::notLocal};
    // A plain path is taken from the raw text, not from the parsed URL, where the "#1.csv" of
    // "run#1.csv" would be cut off as a fragment.
    const QString path = url.isLocalFile() ? url.toLocalFile() : text;
    const QFileInfo info(path);
    // A path that ends in a slash has no file name, so the whole path stands in for it.
    const QString name = info.fileName().isEmpty() ? path : info.fileName();
    switch (RegularFile::kindOf(path)) {
    case RegularFile::Kind::Regular:
        return Sessions::Attachment{info.fileName(), info.absoluteFilePath(), info.size()};
    case RegularFile::Kind::Folder:
        return Refused{name, path, AttachmentMessages::folder};
    case RegularFile::Kind::Special:
        return Refused{name, path, AttachmentMessages::special};
    case RegularFile::Kind::NameUnreadable:
        return Refused{name, path, AttachmentMessages::nameUnreadable};
    case RegularFile::Kind::Missing:
        break;
    }
    return Refused{name, path, AttachmentMessages::missing};
}

} // namespace

QList<Sessions::Attachment> fromUrls(const QVariantList& urls, QList<Refused>* refused)
{
    QList<Sessions::Attachment> out;
    for (const QVariant& element : urls) {
        auto taken = take(element);
        if (auto* file = std::get_if<Sessions::Attachment>(&taken))
            out.append(std::move(*file));
        else if (refused)
            refused->append(std::get<Refused>(std::move(taken)));
    }
    return out;
}

QVariantList describeChosen(const QVariantList& urls)
{
    QVariantList out;
    out.reserve(urls.size());
    for (const QVariant& element : urls) {
        const auto taken = take(element);
        if (const auto* file = std::get_if<Sessions::Attachment>(&taken)) {
            // describe() gives a list of one map, and append() joins that list to `out` instead of
            // nesting it, so each element still yields one map.
            out.append(describe({*file}));
            continue;
        }
        const Refused& refused = std::get<Refused>(taken);
        out.append(QVariantMap{{"name", refused.name},
                               {"path", refused.path},
                               {"url", QUrl::fromLocalFile(refused.path).toString()},
                               {"sizeText", QString()},
                               {"exists", false},
                               {"error", refused.reason}});
    }
    return out;
}

QString refusal(const QList<Refused>& refused)
{
    if (refused.isEmpty())
        return {};
    QStringList parts;
    // Both values go into one arg() call: with two calls in a row, a "%2" inside a file name would
    // be taken for the place of the reason.
    for (const Refused& file : refused)
        parts.append(AttachmentMessages::refusedFile.arg(file.name, file.reason));
    return AttachmentMessages::notAttached.arg(parts.join(QStringLiteral("; ")));
}

QString sizeText(qint64 bytes)
{
    // Qt's Bulgarian has one plural for bytes, the wrong one after a number.
    if (bytes == 1)
        return AttachmentMessages::oneByte;
    if (bytes < 1024)
        return AttachmentMessages::bytes.arg(bytes);
    // The traditional format divides by 1024, in step with the limit above: 1023 is still shown in
    // bytes, and 1536 becomes 1.5 of the next unit.
    static const QLocale bulgarian(QLocale::Bulgarian, QLocale::Bulgaria);
    return bulgarian.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QVariantList describe(const QList<Sessions::Attachment>& files)
{
    QVariantList out;
    out.reserve(files.size());
    for (const Sessions::Attachment& file : files) {
        // The size is the one stored when the file was chosen, while existence is asked of the
        // disk now, so a deleted file keeps its size text.
        out.append(QVariantMap{{"name", file.name},
                               {"path", file.path},
                               {"url", QUrl::fromLocalFile(file.path).toString()},
                               {"sizeText", sizeText(file.size)},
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
