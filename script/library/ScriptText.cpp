#include "script/library/ScriptText.h"

#include "script/frontend/Source.h"
#include "script/library/LibraryMessages.h"

namespace Script::ScriptText {

namespace {

enum class Kind { Text, Nul, HalfPair, Replacement };

// What the character at `i` is, and how many code units it takes.
Kind kindAt(const QString& text, qsizetype i, int* units)
{
    const QChar c = text.at(i);
    *units = 1;
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return Kind::Text;
    }
    if (c.isSurrogate())
        return Kind::HalfPair;
    if (c.isNull())
        return Kind::Nul;
    return c == QChar::ReplacementCharacter ? Kind::Replacement : Kind::Text;
}

} // namespace

QString withLineFeeds(const QString& text)
{
    if (!text.contains(u'\r'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r')
            out += c;
        else if (i + 1 >= text.size() || text.at(i + 1) != u'\n')
            out += u'\n';
    }
    return out;
}

bool holdsNonText(const QString& text)
{
    for (qsizetype i = 0; i < text.size();) {
        int units = 1;
        if (kindAt(text, i, &units) != Kind::Text)
            return true;
        i += units;
    }
    return false;
}

QList<Diagnostic> nonText(const QString& text)
{
    if (!holdsNonText(text))
        return {};
    // Offsets as the parser gives them, in the text without a leading byte order mark.
    const Source source(text);
    const QString& held = source.text;
    QList<Diagnostic> found;
    for (qsizetype i = 0; i < held.size();) {
        int units = 1;
        const Kind kind = kindAt(held, i, &units);
        if (kind == Kind::Text) {
            i += units;
            continue;
        }
        // One diagnostic for a run of the same kind.
        qsizetype end = i + 1;
        while (end < held.size() && kindAt(held, end, &units) == kind)
            ++end;
        Diagnostic d;
        d.severity = kind == Kind::Replacement ? Diagnostic::Warning : Diagnostic::Error;
        d.message = kind == Kind::Nul ? LibraryMessages::nulInText
            : kind == Kind::HalfPair
            ? LibraryMessages::halfPairInText.arg(QString::number(held.at(i).unicode(), 16).toUpper())
            : LibraryMessages::replacementInText;
        d.offset = int(i);
        d.length = int(end - i);
        source.position(d.offset, &d.line, &d.column);
        found.append(d);
        i = end;
    }
    return found;
}

} // namespace Script::ScriptText
