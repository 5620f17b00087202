#include "app/editor/EditorText.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// The sign shown for a character the document cannot hold; 0 for any other.
// Glyphs of the editor's own font, so that they show on every machine.
char16_t signOf(char16_t c)
{
    switch (c) {
    case 0x2028: // line separator: the document's own line break
        return u'¬';
    case 0x2029: // paragraph separator: a block break
        return u'¶';
    case 0xFDD0: // the frame marks: block breaks
    case 0xFDD1:
        return u'□';
    default:
        return 0;
    }
}

} // namespace

// The text as the document holds it, and where its signs stand.
QString EditorText::shown(const QString& text, QList<Sign>* signs)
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

qsizetype EditorText::markSigns(QTextDocument* document, const QList<Sign>& signs, qsizetype first, int end,
                                int offset)
{
    QTextCursor cursor(document);
    for (; first < signs.size() && signs.at(first).position < end; ++first) {
        const Sign& sign = signs.at(first);
        cursor.setPosition(offset + sign.position);
        cursor.setPosition(offset + sign.position + 1, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setObjectType(SignObject + sign.standsFor);
        cursor.mergeCharFormat(format);
    }
    return first;
}

EditorText::EditorText(QObject* parent) : QObject(parent)
{
    m_fill.setSingleShot(true);
    m_fill.setTimerType(Qt::PreciseTimer);
    connect(&m_fill, &QTimer::timeout, this, &EditorText::fillMore);
    connect(QGuiApplication::clipboard(), &QClipboard::selectionChanged, this, &EditorText::offerSelection);
}

bool EditorText::inTurns(const QString& text)
{
    return text.count(u'\n') > FillFromRows;
}

bool EditorText::isSign(QChar c)
{
    return c == u'¬' || c == u'¶' || c == u'□';
}

char16_t EditorText::standsFor(const QTextCharFormat& format)
{
    const int c = format.objectType() - SignObject;
    return c > 0 && c <= 0xFFFF && signOf(char16_t(c)) ? char16_t(c) : 0;
}

char16_t EditorText::signAt(const QTextBlock& block, int position)
{
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(position))
            return standsFor(it.fragment().charFormat());
    }
    return 0;
}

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
            const int at = from + int(i);
            const char16_t original = signAt(document->findBlock(at), at);
            if (original && signOf(original) == c)
                text[i] = QChar(original);
        }
    }
    return text;
}

void EditorText::setEditor(QQuickItem* editor)
{
    if (editor == m_editor)
        return;
    if (m_editor)
        m_editor->removeEventFilter(this);
    m_editor = editor;
    if (m_editor)
        m_editor->installEventFilter(this);
    emit editorChanged();
}

bool EditorText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        // The text area would paste the mouse selection as its plain text.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection())
            return false;
        if (event->type() == QEvent::MouseButtonRelease)
            pasteSelection(mouse->position());
        return true;
    }
    case QEvent::InputMethod: {
        auto* input = static_cast<QInputMethodEvent*>(event);
        if (!needsSigns(input->commitString()))
            return false;
        // What it replaces and its preedit go as they came; the text committed as a key's.
        QInputMethodEvent rest(input->preeditString(), input->attributes());
        rest.setCommitString(QString(), input->replacementStart(), input->replacementLength());
        QCoreApplication::sendEvent(m_editor, &rest);
        insert(input->commitString());
        return true;
    }
    default:
        return false;
    }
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
    const QString held = shown(text, &signs);
    // Block breaks stand every RowsPerBlock lines: the first screens end at one.
    qsizetype cut = held.size();
    if (inTurns(text)) {
        cut = -1;
        for (int blocks = 0; blocks < FirstRows / RowsPerBlock; ++blocks)
            cut = held.indexOf(u'\n', cut + 1);
    }
    // The text area gives a text put in the format at its cursor: emptied
    // first, it gives none of a sign's.
    QMetaObject::invokeMethod(m_editor, "clear");
    // Through the item, which then renders a long text only where it is seen.
    m_editor->setProperty("text", cut < held.size() ? held.left(cut) : held);
    if (cut < held.size())
        m_editor->setFlag(QQuickItem::ItemObservesViewport);
    QTextDocument* doc = document();
    if (!doc) {
        setRest({}, {}, 0);
        return;
    }
    // A text put in is no edit to undo.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    const qsizetype left = markSigns(doc, signs, 0, int(cut));
    doc->setUndoRedoEnabled(undo);
    // The rest's signs from the rest's start on.
    QList<Sign> rest = signs.mid(left);
    for (Sign& sign : rest)
        sign.position -= int(cut);
    setRest(held.mid(cut), std::move(rest), int(cut));
}

void EditorText::setRest(QString rest, QList<Sign> signs, int start)
{
    const bool was = filling();
    m_rest = std::move(rest);
    m_restSigns = std::move(signs);
    m_restAt = 0;
    m_nextSign = 0;
    m_restStart = start;
    if (filling())
        m_fill.start(FirstFillAfterMs);
    else
        m_fill.stop();
    if (filling() != was)
        emit fillingChanged();
}

void EditorText::fillMore()
{
    QTextDocument* doc = document();
    if (!filling())
        return;
    if (!doc) {
        setRest({}, {}, 0);
        return;
    }
    // The text takes no edits meanwhile; should it have changed all the
    // same, the rest still goes after it, so that nothing is left out.
    m_restStart = doc->characterCount() - 1 - int(m_restAt);
    QElapsedTimer clock;
    clock.start();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat plain = cursor.charFormat();
    plain.clearProperty(QTextFormat::ObjectType);
    while (m_restAt < m_rest.size() && clock.elapsed() < FillTurnMs) {
        qsizetype end = m_restAt;
        for (int blocks = 0; blocks < FillRows / RowsPerBlock && end >= 0; ++blocks)
            end = m_rest.indexOf(u'\n', end + 1);
        if (end < 0)
            end = m_rest.size();
        cursor.insertText(m_rest.mid(m_restAt, end - m_restAt), plain);
        m_restAt = end;
        m_nextSign = markSigns(doc, m_restSigns, m_nextSign, int(m_restAt), m_restStart);
    }
    doc->setUndoRedoEnabled(undo);
    if (m_restAt < m_rest.size())
        m_fill.start(0);
    else
        setRest({}, {}, 0);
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
    plain.clearProperty(QTextFormat::ObjectType);
    // Runs of ordinary text and line ends go in as they are, each sign with
    // its own format; a sign's glyph typed or pasted is the glyph itself.
    QList<Sign> signs;
    const QString held = shown(text, &signs);
    qsizetype run = 0;
    for (const Sign& sign : std::as_const(signs)) {
        if (sign.position > run)
            cursor.insertText(held.mid(run, sign.position - run), plain);
        QTextCharFormat format = plain;
        format.setObjectType(SignObject + sign.standsFor);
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

void EditorText::offerSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!m_editor || !m_editor->hasActiveFocus() || !clipboard->ownsSelection())
        return;
    int from = 0;
    int to = 0;
    const QString text = selected(&from, &to);
    // Set again, the selection announces itself once more: then it is ours.
    if (!text.isEmpty() && clipboard->text(QClipboard::Selection) != text)
        clipboard->setText(text, QClipboard::Selection);
}

void EditorText::pasteSelection(QPointF at)
{
    if (!m_editor || m_editor->property("readOnly").toBool())
        return;
    int position = 0;
    QMetaObject::invokeMethod(m_editor, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, at.x()),
                              Q_ARG(qreal, at.y()));
    m_editor->setProperty("cursorPosition", position);
    m_editor->forceActiveFocus(Qt::MouseFocusReason);
    insert(QGuiApplication::clipboard()->text(QClipboard::Selection));
}

bool EditorText::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return false;
    insert(text);
    return true;
}
