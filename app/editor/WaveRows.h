#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>

class RowModel;
template <typename Row>
class RowList;
struct WaveRow;
class ScriptHighlighter;

Q_MOC_INCLUDE("app/models/RowModel.h")
Q_MOC_INCLUDE("app/editor/ScriptHighlighter.h")

// The waves of a text area's checks on the rows shown, as a list model whose
// items stay in place: a key typed moves the waves below it, which changes
// their rows' values, and nothing is made anew. Worked out once per turn of
// the event loop, however many changes came in it.
class WaveRows : public QObject
{
    Q_OBJECT
    // The text area the waves lie on.
    Q_PROPERTY(QQuickItem* editor READ editor WRITE setEditor NOTIFY editorChanged)
    // Its highlighter, which knows the waves each line shows.
    Q_PROPERTY(ScriptHighlighter* highlighter READ highlighter WRITE setHighlighter NOTIFY highlighterChanged)
    // The rows of the text area on screen, in its coordinates.
    Q_PROPERTY(qreal shownTop READ shownTop WRITE setShownTop NOTIFY shownChanged)
    Q_PROPERTY(qreal shownBottom READ shownBottom WRITE setShownBottom NOTIFY shownChanged)
    Q_PROPERTY(RowModel* rows READ rows CONSTANT)

public:
    explicit WaveRows(QObject* parent = nullptr);

    QQuickItem* editor() const { return m_editor; }
    void setEditor(QQuickItem* editor);
    ScriptHighlighter* highlighter() const;
    void setHighlighter(ScriptHighlighter* highlighter);
    qreal shownTop() const { return m_shownTop; }
    qreal shownBottom() const { return m_shownBottom; }
    void setShownTop(qreal top);
    void setShownBottom(qreal bottom);
    RowModel* rows() const;

signals:
    void editorChanged();
    void highlighterChanged();
    void shownChanged();

private slots:
    void refreshLater();

private:
    void refresh();

    QPointer<QQuickItem> m_editor;
    QPointer<QObject> m_highlighter;
    qreal m_shownTop = 0;
    qreal m_shownBottom = 0;
    bool m_queued = false;
    RowList<WaveRow>* m_rows;
};
