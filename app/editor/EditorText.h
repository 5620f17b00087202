#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTextFormat>
#include <QTimer>

class QTextBlock;
class QTextDocument;

// A script's text as the editor's document holds it, and back, character for
// character. The document holds a script's lines RowsPerBlock to a block,
// parted by line separators: the editor walks all its blocks at every
// keystroke, so fewer blocks keep typing in a long script as quick as in a
// short one. A few characters the document cannot hold as themselves: it
// makes block breaks of a paragraph separator and of the two frame marks,
// and a line separator of the script would read as a line end. Each of them
// is shown as a visible sign whose format names the character it stands
// for, and is read back as that character. A CRLF or a lone CR, which the
// language reads as a line end, is one line end here.
//
// Clipboard and typed text pass through the same mapping: what is copied is
// the script's text, and what is pasted is held as the script's. So do a
// text committed by an input method and, under X, the mouse selection and
// its paste by the middle button.
//
// A long text is put in a few screens first, and the rest a part at a turn
// of the event loop: laying it all out at once would stand the window still.
// Meanwhile the text is `filling` and takes no edits.
class EditorText : public QObject
{
    Q_OBJECT
    // The TextEdit whose document holds the text.
    Q_PROPERTY(QQuickItem* editor READ editor WRITE setEditor NOTIFY editorChanged)
    // The rest of a long text is still being put in.
    Q_PROPERTY(bool filling READ filling NOTIFY fillingChanged)

public:
    // Lines of a script held in one block of the editor's document.
    static constexpr int RowsPerBlock = 32;
    // A sign is an object of its own type: SignObject + the character it
    // stands for. Qt gives text typed after an object none of its object
    // type, so what is typed next to a sign is never taken for one.
    static constexpr int SignObject = QTextFormat::UserObject;
    // A text of more lines is put in FirstRows lines first, the rest in
    // parts of FillRows lines, as many a turn as fit in FillTurnMs.
    static constexpr int FillFromRows = 2048;
    static constexpr int FirstRows = 8 * RowsPerBlock;
    static constexpr int FillRows = 4 * RowsPerBlock;
    static constexpr int FillTurnMs = 24;
    // The first part waits this long, past the window's wait before a frame
    // (5 ms): put in at once it would hold the first screen back.
    static constexpr int FirstFillAfterMs = 10;

    explicit EditorText(QObject* parent = nullptr);

    // `text` with its line ends as the editor holds them, every RowsPerBlock
    // lines in one block; signs for the characters the document cannot hold.
    static QString inBlocks(const QString& text);
    // The script's text of `document`, from `from` to `to` (its end when -1).
    static QString read(const QTextDocument* document, int from = 0, int to = -1);
    // Whether `text` is long enough to be put in in turns.
    Q_INVOKABLE static bool inTurns(const QString& text);
    // Whether `c` is the glyph of a sign; it is one when its format says what it stands for.
    static bool isSign(QChar c);
    // The character a character of `format` stands for as a sign; 0 when it is none.
    static char16_t standsFor(const QTextCharFormat& format);
    // The character the character at `position` of `block` stands for as a sign; 0 when it is none.
    static char16_t signAt(const QTextBlock& block, int position);
    // Whether `text` holds a character that the document would not keep as itself.
    Q_INVOKABLE static bool needsSigns(const QString& text);

    QQuickItem* editor() const { return m_editor; }
    void setEditor(QQuickItem* editor);
    bool filling() const { return !m_rest.isEmpty(); }

    // Puts a script's text into the editor, its signs marked.
    Q_INVOKABLE void show(const QString& text);
    // The script's text the editor holds.
    Q_INVOKABLE QString text() const;
    // Puts `text` in place of the selection as one edit, held exactly.
    Q_INVOKABLE void insert(const QString& text);
    // The clipboard through the mapping; false when there was nothing to do.
    Q_INVOKABLE bool copy();
    Q_INVOKABLE bool cut();
    Q_INVOKABLE bool paste();

signals:
    void editorChanged();
    void fillingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Sign {
        int position = 0;
        char16_t standsFor = 0;
    };
    static QString shown(const QString& text, QList<Sign>* signs);
    // The signs from `first` on that stand before `end` get their formats,
    // `offset` on in the document; returns the first sign left.
    static qsizetype markSigns(QTextDocument* document, const QList<Sign>& signs, qsizetype first, int end,
                               int offset = 0);
    QTextDocument* document() const;
    QString selected(int* from, int* to) const;
    // The text area's own mouse selection, offered as the script's text.
    void offerSelection();
    void pasteSelection(QPointF at);
    void setRest(QString rest, QList<Sign> signs, int start);
    void fillMore();

    QPointer<QQuickItem> m_editor;
    // Puts the next part in. A timer, as the window's frames and the keys
    // come by timers and events: one of them comes between any two parts.
    // One timer, so that no part of an older text follows a newer one.
    QTimer m_fill;
    QString m_rest;          // the part of a long text still to put in, from a block break on
    qsizetype m_restAt = 0;  // how much of it is in
    int m_restStart = 0;     // where it goes in the document
    QList<Sign> m_restSigns; // its signs, from its start on
    qsizetype m_nextSign = 0;
};
