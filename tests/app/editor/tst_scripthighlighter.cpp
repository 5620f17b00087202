#include "app/editor/EditorText.h"
#include "app/editor/ScriptHighlighter.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Counts the lines coloured, to tell a re-colouring from none.
class CountingHighlighter : public ScriptHighlighter
{
public:
    int blocks = 0;

protected:
    void highlightBlock(const QString& text) override
    {
        ++blocks;
        ScriptHighlighter::highlightBlock(text);
    }
};

QTextCharFormat formatAtPosition(const QTextDocument& doc, int position)
{
    const QTextBlock block = doc.findBlock(position);
    const int column = position - block.position();
    QTextCharFormat found;
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length)
            found = range.format;
    return found;
}

QTextCharFormat formatAt(const QTextDocument& doc, int line, int column)
{
    return formatAtPosition(doc, doc.findBlockByNumber(line).position() + column);
}

// Where each line of `text` starts.
QList<int> lineStarts(const QString& text)
{
    QList<int> starts{0};
    for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1))
        starts << int(i + 1);
    return starts;
}

QString kindOf(const QTextCharFormat& format)
{
    if (!format.hasProperty(QTextFormat::ForegroundBrush))
        return QStringLiteral("none");
    const QColor colour = format.foreground().color();
    if (colour == QColor(43, 87, 151) && format.fontWeight() == QFont::DemiBold)
        return QStringLiteral("keyword");
    if (colour == QColor(122, 79, 181))
        return QStringLiteral("function");
    if (colour == QColor(30, 123, 75))
        return QStringLiteral("text");
    if (colour == QColor(178, 94, 9))
        return QStringLiteral("number");
    if (colour == QColor(138, 148, 166) && format.fontItalic())
        return QStringLiteral("comment");
    return colour.name();
}

QVariantMap diagnostic(int line, int offset, int length, bool warning = false)
{
    return {{QStringLiteral("line"), line}, {QStringLiteral("offset"), offset},
            {QStringLiteral("length"), length}, {QStringLiteral("warning"), warning},
            {QStringLiteral("message"), QStringLiteral("x")}};
}

QColor waveAt(const QTextDocument& doc, int line, int column)
{
    const QTextCharFormat format = formatAt(doc, line, column);
    if (format.underlineStyle() != QTextCharFormat::WaveUnderline)
        return {};
    return format.underlineColor();
}

QVariant piece(int from, int to, bool warning)
{
    return QVariantMap{{"from", from}, {"to", to}, {"warning", warning}};
}

// `count` lines of `pattern`, its %1 the line's number.
QString numberedLines(const QString& pattern, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << pattern.arg(i);
    return lines.join(u'\n');
}

// A document laid out as in an editor (edits are reported only to a laid-out
// document), coloured once.
template <typename Highlighter = ScriptHighlighter>
struct Coloured {
    explicit Coloured(const QString& text) : doc(text)
    {
        doc.documentLayout();
        highlighter.setDocument(&doc);
        highlighter.rehighlight();
    }
    QTextDocument doc;
    Highlighter highlighter;
};

const QColor errorWave(217, 59, 59);
const QColor warningWave(217, 138, 31);

} // namespace

class TestScriptHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void colours_data();
    void colours();
    void waves();
    void overlappingRecordsLaterWins();
    void movedWaveLeavesItsOldLine();
    void equalListsChangeNothing();
    void editsReopenAndCloseTextBlocks();
    void movedChecksColourNoLineAgain();
    void marksOfTheLinesAsked();
    void newChecksColourTheLinesShown();
    void linesInBlocks_data();
    void linesInBlocks();
    void wavesOfLinesInBlocks();
};

// Each row: a source, then the line and the piece of it (its first
// occurrence at or after `from`) whose every character has the kind.
void TestScriptHighlighter::colours_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("kind");

    QTest::newRow("lower case") << "ако x" << 0 << "ако" << 0 << "none";
    QTest::newRow("title case") << "Ако x" << 0 << "Ако" << 0 << "none";
    QTest::newRow("mixed case") << "АКо x" << 0 << "АКо" << 0 << "none";
    QTest::newRow("keyword") << "АКО x > 1" << 0 << "АКО" << 0 << "keyword";
    QTest::newRow("function") << "y = МАКС(1; 2)" << 0 << "МАКС" << 0 << "function";
    QTest::newRow("predefined name") << "ПИШИ ЦЕЛ" << 0 << "ЦЕЛ" << 0 << "keyword";
    QTest::newRow("both sets: function") << "x = СУМА(a)" << 0 << "СУМА" << 0 << "function";
    QTest::newRow("both sets: СРЕДНО") << "СРЕДНО(a)" << 0 << "СРЕДНО" << 0 << "function";
    QTest::newRow("both sets: ПОДРЕДИ") << "ПОДРЕДИ a" << 0 << "ПОДРЕДИ" << 0 << "function";
    QTest::newRow("ТЕКСТ as a call") << "ПИШИ ТЕКСТ(x)" << 0 << "ТЕКСТ" << 0 << "function";
    QTest::newRow("ТЕКСТ after =") << "x = ТЕКСТ" << 0 << "ТЕКСТ" << 0 << "keyword";
    QTest::newRow("ТЕКСТ after = and a number") << "x = 2 ТЕКСТ" << 0 << "ТЕКСТ" << 0 << "keyword";
    QTest::newRow("ТЕКСТ after a field") << "x = ЦЕЛ.ТЕКСТ" << 0 << "ТЕКСТ" << 0 << "function";
    QTest::newRow("hyphenated word") << "ВЗЕМИ НАЙ-МНОГО 3" << 0 << "НАЙ-МНОГО" << 0 << "keyword";
    QTest::newRow("hyphen before lower case") << "НАЙ-много" << 0 << "НАЙ" << 0 << "none";
    QTest::newRow("word with underscore") << "x = ЧИСЛО_ТОЧКА(1)" << 0 << "ЧИСЛО_ТОЧКА" << 0 << "function";
    QTest::newRow("word ending in digits") << "x1 = 1" << 0 << "x1" << 0 << "none";
    QTest::newRow("number before a word") << "1x" << 0 << "1" << 0 << "number";
    QTest::newRow("word after a number") << "1АКО" << 0 << "АКО" << 0 << "keyword";
    QTest::newRow("decimal comma") << "x = 3,14" << 0 << "3,14" << 0 << "number";
    QTest::newRow("decimal point") << "x = 2.5" << 0 << "2.5" << 0 << "number";
    QTest::newRow("list without spaces") << "x = 1,2,3" << 0 << "1,2,3" << 0 << "number";
    QTest::newRow("comma before a space") << "f(3, 4)" << 0 << "," << 0 << "none";
    QTest::newRow("digits of another script") << "x = \u0663\u0664" << 0 << "\u0663\u0664" << 0 << "number";
    QTest::newRow("comment") << "АКО x # АКО и „т“" << 0 << "# АКО и „т“" << 0 << "comment";
    QTest::newRow("hash inside text") << "x = „а#б“ АКО" << 0 << "„а#б“" << 0 << "text";
    QTest::newRow("quoted text") << "x = „а{б}в“" << 0 << "„а" << 0 << "text";
    QTest::newRow("interpolation") << "x = „а{б}в“" << 0 << "{б}" << 0 << "none";
    QTest::newRow("after interpolation") << "x = „а{б}в“" << 0 << "в“" << 0 << "text";
    QTest::newRow("closing ”") << "“а” АКО" << 0 << "АКО" << 0 << "keyword";
    QTest::newRow("„ never closes") << "\"а„ АКО\" АКО" << 0 << "\"а„ АКО\"" << 0 << "text";
    QTest::newRow("unclosed interpolation") << "x = „а{б АКО" << 0 << "{б АКО" << 0 << "none";
    QTest::newRow("unclosed text") << "x = „отворен АКО\nАКО" << 0 << "„отворен АКО" << 0 << "text";
    QTest::newRow("unclosed text ends with its line") << "x = „отворен АКО\nАКО" << 1 << "АКО" << 0 << "keyword";
    QTest::newRow("other character") << "x = (ТЕКСТ)" << 0 << "ТЕКСТ" << 0 << "function";

    const QString block = QStringLiteral("x = ТЕКСТ # начало\n  ред {име} АКО\n\n  КРАЙ # не още\n  КРАЙ  \nАКО 1");
    QTest::newRow("block: opening ТЕКСТ") << block << 0 << "ТЕКСТ" << 0 << "keyword";
    QTest::newRow("block: text line") << block << 1 << "  ред " << 0 << "text";
    QTest::newRow("block: interpolation") << block << 1 << "{име}" << 0 << "none";
    QTest::newRow("block: capitals are text") << block << 1 << " АКО" << 0 << "text";
    QTest::newRow("block: КРАЙ with a comment") << block << 3 << "  КРАЙ # не още" << 0 << "text";
    QTest::newRow("block: closing КРАЙ") << block << 4 << "  КРАЙ  " << 0 << "keyword";
    QTest::newRow("block: code again") << block << 5 << "АКО" << 0 << "keyword";
    QTest::newRow("block: code number") << block << 5 << "1" << 0 << "number";
    const QString noBlock = QStringLiteral("x = „а“ ТЕКСТ\nАКО");
    QTest::newRow("text between = and ТЕКСТ") << noBlock << 1 << "АКО" << 0 << "keyword";
}

void TestScriptHighlighter::colours()
{
    QFETCH(QString, source);
    QFETCH(int, line);
    QFETCH(QString, piece);
    QFETCH(int, from);
    QFETCH(QString, kind);

    // A line to a block, and the lines in blocks as the editor holds them.
    for (const bool inBlocks : {false, true}) {
        QTextDocument doc(inBlocks ? EditorText::inBlocks(source) : source);
        ScriptHighlighter highlighter;
        highlighter.setDocument(&doc);
        highlighter.rehighlight(); // the framework's first pass waits for the event loop
        const int at = lineStarts(source).at(line);
        const int start = int(source.split(u'\n').at(line).indexOf(piece, from));
        QVERIFY2(start >= 0, qPrintable(piece));
        for (int i = start; i < start + piece.size(); ++i)
            QCOMPARE(kindOf(formatAtPosition(doc, at + i)) + " at " + QString::number(i) + (inBlocks ? " in blocks" : ""),
                     kind + " at " + QString::number(i) + (inBlocks ? " in blocks" : ""));
    }
}

void TestScriptHighlighter::waves()
{
    // Lines start at 0, 10, 19 and 30.
    QTextDocument doc(QStringLiteral("АКО x = 1\nПИШИ „а“\nx = МАКС()\nКРАЙ"));
    ScriptHighlighter highlighter;
    highlighter.setDocument(&doc);
    highlighter.setDiagnostics({diagnostic(1, 4, 0), diagnostic(0, 0, 3), QVariantMap{{"offset", 1}},
                                diagnostic(1, 9, 1), diagnostic(3, 26, 6, true), diagnostic(2, 100, 2)});

    // A length of 0 marks one character over its colour.
    QCOMPARE(waveAt(doc, 0, 4), errorWave);
    QVERIFY(!waveAt(doc, 0, 5).isValid());
    // No line, or a line of 0: not drawn.
    QVERIFY(!waveAt(doc, 0, 0).isValid());
    QVERIFY(!waveAt(doc, 0, 1).isValid());
    QCOMPARE(kindOf(formatAt(doc, 0, 0)), QStringLiteral("keyword"));
    // At a line break: nothing on either line.
    QVERIFY(!waveAt(doc, 0, 8).isValid());
    QVERIFY(!waveAt(doc, 1, 0).isValid());
    // Across lines 3 and 4: the end of one and the start of the other.
    QCOMPARE(waveAt(doc, 2, 7), warningWave);
    QCOMPARE(waveAt(doc, 2, 9), warningWave);
    QCOMPARE(waveAt(doc, 3, 0), warningWave);
    QCOMPARE(waveAt(doc, 3, 1), warningWave);
    QVERIFY(!waveAt(doc, 3, 2).isValid());
    QVERIFY(!waveAt(doc, 2, 6).isValid());
    QCOMPARE(kindOf(formatAt(doc, 3, 0)), QStringLiteral("keyword"));
    QCOMPARE(kindOf(formatAt(doc, 2, 7)), QStringLiteral("function"));
}

void TestScriptHighlighter::overlappingRecordsLaterWins()
{
    QTextDocument doc(QStringLiteral("АКО x"));
    ScriptHighlighter highlighter;
    highlighter.setDocument(&doc);
    highlighter.rehighlight();
    highlighter.setDiagnostics({diagnostic(1, 0, 3), diagnostic(1, 1, 1, true)});
    QCOMPARE(waveAt(doc, 0, 0), errorWave);
    QCOMPARE(waveAt(doc, 0, 1), warningWave);
    highlighter.setDiagnostics({diagnostic(1, 1, 1, true), diagnostic(1, 0, 3)});
    QCOMPARE(waveAt(doc, 0, 1), errorWave);
    // Cleared, the waves go and the colours stay.
    highlighter.setDiagnostics({});
    QVERIFY(!waveAt(doc, 0, 1).isValid());
    QCOMPARE(kindOf(formatAt(doc, 0, 1)), QStringLiteral("keyword"));
}

void TestScriptHighlighter::movedWaveLeavesItsOldLine()
{
    Coloured coloured(QStringLiteral("АКО x\nПИШИ y\nКРАЙ"));
    QTextDocument& doc = coloured.doc;
    ScriptHighlighter& highlighter = coloured.highlighter;
    highlighter.setDiagnostics({diagnostic(1, 0, 3)});
    QCOMPARE(waveAt(doc, 0, 0), errorWave);
    highlighter.setDiagnostics({diagnostic(3, 13, 4, true)});
    QVERIFY(!waveAt(doc, 0, 0).isValid());
    QCOMPARE(kindOf(formatAt(doc, 0, 0)), QStringLiteral("keyword"));
    QCOMPARE(waveAt(doc, 2, 0), warningWave);
    QCOMPARE(waveAt(doc, 2, 3), warningWave);
}

void TestScriptHighlighter::equalListsChangeNothing()
{
    QTextDocument doc(QStringLiteral("АКО x\nКРАЙ"));
    CountingHighlighter highlighter;
    highlighter.setDocument(&doc);
    highlighter.rehighlight();
    QSignalSpy changed(&highlighter, &ScriptHighlighter::diagnosticsChanged);
    const QVariantList list{diagnostic(1, 0, 3)};
    highlighter.setDiagnostics(list);
    QCOMPARE(changed.count(), 1);
    highlighter.blocks = 0;
    highlighter.setDiagnostics(QVariantList{diagnostic(1, 0, 3)});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(highlighter.blocks, 0);
    // A different list colours the lines again.
    highlighter.setDiagnostics(QVariantList{diagnostic(2, 6, 4)});
    QCOMPARE(changed.count(), 2);
    QVERIFY(highlighter.blocks > 0);

    QSignalSpy documents(&highlighter, &ScriptHighlighter::documentChanged);
    highlighter.setQuickDocument(nullptr);
    QCOMPARE(documents.count(), 0);
}

void TestScriptHighlighter::editsReopenAndCloseTextBlocks()
{
    QTextDocument doc(QStringLiteral("x = 1\n  АКО\nКРАЙ\nАКО"));
    doc.documentLayout(); // as in an editor: edits are reported only to a laid-out document
    ScriptHighlighter highlighter;
    highlighter.setDocument(&doc);
    QCoreApplication::processEvents(); // the first pass, queued by the framework
    QCOMPARE(kindOf(formatAt(doc, 1, 2)), QStringLiteral("keyword"));
    // Turning the first line into a ТЕКСТ assignment colours the next lines anew.
    QTextCursor cursor(&doc);
    cursor.setPosition(4);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    cursor.insertText(QStringLiteral("ТЕКСТ"));
    QCOMPARE(kindOf(formatAt(doc, 1, 2)), QStringLiteral("text"));
    QCOMPARE(doc.findBlockByNumber(0).userState(), ScriptHighlighter::InsideText);
    QCOMPARE(kindOf(formatAt(doc, 2, 0)), QStringLiteral("keyword"));
    QCOMPARE(doc.findBlockByNumber(2).userState(), 0);
    QCOMPARE(kindOf(formatAt(doc, 3, 0)), QStringLiteral("keyword"));
}

// A line typed above the checks moves all their offsets; the next list, of
// the same places, colours no line again, and each check keeps its place.
void TestScriptHighlighter::movedChecksColourNoLineAgain()
{
    Coloured<CountingHighlighter> coloured(numberedLines(QStringLiteral("x = %1 @"), 200));
    QTextDocument& doc = coloured.doc;
    CountingHighlighter& highlighter = coloured.highlighter;
    // A check on the "@" of every tenth line from the sixth, `above` lines down.
    const auto checks = [&doc](int above, int moved = -1) {
        QVariantList list;
        for (int line = 5; line < 200; line += 10) {
            const QTextBlock block = doc.findBlockByNumber(line + above);
            const int column = line == moved ? 0 : int(block.text().indexOf(u'@'));
            list << diagnostic(line + above + 1, block.position() + column, 1);
        }
        return list;
    };
    highlighter.setDiagnostics(checks(0));
    QCOMPARE(waveAt(doc, 15, 7), errorWave);

    QTextCursor(&doc).insertText(QStringLiteral("АКО x\n"));
    highlighter.blocks = 0;
    highlighter.setDiagnostics(checks(1));
    QCOMPARE(highlighter.blocks, 0);
    QCOMPARE(waveAt(doc, 16, 7), errorWave);
    QVERIFY(!waveAt(doc, 15, 7).isValid());
    // A check that moves within its line colours that line alone.
    highlighter.setDiagnostics(checks(1, 55));
    QCOMPARE(highlighter.blocks, 1);
    QCOMPARE(waveAt(doc, 56, 0), errorWave);
    QVERIFY(!waveAt(doc, 56, 7).isValid());
}

void TestScriptHighlighter::marksOfTheLinesAsked()
{
    // Lines start at 0, 6, 13, 17 and 21; the text ends at 25.
    Coloured coloured(QStringLiteral("АКО x\nПИШИ y\nа 1\nб 2\nКРАЙ"));
    QTextDocument& doc = coloured.doc;
    ScriptHighlighter& highlighter = coloured.highlighter;
    highlighter.setDiagnostics({diagnostic(1, 0, 3), diagnostic(5, 21, 4, true), diagnostic(5, 25, 1)});
    QCOMPARE(highlighter.marksIn(0, 5), QVariantList{piece(0, 3, false)});
    QCOMPARE(highlighter.marksIn(6, 20), QVariantList());
    // The check past the last character: a piece of no length at the end.
    QCOMPARE(highlighter.marksIn(17, 25), QVariantList({piece(21, 25, true), piece(25, 25, false)}));
    // A line break typed into the second line: the last line's piece moves with it.
    QTextCursor cursor(&doc);
    cursor.setPosition(10);
    cursor.insertText(QStringLiteral("\n"));
    QCOMPARE(highlighter.marksIn(0, 5), QVariantList{piece(0, 3, false)});
    QCOMPARE(highlighter.marksIn(22, 22), QVariantList{piece(22, 26, true)});
}

// New checks over a long text give every line its waves at once, but colour
// only the lines shown, the others as they come into view; a line coloured
// either way keeps its colours under its waves.
void TestScriptHighlighter::newChecksColourTheLinesShown()
{
    Coloured<CountingHighlighter> coloured(numberedLines(QStringLiteral("АКО x%1 = 1 @"), 2000));
    QTextDocument& doc = coloured.doc;
    CountingHighlighter& highlighter = coloured.highlighter;
    const auto at = [&doc](int line) { return doc.findBlockByNumber(line).position(); };
    const auto column = [&doc](int line) { return int(doc.findBlockByNumber(line).text().indexOf(u'@')); };
    QVariantList checks;
    for (int line = 0; line < 2000; ++line)
        checks << diagnostic(line + 1, at(line) + column(line), 1);
    highlighter.setShownFrom(at(1000));
    highlighter.setShownTo(at(1030));
    highlighter.blocks = 0;
    highlighter.setDiagnostics(checks);
    QVERIFY2(highlighter.blocks < 200, qPrintable(QString::number(highlighter.blocks)));
    for (const int line : {1000, 1015, 1030}) {
        QCOMPARE(waveAt(doc, line, column(line)), errorWave);
        QCOMPARE(kindOf(formatAt(doc, line, 0)), QStringLiteral("keyword"));
        QCOMPARE(kindOf(formatAt(doc, line, column(line) - 2)), QStringLiteral("number"));
    }
    // Out of view: the wave is known, the line not coloured yet.
    QVERIFY(!waveAt(doc, 10, column(10)).isValid());
    QCOMPARE(highlighter.marksIn(at(10), at(10)).size(), 1);

    // Scrolled down, the start told before the end: for a moment the end
    // stands before the start, and nothing past it is coloured meanwhile.
    highlighter.blocks = 0;
    highlighter.setShownFrom(at(1500));
    QVERIFY2(highlighter.blocks < 200, qPrintable(QString::number(highlighter.blocks)));
    QVERIFY(!waveAt(doc, 1900, column(1900)).isValid());
    highlighter.setShownTo(at(1530));
    QCOMPARE(waveAt(doc, 1515, column(1515)), errorWave);
    QVERIFY(!waveAt(doc, 1900, column(1900)).isValid());

    highlighter.setShownFrom(0);
    highlighter.setShownTo(at(20));
    QCOMPARE(waveAt(doc, 10, column(10)), errorWave);
    QCOMPARE(kindOf(formatAt(doc, 10, 0)), QStringLiteral("keyword"));

    // Cleared: the lines shown lose their waves at once, keeping their colours.
    highlighter.setDiagnostics({});
    QVERIFY(!waveAt(doc, 10, column(10)).isValid());
    QCOMPARE(kindOf(formatAt(doc, 10, 0)), QStringLiteral("keyword"));
    QCOMPARE(highlighter.marksIn(at(1015), at(1015)), QVariantList());
    highlighter.setShownFrom(at(1000));
    highlighter.setShownTo(at(1030));
    QVERIFY(!waveAt(doc, 1015, column(1015)).isValid());
    QCOMPARE(kindOf(formatAt(doc, 1015, 0)), QStringLiteral("keyword"));
}

// The editor holds a script's lines a few to a block; its document's plain
// text gives back the script as it was.
void TestScriptHighlighter::linesInBlocks_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("endsInBreak");
    QTest::addColumn<int>("blocks");

    const int rows = EditorText::RowsPerBlock;
    QTest::newRow("one line") << 1 << false << 1;
    QTest::newRow("one block full") << rows << false << 1;
    QTest::newRow("a line past a block") << rows + 1 << false << 2;
    // The break after the last line starts an empty line, here in a block of its own.
    QTest::newRow("ends in a line break") << rows << true << 2;
    QTest::newRow("ends in a line break inside a block") << rows - 1 << true << 1;
    QTest::newRow("many blocks") << 5 * rows + 3 << false << 6;
}

void TestScriptHighlighter::linesInBlocks()
{
    QFETCH(int, lines);
    QFETCH(bool, endsInBreak);
    QFETCH(int, blocks);

    QStringList text;
    for (int i = 0; i < lines; ++i)
        text << (i % 7 == 3 ? QString() : QStringLiteral("ред %1").arg(i));
    const QString script = text.join(u'\n') + (endsInBreak ? QStringLiteral("\n") : QString());
    const QString held = EditorText::inBlocks(script);
    QCOMPARE(held.size(), script.size());
    QTextDocument doc;
    doc.setPlainText(held);
    QCOMPARE(doc.blockCount(), blocks);
    QCOMPARE(doc.toPlainText(), script);
    QCOMPARE(EditorText::inBlocks(QString()), QString());
}

// Lines in one block are coloured one after the other, a text block carried
// from line to line and from block to block; a wave across lines is drawn
// as a piece on each line, and the pieces asked for are those of the lines
// asked for.
void TestScriptHighlighter::wavesOfLinesInBlocks()
{
    const int rows = EditorText::RowsPerBlock;
    QStringList lines = numberedLines(QStringLiteral("x%1 = 1"), 2 * rows).split(u'\n');
    lines[rows - 2] = QStringLiteral("т = ТЕКСТ");
    lines[rows - 1] = QStringLiteral("АКО не е код");
    lines[rows] = QStringLiteral("КРАЙ");
    const QString script = lines.join(u'\n');
    const QList<int> at = lineStarts(script);
    Coloured coloured(EditorText::inBlocks(script));
    QTextDocument& doc = coloured.doc;
    ScriptHighlighter& highlighter = coloured.highlighter;
    QCOMPARE(doc.blockCount(), 2);
    QCOMPARE(kindOf(formatAtPosition(doc, at[rows - 2] + 4)), QStringLiteral("keyword"));
    QCOMPARE(kindOf(formatAtPosition(doc, at[rows - 1])), QStringLiteral("text"));
    QCOMPARE(kindOf(formatAtPosition(doc, at[rows])), QStringLiteral("keyword"));
    QCOMPARE(kindOf(formatAtPosition(doc, at[rows + 2] - 2)), QStringLiteral("number"));
    QCOMPARE(kindOf(formatAtPosition(doc, at[3] + 5)), QStringLiteral("number"));

    // From the "1" of line 4 to the "x" of line 6; and one on line 10.
    highlighter.setDiagnostics({diagnostic(4, at[3] + 5, at[5] + 1 - (at[3] + 5)), diagnostic(10, at[9], 2, true)});
    QCOMPARE(waveAt(doc, 0, at[4]), errorWave); // the first character of line 5
    QVERIFY(!waveAt(doc, 0, at[6]).isValid());
    const QVariantList across{piece(at[3] + 5, at[4] - 1, false), piece(at[4], at[5] - 1, false),
                              piece(at[5], at[5] + 1, false)};
    QCOMPARE(highlighter.marksIn(at[3], at[5] + 2), across);
    QCOMPARE(highlighter.marksIn(at[4] + 2, at[4] + 3), QVariantList{across.at(1)});
    QCOMPARE(highlighter.marksIn(at[6], at[8]), QVariantList());
    QCOMPARE(highlighter.marksIn(at[0], at[rows - 1]),
             across + QVariantList{piece(at[9], at[9] + 2, true)});
}

QTEST_MAIN(TestScriptHighlighter)
#include "tst_scripthighlighter.moc"
