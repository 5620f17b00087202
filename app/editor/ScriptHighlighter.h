#pragma once

#include <QList>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVariantList>

// Colours source of the script language in a text document, one line at a
// time, and underlines the places of its diagnostics with a wave. The one
// state carried from line to line: the next line lies inside a text block
// (a ТЕКСТ assignment up to a line КРАЙ).
class ScriptHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
    Q_PROPERTY(QQuickTextDocument* document READ quickDocument WRITE setQuickDocument NOTIFY documentChanged)
    Q_PROPERTY(QVariantList diagnostics READ diagnostics WRITE setDiagnostics NOTIFY diagnosticsChanged)

public:
    // A line's state when the line after it lies inside a text block.
    static constexpr int InsideText = 2;

    explicit ScriptHighlighter(QObject* parent = nullptr);

    QQuickTextDocument* quickDocument() const { return m_document; }
    void setQuickDocument(QQuickTextDocument* doc);

    QVariantList diagnostics() const { return m_diagnostics; }
    // Records {offset, length, line, warning}; an equal list changes nothing.
    void setDiagnostics(const QVariantList& diagnostics);

signals:
    void documentChanged();
    void diagnosticsChanged();

protected:
    void highlightBlock(const QString& text) override;

private:
    struct Mark {
        int from = 0;
        int to = 0;
        bool warning = false;
    };

    int formatQuoted(const QString& text, int open);
    int formatTextRun(const QString& text, int from, int to);
    void highlightCode(const QString& text);
    void markDiagnostics(int length);
    void recolourLines(const QList<Mark>& marks);

    QPointer<QQuickTextDocument> m_document;
    QVariantList m_diagnostics;
    QList<Mark> m_marks;
    QTextCharFormat m_keyword;
    QTextCharFormat m_function;
    QTextCharFormat m_text;
    QTextCharFormat m_number;
    QTextCharFormat m_comment;
};
