#pragma once

#include <QList>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QVariantList>

#include <limits>

// Colours source of the script language in a text document, one line at a
// time, and underlines the places of its diagnostics with a wave. The one
// state carried from line to line: the next line lies inside a text block
// (a ТЕКСТ assignment up to a line КРАЙ). A block of the document holds one
// line or several parted by line separators (see EditorText).
//
// Each block keeps the waves it was given, so that a new list of checks
// colours again only the blocks whose waves differ (a line typed above the
// checks moves their offsets, not their blocks' waves), and so that the
// editor can draw the waves of the lines it shows (marksIn) without reading
// the text. A new list gives every block its waves at once, but colours only
// the lines shown (shownFrom to shownTo), in one pass laid out once; the
// others are coloured as they are shown.
class ScriptHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
    Q_PROPERTY(QQuickTextDocument* document READ quickDocument WRITE setQuickDocument NOTIFY documentChanged)
    Q_PROPERTY(QVariantList diagnostics READ diagnostics WRITE setDiagnostics NOTIFY diagnosticsChanged)
    // Counts the changes of the waves the lines show or of the text under them.
    Q_PROPERTY(int marksRevision READ marksRevision NOTIFY marksChanged)
    // The document positions an editor shows; the whole document unless set.
    Q_PROPERTY(int shownFrom READ shownFrom WRITE setShownFrom NOTIFY shownChanged)
    Q_PROPERTY(int shownTo READ shownTo WRITE setShownTo NOTIFY shownChanged)

public:
    // A line's state when the line after it lies inside a text block.
    static constexpr int InsideText = 2;

    explicit ScriptHighlighter(QObject* parent = nullptr);

    QQuickTextDocument* quickDocument() const { return m_document; }
    void setQuickDocument(QQuickTextDocument* doc);

    QVariantList diagnostics() const { return m_diagnostics; }
    // Records {offset, length, line, warning}; an equal list changes nothing.
    void setDiagnostics(const QVariantList& diagnostics);

    int marksRevision() const { return m_marksRevision; }
    int shownFrom() const { return m_shownFrom; }
    int shownTo() const { return m_shownTo; }
    void setShownFrom(int position);
    void setShownTo(int position);
    // The waves of the lines from the one holding `from` to the one holding
    // `to`, as they are drawn: {from, to, warning}, one piece per line; a
    // check past the last character gives a piece of no length at the end.
    Q_INVOKABLE QVariantList marksIn(int from, int to) const;
    struct Piece {
        int from = 0;
        int to = 0;
        bool warning = false;
    };
    QList<Piece> piecesIn(int from, int to) const;

signals:
    void documentChanged();
    void diagnosticsChanged();
    void marksChanged();
    void shownChanged();

protected:
    void highlightBlock(const QString& text) override;

private:
    class LineMarks;
    struct Mark {
        int from = 0;
        int to = 0;
        bool warning = false;
        bool operator==(const Mark&) const = default;
    };
    // A line coloured outside the framework's pass: its formats, one per
    // character, and the state it ends in.
    struct Recolouring {
        QTextBlock block;
        QList<QTextCharFormat> formats;
        int state = -1;
    };

    // The framework's colouring calls, or a line being coloured directly.
    void paint(int start, int count, const QTextCharFormat& format);
    QTextCharFormat formatOf(int position) const;
    int stateBefore() const;
    void setState(int state);
    QTextBlock lineBlock() const;

    int formatQuoted(const QString& text, int open);
    int formatTextRun(const QString& text, int from, int to);
    // One row of a block, from m_rowStart; returns the state it ends in.
    int highlightRow(const QString& text, int stateBefore);
    int highlightCode(const QString& text);
    // Of the records, the pieces on the line from `p`, `length` long, in list order.
    QList<Mark> marksOnLine(int p, int length) const;
    void markDiagnostics(int length);
    // The signs the editor shows for characters its document cannot hold
    // stand apart from the text around them.
    void markSigns(const QString& text);
    void recolourChangedLines();
    // Colours the shown lines whose formats lag behind their waves, and
    // lays the document out once for all of them.
    void recolourShownLines();
    // False when the line's state would change, which the framework's pass must follow.
    bool recolourLine(const QTextBlock& block);
    void noteMarksChanged();

    QPointer<QQuickTextDocument> m_document;
    QVariantList m_diagnostics;
    QList<Mark> m_marks;       // in list order
    QList<int> m_marksByStart; // indices into m_marks, by `from`
    int m_longestMark = 0;
    int m_marksRevision = 0;
    bool m_revisionQueued = false;
    int m_shownFrom = 0;
    int m_shownTo = std::numeric_limits<int>::max();
    Recolouring* m_recolouring = nullptr; // set while a line is coloured directly
    int m_rowStart = 0;                   // where the row being coloured starts in its block
    QTextCharFormat m_keyword;
    QTextCharFormat m_function;
    QTextCharFormat m_text;
    QTextCharFormat m_number;
    QTextCharFormat m_comment;
    QTextCharFormat m_sign;
};
