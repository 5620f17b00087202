/*
 * Turns Markdown with TeX formulas into one line of plain text. The Markdown is cut at table
 * borders and formula delimiters; formulas go through the TeX reader whole, while prose has just
 * its known commands replaced. The reader is recursive: a loop over characters hands scripts and
 * commands to methods that read their own arguments, which may hold groups and commands again.
 * They all share one reading position, so each must leave it just past what it used. Extra spaces
 * made on the way are folded at the end.
 */
#include "text/rich/RichText.h"

#include "text/math/MathCommandTables.h"
#include "text/math/MathLetters.h"
#include "text/math/MathTables.h"
#include "text/rich/MarkdownTableCells.h"

#include <QHash>
#include <QRegularExpression>

// The plain line: formulas as the symbols they stand for (α², √2, μₘₐₓ, a/b),
// so that a title in a list reads as the chat shows it, without TeX source.

namespace {

using MathTeX::Cls;

// clang-format off
const QString superscripts = QStringLiteral(
    "0⁰1¹2²3³4⁴5⁵6⁶7⁷8⁸9⁹+⁺−⁻=⁼(⁽)⁾aᵃbᵇcᶜdᵈeᵉfᶠgᵍhʰiⁱjʲkᵏlˡmᵐnⁿoᵒpᵖrʳsˢtᵗuᵘvᵛwʷxˣyʸzᶻTᵀ**′′∘°");
// Both tables are pairs of a plain character and its shifted form, so plain ones sit at even
// indexes and shifted ones at odd. A new pair must use characters of one QChar each, or the pairs
// after it fall out of step.
const QString subscripts = QStringLiteral(
    "0₀1₁2₂3₃4₄5₅6₆7₇8₈9₉+₊−₋=₌(₍)₎aₐeₑhₕiᵢjⱼkₖlₗmₘnₙoₒpₚrᵣsₛtₜuᵤvᵥxₓβᵦγᵧρᵨφᵩχᵪ");
// clang-format on

// Accents as combining marks after the letter.
const QHash<QString, QChar>& combiningAccents()
{
    // Built on the first call and shared afterwards. Wide and narrow forms use the same mark, but
    // "bar" and "overline" differ.
    static const QHash<QString, QChar> table = {
        {QStringLiteral("hat"), QChar(0x0302)},
        {QStringLiteral("widehat"), QChar(0x0302)},
        {QStringLiteral("tilde"), QChar(0x0303)},
        {QStringLiteral("widetilde"), QChar(0x0303)},
        {QStringLiteral("bar"), QChar(0x0304)},
        {QStringLiteral("overline"), QChar(0x0305)},
        {QStringLiteral("underline"), QChar(0x0332)},
        {QStringLiteral("vec"), QChar(0x20D7)},
        {QStringLiteral("overrightarrow"), QChar(0x20D7)},
        {QStringLiteral("dot"), QChar(0x0307)},
        {QStringLiteral("ddot"), QChar(0x0308)},
        {QStringLiteral("check"), QChar(0x030C)},
        {QStringLiteral("breve"), QChar(0x0306)},
        {QStringLiteral("acute"), QChar(0x0301)},
        {QStringLiteral("grave"), QChar(0x0300)},
        {QStringLiteral("mathring"), QChar(0x030A)},
    };
    return table;
}

// The math tables give italic Greek; a line of interface text wants the plain letters.
char32_t uprightCode(char32_t c)
{
    // Both ranges list the same 25 letters in the same order, so the offset carries over: 0x1D6FD
    // is 1 past the start and gives 0x03B2, beta.
    if (c >= 0x1D6FC && c <= 0x1D714)
        return 0x03B1 + (c - 0x1D6FC);
    // These variant letters do not follow the order of the plain block, so they are mapped one by
    // one. Any other code comes back unchanged.
    switch (c) {
    case 0x1D715:
        return 0x2202;
    case 0x1D716:
        return 0x03F5;
    case 0x1D717:
        return 0x03D1;
    case 0x1D718:
        return 0x03F0;
    case 0x1D719:
        return 0x03D5;
    case 0x1D71A:
        return 0x03F1;
    case 0x1D71B:
        return 0x03D6;
    case 0x1D6A4:
        return 0x0131;
    case 0x1D6A5:
        return 0x0237;
    default:
        return c;
    }
}

// Returns a string because a code above 0xFFFF takes two QChars.
QString fromCode(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// The raised or lowered form of every character of `text`, or an empty string
// when one of them has none.
QString shifted(const QString& text, const QString& table)
{
    // All or nothing, so a script is never half raised: "n+1" gives "ⁿ⁺¹", but "ab" as a subscript
    // gives an empty string, since b has no lowered form. Spaces are left out.
    QString out;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        const qsizetype at = table.indexOf(c);
        // An odd index means the character was found as the shifted half of a pair, so what
        // follows it is not its raised form.
        if (at < 0 || at % 2 != 0)
            return {};
        out += table.at(at + 1);
    }
    return out;
}

// A raised or lowered character: the second of a pair in its table.
bool isShifted(QChar c)
{
    // The star and the prime are paired with themselves, so they count as shifted and a name such
    // as f′ needs no brackets.
    for (const QString* table : {&superscripts, &subscripts})
        for (qsizetype i = 1; i < table->size(); i += 2)
            if (table->at(i) == c)
                return true;
    return false;
}

// One name or number, with its scripts and accents: no brackets needed.
bool isAtom(const QString& text)
{
    // "2.5" and "xₘₐₓ" pass; "a+b" and "−x" do not. An empty text passes too, so grouped puts no
    // brackets around nothing.
    for (const QChar c : text)
        if (!c.isLetterOrNumber() && c != u'.' && c != u',' && !isShifted(c)
            && c.category() != QChar::Mark_NonSpacing)
            return false;
    return true;
}

// Brackets keep the meaning once the layout is gone: a+b over 2 must read "(a+b)/2", while a over
// b stays "a/b".
QString grouped(const QString& text)
{
    const QString t = text.trimmed();
    return isAtom(t) ? t : u'(' + t + u')';
}

// Latin letters only, as in TeX command names. QChar::isLetter would let a Cyrillic letter typed
// right after a command run into its name.
bool isLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A small reader of TeX that writes what each piece stands for.
class PlainTex
{
public:
    // Keeps a view and no copy, so the string must outlive the reader.
    explicit PlainTex(QStringView tex) : m_s(tex) {}

    QString all() { return run(false); }
    // One command at the reading position (a backslash), with its arguments.
    QString oneCommand() { return command(); }
    // Counted from the start of the view, which for prose is the command's backslash and not the
    // start of the text.
    qsizetype position() const { return m_i; }

private:
    bool atEnd() const { return m_i >= m_s.size(); }
    // Gives a null QChar at the end, which matches none of the characters the callers test for.
    QChar peek() const { return atEnd() ? QChar() : m_s[m_i]; }
    bool spaceFollows() const { return !atEnd() && m_s[m_i].isSpace(); }
    void skipSpaces()
    {
        while (spaceFollows())
            ++m_i;
    }

    // Inside a group it stops after the closing brace; at the top level a stray closing brace is
    // skipped and reading goes on. A group that is never closed ends with the text. Each branch
    // moves the position forward, which is what ends the loop.
    QString run(bool inGroup)
    {
        QString out;
        while (!atEnd()) {
            const QChar c = m_s[m_i];
            if (c == u'}') {
                ++m_i;
                if (inGroup)
                    return out;
                continue;
            }
            if (c == u'{') {
                ++m_i;
                out += run(true);
            } else if (c.isSpace()) {
                skipSpaces();
                out += u' ';
            } else if (c == u'^' || c == u'_') {
                ++m_i;
                // The argument is read first, then shifted: "x_{max}^2" becomes "xₘₐₓ²".
                out += script(argument(), c == u'^');
            } else if (c == u'\\') {
                out += command();
            } else {
                ++m_i;
                // The hyphen becomes a true minus, the form the script tables are keyed by, so
                // "x^{-1}" reads "x⁻¹".
                if (c == u'-')
                    out += QChar(0x2212);
                else if (c == u'~' || c == u'&')
                    out += u' ';
                else if (c == u'\'')
                    out += QChar(0x2032);
                else
                    out += c;
            }
        }
        return out;
    }

    // The next argument: a group, a command or one character.
    QString argument()
    {
        // As in TeX, without braces just one character is taken: "x^12" gives "x¹2". A command
        // counts as one argument together with its own arguments.
        skipSpaces();
        if (atEnd())
            return {};
        const QChar c = m_s[m_i];
        if (c == u'{') {
            ++m_i;
            return run(true);
        }
        if (c == u'\\')
            return command();
        ++m_i;
        return c == u'-' ? QString(QChar(0x2212)) : QString(c);
    }

    // The inside of the next group as it is written (text in a formula).
    QString rawArgument()
    {
        // Spaces and commands inside are kept as typed. Inner braces are counted, so "{a{b}c}"
        // gives "a{b}c"; without a closing brace the rest of the text is taken.
        skipSpaces();
        if (peek() != u'{')
            return argument();
        int depth = 0;
        const qsizetype start = m_i + 1;
        for (; m_i < m_s.size(); ++m_i) {
            if (m_s[m_i] == u'{') {
                ++depth;
            } else if (m_s[m_i] == u'}' && --depth == 0) {
                ++m_i;
                // The position is already past the closing brace, hence the 1 taken off the
                // length.
                return m_s.mid(start, m_i - 1 - start).toString();
            }
        }
        return m_s.mid(start).toString();
    }

    // Falls back to a caret or underscore when some character has no shifted form: "x^{a/b}" reads
    // "x^(a/b)" and "x_b" stays as it is. An empty script writes nothing.
    QString script(const QString& text, bool up)
    {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return {};
        const QString moved = shifted(t, up ? superscripts : subscripts);
        if (!moved.isEmpty())
            return moved;
        return (up ? QStringLiteral("^") : QStringLiteral("_")) + grouped(t);
    }

    // Spaces in the source are swallowed and one is put on either side; doubles next to it are
    // folded later by simplified.
    QString spaced(const QString& symbol)
    {
        skipSpaces();
        return u' ' + symbol + u' ';
    }

    // Expects the position on the backslash. A name is either a run of letters or a single other
    // character.
    QString command()
    {
        ++m_i; // the backslash
        if (atEnd())
            return {};
        const QChar first = m_s[m_i];
        if (!isLetter(first)) {
            ++m_i;
            switch (first.unicode()) {
            case u',':
                return QString(QChar(0x2009));
            case u'!':
                return {};
            case u';':
            case u':':
            case u'>':
            case u' ':
            case u'\\':
                return QStringLiteral(" ");
            case u'|':
                return QString(QChar(0x2016));
            default:
                // Escaped characters such as \{ or \% stand for themselves.
                return QString(first);
            }
        }
        const qsizetype start = m_i;
        while (!atEnd() && isLetter(m_s[m_i]))
            ++m_i;
        const QString name = m_s.mid(start, m_i - start).toString();
        return named(name);
    }

    // The position is just past the name here, and each branch reads its own arguments from there.
    // The first match wins, so the order of the checks decides for a name held by more than one
    // table.
    QString named(const QString& name)
    {
        namespace Commands = MathTeX::Commands;
        if (const auto space = Commands::spaces().constFind(name); space != Commands::spaces().cend()) {
            skipSpaces();
            // A width of 18 or more gives a full space, a smaller positive one a thin space, and
            // zero or a negative width nothing.
            return *space >= 18 ? QStringLiteral(" ") : *space > 0 ? QString(QChar(0x2009)) : QString();
        }
        if (Commands::textCommands().contains(name) || name == u"operatorname")
            return rawArgument();
        if (const auto alphabet = Commands::alphabets().constFind(name);
            alphabet != Commands::alphabets().cend()) {
            const QString text = argument();
            const int variant = *alphabet;
            // Other alphabets, such as bold, only change the look, so their text passes through as
            // plain letters.
            if (variant != MathTeX::Script && variant != MathTeX::DoubleStruck && variant != MathTeX::Fraktur)
                return text;
            QString out;
            // Goes by whole code points, since the letters from mapLetter may lie beyond 16 bits.
            for (const char32_t c : text.toUcs4())
                out += fromCode(MathTeX::mapLetter(c, variant));
            return out;
        }
        if (name == u"frac" || name == u"dfrac" || name == u"tfrac" || name == u"cfrac") {
            // Read into two variables to fix the order: both calls move the shared position, and
            // the top comes first in the source.
            const QString top = argument();
            const QString bottom = argument();
            return grouped(top) + u'/' + grouped(bottom);
        }
        if (name == u"binom" || name == u"dbinom" || name == u"tbinom") {
            const QString n = argument();
            const QString k = argument();
            return QStringLiteral("C(%1, %2)").arg(n.trimmed(), k.trimmed());
        }
        if (name == u"sqrt")
            return root();
        if (name == u"not") {
            skipSpaces();
            if (peek() == u'\\') {
                // Remembers the backslash so that, when the table has no ready negated sign, the
                // command can be read again as an argument and struck through with a combining
                // slash. "\not=" goes straight to that slash, and texToPlain composes the pair
                // into ≠.
                const qsizetype back = m_i;
                ++m_i;
                const qsizetype start = m_i;
                while (!atEnd() && isLetter(m_s[m_i]))
                    ++m_i;
                const QString negated = m_s.mid(start, m_i - start).toString();
                if (const auto it = MathTeX::negations().constFind(negated);
                    it != MathTeX::negations().cend())
                    return spaced(fromCode(*it));
                m_i = back;
            }
            return argument() + QChar(0x0338);
        }
        if (const auto accent = combiningAccents().constFind(name); accent != combiningAccents().cend()) {
            const QString text = argument().trimmed();
            if (text.isEmpty())
                return {};
            // A line has to run over the whole text, so its mark follows every character but
            // spaces: "\overline{AB}" marks A and B. Other accents are added once, after the last
            // character.
            if (name == u"overline" || name == u"underline" || name == u"bar") {
                QString out;
                for (const QChar c : text)
                    out += c.isSpace() ? QString(c) : QString(c) + *accent;
                return out;
            }
            return text + *accent;
        }
        if (name == u"left" || name == u"right" || name == u"middle"
            || Commands::bigDelimiters().contains(name)) {
            // Just the sizing command is dropped; the delimiter stays for run to read. A dot
            // stands for no delimiter and is skipped with it.
            skipSpaces();
            if (peek() == u'.')
                ++m_i;
            return {};
        }
        // The environment's name is read and thrown away, and its contents are then read like any
        // other text.
        if (name == u"begin" || name == u"end") {
            rawArgument();
            return QStringLiteral(" ");
        }
        // These change only style or placement. The command goes and whatever follows is read as
        // usual.
        if (Commands::styles().contains(name) || Commands::ignored().contains(name)
            || Commands::classCommands().contains(name) || Commands::alphabetSwitches().contains(name)
            || name == u"limits" || name == u"nolimits" || name == u"mathstrut") {
            skipSpaces();
            return {};
        }
        if (const auto symbol = MathTeX::symbols().constFind(name); symbol != MathTeX::symbols().cend()) {
            const QString text = fromCode(uprightCode(symbol->code));
            // Relations and binary operators get a space on both sides; other symbols join their
            // neighbours.
            if (symbol->cls == Cls::Rel || symbol->cls == Cls::Bin)
                return spaced(text);
            skipSpaces();
            return text;
        }
        if (const auto op = MathTeX::bigOps().constFind(name); op != MathTeX::bigOps().cend()) {
            skipSpaces();
            return fromCode(op->code);
        }
        if (const auto function = MathTeX::functions().constFind(name);
            function != MathTeX::functions().cend()) {
            // Must be noted before the spaces are skipped. "\sin x" and "\sin\alpha" get a space
            // after the name, while "\sin(x)" and "\log_2" do not.
            const bool space = spaceFollows();
            skipSpaces();
            const QChar next = peek();
            const bool operand = next.isLetterOrNumber() || next == u'\\';
            return function->text + (space || operand ? QStringLiteral(" ") : QString());
        }
        // An unknown command reads as its name.
        skipSpaces();
        // The name goes out without its backslash, and its arguments are then read as ordinary
        // text.
        return name;
    }

    // Degrees 3 and 4 have signs of their own; any other is raised before the root, so
    // "\sqrt[n]{a+b}" reads "ⁿ√(a+b)".
    QString root()
    {
        skipSpaces();
        QString degree;
        if (peek() == u'[') {
            const qsizetype close = m_s.indexOf(u']', m_i);
            if (close > m_i) {
                // A second reader handles the inside of the brackets, so a degree may hold
                // commands itself. Without a closing bracket the position stays and "[" is taken
                // as the radicand.
                degree = PlainTex(m_s.mid(m_i + 1, close - m_i - 1)).all().trimmed();
                m_i = close + 1;
            }
        }
        const QString radicand = argument();
        QString sign = QString(QChar(0x221A));
        if (degree == u"3")
            sign = QString(QChar(0x221B));
        else if (degree == u"4")
            sign = QString(QChar(0x221C));
        else if (!degree.isEmpty())
            sign = script(degree, true) + sign;
        return sign + grouped(radicand);
    }

    QStringView m_s;
    qsizetype m_i = 0;
};

// Commands written into prose without delimiters: only the ones the tables
// know become symbols; any other backslash stays (a path, a literal).
bool knownCommand(const QString& name)
{
    // A name added here must also be handled by named, or the prose loses its backslash and shows
    // the bare name.
    return MathTeX::symbols().contains(name) || MathTeX::bigOps().contains(name)
        || MathTeX::functions().contains(name) || MathTeX::Commands::textCommands().contains(name)
        || MathTeX::Commands::alphabets().contains(name) || combiningAccents().contains(name)
        || name == u"frac" || name == u"sqrt" || name == u"operatorname";
}

QString proseCommands(const QString& text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) == u'\\') {
            qsizetype end = i + 1;
            while (end < text.size() && isLetter(text.at(end)))
                ++end;
            // An unknown name falls through to the plain copy below, which writes the backslash
            // and then its letters one by one.
            if (knownCommand(text.mid(i + 1, end - i - 1))) {
                // The reader starts at the backslash and gets the whole rest of the text, because
                // the command's arguments may reach past its name.
                PlainTex reader(QStringView(text).mid(i));
                out += reader.oneCommand();
                // Prose keeps the space a command's name ends with.
                if (end < text.size() && text.at(end).isSpace() && reader.position() > end - i)
                    out += u' ';
                i += reader.position();
                continue;
            }
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

} // namespace

// Takes the formula without its delimiters. The thin spaces the reader writes also end up as
// ordinary ones here, so "x\,y" reads "x y".
QString RichText::texToPlain(const QString& tex)
{
    // Accents were added as combining marks: composed where Unicode has the letter.
    return PlainTex(tex).all().normalized(QString::NormalizationForm_C).simplified();
}

QString RichText::plain(const QString& markdown) const
{
    // The double dollar is tried before the single one, so "$$x$$" is one formula. Each form has
    // its own group, and the last option lets a formula run over line breaks.
    static const QRegularExpression math(
        QStringLiteral("\\$\\$(.+?)\\$\\$|\\$([^$]+)\\$|\\\\\\((.+?)\\\\\\)|\\\\\\[(.+?)\\\\\\]"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression emphasis(QStringLiteral("(\\*\\*|__|`)"));
    // A text with any delimiter is taken as written; bare formulas are looked for only when there
    // is none.
    const bool delimited = markdown.contains(u'$') || markdown.contains(QLatin1String("\\("))
        || markdown.contains(QLatin1String("\\["));
    const QString source = delimited ? markdown : wrapAllBareMath(markdown);

    // In a table cell a formula ends at the cell's border, and "\|" is a pipe.
    const auto plainOf = [](const QString& piece, bool inCell) {
        QString text;
        qsizetype copied = 0;
        auto it = math.globalMatch(piece);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            text += proseCommands(piece.mid(copied, match.capturedStart() - copied));
            QString tex;
            // Just the group of the form that matched holds text, so the first that is not empty
            // is the formula.
            for (int group = 1; group <= 4 && tex.isEmpty(); ++group)
                tex = match.captured(group);
            if (inCell)
                tex.replace(QLatin1String("\\|"), QLatin1String("|"));
            text += texToPlain(tex);
            copied = match.capturedEnd();
        }
        return text + proseCommands(piece.mid(copied));
    };
    QString text;
    qsizetype copied = 0;
    // Rows and their borders have to come in rising order, because the copied position only moves
    // forward. Each cell is converted alone, so a dollar sign in one cell cannot pair with one in
    // the next.
    for (const MarkdownTableCells::Row& row : MarkdownTableCells::rows(source)) {
        text += plainOf(source.mid(copied, row.start - copied), false);
        copied = row.start;
        for (const qsizetype border : row.borders) {
            text += plainOf(source.mid(copied, border - copied), true) + u'|';
            // Steps over the border in the source, as its pipe has just been written.
            copied = border + 1;
        }
        text += plainOf(source.mid(copied, row.end - copied), true);
        copied = row.end;
    }
    text += plainOf(source.mid(copied), false);
    // Done last, so it also strips these markers from converted formulas. Single stars and
    // underscores stay.
    text.remove(emphasis);
    return text.simplified();
}
