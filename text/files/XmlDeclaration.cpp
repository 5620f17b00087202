#include "text/files/XmlDeclaration.h"

namespace XmlDeclaration {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

qsizetype skipBlanks(QStringView text, qsizetype at)
{
    while (at < text.size() && isBlank(text.at(at)))
        ++at;
    return at;
}

// The values of the "encoding" pseudo-attributes, up to the first that is
// not written as name="value" (Qt's reader stops there with an error).
QList<QString> encodingsIn(QStringView attributes)
{
    QList<QString> encodings;
    qsizetype at = 0;
    for (;;) {
        at = skipBlanks(attributes, at);
        const qsizetype nameStart = at;
        while (at < attributes.size() && !isBlank(attributes.at(at)) && attributes.at(at) != u'=')
            ++at;
        const QStringView name = attributes.sliced(nameStart, at - nameStart);
        at = skipBlanks(attributes, at);
        if (name.isEmpty() || at >= attributes.size() || attributes.at(at) != u'=')
            return encodings;
        at = skipBlanks(attributes, at + 1);
        if (at >= attributes.size() || (attributes.at(at) != u'"' && attributes.at(at) != u'\''))
            return encodings;
        const qsizetype close = attributes.indexOf(attributes.at(at), at + 1);
        if (close < 0)
            return encodings;
        if (name == u"encoding")
            encodings.append(attributes.sliced(at + 1, close - at - 1).toString());
        at = close + 1;
    }
}

} // namespace

Head read(QStringView head, bool whole)
{
    const QStringView opening = u"<?xml";
    const qsizetype known = qMin(head.size(), opening.size());
    if (head.first(known) != opening.first(known))
        return {Head::State::Absent, {}};
    if (head.size() <= opening.size())
        return {whole ? Head::State::Absent : Head::State::Partial, {}};
    if (!isBlank(head.at(opening.size())))
        return {Head::State::Absent, {}}; // a processing instruction such as "<?xml-stylesheet"
    const qsizetype end = head.indexOf(u"?>", opening.size());
    if (end < 0 || end > maxChars) {
        if (head.size() > maxChars)
            return {Head::State::Endless, {}};
        // A part that ends inside its declaration is refused by the reader itself.
        return {whole ? Head::State::Absent : Head::State::Partial, {}};
    }
    return {Head::State::Read, encodingsIn(head.sliced(opening.size(), end - opening.size()))};
}

} // namespace XmlDeclaration
