#include "app/editor/ScriptHighlighter.h"

#include "app/editor/EditorText.h"

#include "script/frontend/Keywords.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <numeric>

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

// The waves a block shows, from its start, in the order of the records, and
// those its characters' formats carry: behind while the line waits to be
// shown.
class ScriptHighlighter::LineMarks : public QTextBlockUserData
{
public:
    LineMarks(QList<Mark> marks, QList<Mark> formatted)
        : marks(std::move(marks)), formatted(std::move(formatted))
    {}
    QList<Mark> marks;
    QList<Mark> formatted;
};

ScriptHighlighter::ScriptHighlighter(QObject* parent)
    : QSyntaxHighlighter(parent), m_keyword(colour(QColor(43, 87, 151))),
      m_function(colour(QColor(122, 79, 181))), m_text(colour(QColor(30, 123, 75))),
      m_number(colour(QColor(178, 94, 9))), m_comment(colour(QColor(138, 148, 166)))
{
    m_keyword.setFontWeight(QFont::DemiBold);
    m_comment.setFontItalic(true);
    m_sign.setForeground(QColor(138, 148, 166));
    m_sign.setBackground(QColor(232, 236, 242));
}

void ScriptHighlighter::setQuickDocument(QQuickTextDocument* doc)
{
    if (doc == m_document)
        return;
    if (QTextDocument* old = document())
        disconnect(old, &QTextDocument::contentsChange, this, nullptr);
    m_document = doc;
    setDocument(doc ? doc->textDocument() : nullptr);
    // The waves lie on the text: a change of it moves them.
    if (QTextDocument* now = document())
        connect(now, &QTextDocument::contentsChange, this, &ScriptHighlighter::noteMarksChanged);
    emit documentChanged();
    noteMarksChanged();
}

void ScriptHighlighter::setDiagnostics(const QVariantList& diagnostics)
{
    if (diagnostics == m_diagnostics)
        return;
    m_diagnostics = diagnostics;
    m_marks.clear();
    m_marks.reserve(diagnostics.size());
    m_longestMark = 0;
    for (const QVariant& record : diagnostics) {
        const QVariantMap map = record.toMap();
        if (map.value(QStringLiteral("line")).toInt() < 1)
            continue;
        const int offset = map.value(QStringLiteral("offset")).toInt();
        const int length = std::max(1, map.value(QStringLiteral("length")).toInt());
        m_marks.append({offset, offset + length, map.value(QStringLiteral("warning")).toBool()});
        m_longestMark = std::max(m_longestMark, length);
    }
    m_marksByStart.resize(m_marks.size());
    std::iota(m_marksByStart.begin(), m_marksByStart.end(), 0);
    std::stable_sort(m_marksByStart.begin(), m_marksByStart.end(),
                     [this](int a, int b) { return m_marks.at(a).from < m_marks.at(b).from; });
    emit diagnosticsChanged();
    recolourChangedLines();
    noteMarksChanged();
}

QList<ScriptHighlighter::Mark> ScriptHighlighter::marksOnLine(int p, int length) const
{
    // Every record that reaches the line starts less than the longest record
    // before the line's end.
    const auto startsBefore = [this](int position) {
        return std::lower_bound(m_marksByStart.cbegin(), m_marksByStart.cend(), position,
                                [this](int index, int at) { return m_marks.at(index).from < at; });
    };
    QList<int> found;
    for (auto it = startsBefore(p - m_longestMark), end = startsBefore(p + length); it != end; ++it) {
        const Mark& mark = m_marks.at(*it);
        if (std::max(mark.from, p) < std::min(mark.to, p + length))
            found.append(*it);
    }
    std::sort(found.begin(), found.end());
    QList<Mark> pieces;
    pieces.reserve(found.size());
    for (const int index : std::as_const(found)) {
        const Mark& mark = m_marks.at(index);
        pieces.append({std::max(mark.from, p) - p, std::min(mark.to, p + length) - p, mark.warning});
    }
    return pieces;
}

// Every line takes its waves at once; only the lines whose waves differ are
// coloured again, and only those shown now: a long script is spared the
// layout of thousands of lines after a save, also when a line typed above
// the checks has moved their offsets.
void ScriptHighlighter::recolourChangedLines()
{
    QTextDocument* doc = document();
    if (!doc)
        return;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        auto* shown = static_cast<LineMarks*>(block.userData());
        QList<Mark> wanted = marksOnLine(block.position(), block.length() - 1);
        if ((shown ? shown->marks : QList<Mark>()) == wanted)
            continue;
        if (shown)
            shown->marks = std::move(wanted);
        else
            block.setUserData(new LineMarks(std::move(wanted), {}));
    }
    recolourShownLines();
}

void ScriptHighlighter::setShownFrom(int position)
{
    if (position == m_shownFrom)
        return;
    m_shownFrom = position;
    emit shownChanged();
    recolourShownLines();
}

void ScriptHighlighter::setShownTo(int position)
{
    if (position == m_shownTo)
        return;
    m_shownTo = position;
    emit shownChanged();
    recolourShownLines();
}

// The framework lays the document out again after each line it colours; the
// lines coloured here share one layout of their span.
void ScriptHighlighter::recolourShownLines()
{
    QTextDocument* doc = document();
    if (!doc || m_recolouring)
        return;
    // Lines either side of those shown: what is shown moves with typing
    // before the editor tells it again.
    constexpr int Margin = 40;
    const auto rows = [](const QTextBlock& block) {
        return int(block.text().count(QChar::LineSeparator)) + 1;
    };
    QTextBlock first = m_shownFrom <= 0 ? doc->begin() : doc->findBlock(m_shownFrom);
    if (!first.isValid())
        first = doc->lastBlock();
    for (int i = 0; i < Margin && first.previous().isValid(); i += rows(first))
        first = first.previous();
    QTextBlock last =
        m_shownTo >= doc->characterCount() ? doc->lastBlock() : doc->findBlock(std::max(0, m_shownTo));
    for (int i = 0; i < Margin && last.next().isValid(); i += rows(last))
        last = last.next();
    int from = -1;
    int to = -1;
    QList<QTextBlock> followed; // lines whose state changes, and with it the lines after them
    // While the editor tells the two ends one after the other, the end may
    // stand before the start: then nothing past the end is walked, not the
    // rest of a long script.
    for (QTextBlock block = first; block.isValid() && block.position() <= last.position();
         block = block.next()) {
        const auto* shown = static_cast<const LineMarks*>(block.userData());
        if (shown && shown->marks != shown->formatted) {
            if (recolourLine(block)) {
                from = from < 0 ? block.position() : from;
                to = block.position() + block.length();
            } else {
                followed.append(block);
            }
        }
        if (block == last)
            break;
    }
    if (from >= 0)
        doc->markContentsDirty(from, to - from);
    for (const QTextBlock& block : std::as_const(followed))
        rehighlightBlock(block);
}

bool ScriptHighlighter::recolourLine(const QTextBlock& block)
{
    QTextLayout* layout = block.layout();
    if (!layout || !layout->preeditAreaText().isEmpty())
        return false;
    Recolouring line{block, QList<QTextCharFormat>(block.length() - 1), -1};
    m_recolouring = &line;
    highlightBlock(block.text());
    m_recolouring = nullptr;
    if (line.state != block.userState())
        return false;
    // As the framework turns a line's formats into ranges.
    QList<QTextLayout::FormatRange> ranges;
    const QTextCharFormat none;
    for (int i = 0; i < line.formats.size();) {
        if (line.formats.at(i) == none) {
            ++i;
            continue;
        }
        QTextLayout::FormatRange range;
        range.start = i;
        range.format = line.formats.at(i);
        while (i < line.formats.size() && line.formats.at(i) == range.format)
            ++i;
        range.length = i - range.start;
        ranges.append(range);
    }
    layout->setFormats(ranges);
    return true;
}

void ScriptHighlighter::paint(int start, int count, const QTextCharFormat& format)
{
    start += m_rowStart;
    if (!m_recolouring) {
        setFormat(start, count, format);
        return;
    }
    QList<QTextCharFormat>& formats = m_recolouring->formats;
    const qsizetype end = std::min<qsizetype>(qsizetype(start) + count, formats.size());
    for (qsizetype i = std::max(0, start); i < end; ++i)
        formats[i] = format;
}

QTextCharFormat ScriptHighlighter::formatOf(int position) const
{
    if (!m_recolouring)
        return format(position);
    return position >= 0 && position < m_recolouring->formats.size() ? m_recolouring->formats.at(position)
                                                                     : QTextCharFormat();
}

int ScriptHighlighter::stateBefore() const
{
    if (!m_recolouring)
        return previousBlockState();
    const QTextBlock previous = m_recolouring->block.previous();
    return previous.isValid() ? previous.userState() : -1;
}

void ScriptHighlighter::setState(int state)
{
    if (m_recolouring)
        m_recolouring->state = state;
    else
        setCurrentBlockState(state);
}

QTextBlock ScriptHighlighter::lineBlock() const
{
    return m_recolouring ? m_recolouring->block : currentBlock();
}

QVariantList ScriptHighlighter::marksIn(int from, int to) const
{
    QVariantList pieces;
    for (const Piece& piece : piecesIn(from, to))
        pieces.append(QVariantMap{{QStringLiteral("from"), piece.from},
                                  {QStringLiteral("to"), piece.to},
                                  {QStringLiteral("warning"), piece.warning}});
    return pieces;
}

QList<ScriptHighlighter::Piece> ScriptHighlighter::piecesIn(int from, int to) const
{
    QTextDocument* doc = document();
    if (!doc)
        return {};
    QList<Piece> pieces;
    const auto piece = [&pieces](int a, int b, bool warning) { pieces.append({a, b, warning}); };
    // From the start of the row holding `from` to the end of the row holding `to`.
    const QTextBlock first = doc->findBlock(std::max(0, from));
    const int column = std::max(0, from - first.position());
    // (A search back from -1 would start at the end.)
    const int rowsFrom = first.position()
        + (column > 0 ? int(first.text().lastIndexOf(QChar::LineSeparator, column - 1) + 1) : 0);
    for (QTextBlock block = first; block.isValid() && block.position() <= to; block = block.next()) {
        const auto* shown = static_cast<const LineMarks*>(block.userData());
        if (!shown || shown->marks.isEmpty())
            continue;
        const QString text = block.text();
        const int at = block.position();
        qsizetype rowsTo = text.indexOf(QChar::LineSeparator, std::max(0, to - at));
        rowsTo = at + (rowsTo < 0 ? text.size() : rowsTo);
        for (const Mark& mark : shown->marks) {
            // A piece for each row the wave crosses.
            for (qsizetype a = mark.from; a < mark.to;) {
                qsizetype end = text.indexOf(QChar::LineSeparator, a);
                end = end < 0 ? mark.to : std::min<qsizetype>(end, mark.to);
                if (end > a && at + a >= rowsFrom && at + a <= rowsTo)
                    piece(at + int(a), at + int(end), mark.warning);
                a = end + 1;
            }
        }
    }
    // A check past the last character (the script stops mid-expression) has
    // nothing to lie under.
    const int end = doc->characterCount() - 1;
    if (to >= end) {
        for (const Mark& mark : std::as_const(m_marks)) {
            if (mark.from >= end) {
                piece(end, end, mark.warning);
                break;
            }
        }
    }
    return pieces;
}

// Told once per turn of the event loop, however many lines changed.
void ScriptHighlighter::noteMarksChanged()
{
    if (m_revisionQueued)
        return;
    m_revisionQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_revisionQueued = false;
            ++m_marksRevision;
            emit marksChanged();
        },
        Qt::QueuedConnection);
}

void ScriptHighlighter::highlightBlock(const QString& text)
{
    int state = stateBefore();
    for (qsizetype start = 0;;) {
        qsizetype end = text.indexOf(QChar::LineSeparator, start);
        if (end < 0)
            end = text.size();
        m_rowStart = int(start);
        state = highlightRow(text.mid(start, end - start), state);
        if (end == text.size())
            break;
        start = end + 1;
    }
    m_rowStart = 0;
    setState(state);
    markSigns(text);
    markDiagnostics(int(text.size()));
}

int ScriptHighlighter::highlightRow(const QString& text, int stateBefore)
{
    if (stateBefore != InsideText)
        return highlightCode(text);
    if (text.trimmed() == QStringLiteral("КРАЙ")) {
        paint(0, int(text.size()), m_keyword);
        return 0;
    }
    formatTextRun(text, 0, int(text.size()));
    return InsideText;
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
        paint(start, i - start, m_text);
    }
    return to;
}

// A quoted text from its opening mark; returns the position after it.
int ScriptHighlighter::formatQuoted(const QString& text, int open)
{
    const int n = int(text.size());
    paint(open, 1, m_text);
    int i = open + 1;
    int runStart = i;
    while (i < n) {
        const QChar c = text[i];
        if (closesQuote(c)) {
            paint(runStart, i + 1 - runStart, m_text);
            return i + 1;
        }
        if (c == u'{') {
            paint(runStart, i - runStart, m_text);
            const int close = int(text.indexOf(u'}', i + 1));
            if (close < 0)
                return n;
            i = close + 1;
            runStart = i;
            continue;
        }
        ++i;
    }
    paint(runStart, n - runStart, m_text);
    return n;
}

int ScriptHighlighter::highlightCode(const QString& text)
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
            paint(i, n - i, m_comment);
            break;
        } else if (c.isDigit()) {
            const int start = i++;
            while (i < n
                   && (text[i].isDigit()
                       || ((text[i] == u'.' || text[i] == u',') && i + 1 < n && text[i + 1].isDigit())))
                ++i;
            paint(start, i - start, m_number);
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
                    paint(start, i - start, m_function);
                else if (reserved.contains(word))
                    paint(start, i - start, m_keyword);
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
    return lastWord == textWord ? InsideText : 0;
}

void ScriptHighlighter::markSigns(const QString& text)
{
    const QTextBlock block = lineBlock();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (EditorText::isSign(text.at(i)) && EditorText::signAt(block, block.position() + int(i)))
            paint(int(i), 1, m_sign);
    }
}

// Each record's part of this line gets a wave over the colour it has; the
// line keeps what it was given.
void ScriptHighlighter::markDiagnostics(int length)
{
    QTextBlock block = lineBlock();
    const auto* shown = static_cast<const LineMarks*>(block.userData());
    if (m_marks.isEmpty() && !shown)
        return;
    const QList<Mark> marks = marksOnLine(block.position(), length);
    for (const Mark& mark : marks) {
        for (int position = mark.from; position < mark.to; ++position) {
            QTextCharFormat f = formatOf(position);
            f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            f.setUnderlineColor(mark.warning ? warningWave : errorWave);
            paint(position, 1, f);
        }
    }
    if (shown && shown->marks == marks && shown->formatted == marks)
        return;
    auto* given = marks.isEmpty() ? nullptr : new LineMarks(marks, marks);
    if (m_recolouring)
        block.setUserData(given);
    else
        setCurrentBlockUserData(given);
}
