#include "text/rich/RichText.h"
#include "text/rich/RichTextTables.h"

#include <QRegularExpression>

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isGreekSmall(QChar c)
{
    return c >= QChar(0x03B1) && c <= QChar(0x03C9);
}

// ASCII letters and digits, and letters and numbers of other scripts.
bool isAlphanumeric(QChar c)
{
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
    static const QRegularExpression identifier(QStringLiteral(
        "^(?:[A-Za-z][A-Za-z0-9]{2,}(?:_[A-Za-z0-9]+)+|[A-Za-z][A-Za-z0-9]+(?:_[A-Za-z0-9]{2,})+)$"));
    static const QRegularExpression fileName(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_\\-]*(?:\\.[A-Za-z0-9_\\-]+)*\\.[A-Za-z][A-Za-z0-9]{0,4}$"));
    const QString core = coreOf(word);
    if (!core.contains(u'_'))
        return false;
    return identifier.match(core).hasMatch() || fileName.match(core).hasMatch();
}

// A URL or an e-mail address, which must reach Markdown as written.
bool isLinkToken(QStringView token)
{
    static const QRegularExpression link(
        QStringLiteral(
            "^[(\\[<\"']*(?:(?:https?|ftp)://|www\\.|[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+\\.[A-Za-z0-9])"),
        QRegularExpression::CaseInsensitiveOption);
    return link.match(token.toString()).hasMatch();
}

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
QString wrapRun(const QString& run)
{
    QStringList output;
    QStringList pending;
    const QStringList words = run.split(u' ');
    for (const QString& word : words) {
        if ((isProse(word) && !RichText::looksLikeMath(word)) || isIdentifierOrFileName(word)) {
            RichText::wrapBareMath(pending, output);
            output.append(word);
            continue;
        }
        pending.append(word);
        const qsizetype n = word.size();
        if (n >= 2 && (word.endsWith(u'.') || word.endsWith(u';')) && !isAsciiDigit(word.at(n - 2)))
            RichText::wrapBareMath(pending, output);
    }
    RichText::wrapBareMath(pending, output);
    return output.join(u' ');
}

QString wrapInProse(const QString& part)
{
    QString out;
    const qsizetype n = part.size();
    // Where the next link token (between white space) starts and ends.
    qsizetype linkStart = -1;
    qsizetype linkEnd = 0;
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
        if (i == linkStart) {
            out.append(QStringView(part).mid(linkStart, linkEnd - linkStart));
            i = linkEnd;
            findLink(i);
            continue;
        }
        const QChar c = part.at(i);
        if (c.isSpace() || !isMathLike(c)) {
            out.append(c);
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && end != linkStart && isMathLike(part.at(end)))
            ++end;
        out.append(wrapRun(part.mid(i, end - i)));
        i = end;
    }
    return out;
}

} // namespace

QString RichText::wrapAllBareMath(const QString& markdown)
{
    QStringList lines = markdown.split(u'\n');
    bool fence = false;
    for (QString& line : lines) {
        if (line.trimmed().startsWith(QLatin1String("```"))) {
            fence = !fence;
            continue;
        }
        if (fence)
            continue;
        QStringList parts = line.split(u'`');
        for (qsizetype k = 0; k < parts.size(); k += 2)
            parts[k] = wrapInProse(parts.at(k));
        line = parts.join(u'`');
    }
    return lines.join(u'\n');
}

bool RichText::looksLikeMath(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("[A-Za-zα-ω0-9\\)\\]]_[A-Za-zα-ω0-9{]|[A-Za-z\\)]\\^|[∑≤≥≠≈∈∉⊂⊆∞√∂∇‖₀-₉²³]|Σ_"
                       "|[A-Za-z0-9]·[A-Za-z0-9(]|(^|[^A-Za-z])[A-Za-z]\\*($|[^*])|[α-ω]"));
    return pattern.match(text).hasMatch();
}

void RichText::wrapBareMath(QStringList& pending, QStringList& output)
{
    QString s = pending.join(u' ');
    QString prefix;
    QString suffix;
    const QString leading = QStringLiteral(" ,.;:!*+");
    const QString trailing = QStringLiteral(" ,.;:!");

    while (!s.isEmpty()) {
        const QChar c = s.front();
        const bool minus = c == u'-' && !(s.size() > 1 && isAsciiDigit(s.at(1)));
        if (!leading.contains(c) && !minus)
            break;
        prefix.append(c);
        s.remove(0, 1);
    }
    while (!s.isEmpty()) {
        const QChar c = s.back();
        const bool star = c == u'*' && (s.size() == 1 || !isAlphanumeric(s.at(s.size() - 2)));
        if (!trailing.contains(c) && !star)
            break;
        suffix.prepend(c);
        s.chop(1);
    }
    if (s.startsWith(u'(') && s.count(u'(') > s.count(u')')) {
        prefix.append(u'(');
        s.remove(0, 1);
    }
    if (s.endsWith(u')') && s.count(u')') > s.count(u'(')) {
        suffix.prepend(u')');
        s.chop(1);
    }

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
                qsizetype close = text.indexOf(u'}', i + 2);
                if (close < 0)
                    close = n;
                out += u'{' + unicodeToTex(text.mid(i + 2, close - i - 2)) + u'}';
                i = close + 1;
            } else {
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
            out += QStringLiteral("_{%1}").arg(digit);
            ++i;
        } else {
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

QString RichText::texWord(const QString& word, bool inScript)
{
    const auto& operators = RichTextTables::operatorWords();
    if (const auto it = operators.constFind(word); it != operators.constEnd())
        return *it;
    if (word.size() == 1 || (inScript && word.size() < 3))
        return word;
    return QStringLiteral("\\mathrm{%1}").arg(word);
}
