#pragma once

#include <QCache>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTextDocument;

// Markdown with TeX, as models write it, turned into the rich text that a
// TextEdit shows (formulas as images from the math image provider), into one
// plain line, and onto the clipboard with formulas kept. Plain Qt Gui: the
// QML singleton is QmlRichText in app/.
class RichText : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        QObject* selectionOwner READ selectionOwner WRITE setSelectionOwner NOTIFY selectionOwnerChanged)

public:
    // Joins a formula to the punctuation after it (see placeFormulas); never
    // part of copied text.
    static constexpr char16_t wordJoiner = 0x2060;

    // One formula found while rendering; its index is its placeholder number.
    struct MathSpan {
        QString tex;
        bool display = false;
        bool alone = false;
    };

    explicit RichText(QObject* parent = nullptr);

    Q_INVOKABLE QString html(const QString& markdown, double fontSize, const QColor& color,
                             const QColor& linkColor, double maxWidth) const;
    // One line of plain text: formulas as their symbols, no emphasis marks.
    Q_INVOKABLE QString plain(const QString& markdown) const;
    // Whether the text holds a formula between delimiters ($…$, $$…$$, \(…\),
    // \[…\]) as html() finds them; bare math does not count, so a short text
    // with no formula can stay plain text.
    Q_INVOKABLE bool hasMath(const QString& markdown) const;
    static QString texToPlain(const QString& tex);

    // Copying (the text items call these; the clipboard gets plain text and HTML).
    QObject* selectionOwner() const { return m_selectionOwner.data(); }
    void setSelectionOwner(QObject* owner);
    Q_INVOKABLE void copyMarkdown(const QString& markdown) const;
    static void copyRange(const QTextDocument* doc, int from, int to);

    // Rendering stages.
    static QString repairMath(const QString& tex, bool strict);
    static QString wrapAllBareMath(const QString& markdown);
    static QString protectMath(const QString& markdown, QList<MathSpan>& spans);
    static QString restyle(const QString& body, double fontSize, const QColor& linkColor);
    static QString inlineListMarks(const QString& body, double fontSize);
    // Tables with single thin rules, padded cells, and headers aligned as their columns.
    static QString styleTables(const QString& body, double fontSize, const QColor& color);
    // No line breaks inside a number's range or between a number and its
    // unit: no-break spaces and word joiners where a line could break.
    static QString joinNumbers(const QString& body);
    // The same for a plain text shown as it stands (a detail row, a table
    // cell): what is shown, never what is stored or copied.
    Q_INVOKABLE QString joinNumbersText(const QString& text) const;
    static QString placeFormulas(const QString& body, const QList<MathSpan>& spans, double fontSize,
                                 const QColor& color, double maxWidth);

    // Bare math: formulas written into prose without delimiters.
    static bool looksLikeMath(const QString& text);
    static void wrapBareMath(QStringList& pending, QStringList& output);
    static QString unicodeToTex(const QString& text);
    static QString texWord(const QString& word, bool inScript);
    static void addMath(const QString& text, qsizetype open, qsizetype after, const QString& tex,
                        bool display, QList<MathSpan>& spans, QString& out);

    // Rich text loads nothing from outside: only math images, resources and
    // inline data are images. Any other image becomes its alternative text
    // (or its address) linked to its address, and a background from outside
    // goes.
    static bool isLocalImage(const QString& address);
    static void linkRemoteImages(QTextDocument& document);

    // Every math image of the HTML embedded as a PNG, with its TeX as the
    // alternative text.
    static QString embedMathImages(const QString& html);

signals:
    void selectionOwnerChanged();

private:
    QString render(const QString& markdown, double fontSize, const QColor& color, const QColor& linkColor,
                   double maxWidth) const;

    QPointer<QObject> m_selectionOwner;
    // A delegate reused for another row, or a row scrolled back into view,
    // renders its text again: the rendered text is kept, by characters.
    mutable QCache<QString, QString> m_rendered{8 * 1024 * 1024};
};
