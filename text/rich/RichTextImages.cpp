/*
 * Keeps a document from showing images that lie outside the program: such an image becomes a link
 * to its address, and such a background is cleared. One address test decides for both. Inline
 * images are found in the text fragments, while backgrounds sit in the formats of frames and table
 * cells, so a second, recursive pass from the root frame handles those.
 */
#include "text/rich/RichText.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <utility>

namespace {

// Clears a frame's or a cell's background image when it lies outside.
template <typename Format>
bool dropRemoteBackground(Format& format)
{
    // Works on the caller's copy of the format. True means the copy changed and must be set back
    // on the frame or cell; false spares the document a needless edit.
    const QString address = format.property(QTextFormat::BackgroundImageUrl).toString();
    if (address.isEmpty() || RichText::isLocalImage(address))
        return false;
    format.clearProperty(QTextFormat::BackgroundImageUrl);
    return true;
}

void dropRemoteBackgrounds(QTextFrame* frame)
{
    QTextFrameFormat format = frame->frameFormat();
    if (dropRemoteBackground(format))
        frame->setFrameFormat(format);
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                // A merged cell is returned for every position it covers, so it is handled just at
                // its top left one. For a cell over columns 0 and 1, the visit at column 1 sees
                // cell.column() as 0 and passes on.
                if (cell.row() == row && cell.column() == column && dropRemoteBackground(cellFormat))
                    cell.setFormat(cellFormat);
            }
        }
    }
    // Nested frames and tables are children of this frame, so the recursion reaches backgrounds at
    // any depth.
    const QList<QTextFrame*> children = frame->childFrames();
    for (QTextFrame* child : children)
        dropRemoteBackgrounds(child);
}

} // namespace

// Anything not listed counts as remote: a web address, a file address, and also a relative name
// such as "pic.png", whose scheme is empty. The ":/" form is tested on the raw string because a
// resource path has no scheme.
bool RichText::isLocalImage(const QString& address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return (scheme == u"image" && url.host() == u"math") || scheme == u"qrc" || scheme == u"data"
        || address.startsWith(QLatin1String(":/"));
}

void RichText::linkRemoteImages(QTextDocument& document)
{
    // The fragments are gathered first: replacing one moves those after it.
    QList<std::pair<int, QTextImageFormat>> remote;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat() || isLocalImage(format.toImageFormat().name()))
                continue;
            // One fragment holds one character per image of the same format.
            for (int i = 0; i < fragment.length(); ++i)
                remote.append({fragment.position() + i, format.toImageFormat()});
        }
    }
    // Goes from the last image to the first, because the new text may be longer than the one
    // character it replaces. With images at 5 and 9, writing "cat" at 9 leaves position 5 valid.
    for (auto it = remote.crbegin(); it != remote.crend(); ++it) {
        const auto& [position, image] = *it;
        const QString address = image.name();
        // Folded to one line, as insertText would start a new block at a line break. A blank text
        // gives way to the address.
        const QString alt = image.property(QTextFormat::ImageAltText).toString().simplified();
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        // The image's own text format, made a link as the Markdown import
        // makes one, so that the link colour is restyled alike.
        QTextCharFormat link = image;
        // The object type is what makes Qt treat a format as an image, so it must go, along with
        // the image properties, before the format can carry plain link text.
        link.setObjectType(QTextFormat::NoObject);
        for (const int property :
             {QTextFormat::ImageName, QTextFormat::ImageTitle, QTextFormat::ImageAltText,
              QTextFormat::ImageWidth, QTextFormat::ImageHeight, QTextFormat::ImageQuality})
            link.clearProperty(property);
        link.setAnchor(true);
        link.setAnchorHref(address);
        link.setForeground(QGuiApplication::palette().link());
        cursor.insertText(alt.isEmpty() ? address : alt, link);
    }
    dropRemoteBackgrounds(document.rootFrame());
}
