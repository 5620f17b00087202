/*
 * Turns the highlighter's waves into placed rows for a view. A change of the text's layout or of
 * the marks queues one refresh through the event loop, while a scroll refreshes at once. A refresh
 * asks the editor which text positions lie at the shown edges, takes the pieces between them from
 * the highlighter, asks the editor for the rectangle at their ends, and hands the rows to the list
 * model.
 */
#include "app/editor/WaveRows.h"

#include "app/editor/ScriptHighlighter.h"
#include "app/editor/WaveRow.h"
#include "app/models/RowModel.h"

#include <QRectF>

#include <algorithm>

WaveRows::WaveRows(QObject* parent) : QObject(parent), m_rows(new RowList<WaveRow>(this)) {}

RowModel* WaveRows::rows() const
{
    return m_rows;
}

ScriptHighlighter* WaveRows::highlighter() const
{
    return qobject_cast<ScriptHighlighter*>(m_highlighter.data());
}

void WaveRows::setEditor(QQuickItem* editor)
{
    if (editor == m_editor)
        return;
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    // Laid out again with the text: the waves follow the glyphs.
    if (m_editor) {
        // QQuickItem declares no such signal, so it is connected by name at run time; for that
        // refreshLater must stay a slot.
        connect(m_editor, SIGNAL(contentSizeChanged()), this, SLOT(refreshLater()));
        connect(m_editor, &QQuickItem::widthChanged, this, &WaveRows::refreshLater);
    }
    emit editorChanged();
    refreshLater();
}

void WaveRows::setHighlighter(ScriptHighlighter* highlighter)
{
    if (highlighter == m_highlighter)
        return;
    if (m_highlighter)
        disconnect(m_highlighter, nullptr, this, nullptr);
    m_highlighter = highlighter;
    if (highlighter)
        connect(highlighter, &ScriptHighlighter::marksChanged, this, &WaveRows::refreshLater);
    emit highlighterChanged();
    refreshLater();
}

void WaveRows::setShownTop(qreal top)
{
    if (top == m_shownTop)
        return;
    m_shownTop = top;
    emit shownChanged();
    // Scrolled: the waves move with the frame that shows the rows.
    refresh();
}

void WaveRows::setShownBottom(qreal bottom)
{
    if (bottom == m_shownBottom)
        return;
    m_shownBottom = bottom;
    emit shownChanged();
    // Scrolled: the waves move with the frame that shows the rows.
    refresh();
}

void WaveRows::refreshLater()
{
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Lowered before the work, so that a change arriving during the refresh can queue
            // another.
            m_queued = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void WaveRows::refresh()
{
    const ScriptHighlighter* marks = highlighter();
    // Both pointers turn null when their object is destroyed; the list is then emptied.
    if (!m_editor || !marks) {
        m_rows->sync({});
        return;
    }
    QQuickItem* editor = m_editor;
    const auto positionAt = [editor](qreal x, qreal y) {
        int position = 0;
        // Called by name, as QQuickItem has no such method; the position stays 0 if the call
        // fails.
        QMetaObject::invokeMethod(editor, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, x),
                                  Q_ARG(qreal, y));
        return position;
    };
    const auto rectangleOf = [editor](int position) {
        QRectF rectangle;
        QMetaObject::invokeMethod(editor, "positionToRectangle", Q_RETURN_ARG(QRectF, rectangle),
                                  Q_ARG(int, position));
        return rectangle;
    };
    const int from = positionAt(0, std::max<qreal>(0, m_shownTop));
    const int to = positionAt(editor->width(), std::max<qreal>(0, m_shownBottom));
    QList<WaveRow> rows;
    for (const ScriptHighlighter::Piece& piece : marks->piecesIn(from, to)) {
        const QRectF start = rectangleOf(piece.from);
        // A check at the very end has no character: a short wave marks the place.
        const qreal width = piece.to > piece.from ? rectangleOf(piece.to).x() - start.x() : 8;
        // A row at y 40 and 20 high puts its wave at 58; it is kept while the shown top is less
        // than 62 and the shown bottom more than 58. Skipped waves take no index, so the kept ones
        // count from 0 without gaps.
        const qreal y = start.y() + start.height() - 2;
        if (y + 4 > m_shownTop && y < m_shownBottom)
            rows.append({int(rows.size()), start.x(), y, std::max<qreal>(4, width), piece.warning});
    }
    m_rows->sync(std::move(rows));
}
