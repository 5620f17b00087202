#include "text/rich/RichText.h"

#include "text/math/MathFormula.h"
#include "text/math/MathImageUrl.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>

#include <cmath>

namespace {

// One QMimeData carries both forms, so the program that pastes can take the one it supports. The
// clipboard takes ownership of it, so it is not deleted here.
void toClipboard(const QString& text, const QString& html)
{
    auto* data = new QMimeData;
    data->setText(text);
    data->setHtml(html);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

// An undefined style counts as a bullet; numbered and lettered styles return false, and copyRange
// then asks the list for the item's own mark.
bool isBulletStyle(QTextListFormat::Style style)
{
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
        || style == QTextListFormat::ListSquare || style == QTextListFormat::ListStyleUndefined;
}

} // namespace

// Rebuilds the HTML from the stretches between matches plus a new image for each match. The
// position moves past the match before its address is parsed, so an address that fromUrl cannot
// read drops the image from the result.
QString RichText::embedMathImages(const QString& html)
{
    static const QRegularExpression image(QStringLiteral("<img[^>]*src=\"(image://math/[^\"]+)\"[^>]*>"));
    QString out;
    out.reserve(html.size());
    qsizetype copied = 0;
    auto it = image.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(html).mid(copied, match.capturedStart() - copied);
        copied = match.capturedEnd();
        const std::optional<MathImageUrl> image = MathImageUrl::fromUrl(match.captured(1));
        if (!image)
            continue;

        const MathFormula formula(image->tex, image->display, image->fontSize);
        // The picture is drawn at twice its shown size and the width and height are halved below:
        // 301 pixels across are shown as 151.
        QImage picture = formula.image(Qt::black, 2, 1, 1, 0);
        picture.setDotsPerMeterX(5670);
        picture.setDotsPerMeterY(5670);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // All four values go into one arg call, which fills the places in a single pass. With
        // chained calls, a percent sign and digit in a formula's source could be taken for a
        // placeholder.
        out += QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\" "
                              "alt=\"%4\" style=\"vertical-align:middle\" />")
                   .arg(QString::fromLatin1(png.toBase64()),
                        QString::number(int(std::round(picture.width() / 2.0))),
                        QString::number(int(std::round(picture.height() / 2.0))),
                        image->source().toHtmlEscaped());
    }
    out += QStringView(html).mid(copied);
    // The copied images carry no room for the punctuation after them.
    out.remove(QChar(wordJoiner));
    return out;
}

// The ends may come in either order. A null document or an empty range leaves the clipboard as it
// was.
void RichText::copyRange(const QTextDocument* doc, int from, int to)
{
    if (!doc || from == to)
        return;
    const int lo = qMin(from, to);
    const int hi = qMax(from, to);

    QString text;
    // The cell of the block before: cells of one row are copied between
    // tabs, as spreadsheets and editors take a table.
    const QTextTable* table = nullptr;
    QTextTableCell cell;
    for (QTextBlock block = doc->findBlock(lo); block.isValid() && block.position() < hi;
         block = block.next()) {
        const QTextTable* blockTable = QTextCursor(block).currentTable();
        const QTextTableCell blockCell = blockTable ? blockTable->cellAt(block.position()) : QTextTableCell();
        // Only a step to another column in the same row gives a tab. A second paragraph in the
        // same cell, or a new row, gives a line break.
        const bool nextCell = blockTable && blockTable == table && blockCell.row() == cell.row()
            && blockCell.column() != cell.column();
        table = blockTable;
        cell = blockCell;
        if (!text.isEmpty())
            text += nextCell ? u'\t' : u'\n';
        // An item gets its mark only if its start is selected; a selection from the middle of an
        // item copies the words alone.
        if (QTextList* list = block.textList(); list && block.position() >= lo) {
            text += isBulletStyle(list->format().style()) ? QStringLiteral("\u2022 ")
                                                          : list->itemText(block) + u' ';
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Clips the fragment to the selection: one at 10 with length 8, under a selection from
            // 12 to 15, gives mid(2, 3).
            const int start = qMax(fragment.position(), lo);
            const int end = qMin(fragment.position() + fragment.length(), hi);
            if (start >= end)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const std::optional<MathImageUrl> image =
                format.isImageFormat() ? MathImageUrl::fromUrl(format.toImageFormat().name()) : std::nullopt;
            if (image) {
                // Equal images side by side can share one fragment, one character each, so the
                // source is written once per selected character.
                for (int k = start; k < end; ++k)
                    text += image->source();
            } else {
                text += fragment.text().mid(start - fragment.position(), end - start);
            }
        }
    }
    // Images that are not formulas leave Qt's object replacement character in the text.
    text.remove(QChar(0xFFFC));
    text.remove(QChar(wordJoiner));
    // The no-break spaces that hold a number to its unit (joinNumbers).
    text.replace(QChar(0x00A0), u' ');

    // QTextCursor takes a non-const document; the cursor here just selects and reads.
    QTextCursor cursor(const_cast<QTextDocument*>(doc));
    cursor.setPosition(lo);
    cursor.setPosition(hi, QTextCursor::KeepAnchor);
    toClipboard(text, embedMathImages(QTextDocumentFragment(cursor).toHtml()));
}

// Blank Markdown leaves the clipboard alone. The size and colours are fixed here, so the copy
// looks the same whatever the view uses.
void RichText::copyMarkdown(const QString& markdown) const
{
    if (markdown.trimmed().isEmpty())
        return;
    const QString body = html(markdown, 14, QColor(0, 0, 0), QColor(0x1A5FB4), 0);
    toClipboard(markdown,
                embedMathImages(QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>")));
}
