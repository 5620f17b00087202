#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTextFormat>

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
// the script's text, and what is pasted is held as the script's.
class EditorText : public QObject
{
    Q_OBJECT
    // The TextEdit whose document holds the text.
    Q_PROPERTY(QQuickItem* editor READ editor WRITE setEditor NOTIFY editorChanged)

public:
    // Lines of a script held in one block of the editor's document.
    static constexpr int RowsPerBlock = 32;
    // The format property of a sign: the character it stands for.
    static constexpr int StandsFor = QTextFormat::UserProperty + 0x2028;

    explicit EditorText(QObject* parent = nullptr);

    // `text` with its line ends as the editor holds them, every RowsPerBlock
    // lines in one block; signs for the characters the document cannot hold.
    static QString inBlocks(const QString& text);
    // The script's text of `document`, from `from` to `to` (its end when -1).
    static QString read(const QTextDocument* document, int from = 0, int to = -1);
    // Whether `text` holds a character that the document would not keep as itself.
    Q_INVOKABLE static bool needsSigns(const QString& text);

    QQuickItem* editor() const { return m_editor; }
    void setEditor(QQuickItem* editor);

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

private:
    QTextDocument* document() const;
    QString selected(int* from, int* to) const;

    QPointer<QQuickItem> m_editor;
};
