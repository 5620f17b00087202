/*
 * Finds formulas written into prose without delimiters and puts them between \( and \), so that
 * the later math stages treat them like delimited ones. Text narrows step by step: wrapAllBareMath
 * leaves out fenced and inline code and cuts table rows into cells, wrapInProse sets links and
 * escapes aside and collects runs of math-like characters, and wrapRun sorts the words of a run.
 * Words that may be math gather in a pending list; wrapBareMath empties it into the output, as a
 * formula when looksLikeMath agrees and as written otherwise. unicodeToTex and texWord then spell
 * the formula in TeX.
 */
#include "text/rich/RichText.h"

#include "text/rich/MarkdownTableCells.h"
#include "text/rich/RichTextTables.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// ASCII alone counts here, unlike QChar::isDigit, so a superscript such as "²" is no digit to the
// number and unit tests below.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The characters that a backslash can escape in Markdown.
bool isAsciiPunctuation(QChar c)
{
    static const QString punctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    return punctuation.contains(c);
}

// From alpha to omega, final sigma included. Capitals lie outside the range, so "Σ" reaches
// unicodeToTex as a sign and not as a letter.
bool isGreekSmall(QChar c)
{
    return c >= QChar(0x03B1) && c <= QChar(0x03C9);
}

// ASCII letters and digits, and letters and numbers of other scripts.
bool isAlphanumeric(QChar c)
{
    // "²" is a number to Qt, so it counts here: the core of "x²." is "x²".
    return c.unicode() < 0x80 ? isAsciiLetter(c) || isAsciiDigit(c) : c.isLetterOrNumber();
}

bool isMathLike(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || isGreekSmall(c)
        || RichTextTables::bareMathCharacters().contains(c);
}

// The word without the non-alphanumeric characters at its ends.
QString coreOf(const QString& word)
{
    qsizetype from = 0;
    qsizetype to = word.size();
    while (from < to && !isAlphanumeric(word.at(from)))
        ++from;
    while (to > from && !isAlphanumeric(word.at(to - 1)))
        --to;
    return word.mid(from, to - from);
}

// Names written in prose that look like subscripts but are not: snake_case
// identifiers (user_id, data_set; x_max and T_eff stay formulas) and file
// names (data_set.csv).
bool isIdentifierOrFileName(const QString& word)
{
    // The first form needs three characters before the underscore ("max_i"), the second two on
    // either side of it ("ab_cd"). "ab_c" and "x_max" fit neither and may become formulas.
    static const QRegularExpression identifier(QStringLiteral(
        "^(?:[A-Za-z][A-Za-z0-9]{2,}(?:_[A-Za-z0-9]+)+|[A-Za-z][A-Za-z0-9]+(?:_[A-Za-z0-9]{2,})+)$"));
    static const QRegularExpression fileName(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_\\-]*(?:\\.[A-Za-z0-9_\\-]+)*\\.[A-Za-z][A-Za-z0-9]{0,4}$"));
    const QString core = coreOf(word);
    // Without this test the file name pattern would also take a plain dotted word such as
    // "data.csv"; the check is about underscores that look like subscripts.
    if (!core.contains(u'_'))
        return false;
    return identifier.match(core).hasMatch() || fileName.match(core).hasMatch();
}

// A URL or an e-mail address, which must reach Markdown as written.
bool isLinkToken(QStringView token)
{
    // Opening brackets and quotes may stand before the address. The pattern has no end anchor: a
    // token that begins like a link is kept whole, with whatever follows up to the next white
    // space.
    static const QRegularExpression link(
        QStringLiteral(
            "^[(\\[<\"']*(?:(?:https?|ftp)://|www\\.|[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+\\.[A-Za-z0-9])"),
        QRegularExpression::CaseInsensitiveOption);
    return link.match(token.toString()).hasMatch();
}

// The parts of a quantity, which stay as written: a unit after its number
// ("9,81 m/s²", "5 μm", "120m²") and a power of ten ("x10⁻³", "×10³").
bool isScale(const QString& word)
{
    static const QRegularExpression scale(
        QStringLiteral("^[(\\[]?(?:[+\\-\u2212]?\\d+(?:[.,]\\d+)?)?[x\u00D7\u00B7]?10[\u207A\u207B]?["
                       "\u00B2\u00B3][)\\].,;:]*$"));
    return scale.match(word).hasMatch();
}

// Shared by the two tests below, which insert it twice: once for the first unit and once for the
// units after "/" or "·", as in "kg/m³". It holds no capturing group and no anchors, so it can be
// embedded anywhere.
const QString& unitPattern()
{
    static const QString unit = QStringLiteral(
        "(?:[kMGmcdμn]?(?:m|g|s|l|L|Pa|N|J|W|Wh|V|A|Hz|K|mol|t|bar)|h|min|ha)(?:\u207B?[\u00B2\u00B3])?");
    return unit;
}

bool isUnitAfterNumber(const QString& word)
{
    static const QRegularExpression unit(
        QStringLiteral("^(?:%1)(?:[/\u00B7](?:%1))*[)\\].,;:]*$").arg(unitPattern()));
    return unit.match(word).hasMatch();
}

bool isNumberWithUnit(const QString& word)
{
    static const QRegularExpression quantity(
        QStringLiteral("^[(\\[]?[+\\-\u2212]?\\d+(?:[.,]\\d+)?(?:%1)(?:[/\u00B7](?:%1))*[)\\].,;:]*$")
            .arg(unitPattern()));
    return quantity.match(word).hasMatch();
}

// No closing punctuation is accepted: after "5," the next word is not read as its unit.
bool isNumber(const QString& word)
{
    static const QRegularExpression number(QStringLiteral("^[(\\[]?[+\\-\u2212]?\\d+(?:[.,]\\d+)?$"));
    return number.match(word).hasMatch();
}

bool isArithmetic(const QString& word)
{
    static const QStringList operators{"+", "-", "\u2212", "\u00D7", "\u00B7", "/", "*", "^"};
    return operators.contains(word);
}

bool isOperator(const QString& word)
{
    static const QStringList relations{"=", "<", ">", "\u2264", "\u2265", "\u2248", "\u2260"};
    return isArithmetic(word) || relations.contains(word);
}

// Looks at the neighbours of word k, since a lone "m" or "s" may be a unit or a variable. In "F =
// 5 N" the "N" follows a number, and "=" is not arithmetic, so it is a unit; in "2 s² + 3 s" the
// "+" rules out both "s² " and the last "s".
bool isQuantityPart(const QStringList& words, qsizetype k)
{
    const QString& word = words.at(k);
    const bool digits = std::any_of(word.cbegin(), word.cend(), isAsciiDigit);
    if (digits && (isScale(word) || isNumberWithUnit(word)))
        return true;
    // A unit standing apart holds no ASCII digit, and the first word has no number before it.
    if (digits || k == 0)
        return false;
    // In "2 s² + 3 s" and "E = 2 m c^2" the letters are variables, not units.
    const QString next = k + 1 < words.size() ? words.at(k + 1) : QString();
    return isNumber(words.at(k - 1)) && isUnitAfterNumber(word) && !isOperator(next)
        && !RichText::looksLikeMath(next) && !(k > 1 && isArithmetic(words.at(k - 2)));
}

// Exponents and indices right after a letter of prose (Cyrillic: "м²",
// "т/м³", "км²") belong to a unit's symbol or a name, not to a formula.
bool isScriptMark(QChar c)
{
    static const QString marks =
        QStringLiteral("\u00B2\u00B3\u207A\u207B") + RichTextTables::subscriptDigits();
    return marks.contains(c);
}

// A word of three or more ASCII letters that is not all capitals. Shorter words, capitals such as
// "ABC" and the listed exceptions may belong to a formula, so they wait in the pending list
// instead of ending it.
bool isProse(const QString& word)
{
    const QString core = coreOf(word);
    if (core.size() < 3 || RichTextTables::nonProseWords().contains(core))
        return false;
    for (const QChar c : core) {
        if (!isAsciiLetter(c))
            return false;
    }
    return core != core.toUpper();
}

// One run of math-like characters: prose words stay, the rest become formulas.
// In a table cell a double bar is written \Vert, as "\|" there is a pipe.
QString wrapRun(const QString& run, bool inCell)
{
    QStringList output;
    QStringList pending;
    const QStringList words = run.split(u' ');
    for (qsizetype k = 0; k < words.size(); ++k) {
        const QString& word = words.at(k);
        // Math signs outweigh a prose core: "‖vec‖" has the core "vec" but stays with the formula.
        if ((isProse(word) && !RichText::looksLikeMath(word)) || isIdentifierOrFileName(word)
            || isQuantityPart(words, k)) {
            // The pending words come before this one, so they must be written out first to keep
            // the order.
            RichText::wrapBareMath(pending, output);
            output.append(word);
            continue;
        }
        pending.append(word);
        const qsizetype n = word.size();
        // A full stop or semicolon ends the formula, so two sentences do not share one. After a
        // digit it does not: "3." leaves the list open.
        if (n >= 2 && (word.endsWith(u'.') || word.endsWith(u';')) && !isAsciiDigit(word.at(n - 2)))
            RichText::wrapBareMath(pending, output);
    }
    RichText::wrapBareMath(pending, output);
    QString wrapped = output.join(u' ');
    // A run holds no backslash: every "\|" is a double bar of unicodeToTex.
    if (inCell)
        wrapped.replace(QLatin1String("\\|"), QLatin1String("\\Vert "));
    return wrapped;
}

QString wrapInProse(const QString& part, bool inCell)
{
    QString out;
    const qsizetype n = part.size();
    // Where the next link token (between white space) starts and ends.
    qsizetype linkStart = -1;
    qsizetype linkEnd = 0;
    // Moves linkStart and linkEnd to the first link at or after `from`. With none left linkStart
    // becomes n, which the main loop never reaches.
    const auto findLink = [&](qsizetype from) {
        linkStart = -1;
        for (qsizetype t = from; t < n;) {
            while (t < n && part.at(t).isSpace())
                ++t;
            qsizetype e = t;
            while (e < n && !part.at(e).isSpace())
                ++e;
            if (e > t && isLinkToken(QStringView(part).mid(t, e - t))) {
                linkStart = t;
                linkEnd = e;
                return;
            }
            t = e;
        }
        linkStart = n;
    };
    findLink(0);
    qsizetype i = 0;
    while (i < n) {
        // Equality is enough: a link starts the part or follows white space, and no branch below
        // steps over that position.
        if (i == linkStart) {
            out.append(QStringView(part).mid(linkStart, linkEnd - linkStart));
            i = linkEnd;
            findLink(i);
            continue;
        }
        const QChar c = part.at(i);
        // A backslash escape of Markdown ("\|", "\*") is text.
        if (c == u'\\' && i + 1 < n && isAsciiPunctuation(part.at(i + 1))) {
            out.append(QStringView(part).mid(i, 2));
            i += 2;
            continue;
        }
        // Copied here, the marks of "м²" cannot start a run of their own, where "²" alone would
        // pass for math.
        if (isScriptMark(c) && i > 0 && part.at(i - 1).isLetter() && !isMathLike(part.at(i - 1))) {
            while (i < n && isScriptMark(part.at(i)))
                out.append(part.at(i++));
            continue;
        }
        // White space never begins a run, though a run may go on across it if isMathLike accepts
        // it.
        if (c.isSpace() || !isMathLike(c)) {
            out.append(c);
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        // A run stops short of a link, whose letters would otherwise be taken as math.
        while (end < n && end != linkStart && isMathLike(part.at(end)))
            ++end;
        out.append(wrapRun(part.mid(i, end - i), inCell));
        i = end;
    }
    return out;
}

} // namespace

QString RichText::wrapAllBareMath(const QString& markdown)
{
    // Inline code stays as written; the rest of a line is prose.
    const auto wrapLine = [](QStringView line, bool inCell) {
        // Splitting at backticks puts the text outside code at even places: "a `b` c" gives "a ",
        // "b" and " c", and the "b" is left alone.
        QStringList parts = line.toString().split(u'`');
        for (qsizetype k = 0; k < parts.size(); k += 2)
            parts[k] = wrapInProse(parts.at(k), inCell);
        return parts.join(u'`');
    };
    const QList<MarkdownTableCells::Row> rows = MarkdownTableCells::rows(markdown);
    qsizetype row = 0;
    QStringList lines = markdown.split(u'\n');
    qsizetype lineStart = 0;
    bool fence = false;
    for (QString& line : lines) {
        const qsizetype start = lineStart;
        // Row starts and borders are offsets into the whole text, so the line's own offset is
        // kept, with one added for the newline that split() removed.
        lineStart += line.size() + 1;
        if (MarkdownTableCells::opensFence(line)) {
            fence = !fence;
            continue;
        }
        if (fence)
            continue;
        // Passes rows that lie behind this line, such as any inside a fence. The rows must come in
        // ascending order.
        while (row < rows.size() && rows.at(row).start < start)
            ++row;
        if (row == rows.size() || rows.at(row).start != start) {
            line = wrapLine(line, false);
            continue;
        }
        // Each cell on its own: its borders end every formula in it.
        QString cells;
        qsizetype from = 0;
        // For "a|b" starting at offset 10 the border is 11: the first cell is one character from
        // 0, and the next begins at 2.
        for (const qsizetype border : rows.at(row).borders) {
            cells += wrapLine(QStringView(line).mid(from, border - start - from), true);
            cells += u'|';
            from = border - start + 1;
        }
        cells += wrapLine(QStringView(line).mid(from), true);
        line = cells;
    }
    return lines.join(u'\n');
}

// One telling sign anywhere is enough: a script, a math symbol, a small Greek letter, a product
// dot between letters or digits, or a star after a single letter. "a + b = c" has none and stays
// text.
bool RichText::looksLikeMath(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("[A-Za-zα-ω0-9\\)\\]]_[A-Za-zα-ω0-9{]|[A-Za-z\\)]\\^|[∑≤≥≠≈∈∉⊂⊆∞√∂∇‖₀-₉²³]|Σ_"
                       "|[A-Za-z0-9]·[A-Za-z0-9(]|(^|[^A-Za-z])[A-Za-z]\\*($|[^*])|[α-ω]"));
    return pattern.match(text).hasMatch();
}

// Empties the pending words into one output entry, keeping the punctuation around a formula
// outside its delimiters. "(x² + y_1," gives up the comma and the unmatched bracket and becomes
// "(\(x^{2} + y_{1}\),".
void RichText::wrapBareMath(QStringList& pending, QStringList& output)
{
    QString s = pending.join(u' ');
    QString prefix;
    QString suffix;
    const QString leading = QStringLiteral(" ,.;:!*+");
    const QString trailing = QStringLiteral(" ,.;:!");

    while (!s.isEmpty()) {
        const QChar c = s.front();
        // A minus before a digit is a sign and stays in the formula; any other leading minus stays
        // text.
        const bool minus = c == u'-' && !(s.size() > 1 && isAsciiDigit(s.at(1)));
        if (!leading.contains(c) && !minus)
            break;
        prefix.append(c);
        s.remove(0, 1);
    }
    while (!s.isEmpty()) {
        const QChar c = s.back();
        // A star right after a letter or number belongs to the formula, as in "x*".
        const bool star = c == u'*' && (s.size() == 1 || !isAlphanumeric(s.at(s.size() - 2)));
        if (!trailing.contains(c) && !star)
            break;
        suffix.prepend(c);
        s.chop(1);
    }
    // An outer bracket without its partner goes outside, since its other half lies beyond these
    // words. "(x + y)²" is balanced and keeps both.
    if (s.startsWith(u'(') && s.count(u'(') > s.count(u')')) {
        prefix.append(u'(');
        s.remove(0, 1);
    }
    if (s.endsWith(u')') && s.count(u')') > s.count(u'(')) {
        suffix.prepend(u')');
        s.chop(1);
    }

    // Text that is no formula is written from `pending`, which still has what was stripped from
    // `s`. Even a single empty word is written, since it stands for a space at the end of a run.
    if (!s.isEmpty() && looksLikeMath(s))
        output.append(prefix + QLatin1String("\\(") + unicodeToTex(s) + QLatin1String("\\)") + suffix);
    else if (!pending.isEmpty())
        output.append(pending.join(u' '));
    pending.clear();
}

QString RichText::unicodeToTex(const QString& text)
{
    QString out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (isAsciiLetter(c) || isGreekSmall(c)) {
            qsizetype end = i + 1;
            while (end < n && (isAsciiLetter(text.at(end)) || isGreekSmall(text.at(end))))
                ++end;
            out += texWord(text.mid(i, end - i), false);
            i = end;
        } else if (c == u'^' || c == u'_') {
            out += c;
            if (i + 1 < n && text.at(i + 1) == u'{') {
                // An unclosed brace takes the rest of the text, and the output still gets its
                // closing brace.
                qsizetype close = text.indexOf(u'}', i + 2);
                if (close < 0)
                    close = n;
                out += u'{' + unicodeToTex(text.mid(i + 2, close - i - 2)) + u'}';
                i = close + 1;
            } else {
                // The script is braced as a whole, because TeX would raise or lower just its first
                // character: "x_12" becomes "x_{12}", and "x_max" becomes "x_{\mathrm{max}}".
                qsizetype end = i + 1;
                bool letters = true;
                while (end < n && (isAsciiLetter(text.at(end)) || isAsciiDigit(text.at(end)))) {
                    letters = letters && isAsciiLetter(text.at(end));
                    ++end;
                }
                const QString run = text.mid(i + 1, end - i - 1);
                out += u'{' + (letters && !run.isEmpty() ? texWord(run, true) : run) + u'}';
                i = end;
            }
        } else if (const qsizetype digit = RichTextTables::subscriptDigits().indexOf(c); digit >= 0) {
            // The place of the sign in subscriptDigits() is taken as its value, so that string
            // must list the digits in order from zero.
            out += QStringLiteral("_{%1}").arg(digit);
            ++i;
        } else {
            // "%" and stray braces have a meaning in TeX and are escaped. The space after "\sum"
            // and "\surd" ends the command name, so that "√x" does not turn into "\surdx".
            if (c == QChar(0x00B2))
                out += QLatin1String("^{2}");
            else if (c == QChar(0x00B3))
                out += QLatin1String("^{3}");
            else if (c == QChar(0x03A3) || c == QChar(0x2211))
                out += QLatin1String("\\sum ");
            else if (c == QChar(0x2016))
                out += QLatin1String("\\|");
            else if (c == QChar(0x221A))
                out += QLatin1String("\\surd ");
            else if (c == u'%')
                out += QLatin1String("\\%");
            else if (c == u'{')
                out += QLatin1String("\\{");
            else if (c == u'}')
                out += QLatin1String("\\}");
            else if (c == u'*' && i > 0 && isAlphanumeric(text.at(i - 1))
                     && !(i + 1 < n && text.at(i + 1) == u'*'))
                out += QLatin1String("^{*}");
            else
                out += c;
            ++i;
        }
    }
    return out;
}

// Operator words come from the table. A single letter stays a variable, as do two letters in a
// script ("x_ij"); longer words are set upright, so "speed" does not look like a product of five
// variables.
QString RichText::texWord(const QString& word, bool inScript)
{
    const auto& operators = RichTextTables::operatorWords();
    if (const auto it = operators.constFind(word); it != operators.constEnd())
        return *it;
    if (word.size() == 1 || (inScript && word.size() < 3))
        return word;
    return QStringLiteral("\\mathrm{%1}").arg(word);
}
