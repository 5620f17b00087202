/*
 * Checks how TeX math source is turned into a tree of boxes, from single reading steps up to whole
 * laid-out formulas. The tests take one of two routes: one drives the parser directly and yields
 * finished atoms with their classes, the other lays a source out through MathFormula and yields
 * the finished box. Small helpers then unwrap lists, colours and glyphs so that a test can compare
 * code points, positions and sizes. Both routes store their trees in one shared list, which keeps
 * raw pointers into them valid. The math font has to be loaded first, because the expected metrics
 * come from it.
 */
#include "MathTestSupport.h"

#include "text/math/MathFormula.h"
#include "text/math/MathParser.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <array>

using namespace MathTeX;

// QTest's data columns hold their values by meta type. The macro has to stand at global scope,
// hence its place ahead of the anonymous namespace.
Q_DECLARE_METATYPE(MathTeX::Cls)
// What A, Z, a, z, 0 and 9 become in one alphabet.
using AlphabetEnds = std::array<char32_t, 6>;
// The alias is needed here: written out, the comma in std::array<char32_t, 6> would split the
// macro's argument in two.
Q_DECLARE_METATYPE(AlphabetEnds)

namespace {

constexpr double A = 20; // the base size of these tests: one em at display and text style

// Every tree made here lives to the end of the run, so raw pointers into it stay valid.
std::vector<BoxPtr>& keptAlive()
{
    // Nothing is ever removed. When the vector grows it moves the pointers, not the boxes, so
    // addresses taken earlier still hold.
    static std::vector<BoxPtr> boxes;
    return boxes;
}

// The atoms of a formula after finishing (classes fixed), with their list box.
struct Parsed {
    Atoms atoms;
    BoxPtr box;
    bool hadUnknown = false;
};

// Runs the parser by hand, so a test can look at atoms, classes and the unknown-command flag,
// which layout() does not hand out. Sources with top-level cells or rows are read as one flat list
// here, since stops are skipped.
Parsed parsed(const QString& tex, Style style = Style::Text)
{
    Parser parser(tex);
    Ctx ctx;
    ctx.size = A;
    ctx.style = style;
    Parsed result;
    for (;;) {
        // The body is empty because token() does the work: it appends to the atoms and may change
        // ctx, so a colour or style switch lasts into the following calls.
        while (parser.token(result.atoms, ctx)) {
        }
        // token() returns false at the end of the source and also at a stop such as a stray
        // closing brace, so the position tells the two apart.
        if (parser.pos >= parser.src.size())
            break;
        // Steps over the stray stop. Without this advance, token() would fail at the same place
        // again and the loop would not end.
        parser.skipStop();
    }
    // finish() settles the classes in these same atoms, so it has to run before a test reads cls:
    // the plus of "a+" is an Ord only afterwards.
    result.box = parser.finish(result.atoms);
    keptAlive().push_back(result.box);
    result.hadUnknown = parser.hadUnknown;
    return result;
}

// Lays out through MathFormula at base size A. The formula object is a temporary, so its box is
// stored before the statement ends; the pointer returned refers to that stored tree.
BoxPtr layout(const QString& tex, bool display = false)
{
    keptAlive().push_back(MathFormula(tex, display, A).box);
    return keptAlive().back();
}

// Gives null for a null pointer as well as for a box of another kind, so it serves both as a cast
// and as a test of type.
template <typename T>
const T* as(const BoxPtr& box)
{
    return dynamic_cast<const T*>(box.get());
}

// Looks at a box as a list. Anything else, null included, reads as one shared empty list, so a
// wrong tree shows up as a wrong item count. The reference points into the box, which must outlive
// it.
const HList& list(const BoxPtr& box)
{
    static const HList empty;
    const HList* l = as<HList>(box);
    return l ? *l : empty;
}

// The one box of a single-atom formula.
BoxPtr only(const QString& tex, bool display = false)
{
    // A formula with top-level rows is a Grid rather than a list. It therefore counts as having no
    // items and gives null, as does a formula of two or more atoms.
    const HList& l = list(layout(tex, display));
    return l.items.size() == 1 ? l.items.front().box : nullptr;
}

// Looks through nested colours but not into lists. The marker for other boxes makes a failed
// comparison say what went wrong.
QString glyphText(const BoxPtr& box)
{
    if (auto c = as<Colored>(box))
        return glyphText(c->child);
    const Glyph* g = as<Glyph>(box);
    return g ? g->text : QStringLiteral("<not a glyph>");
}

// The first glyph of a formula, looked for through groups and colours.
QString firstGlyph(const BoxPtr& box)
{
    if (auto c = as<Colored>(box))
        return firstGlyph(c->child);
    if (auto g = as<Glyph>(box))
        return g->text;
    if (auto l = as<HList>(box)) {
        // Searches depth first, from left to right. An item without a glyph in reach, such as a
        // kern or an empty group, gives an empty string and the search moves on.
        for (const auto& item : l->items) {
            const QString text = firstGlyph(item.box);
            if (!text.isEmpty())
                return text;
        }
    }
    // Boxes of other kinds, Scripts or Shift for instance, are not entered.
    return {};
}

QString goldenDir()
{
    // VELMORA_TEST_DIR has to be defined as a quoted string, because the compiler joins it to the
    // literal next to it.
    return QStringLiteral(VELMORA_TEST_DIR "/goldens");
}

} // namespace

// QTest calls each slot ending in _data first and then runs the slot of the same name once per
// row, with QFETCH reading the columns by name. Column names and types must therefore agree
// between the two.
class TestMathParser : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other slots, and a failure here stops the run. Widths and heights measured
    // with some other font would make the later comparisons meaningless.
    void initTestCase() { QVERIFY(MathTest::loadMathFont()); }

    // --- Reading --------------------------------------------------------------

    void readingPrimitives()
    {
        // peekCommand() leaves the position alone, which is why the same name can be read again
        // right after it.
        Parser p(QStringLiteral("\\alpha2\\,x"));
        QCOMPARE(p.peekCommand(), QStringLiteral("alpha"));
        QCOMPARE(p.readCommand(), QStringLiteral("alpha"));
        // One backslash and five letters have been consumed; the digit ends the name.
        QCOMPARE(p.pos, 6);
        QCOMPARE(p.readRaw(), QStringLiteral("2"));
        // A backslash with a punctuation mark is one unit, so both characters come back together.
        QCOMPARE(p.readRaw(), QStringLiteral("\\,"));

        // The outer braces are stripped and the inner pair is kept. The escaped brace does not
        // count towards nesting, so the argument ends at the brace after c. A group left open runs
        // to the end of the source, and reading at the end gives an empty string.
        Parser raw(QStringLiteral(" {a{b}\\}c} {open"));
        QCOMPARE(raw.readRaw(), QStringLiteral("a{b}\\}c"));
        QCOMPARE(raw.readRaw(), QStringLiteral("open"));
        QCOMPARE(raw.pos, raw.src.size());
        QCOMPARE(raw.readRaw(), QString());

        // A closing bracket inside braces does not end the argument. The first read leaves the
        // position on x, where the second fails without moving, so one step forward reaches the
        // next bracket. That one is never closed and takes the rest.
        Parser opt(QStringLiteral("[a{]}b]x[never"));
        QString out;
        QVERIFY(opt.readOptional(&out));
        QCOMPARE(out, QStringLiteral("a{]}b"));
        QVERIFY(!opt.readOptional(&out));
        opt.pos += 1;
        QVERIFY(opt.readOptional(&out));
        QCOMPARE(out, QStringLiteral("never"));

        // Blanks between delimiters are skipped. Zero stands for three cases here: the null
        // delimiter ".", an unknown command and the end of the source. A typed "<" gives the same
        // code point as \langle.
        Parser delims(QStringLiteral(". < \\| \\vert \\langle \\nothing ("));
        QCOMPARE(uint(delims.readDelim()), 0u);
        QCOMPARE(uint(delims.readDelim()), 0x27E8u);
        QCOMPARE(uint(delims.readDelim()), 0x2016u);
        QCOMPARE(uint(delims.readDelim()), 0x7Cu);
        QCOMPARE(uint(delims.readDelim()), 0x27E8u);
        QCOMPARE(uint(delims.readDelim()), 0u);
        QCOMPARE(uint(delims.readDelim()), uint('('));
        QCOMPARE(uint(delims.readDelim()), 0u);
    }

    void stops_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::addColumn<bool>("stop");
        QTest::newRow("end") << "" << true;
        QTest::newRow("amp") << "&x" << true;
        QTest::newRow("brace") << "}x" << true;
        QTest::newRow("rows") << "\\\\x" << true;
        QTest::newRow("right") << "\\right)" << true;
        // Guards against matching by prefix: \rightarrow begins with the letters of \right but
        // must be read as an ordinary command.
        QTest::newRow("rightarrow") << "\\rightarrow" << false;
        QTest::newRow("cr") << "\\cr" << true;
        QTest::newRow("letter") << "x" << false;
    }

    void stops()
    {
        QFETCH(QString, tex);
        QFETCH(bool, stop);
        QCOMPARE(Parser(tex).atStop(), stop);
    }

    // Cells and rows count when they belong to the formula itself. Those inside braces or an
    // environment belong to that inner part, and \& is a printed character.
    void topLevelRows_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::addColumn<bool>("rows");
        QTest::newRow("cell") << "a&b" << true;
        QTest::newRow("row") << "a\\\\b" << true;
        QTest::newRow("environment") << "\\begin{matrix}a&b\\end{matrix}" << false;
        QTest::newRow("braced") << "{a&b}" << false;
        QTest::newRow("escaped amp") << "a\\&b" << false;
        // After \end the scan is back at the outer level, so this row break counts again.
        QTest::newRow("after environment") << "\\begin{matrix}a\\end{matrix}\\\\b" << true;
    }

    void topLevelRows()
    {
        QFETCH(QString, tex);
        QFETCH(bool, rows);
        QCOMPARE(Parser(tex).hasTopLevelRows(), rows);
    }

    // --- Atoms, scripts, primes and spacing --------------------------------------

    void emptySources()
    {
        // A null string and a source of blanks both give a real, empty list rather than a null
        // box, so callers can read its metrics without a check.
        for (const QString& tex : {QString(), QStringLiteral("  \t\n")}) {
            const BoxPtr box = layout(tex);
            QVERIFY(as<HList>(box));
            QVERIFY(list(box).items.empty());
            // QCOMPARE's tolerance for doubles is relative, so against 0.0 it asks for exactly
            // zero.
            QCOMPARE(box->width, 0.0);
            QCOMPARE(box->height, 0.0);
            QCOMPARE(box->depth, 0.0);
        }
    }

    void scripts()
    {
        // A script mark with nothing after it still makes a Scripts box, with an empty list as its
        // superscript.
        auto s = as<Scripts>(only("x^"));
        QVERIFY(s && s->sup && !s->sub);
        QVERIFY(list(s->sup).items.empty());

        // A script with no base gets a plain Box to hang on, so base is not null.
        s = as<Scripts>(only("^2"));
        QVERIFY(s);
        QCOMPARE(MathTest::kindName(*s->base), QStringLiteral("Box"));

        // Of two superscripts on one atom the last wins: 0x1D44F is the italic b, one past the
        // italic a at 0x1D44E. Subscripts behave the same way.
        s = as<Scripts>(only("x^a^b"));
        QCOMPARE(glyphText(list(s->sup).items.at(0).box), str(0x1D44F));
        s = as<Scripts>(only("x_a_b"));
        QVERIFY(!s->sup);
        QCOMPARE(glyphText(list(s->sub).items.at(0).box), str(0x1D44F));

        // Scripts are set smaller; a subscript of a character atom hangs below it.
        s = as<Scripts>(only("x_1"));
        // With A at 20 the subscript is set at 14 points, and it hangs at least 3 below the
        // baseline.
        QCOMPARE(as<Glyph>(list(s->sub).items.at(0).box)->font.pointSizeF(), 0.7 * A);
        QVERIFY(s->subShift >= 0.15 * A);
    }

    void primes()
    {
        const Parsed p = parsed(QStringLiteral("f''"));
        // Primes join the nucleus of the letter before them and make neither an atom nor a
        // superscript of their own.
        QCOMPARE(p.atoms.size(), std::size_t(1));
        const HList& nucleus = list(p.atoms.front().nucleus);
        QCOMPARE(nucleus.items.size(), std::size_t(2));
        // Two typed marks become the single double-prime glyph, placed 0.05 * 20 = 1 after the
        // letter's width.
        QCOMPARE(glyphText(nucleus.items[1].box), str(0x2033));
        QCOMPARE(nucleus.items[1].x, nucleus.items[0].box->width + 0.05 * A);
        // Five marks end up as the triple-prime glyph, the highest form expected here.
        QCOMPARE(glyphText(list(parsed(QStringLiteral("f'''''")).atoms.front().nucleus).items[1].box),
                 str(0x2034));
        const Parsed squared = parsed(QStringLiteral("f'^2"));
        // Since the prime sits in the nucleus, the superscript slot is still free for the 2.
        QVERIFY(squared.atoms.front().sup);
        QCOMPARE(list(squared.atoms.front().nucleus).items.size(), std::size_t(2));
    }

    // A sign is binary when it has an operand on each side. At either end, before a relation or
    // after an opening delimiter it falls back to an ordinary atom, which takes away the space
    // around it.
    void binaryClasses_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::addColumn<int>("index");
        QTest::addColumn<Cls>("cls");
        QTest::newRow("leading plus") << "+a" << 0 << Cls::Ord;
        QTest::newRow("trailing plus") << "a+" << 1 << Cls::Ord;
        QTest::newRow("plus before relation") << "a+=b" << 1 << Cls::Ord;
        QTest::newRow("plus after open") << "(+a" << 1 << Cls::Ord;
        QTest::newRow("binary minus") << "a-b" << 1 << Cls::Bin;
        // The bold group adds its two letters as separate atoms, which puts the plus at index 2.
        QTest::newRow("bold letters") << "\\mathbf{ab}+c" << 2 << Cls::Bin;
    }

    void binaryClasses()
    {
        QFETCH(QString, tex);
        QFETCH(int, index);
        QFETCH(Cls, cls);
        QCOMPARE(parsed(tex).atoms.at(index).cls, cls);
    }

    void spacing()
    {
        const HList& text = list(layout("a-b"));
        // A typed hyphen becomes the minus sign U+2212.
        QCOMPARE(glyphText(text.items[1].box), str(0x2212));
        // Four mu on each side of a binary sign: 4 * 20 / 18, about 4.44.
        QCOMPARE(text.items[1].x, text.items[0].box->width + 4 * A / 18);
        QCOMPARE(text.items[2].x, text.items[1].x + text.items[1].box->width + 4 * A / 18);

        const Parsed script = parsed(QStringLiteral("\\scriptstyle a-b"));
        const HList& small = list(script.box);
        // In script style the space around a binary sign is dropped, so the minus starts right
        // where the letter ends.
        QCOMPARE(small.items[1].x, small.items[0].box->width);

        const HList& rel = list(layout("a=b"));
        // A relation gets five mu, about 5.56, in place of the four of a binary sign.
        QCOMPARE(rel.items[1].x, rel.items[0].box->width + 5 * A / 18);
    }

    void groupsAndStrays()
    {
        // The stray closing brace is skipped and parsing goes on, so b is not lost. A group still
        // open at the end of the source is closed there.
        const HList& l = list(layout("a}b"));
        QCOMPARE(l.items.size(), std::size_t(2));
        const BoxPtr open = only("{a");
        QVERIFY(as<HList>(open));
        QCOMPARE(list(open).items.size(), std::size_t(1));
    }

    void lettersAndWords()
    {
        // A run of Cyrillic letters is kept together as one glyph box and set in a text font,
        // where Latin letters become one math italic atom each.
        const BoxPtr word = only(QStringLiteral("скорост"));
        QCOMPARE(glyphText(word), QStringLiteral("скорост"));
        QCOMPARE(as<Glyph>(word)->font.families().at(1), QStringLiteral("STIX Two Text"));
        QCOMPARE(glyphText(only(QStringLiteral("α"))), str(0x1D6FC));
        QCOMPARE(glyphText(only(QStringLiteral("\\alpha"))), str(0x1D6FC));
        // The double-struck R lies outside the main alphabet block, at U+211D, so a plain offset
        // from the letter A would miss it.
        QCOMPARE(glyphText(only(QStringLiteral("\\mathbb{R}"))), str(0x211D));
        QCOMPARE(glyphText(only(QStringLiteral("\\boldsymbol\\alpha"))), str(0x1D736));
        // A switch such as \bf ends with its group: a comes out bold, while b is italic again.
        const HList& bf = list(layout(QStringLiteral("{\\bf a}b")));
        QCOMPARE(glyphText(list(bf.items[0].box).items[0].box), str(0x1D41A));
        QCOMPARE(glyphText(bf.items[1].box), str(0x1D44F));
    }

    void alphabets_data()
    {
        // Each alphabet's first and last code points of each kind, or the
        // holes filled from the Letterlike Symbols.
        using Ends = AlphabetEnds;
        const Ends upright{'A', 'Z', 'a', 'z', '0', '9'};
        const Ends italic{0x1D434, 0x1D44D, 0x1D44E, 0x1D467, '0', '9'};
        const Ends bold{0x1D400, 0x1D419, 0x1D41A, 0x1D433, 0x1D7CE, 0x1D7D7};
        const Ends boldItalic{0x1D468, 0x1D481, 0x1D482, 0x1D49B, 0x1D7CE, 0x1D7D7};
        const Ends sans{0x1D5A0, 0x1D5B9, 0x1D5BA, 0x1D5D3, 0x1D7E2, 0x1D7EB};
        const Ends mono{0x1D670, 0x1D689, 0x1D68A, 0x1D6A3, 0x1D7F6, 0x1D7FF};
        const Ends script{0x1D49C, 0x1D4B5, 0x1D4B6, 0x1D4CF, '0', '9'};
        const Ends doubleStruck{0x1D538, 0x2124, 0x1D552, 0x1D56B, 0x1D7D8, 0x1D7E1};
        const Ends fraktur{0x1D504, 0x2128, 0x1D51E, 0x1D537, '0', '9'};
        QTest::addColumn<QString>("format"); // %1: the character
        QTest::addColumn<Ends>("ends");
        const std::pair<const char*, Ends> commands[] = {
            {"mathrm", upright},   {"mathup", upright},         {"mathnormal", italic}, {"mathit", italic},
            {"mathbf", bold},      {"mathsf", sans},            {"mathtt", mono},       {"mathcal", script},
            {"mathscr", script},   {"mathbb", doubleStruck},    {"Bbb", doubleStruck},  {"mathfrak", fraktur},
            {"boldsymbol", boldItalic}, {"bm", boldItalic},     {"pmb", boldItalic},
        };
        // Passing both strings to one arg() call replaces them in a single pass, so the inserted
        // %1 survives for the second test slot to fill. "\\%1{%2}" becomes "\\mathrm{%1}" here and
        // "\\mathrm{A}" there.
        for (const auto& [name, ends] : commands)
            QTest::newRow(name) << QStringLiteral("\\%1{%2}").arg(QLatin1String(name), QStringLiteral("%1")) << ends;
        const std::pair<const char*, Ends> switches[] = {
            {"rm", upright}, {"bf", bold}, {"it", italic}, {"cal", script}, {"sf", sans}, {"tt", mono},
        };
        // The blank before %1 is needed: without it the letter typed would run into the command
        // name, and \bfA would be read instead of \bf.
        for (const auto& [name, ends] : switches)
            QTest::newRow(name) << QStringLiteral("{\\%1 %2}").arg(QLatin1String(name), QStringLiteral("%1")) << ends;
    }

    void alphabets()
    {
        QFETCH(QString, format);
        QFETCH(AlphabetEnds, ends);
        // The order has to match that of AlphabetEnds, because both are read with the same index.
        const char typed[] = {'A', 'Z', 'a', 'z', '0', '9'};
        for (int i = 0; i < 6; ++i) {
            const QString tex = format.arg(QLatin1Char(typed[i]));
            QCOMPARE(firstGlyph(layout(tex)), str(ends[size_t(i)]));
        }
    }

    void unknownCommands()
    {
        const Parsed p = parsed(QStringLiteral("\\foo{x}"));
        QVERIFY(p.hadUnknown);
        // The unknown name becomes one red atom, shown with its backslash, and its braces are read
        // as an ordinary group after it.
        QCOMPARE(p.atoms.size(), std::size_t(2));
        const Colored* red = as<Colored>(p.atoms[0].nucleus);
        QVERIFY(red);
        QCOMPARE(red->color, QColor(179, 38, 30));
        QCOMPARE(glyphText(red->child), QStringLiteral("\\foo"));
        // The red wins over a colour of the context.
        const Parsed coloured = parsed(QStringLiteral("\\color{blue}\\foo"));
        // The outer box carries the blue of the context and the inner one the red, and the colour
        // nearest the glyph is the one that counts.
        QCOMPARE(as<Colored>(as<Colored>(coloured.atoms[0].nucleus)->child)->color, QColor(179, 38, 30));
        // A backslash at the very end names no command, so it is neither reported as unknown nor
        // turned into an atom.
        QVERIFY(!parsed(QStringLiteral("x\\")).hadUnknown);
        QCOMPARE(parsed(QStringLiteral("x\\")).atoms.size(), std::size_t(1));
    }

    // Whether scripts stack above and below depends on the operator and the style: a sum stacks in
    // display and an integral does not. \limits and \nolimits override that, and a brace stacks
    // its label even inline.
    void limits_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::addColumn<bool>("display");
        QTest::addColumn<bool>("limits");
        QTest::newRow("sum display") << "\\sum_{k=1}^n" << true << true;
        QTest::newRow("sum inline") << "\\sum_{k=1}^n" << false << false;
        QTest::newRow("sum nolimits") << "\\sum\\nolimits_{k=1}^n" << true << false;
        QTest::newRow("integral display") << "\\int_0^1" << true << false;
        QTest::newRow("integral limits") << "\\int\\limits_0^1" << true << true;
        QTest::newRow("typed sum") << QString::fromUtf8("∑_k") << true << true;
        QTest::newRow("lim") << "\\lim_{x\\to0}" << true << true;
        QTest::newRow("sin") << "\\sin^2" << true << false;
        QTest::newRow("operatorname star") << "\\operatorname*{arg\\,max}_x" << true << true;
        QTest::newRow("operatorname") << "\\operatorname{rank}_x" << true << false;
        QTest::newRow("overbrace inline") << "\\overbrace{a+b}^{n}" << false << true;
        QTest::newRow("mathop") << "\\mathop{T}_x" << true << true;
    }

    void limits()
    {
        QFETCH(QString, tex);
        QFETCH(bool, display);
        QFETCH(bool, limits);
        const BoxPtr box = only(tex, display);
        QCOMPARE(bool(as<Limits>(box)), limits);
        // Both kinds are checked, so a null box or one of some third kind cannot pass for "not
        // limits".
        QCOMPARE(bool(as<Scripts>(box)), !limits);
    }

    void bigOperators()
    {
        const Shift* sum = as<Shift>(only("\\sum", true));
        QVERIFY(sum);
        // The glyph itself is set larger in display: 28 points for a sum and 34 for an integral,
        // against 20 for the inline integral.
        QCOMPARE(as<Glyph>(sum->child)->font.pointSizeF(), 1.4 * A);
        const Shift* integral = as<Shift>(only("\\int", true));
        QCOMPARE(as<Glyph>(integral->child)->font.pointSizeF(), 1.7 * A);
        QCOMPARE(as<Glyph>(as<Shift>(only("\\int"))->child)->font.pointSizeF(), A);
        // Centred on the axis.
        QCOMPARE((sum->height - sum->depth) / 2, 0.25 * A);
    }

    // --- Commands ---------------------------------------------------------------

    void fractions()
    {
        // Without braces each argument is a single character, so "12" gives 1 over 2.
        const Parsed half = parsed(QStringLiteral("\\frac12"));
        QCOMPARE(half.atoms.front().cls, Cls::Inner);
        const Frac* f = as<Frac>(half.atoms.front().nucleus);
        QCOMPARE(glyphText(list(f->num).items[0].box), QStringLiteral("1"));
        QCOMPARE(glyphText(list(f->den).items[0].box), QStringLiteral("2"));

        // \dfrac inside a script keeps display shifts and sizes.
        const Scripts* s = as<Scripts>(only("x^{\\dfrac{a}{b}}"));
        const Frac* d = as<Frac>(list(s->sup).items[0].box);
        // The enclosing script is at 14 points, yet \dfrac goes back to 20 and raises the
        // numerator by at least 13.54.
        QVERIFY(d->numShift >= 0.677 * A);
        QCOMPARE(as<Glyph>(list(d->num).items[0].box)->font.pointSizeF(), A);

        // \tfrac in display: text shifts, script parts.
        const Frac* t = as<Frac>(only("\\tfrac{a}{b}", true));
        QCOMPARE(as<Glyph>(list(t->num).items[0].box)->font.pointSizeF(), 0.7 * A);
        QVERIFY(t->numShift < 0.677 * A);

        const Parsed binom = parsed(QStringLiteral("\\binom{n}{k}"));
        QCOMPARE(binom.atoms.front().cls, Cls::Ord);
        const HList& fenced = list(binom.atoms.front().nucleus);
        // The three items are the left delimiter, a fraction whose rule is 0 and the right
        // delimiter.
        QCOMPARE(fenced.items.size(), std::size_t(3));
        QCOMPARE(as<Frac>(fenced.items[1].box)->rule, 0.0);
    }

    void delimiters()
    {
        const HList& open = list(only("\\left( x \\right."));
        // The null delimiter leaves a kern of 0.12 * 20 = 2.4. A \left that is never closed ends
        // in the same way as one closed by "\right.".
        QCOMPARE(as<Kern>(open.items.back().box)->width, 0.12 * A);
        const HList& unclosed = list(only("\\left( x"));
        QCOMPARE(as<Kern>(unclosed.items.back().box)->width, 0.12 * A);

        const HList& middle = list(only("\\left( a \\middle| b \\right)"));
        QCOMPARE(middle.items.size(), std::size_t(5));
        // \middle gets three mu, about 3.33, on each side. The five items are the fence, a, the
        // bar, b and the other fence.
        const double mu3 = 3 * A / 18;
        QCOMPARE(middle.items[2].x, middle.items[1].x + middle.items[1].box->width + mu3);
        QCOMPARE(middle.items[3].x, middle.items[2].x + middle.items[2].box->width + mu3);
        QCOMPARE(parsed(QStringLiteral("\\left(x\\right)")).atoms.front().cls, Cls::Inner);

        // The suffix sets the class: none gives Ord, l Open, m Rel and r Close. Size is separate:
        // \big is 24 tall in all and \Big is 36.
        const Parsed big = parsed(QStringLiteral("\\big( \\bigl( \\bigm| \\Bigr]"));
        QCOMPARE(big.atoms[0].cls, Cls::Ord);
        QCOMPARE(big.atoms[1].cls, Cls::Open);
        QCOMPARE(big.atoms[2].cls, Cls::Rel);
        QCOMPARE(big.atoms[3].cls, Cls::Close);
        const Stretched* stretched = as<Stretched>(big.atoms[0].nucleus);
        QVERIFY(stretched);
        QCOMPARE(stretched->height + stretched->depth, 1.2 * A);
        const Stretched* bar = as<Stretched>(big.atoms[2].nucleus);
        // The bar grows in height alone and keeps its natural width.
        QCOMPARE(bar->scaleX, 1.0);
        QCOMPARE(as<Stretched>(big.atoms[3].nucleus)->height + as<Stretched>(big.atoms[3].nucleus)->depth,
                 1.8 * A);
    }

    void texts()
    {
        const HList& t = list(only(QStringLiteral("\\text{a---b \\{c\\} $x^2$}")));
        // The empty text after the closing $ adds nothing.
        QCOMPARE(t.items.size(), std::size_t(2));
        QCOMPARE(glyphText(t.items[0].box), QStringLiteral("a") + QChar(0x2014) + QStringLiteral("b c "));
        // The dollars switch back to math inside the text, so the second item is a list of its own
        // holding the scripts.
        QVERIFY(as<Scripts>(list(t.items[1].box).items[0].box));
        const HList& other = list(only(QStringLiteral("\\text{a--b~c\\,d \\textbf{e}}")));
        // Two hyphens make an en dash, ~ a no-break space and \, a thin space. The letter of the
        // nested \textbf joins the same run, so one glyph box holds it all.
        QCOMPARE(glyphText(other.items[0].box),
                 QStringLiteral("a") + QChar(0x2013) + QStringLiteral("b") + QChar(0xA0)
                     + QStringLiteral("c") + QChar(0x2009) + QStringLiteral("d e"));
        QCOMPARE(as<Glyph>(list(only(QStringLiteral("\\textbf{b}"))).items[0].box)->font.weight(),
                 QFont::Bold);
        // The math inside the text has to pass its unknown-command flag up to the outer parser.
        QVERIFY(parsed(QStringLiteral("\\text{$\\foo$}")).hadUnknown);
    }

    void colours()
    {
        const Parsed p = parsed(QStringLiteral("\\color{red} x {\\color{blue} y} z"));
        QCOMPARE(as<Colored>(p.atoms[0].nucleus)->color, QColor(Qt::red));
        // The blue applies up to the end of its group, so z is red again. The group itself still
        // stands inside the red of the context.
        const HList& group = list(as<Colored>(p.atoms[1].nucleus)->child);
        QCOMPARE(as<Colored>(group.items[0].box)->color, QColor(Qt::blue));
        QCOMPARE(as<Colored>(p.atoms[2].nucleus)->color, QColor(Qt::red));

        // An unknown colour name leaves the atom without a colour box rather than with some
        // default colour.
        QVERIFY(!as<Colored>(parsed(QStringLiteral("\\color{nonsense} x")).atoms[0].nucleus));
        // RGB takes channels from 0 to 255 and rgb from 0 to 1; both give plain red. In "red!50"
        // the part from the exclamation mark on has no effect.
        QCOMPARE(as<Colored>(parsed(QStringLiteral("\\color[RGB]{255,0,0} x")).atoms[0].nucleus)->color,
                 QColor(Qt::red));
        QCOMPARE(as<Colored>(parsed(QStringLiteral("\\color[rgb]{1,0,0} x")).atoms[0].nucleus)->color,
                 QColor(Qt::red));
        QCOMPARE(as<Colored>(parsed(QStringLiteral("\\color{red!50} x")).atoms[0].nucleus)->color,
                 QColor(Qt::red));
        const Parsed tc = parsed(QStringLiteral("\\textcolor{#00ff00}{ab} c"));
        // Unlike a braced group, the argument of \textcolor adds a and b as separate atoms, and
        // the colour ends before c.
        QCOMPARE(tc.atoms.size(), std::size_t(3));
        QVERIFY(as<Colored>(tc.atoms[1].nucleus));
        QVERIFY(!as<Colored>(tc.atoms[2].nucleus));
    }

    void lengths_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::addColumn<double>("width");
        // A mu is an eighteenth of an em, so 3mu comes to 3 * 20 / 18, about 3.33.
        QTest::newRow("mkern") << "\\mkern3mu" << 3 * A / 18;
        // A point counts as a tenth of an em whatever the base size, so -2pt is -4 here. Negative
        // lengths are kept as they are.
        QTest::newRow("kern pt") << "\\kern-2pt" << -0.2 * A;
        QTest::newRow("hspace em") << "\\hspace{1em}" << A;
        // One ex is 0.431 em, so 2ex comes to 17.24.
        QTest::newRow("hspace star ex") << "\\hspace*{2ex}" << 0.862 * A;
        QTest::newRow("quad") << "\\quad" << A;
        QTest::newRow("negative thin") << "\\!" << -3 * A / 18;
        QTest::newRow("tilde") << "~" << A / 3;
        // At 28.45 points to the centimetre and ten points to the em, this is 56.9.
        QTest::newRow("cm") << "\\hskip 1cm" << 2.845 * A;
    }

    void lengths()
    {
        QFETCH(QString, tex);
        QFETCH(double, width);
        const Parsed p = parsed(tex);
        QCOMPARE(p.atoms.size(), std::size_t(1));
        QVERIFY(p.atoms[0].isSpace);
        QCOMPARE(p.atoms[0].nucleus->width, width);
    }

    void kernWithoutLength()
    {
        const Parsed p = parsed(QStringLiteral("\\kern x"));
        QCOMPARE(p.atoms.size(), std::size_t(2));
        // With no length to read, \kern leaves a space of width zero and does not swallow the x.
        QCOMPARE(p.atoms[0].nucleus->width, 0.0);
        QCOMPARE(glyphText(p.atoms[1].nucleus), str(0x1D465));
    }

    void negations()
    {
        const Parsed ne = parsed(QStringLiteral("\\not="));
        // Where a negated character exists, the two are fused into it and the class of the
        // relation stays. For a letter there is none, so a stroke is laid over it and it remains
        // an Ord.
        QCOMPARE(glyphText(ne.atoms[0].nucleus), str(0x2260));
        QCOMPARE(ne.atoms[0].cls, Cls::Rel);
        QCOMPARE(glyphText(parsed(QStringLiteral("\\not\\in")).atoms[0].nucleus), str(0x2209));
        const Parsed x = parsed(QStringLiteral("\\not x"));
        QVERIFY(as<Overlay>(x.atoms[0].nucleus));
        QCOMPARE(x.atoms[0].cls, Cls::Ord);
    }

    void constructions()
    {
        const Parsed arrow = parsed(QStringLiteral("\\xrightarrow[u]{v}"));
        QCOMPARE(arrow.atoms[0].cls, Cls::Rel);
        const Limits* labels = as<Limits>(arrow.atoms[0].nucleus);
        // The bracketed argument goes below the arrow and the braced one above it. The arrow is at
        // least 28 wide however short the labels are.
        QVERIFY(labels && labels->upper && labels->lower);
        QVERIFY(as<Arrow>(labels->base)->rightHead);
        QVERIFY(labels->width >= 1.4 * A);

        const Radical* root = as<Radical>(only("\\sqrt[3]{x}"));
        QVERIFY(root && root->index);
        // The index is set at half the base size, 10 points.
        QCOMPARE(as<Glyph>(list(root->index).items[0].box)->font.pointSizeF(), 0.5 * A);
        QVERIFY(!as<Radical>(only("\\sqrt x"))->index);

        QVERIFY(as<Frame>(only("\\boxed{x}")));
        QVERIFY(as<Frame>(only("\\fbox{text}")));
        // The class comes from the base rather than from what is stacked on it: over "=" the
        // result is a relation, while "ab" stays ordinary.
        QCOMPARE(parsed(QStringLiteral("\\stackrel{!}{=}")).atoms[0].cls, Cls::Rel);
        QCOMPARE(parsed(QStringLiteral("\\overset{!}{=}")).atoms[0].cls, Cls::Rel);
        QCOMPARE(parsed(QStringLiteral("\\underset{x}{ab}")).atoms[0].cls, Cls::Ord);
        QVERIFY(as<Limits>(only("\\underset{x}{=}"))->lower);

        // The pointer returned by only() is gone after this line; the reference stays valid
        // because layout() has stored the tree.
        const Box& x = *only("x");
        const BoxPtr h = only("\\hphantom{x}");
        // \hphantom keeps the width and drops the height, and \vphantom does the reverse.
        QCOMPARE(h->width, x.width);
        QCOMPARE(h->height, 0.0);
        const BoxPtr v = only("\\vphantom{x}");
        QCOMPARE(v->width, 0.0);
        QCOMPARE(v->height, x.height);
        QVERIFY(as<Line>(only("\\overline{x}"))->over);
        QVERIFY(!as<Line>(only("\\underline{x}"))->over);
        // \vec is drawn as an Arrow, whereas \hat and \widehat are glyph accents; the wide one is
        // stretched sideways to cover its three letters.
        QVERIFY(as<Arrow>(only("\\vec{v}")));
        QVERIFY(as<Arrow>(only("\\overleftrightarrow{AB}"))->leftHead);
        QVERIFY(as<Accent>(only("\\hat{x}")));
        QVERIFY(as<Accent>(only("\\widehat{xyz}"))->scaleX > 1);
    }

    // Every command that reads its own arguments takes them all and leaves
    // what follows it (the x) as the next atom.
    void commandsTakeTheirArguments_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::addColumn<int>("atoms");
        // The counts include the trailing x. A command that leaves a box or a space gives 2; one
        // that leaves nothing or changes just the colour or style gives 1.
        const struct {
            const char* tex;
            int atoms;
        } rows[] = {
            {"\\operatorname{rank}x", 2}, {"\\frac{a}{b}x", 2},       {"\\dfrac{a}{b}x", 2},
            {"\\tfrac{a}{b}x", 2},        {"\\cfrac{a}{b}x", 2},      {"\\binom{a}{b}x", 2},
            {"\\dbinom{a}{b}x", 2},       {"\\tbinom{a}{b}x", 2},     {"\\sqrt[3]{a}x", 2},
            {"\\left(a\\right)x", 2},     {"\\vec{ab}x", 2},          {"\\overleftarrow{ab}x", 2},
            {"\\overrightarrow{ab}x", 2}, {"\\overleftrightarrow{ab}x", 2}, {"\\not=x", 2},
            {"\\fbox{ab}x", 2},           {"\\boxed{ab}x", 2},        {"\\overset{a}{b}x", 2},
            {"\\underset{a}{b}x", 2},     {"\\stackrel{a}{b}x", 2},   {"\\phantom{a}x", 2},
            {"\\hphantom{a}x", 2},        {"\\vphantom{a}x", 2},      {"\\overline{a}x", 2},
            {"\\underline{a}x", 2},       {"\\overbrace{a}x", 2},     {"\\underbrace{a}x", 2},
            {"\\xrightarrow{a}x", 2},     {"\\xleftarrow{a}x", 2},    {"\\tag{1}x", 1},
            {"\\label{eq}x", 1},          {"\\cline{1-2}x", 1},       {"\\kern1pt x", 2},
            {"\\mkern3mu x", 2},          {"\\hskip1em x", 2},        {"\\mskip3mu x", 2},
            {"\\hspace{1em}x", 2},        {"\\mspace{3mu}x", 2},      {"\\color{red}x", 1},
            {"\\textcolor{red}{a}x", 2},  {"\\begin{matrix}a\\end{matrix}x", 2},
            {"\\sum\\limits x", 2},       {"\\sum\\nolimits x", 2},   {"\\displaystyle x", 1},
        };
        for (const auto& row : rows)
            QTest::newRow(row.tex) << QString::fromLatin1(row.tex) << row.atoms;
    }

    void commandsTakeTheirArguments()
    {
        QFETCH(QString, tex);
        QFETCH(int, atoms);
        const Parsed p = parsed(tex);
        QVERIFY(!p.hadUnknown);
        QCOMPARE(int(p.atoms.size()), atoms);
        // The last atom must be a character, which shows that x was not taken as part of an
        // argument.
        QVERIFY(p.atoms.back().isChar);
    }

    void traceless_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::newRow("tag") << "\\tag{1}";
        QTest::newRow("tag star") << "\\tag*{A}";
        QTest::newRow("label") << "\\label{eq}";
        QTest::newRow("nonumber") << "\\nonumber";
        QTest::newRow("ignored") << "\\relax\\strut\\allowbreak";
        QTest::newRow("lone backslash") << "\\";
        QTest::newRow("styles") << "\\displaystyle\\rm";
    }

    void traceless()
    {
        QFETCH(QString, tex);
        const Parsed p = parsed(tex);
        // Style and alphabet switches change the context alone, and the other commands are read
        // and dropped. None of them may leave even an empty atom, since that would affect spacing.
        QVERIFY(p.atoms.empty());
        QVERIFY(!p.hadUnknown);
    }

    // --- Environments -------------------------------------------------------------

    void matrices()
    {
        const Parsed p = parsed(QStringLiteral("\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}"));
        QCOMPARE(p.atoms[0].cls, Cls::Inner);
        const HList& fenced = list(p.atoms[0].nucleus);
        QCOMPARE(fenced.items.size(), std::size_t(3));
        const Grid* g = as<Grid>(fenced.items[1].box);
        QCOMPARE(g->rows.size(), std::size_t(2));
        QCOMPARE(g->rows[1].size(), std::size_t(2));
        // Columns are one em apart, so the second starts 20 after the end of the first.
        QCOMPARE(g->columnX[1], g->columnWidth[0] + A);
        QCOMPARE(as<Glyph>(list(g->rows[0][0]).items[0].box)->font.pointSizeF(), A);
        QCOMPARE(g->align, std::vector<char>({'c', 'c'}));
        // The grid's middle lies on the math axis, 5 above the baseline, level with the fences and
        // operators beside it.
        QCOMPARE((g->height - g->depth) / 2, 0.25 * A);

        // A row break at the very end does not open another row. A break with nothing before it
        // still leaves one row holding one empty cell.
        QCOMPARE(as<Grid>(only("\\begin{matrix}a\\\\\\end{matrix}"))->rows.size(), std::size_t(1));
        const Grid* emptyRow = as<Grid>(only("\\begin{matrix}\\\\\\end{matrix}"));
        QCOMPARE(emptyRow->rows.size(), std::size_t(1));
        QCOMPARE(emptyRow->rows[0].size(), std::size_t(1));

        const Grid* small = as<Grid>(only("\\begin{smallmatrix}a&b\\end{smallmatrix}"));
        QCOMPARE(small->columnX[1], small->columnWidth[0] + 0.5 * A);
        QCOMPARE(as<Glyph>(list(small->rows[0][0]).items[0].box)->font.pointSizeF(), 0.7 * A);
        // The first baseline lies below the top by the tallest cell or the strut, whichever is
        // larger. The strut is 0.7 * 14 = 9.8, scaled to the smaller cells.
        QCOMPARE(small->rowY[0],
                 std::max({0.49 * A, small->rows[0][0]->height, small->rows[0][1]->height}));
        const Grid* flat = as<Grid>(only("\\begin{smallmatrix}.\\end{smallmatrix}"));
        // A full stop is lower than the strut, so the strut alone decides: 9.8 above the baseline
        // and 4.2 below it make 14.
        QCOMPARE(flat->rowY[0], 0.49 * A);
        QCOMPARE(flat->height + flat->depth, 0.7 * A);

        // An environment with an unknown name still gives a grid, so its contents are not lost.
        const Grid* foo = as<Grid>(only("\\begin{foo}x\\end{foo}"));
        QCOMPARE(foo->rows.size(), std::size_t(1));
        QCOMPARE(as<Glyph>(list(foo->rows[0][0]).items[0].box)->font.pointSizeF(), A);
    }

    void cases()
    {
        const HList& c = list(only("\\begin{cases}x&y>0\\\\-x&y\\le0\\end{cases}", true));
        QCOMPARE(c.items.size(), std::size_t(3));
        const Grid* g = as<Grid>(c.items[1].box);
        // The brace is followed by a gap of 0.2 * 20 = 4; the kern that stands for the missing
        // right fence follows the grid directly.
        QCOMPARE(c.items[1].x, c.items[0].box->width + 0.2 * A);
        QCOMPARE(g->align, std::vector<char>({'l', 'l'}));
        QCOMPARE(as<Kern>(c.items[2].box)->width, 0.12 * A);
        QCOMPARE(c.width, c.items[2].x + 0.12 * A);
        // The null right delimiter gets no gap.
        QCOMPARE(c.items[2].x, c.items[1].x + g->width);
        // Text-style cells, rows at least 1.2 times the usual strut.
        QCOMPARE(as<Glyph>(list(g->rows[0][0]).items[0].box)->font.pointSizeF(), A);
        // The usual strut is 0.7 * 20 = 14, and 1.2 times that is 16.8. QVERIFY has no tolerance
        // of its own, so the small term absorbs rounding.
        QVERIFY(g->rowY[0] >= 0.84 * A - 1e-9);
    }

    void aligned()
    {
        const Grid* g = as<Grid>(only("\\begin{aligned}a&=b\\\\&=c\\end{aligned}"));
        QVERIFY(g);
        QCOMPARE(g->align, std::vector<char>({'r', 'l'}));
        // Within a right-left pair there is no gap between columns, so the relation sits against
        // the left side as it would in running math.
        QCOMPARE(g->columnX[1], g->columnWidth[0]);
        QVERIFY(g->rows[1][0]->width == 0);
        // "=b" starts with an empty ordinary atom, so the relation gets its thick space.
        const HList& second = list(g->rows[0][1]);
        // Item 0 is that empty atom, so the relation is at index 1, about 5.56 in.
        QCOMPARE(second.items[1].x, 5 * A / 18);
        const double rowGap = g->rowY[1] - g->rowY[0];
        QVERIFY(rowGap > 0.3 * A);

        const Grid* at = as<Grid>(only("\\begin{alignat*}{2}a&=b&c&=d\\end{alignat*}"));
        // The braced number is read as an argument and not printed. Pairs are 2 em apart, which is
        // 40 here.
        QCOMPARE(at->align, std::vector<char>({'r', 'l', 'r', 'l'}));
        QCOMPARE(at->columnX[2], at->columnX[1] + at->columnWidth[1] + 2 * A);

        const Grid* array = as<Grid>(only("\\begin{array}{|c|l|}a&b\\end{array}"));
        // The bars in the column format add no columns; half an em, 10, is left at either side.
        QCOMPARE(array->align, std::vector<char>({'c', 'l'}));
        QCOMPARE(array->columnX[0], 0.5 * A);
        QCOMPARE(array->width, array->columnX[1] + array->columnWidth[1] + 0.5 * A);

        // Without an environment, cells at top level are set as right-left pairs, and rows without
        // any cell mark are centred.
        const Grid* top = as<Grid>(layout("a&=b\\\\c&=d"));
        QCOMPARE(top->align, std::vector<char>({'r', 'l'}));
        const Grid* gathered = as<Grid>(layout("a\\\\b"));
        QCOMPARE(gathered->align, std::vector<char>({'c'}));
        QCOMPARE(gathered->rows.size(), std::size_t(2));
    }

    // --- Whole trees ---------------------------------------------------------------

    void goldenTrees_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tex");
        QTest::addColumn<bool>("display");
        // The name doubles as the golden's file name, so it has to be unique and usable in a path.
        const struct {
            const char* name;
            const char* tex;
            bool display;
        } rows[] = {
            {"letters", "ax+by=c", false},
            {"scripts", "x_i^2 + e^{-t/\\tau} + T_{\\mu\\nu}", false},
            {"primes", "f''(x) + g'^2", false},
            {"fraction-display", "\\frac{a+b}{c}", true},
            {"fraction-inline", "\\frac{1}{2}x", false},
            {"binomial", "\\binom{n}{k} p^k (1-p)^{n-k}", true},
            {"roots", "\\sqrt{x} + \\sqrt[n]{1+x^2}", true},
            {"sum-limits", "\\sum_{i=1}^{n} x_i", true},
            {"integral", "\\int_0^\\infty e^{-x}\\,dx", true},
            {"functions", "\\lim_{x\\to 0}\\frac{\\sin x}{x} = 1", true},
            {"delimiters", "\\left( \\frac{a}{b} \\right) \\left\\{ x \\middle| x>0 \\right\\}", true},
            {"accents", "\\hat a \\bar b \\vec c \\dot x \\widetilde{xyz}", false},
            {"over-under", "\\overline{AB} \\underline{x} \\overbrace{a+b}^{2} \\underbrace{c}_{1}", true},
            {"arrows", "A \\xrightarrow[g]{f} B \\xleftarrow{} C \\overrightarrow{PQ}", false},
            {"fonts", "\\mathbb{R}^n \\mathcal{L} \\mathfrak{g} \\mathrm{d}x \\mathbf{v}", false},
            {"text", "x \\text{ if } x>0", false},
            {"spaces", "a\\,b\\:c\\;d\\quad e\\qquad f\\!g", false},
            {"colour-box", "\\boxed{E=mc^2} \\color{red} x", false},
            {"not", "a \\not= b \\not\\in C \\not x", false},
            {"pmatrix", "\\begin{pmatrix} 1 & 0 \\\\ 0 & 1 \\end{pmatrix}", true},
            {"vmatrix", "\\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix}", true},
            {"cases", "f(x)=\\begin{cases} 0 & x<0 \\\\ 1 & x\\ge 0 \\end{cases}", true},
            {"aligned", "\\begin{aligned} a &= b + c \\\\ &= d \\end{aligned}", true},
            {"top-level-rows", "x &= 1 \\\\ y &= 2", true},
            {"array", "\\begin{array}{lcr} a & b & c \\\\ 1 & 2 & 3 \\end{array}", true},
            {"unknown", "\\foo{x} + 1", false},
            {"cyrillic", "v_{\\text{ср}} = скорост", false},
            {"chemistry", "\\mathrm{CO_2 + H_2O \\rightleftharpoons H_2CO_3}", false},
            {"statistics", "\\hat\\beta = (X^\\top X)^{-1} X^\\top y", true},
            {"physics", "i\\hbar\\frac{\\partial}{\\partial t}\\Psi = \\hat H \\Psi", true},
        };
        // The sources are read as UTF-8 because some rows hold Cyrillic text; Latin-1 would split
        // those letters into separate characters.
        for (const auto& row : rows)
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << QString::fromUtf8(row.tex)
                                    << row.display;
    }

    // Box trees with rounded metrics; rewritten with VELMORA_WRITE_MATH_GOLDENS=1
    // after a deliberate layout change.
    void goldenTrees()
    {
        QFETCH(QString, name);
        QFETCH(QString, tex);
        QFETCH(bool, display);
        const QString actual = MathTest::dump(*layout(tex, display));
        QFile file(goldenDir() + u'/' + name + QStringLiteral(".txt"));
        // A writing run skips the comparison for each row, so it shows nothing about the layout;
        // the new files have to be looked at and the tests run again without the variable.
        if (qEnvironmentVariableIsSet("VELMORA_WRITE_MATH_GOLDENS")) {
            QDir().mkpath(goldenDir());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(actual.toUtf8());
            QSKIP("golden written");
        }
        // A missing golden fails here with its path instead of being compared as an empty tree.
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QString expected = QString::fromUtf8(file.readAll());
        // QCOMPARE shortens long strings in its message, so the whole tree is printed first,
        // unquoted to keep its line breaks.
        if (actual != expected)
            qWarning().noquote() << "actual tree of" << name << ":\n" << actual;
        QCOMPARE(actual, expected);
    }
};

// Fonts need a GUI application object, which this macro creates before running the slots. As the
// class is declared in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(TestMathParser)
#include "tst_mathparser.moc"
