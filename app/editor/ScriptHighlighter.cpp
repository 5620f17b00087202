#include "app/editor/ScriptHighlighter.h"

#include "script/frontend/Keywords.h"

#include <QTextBlock>
#include <QTextDocument>

namespace {

const QColor warningWave(217, 138, 31);
const QColor errorWave(217, 59, 59);

QTextCharFormat colour(const QColor& colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

bool opensQuote(QChar c)
{
    return c == u'"' || c == u'\u201C' || c == u'\u201E';
}

bool closesQuote(QChar c)
{
    return c == u'"' || c == u'\u201C' || c == u'\u201D';
}

bool startsWord(QChar c)
{
    return (c.isLetterOrNumber() && !c.isDigit()) || c == u'_';
}

// Written in capitals: equal to its upper-case form, with a letter that has case.
bool inCapitals(const QString& word)
{
    return word == word.toUpper() && word != word.toLower();
}

} // namespace

ScriptHighlighter::ScriptHighlighter(QObject* parent)
    : QSyntaxHighlighter(parent), m_keyword(colour(QColor(43, 87, 151))),
      m_function(colour(QColor(122, 79, 181))), m_text(colour(QColor(30, 123, 75))),
      m_number(colour(QColor(178, 94, 9))), m_comment(colour(QColor(138, 148, 166)))
{
    m_keyword.setFontWeight(QFont::DemiBold);
    m_comment.setFontItalic(true);
}

void ScriptHighlighter::setQuickDocument(QQuickTextDocument* doc)
{
    if (doc == m_document)
        return;
    m_document = doc;
    setDocument(doc ? doc->textDocument() : nullptr);
    emit documentChanged();
}

void ScriptHighlighter::setDiagnostics(const QVariantList& diagnostics)
{
    if (diagnostics == m_diagnostics)
        return;
    m_diagnostics = diagnostics;
    const QList<Mark> before = m_marks;
    m_marks.clear();
    m_marks.reserve(diagnostics.size());
    for (const QVariant& record : diagnostics) {
        const QVariantMap map = record.toMap();
        if (map.value(QStringLiteral("line")).toInt() < 1)
            continue;
        const int offset = map.value(QStringLiteral("offset")).toInt();
        const int length = std::max(1, map.value(QStringLiteral("length")).toInt());
        m_marks.append({offset, offset + length, map.value(QStringLiteral("warning")).toBool()});
    }
    emit diagnosticsChanged();
    recolourLines(before);
    recolourLines(m_marks);
}

// Only the lines that a wave leaves or reaches change: colouring those alone
// spares a long script the layout of all its lines after every save.
void ScriptHighlighter::recolourLines(const QList<Mark>& marks)
{
    QTextDocument* doc = document();
    if (!doc)
        return;
    for (const Mark& mark : marks) {
        const int end = std::min(mark.to, doc->characterCount());
        for (QTextBlock block = doc->findBlock(mark.from); block.isValid() && block.position() < end;
             block = block.next())
            rehighlightBlock(block);
    }
}

void ScriptHighlighter::highlightBlock(const QString& text)
{
    if (previousBlockState() == InsideText) {
        if (text.trimmed() == QStringLiteral("КРАЙ")) {
            setFormat(0, int(text.size()), m_keyword);
            setCurrentBlockState(0);
        } else {
            formatTextRun(text, 0, int(text.size()));
            setCurrentBlockState(InsideText);
        }
    } else {
        highlightCode(text);
    }
    markDiagnostics(int(text.size()));
}

// Text from `from` to `to`, its {…} interpolations left as they are. Returns
// where the text stops: `to`, or the end of the line at a "{" never closed.
int ScriptHighlighter::formatTextRun(const QString& text, int from, int to)
{
    int i = from;
    while (i < to) {
        if (text[i] == u'{') {
            const int close = int(text.indexOf(u'}', i + 1));
            if (close < 0)
                return int(text.size());
            i = close + 1;
            continue;
        }
        const int start = i;
        while (i < to && text[i] != u'{')
            ++i;
        setFormat(start, i - start, m_text);
    }
    return to;
}

// A quoted text from its opening mark; returns the position after it.
int ScriptHighlighter::formatQuoted(const QString& text, int open)
{
    const int n = int(text.size());
    setFormat(open, 1, m_text);
    int i = open + 1;
    int runStart = i;
    while (i < n) {
        const QChar c = text[i];
        if (closesQuote(c)) {
            setFormat(runStart, i + 1 - runStart, m_text);
            return i + 1;
        }
        if (c == u'{') {
            setFormat(runStart, i - runStart, m_text);
            const int close = int(text.indexOf(u'}', i + 1));
            if (close < 0)
                return n;
            i = close + 1;
            runStart = i;
            continue;
        }
        ++i;
    }
    setFormat(runStart, n - runStart, m_text);
    return n;
}

void ScriptHighlighter::highlightCode(const QString& text)
{
    static const QString textWord = QStringLiteral("ТЕКСТ");
    const QSet<QString>& functions = Script::Keywords::functions();
    const QSet<QString>& reserved = Script::Keywords::all();
    const int n = int(text.size());
    QString lastWord;
    bool afterEquals = false;
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (opensQuote(c)) {
            i = formatQuoted(text, i);
            lastWord.clear();
            afterEquals = false;
        } else if (c == u'#') {
            setFormat(i, n - i, m_comment);
            break;
        } else if (c.isDigit()) {
            const int start = i++;
            while (i < n
                   && (text[i].isDigit()
                       || ((text[i] == u'.' || text[i] == u',') && i + 1 < n && text[i + 1].isDigit())))
                ++i;
            setFormat(start, i - start, m_number);
            lastWord.clear();
        } else if (startsWord(c)) {
            const int start = i++;
            while (i < n
                   && (text[i].isLetterOrNumber() || text[i] == u'_'
                       || (text[i] == u'-' && i + 1 < n && text[i + 1].isUpper())))
                ++i;
            const QString word = text.mid(start, i - start);
            if (inCapitals(word)) {
                if (functions.contains(word) && !(afterEquals && word == textWord))
                    setFormat(start, i - start, m_function);
                else if (reserved.contains(word))
                    setFormat(start, i - start, m_keyword);
            }
            if (afterEquals)
                lastWord = word;
            else
                lastWord.clear();
            afterEquals = false;
        } else if (c == u'=') {
            afterEquals = true;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else {
            lastWord.clear();
            afterEquals = false;
            ++i;
        }
    }
    setCurrentBlockState(lastWord == textWord ? InsideText : 0);
}

// Each record's part of this line gets a wave over the colour it has.
void ScriptHighlighter::markDiagnostics(int length)
{
    if (m_marks.isEmpty())
        return;
    const int p = currentBlock().position();
    for (const Mark& mark : std::as_const(m_marks)) {
        const int from = std::max(mark.from, p);
        const int to = std::min(mark.to, p + length);
        for (int position = from; position < to; ++position) {
            QTextCharFormat f = format(position - p);
            f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            f.setUnderlineColor(mark.warning ? warningWave : errorWave);
            setFormat(position - p, 1, f);
        }
    }
}
