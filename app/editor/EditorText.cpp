#include "app/editor/EditorText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The sign shown for a character the document cannot hold; 0 for any other.
char16_t signOf(char16_t c)
{
    switch (c) {
    case 0x2028: // line separator: the document's own line break
        return 0x2424;
    case 0x2029: // paragraph separator: a block break
        return 0x00B6;
    case 0xFDD0: // the frame marks: block breaks
    case 0xFDD1:
        return 0x2426;
    default:
        return 0;
    }
}

bool isSign(char16_t c)
{
    return c == 0x2424 || c == 0x00B6 || c == 0x2426;
}

struct Sign {
    int position = 0;
    char16_t standsFor = 0;
};

// The text as the document holds it, and where its signs stand.
QString shown(const QString& text, QList<Sign>* signs)
{
    QString out;
    out.reserve(text.size());
    qsizetype rows = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = text.at(i).unicode();
        if (c == u'\r') {
            if (i + 1 < n && text.at(i + 1) == u'\n')
                continue;
            c = u'\n';
        }
        if (c == u'\n') {
            out += ++rows % EditorText::RowsPerBlock != 0 ? QChar(QChar::LineSeparator) : QChar(u'\n');
        } else if (const char16_t sign = signOf(c)) {
            if (signs)
                signs->append({int(out.size()), c});
            out += QChar(sign);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

// The format of the character at `position`.
QTextCharFormat formatAt(const QTextDocument* document, int position)
{
    const QTextBlock block = document->findBlock(position);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(position))
            return it.fragment().charFormat();
    }
    return {};
}

} // namespace

EditorText::EditorText(QObject* parent) : QObject(parent) {}

QString EditorText::inBlocks(const QString& text)
{
    return shown(text, nullptr);
}

bool EditorText::needsSigns(const QString& text)
{
    for (const QChar c : text) {
        if (signOf(c.unicode()) || c == u'\r')
            return true;
    }
    return false;
}

QString EditorText::read(const QTextDocument* document, int from, int to)
{
    if (!document)
        return {};
    // The raw text keeps every character; the plain text would turn a
    // no-break space into a space.
    const QString raw = document->toRawText();
    from = std::clamp(from, 0, int(raw.size()));
    to = to < 0 ? int(raw.size()) : std::clamp(to, from, int(raw.size()));
    QString text = raw.mid(from, to - from);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            text[i] = u'\n';
        } else if (isSign(c)) {
            const QVariant standsFor = formatAt(document, from + int(i)).property(StandsFor);
            if (standsFor.isValid() && signOf(char16_t(standsFor.toInt())) == c)
                text[i] = QChar(char16_t(standsFor.toInt()));
        }
    }
    return text;
}

void EditorText::setEditor(QQuickItem* editor)
{
    if (editor == m_editor)
        return;
    m_editor = editor;
    emit editorChanged();
}

QTextDocument* EditorText::document() const
{
    if (!m_editor)
        return nullptr;
    const auto* quick = m_editor->property("textDocument").value<QQuickTextDocument*>();
    return quick ? quick->textDocument() : nullptr;
}

void EditorText::show(const QString& text)
{
    if (!m_editor)
        return;
    QList<Sign> signs;
    // Through the item, which renders a long text only where it is seen.
    m_editor->setProperty("text", shown(text, &signs));
    QTextDocument* doc = document();
    if (!doc || signs.isEmpty())
        return;
    // A text put in is no edit to undo.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    for (const Sign& sign : std::as_const(signs)) {
        cursor.setPosition(sign.position);
        cursor.setPosition(sign.position + 1, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setProperty(StandsFor, int(sign.standsFor));
        cursor.mergeCharFormat(format);
    }
    doc->setUndoRedoEnabled(undo);
}

QString EditorText::text() const
{
    return read(document());
}

QString EditorText::selected(int* from, int* to) const
{
    *from = m_editor ? m_editor->property("selectionStart").toInt() : 0;
    *to = m_editor ? m_editor->property("selectionEnd").toInt() : 0;
    return *to > *from ? read(document(), *from, *to) : QString();
}

void EditorText::insert(const QString& text)
{
    QTextDocument* doc = document();
    if (!doc)
        return;
    int from = 0;
    int to = 0;
    selected(&from, &to);
    if (to <= from)
        from = to = m_editor->property("cursorPosition").toInt();
    QTextCursor cursor(doc);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    QTextCharFormat plain = cursor.charFormat();
    plain.clearProperty(StandsFor);
    // Runs of ordinary text and line ends go in as they are, each sign with
    // its own format; a sign's glyph typed or pasted is the glyph itself.
    QList<Sign> signs;
    const QString held = shown(text, &signs);
    qsizetype run = 0;
    for (const Sign& sign : std::as_const(signs)) {
        if (sign.position > run)
            cursor.insertText(held.mid(run, sign.position - run), plain);
        QTextCharFormat format = plain;
        format.setProperty(StandsFor, int(sign.standsFor));
        cursor.insertText(held.mid(sign.position, 1), format);
        run = sign.position + 1;
    }
    if (run < held.size())
        cursor.insertText(held.mid(run), plain);
    cursor.endEditBlock();
}

bool EditorText::copy()
{
    int from = 0;
    int to = 0;
    const QString text = selected(&from, &to);
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

bool EditorText::cut()
{
    if (!copy())
        return false;
    insert(QString());
    return true;
}

bool EditorText::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return false;
    insert(text);
    return true;
}
