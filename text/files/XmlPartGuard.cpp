/*
 * Filters an XML part on its way from a source device to the reader that pulls from it. Each read
 * takes a chunk into the input buffer, settles the unit width and byte order from the first bytes,
 * checks the XML declaration, and then runs a state machine over the units. The machine's verdict
 * moves units to the output buffer, holds them back, drops them or ends the part. State lives in
 * members, so a tag, keyword or quoted value may be split between chunks at any point. The order
 * is fixed: units first, then the declaration, then scanning, because each step relies on the one
 * before.
 */
#include "text/files/XmlPartGuard.h"

#include "text/files/XmlDeclaration.h"

#include <QStringConverter>
#include <QSysInfo>

#include <array>
#include <cstring>

namespace {

constexpr qint64 readChunk = 64 * 1024;

constexpr bool isSpace(char32_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}

constexpr bool isQuote(char32_t unit)
{
    return unit == u'"' || unit == u'\'';
}

// The bytes that go on a name within a start tag: all but blanks, "=", "/",
// ">" and quotes.
constexpr std::array<bool, 256> nameBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = !isSpace(char32_t(c)) && c != '=' && c != '/' && c != '>' && !isQuote(char32_t(c));
    return table;
}();

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise give a negative
// index. Bytes from 0x80 up count as name bytes.
bool isNameByte(char c)
{
    return nameBytes[uchar(c)];
}

// Matches a keyword unit by unit; false at the first unit that differs.
bool matchesAt(const char* keyword, int index, char32_t unit)
{
    // There is no check on the index, so callers must keep it below the keyword's length.
    return unit == char32_t(static_cast<unsigned char>(keyword[index]));
}

} // namespace

// The source is borrowed and must outlive the guard; the stop flag may be null. Unbuffered keeps
// QIODevice from storing a second copy of what readData hands out.
XmlPartGuard::XmlPartGuard(QIODevice* source, const std::atomic<bool>* stop) : m_source(source), m_stop(stop)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void XmlPartGuard::chooseUnits()
{
    m_unitsKnown = true;
    // Qt looks for a byte-order mark or for "<" in one of the wide encodings: 3C 00 3F 00 gives
    // UTF-16LE. A part shorter than four bytes is judged by what it has, and when nothing is
    // recognised the width stays 1.
    const auto encoding = QStringConverter::encodingForData(
        QByteArrayView(m_input).first(qMin<qsizetype>(m_input.size(), 4)), u'<');
    if (!encoding)
        return;
    switch (*encoding) {
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
    case QStringConverter::Utf16:
        m_unit = 2;
        break;
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
    case QStringConverter::Utf32:
        m_unit = 4;
        break;
    default:
        return;
    }
    m_bigEndian = *encoding == QStringConverter::Utf16BE || *encoding == QStringConverter::Utf32BE
        || ((*encoding == QStringConverter::Utf16 || *encoding == QStringConverter::Utf32)
            && QSysInfo::ByteOrder == QSysInfo::BigEndian);
    // This has to follow the width and byte order, since unitAt uses both: FF FE read as
    // little-endian gives 0xFEFF.
    m_byteOrderMark = m_input.size() >= m_unit && unitAt(0) == 0xFEFF;
}

// Returns false both while more input is needed and when the part is refused; m_ended tells the
// two apart. Nothing has left m_input by then, so the declaration can be read again from the start
// with each new chunk.
bool XmlPartGuard::declarationChecked()
{
    if (m_declarationKnown)
        return true;
    const qsizetype markBytes = m_byteOrderMark             ? m_unit
        : m_unit == 1 && m_input.startsWith("\xEF\xBB\xBF") ? 3
                                                            : 0;
    // The loop collects up to maxChars + 2 = 1026 characters, so that a "?>" starting at index
    // 1024, the last place accepted, fits in whole.
    QString head;
    for (qsizetype at = markBytes;
         at + m_unit <= m_input.size() && head.size() <= XmlDeclaration::maxChars + 1; at += m_unit) {
        const char32_t unit = m_unit == 1 ? char32_t(uchar(m_input.at(at))) : unitAt(at);
        // One character is kept per unit, so positions and the length limit still count units; the
        // replacement character matches no markup.
        head.append(unit < 0x10000 ? QChar(char16_t(unit)) : QChar::ReplacementCharacter);
    }
    const XmlDeclaration::Head found = XmlDeclaration::read(head, m_sourceDone);
    bool sound = true;
    switch (found.state) {
    // The result is not recorded, so the check runs again after the next chunk. Once the source is
    // done, read() no longer answers Partial, so the check does settle.
    case XmlDeclaration::Head::State::Partial:
        return false;
    case XmlDeclaration::Head::State::Absent:
        break;
    case XmlDeclaration::Head::State::Endless:
        sound = false;
        break;
    case XmlDeclaration::Head::State::Read:
        // Each encoding named must fit, not just the last. A declaration that names none stays
        // sound.
        for (const QString& encoding : found.encodings)
            sound = sound && scannable(encoding);
        break;
    }
    m_declarationKnown = true;
    // Scanning has not started yet, so the output is empty and the reader gets no byte of a
    // refused part.
    if (!sound) {
        m_badEncoding = true;
        m_ended = true;
        m_input.clear();
    }
    return sound;
}

// Whether Qt, decoding the part in the named encoding, reads the units this
// guard scans: the same width and, for UTF-16 and UTF-32, the same byte order
// (without a byte-order mark Qt takes the machine's own for the plain names).
bool XmlPartGuard::scannable(const QString& encoding) const
{
    const QByteArray name = encoding.toLatin1();
    const auto named = QStringConverter::encodingForName(name.constData());
    if (!named)
        return false;
    const bool hostBigEndian = QSysInfo::ByteOrder == QSysInfo::BigEndian;
    switch (*named) {
    case QStringConverter::Utf8:
    // Latin-1 may stand in for UTF-8 here because the markup characters are the same single bytes
    // in both.
    case QStringConverter::Latin1:
        return m_unit == 1;
    case QStringConverter::Utf16LE:
        return m_unit == 2 && !m_bigEndian;
    case QStringConverter::Utf16BE:
        return m_unit == 2 && m_bigEndian;
    case QStringConverter::Utf16:
        // Without a mark the plain name means the machine's order. On a little-endian machine a
        // part starting 00 3C and naming "UTF-16" is therefore refused, as it was scanned
        // big-endian.
        return m_unit == 2 && (m_byteOrderMark || m_bigEndian == hostBigEndian);
    case QStringConverter::Utf32LE:
        return m_unit == 4 && !m_bigEndian;
    case QStringConverter::Utf32BE:
        return m_unit == 4 && m_bigEndian;
    case QStringConverter::Utf32:
        return m_unit == 4 && (m_byteOrderMark || m_bigEndian == hostBigEndian);
    default:
        return false;
    }
}

// Joins m_unit bytes into one number. The caller must make sure that at + m_unit stays within
// m_input. For big-endian 00 3C the shifts are 8 and 0, giving 0x3C.
char32_t XmlPartGuard::unitAt(qsizetype at) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_input.constData() + at);
    char32_t unit = 0;
    for (int i = 0; i < m_unit; ++i) {
        const int shift = 8 * (m_bigEndian ? m_unit - 1 - i : i);
        unit |= char32_t(bytes[i]) << shift;
    }
    return unit;
}

// Loops until the request is filled or the part has ended. Each pass does one thing: deliver
// waiting output, finish, or read and scan another chunk. A chunk may yield no output, for
// instance inside a doctype, and the loop then simply reads on.
qint64 XmlPartGuard::readData(char* data, qint64 maxSize)
{
    qint64 given = 0;
    while (given < maxSize) {
        // Output that was scanned but not yet delivered is thrown away too, so a stop takes effect
        // without draining the buffers.
        if (stopped()) {
            m_ended = true;
            m_output.clear();
            m_delivered = 0;
            m_input.clear();
            break;
        }
        const qint64 ready = m_output.size() - m_delivered;
        if (ready > 0) {
            const qint64 n = qMin(ready, maxSize - given);
            std::memcpy(data + given, m_output.constData() + m_delivered, size_t(n));
            m_delivered += n;
            given += n;
            if (m_delivered == m_output.size()) {
                m_output.clear();
                m_delivered = 0;
            }
            continue;
        }
        // Tested after the output, so that units passed before a refusal still reach the reader.
        if (m_ended)
            break;
        if (m_sourceDone) {
            // What is left is a held "<!D..." or a unit cut short: the reader judges it.
            if (m_state != State::Doctype)
                m_output = std::exchange(m_input, QByteArray());
            m_input.clear();
            m_ended = true;
            continue;
        }
        // An empty read counts as the end of the source, so the source has to block or be complete
        // rather than return nothing for now.
        const QByteArray chunk = m_source->read(readChunk);
        if (chunk.isEmpty())
            m_sourceDone = true;
        else
            m_input += chunk;
        if (!m_unitsKnown && (m_input.size() >= 4 || m_sourceDone))
            chooseUnits();
        if (m_unitsKnown && declarationChecked())
            scan();
    }
    // Bytes already copied go out first and the next call reports the end. 0 comes back only when
    // nothing was asked for.
    if (given > 0)
        return given;
    return m_ended ? -1 : 0;
}

// Walks m_input from m_scanAt. Passed units are not copied one by one: passFrom marks the start of
// a run, which is appended when a drop, a refusal or the end of the input breaks it. holdFrom
// marks where undecided units begin, or is -1.
void XmlPartGuard::scan()
{
    const char* bytes = m_input.constData();
    const qsizetype size = m_input.size();
    qsizetype at = m_scanAt;
    qsizetype passFrom = 0; // the first byte not yet handed on
    qsizetype holdFrom = m_holding ? 0 : -1;
    while (at + m_unit <= size) {
        // Most bytes are text, attribute values and names: passed over in one go.
        if (m_unit == 1 && holdFrom < 0) {
            const char until = m_state == State::Content ? '<'
                : m_state == State::StartTag && m_quote  ? char(m_quote)
                                                         : '\0';
            // In content only "<" changes the state, and in a quoted value only the same quote, so
            // everything before it can be skipped. Wider units go through take() one at a time.
            if (until) {
                const void* found = std::memchr(bytes + at, until, size_t(size - at));
                if (!found) {
                    at = size;
                    break;
                }
                at = static_cast<const char*>(found) - bytes;
            } else if (m_state == State::StartTag) {
                // Six bytes must be at hand for the look ahead. Nearer the end of the chunk,
                // startTag() matches the name unit by unit instead.
                if (!m_inElementName && !m_inAttributeName && size - at > 5 && isNameByte(bytes[at])) {
                    // Whether a name declares a namespace shows in its first six bytes.
                    m_inAttributeName = true;
                    // "xmlns=" and "xmlns:a" count, "xmlnsx" does not. The colon needs its own
                    // test because it is a name byte itself.
                    m_namespaceName = std::memcmp(bytes + at, "xmlns", 5) == 0
                        && (bytes[at + 5] == ':' || !isNameByte(bytes[at + 5]));
                    // 6 puts the name past the units startTag() compares, so the verdict just
                    // reached is not changed by the rest of the name.
                    m_nameLength = 6;
                    m_slashLast = false;
                }
                if (m_inElementName || (m_inAttributeName && m_nameLength > 5)) {
                    while (at < size && isNameByte(bytes[at]))
                        ++at;
                    if (at == size)
                        break;
                }
            }
        }
        switch (take(m_unit == 1 ? char32_t(uchar(bytes[at])) : unitAt(at))) {
        case Verdict::Pass:
            holdFrom = -1; // held units pass with this one
            break;
        case Verdict::Hold:
            if (holdFrom < 0)
                holdFrom = at;
            break;
        case Verdict::Drop:
            // Held units are dropped together with this one, so the output ends where the hold
            // began: the "E" of "<!DOCTYPE" also removes the eight units before it.
            if (const qsizetype end = holdFrom >= 0 ? holdFrom : at; end > passFrom)
                m_output.append(bytes + passFrom, end - passFrom);
            passFrom = at + m_unit;
            holdFrom = -1;
            break;
        case Verdict::Refuse:
            // The units before this one are passed on, which leaves the reader with an unfinished
            // start tag as the last thing it sees.
            if (at > passFrom)
                m_output.append(bytes + passFrom, at - passFrom);
            m_overBounds = true;
            m_ended = true;
            m_input.clear();
            m_scanAt = 0;
            m_holding = false;
            return;
        }
        at += m_unit;
    }
    const qsizetype keep = holdFrom >= 0 ? holdFrom : at;
    if (keep > passFrom)
        m_output.append(bytes + passFrom, keep - passFrom);
    m_holding = holdFrom >= 0;
    // Held units stay in the buffer but are not taken twice. If a chunk ends after "<!DOC", five
    // bytes are kept and scanning goes on at 5. A wide unit cut by the chunk's end also waits
    // here.
    m_scanAt = at - keep;
    m_input.remove(0, keep);
}

XmlPartGuard::Verdict XmlPartGuard::take(char32_t unit)
{
    switch (m_state) {
    case State::Content:
        if (unit != u'<')
            return Verdict::Pass;
        m_state = State::Open;
        // Only before the first element may a doctype come: "<" is held till it is known.
        return m_prolog ? Verdict::Hold : Verdict::Pass;
    case State::Open:
        if (unit == u'!') {
            m_state = State::Bang;
            m_matched = 0;
            return m_prolog ? Verdict::Hold : Verdict::Pass;
        }
        if (unit == u'?') {
            m_state = State::Instruction;
            m_matched = 0;
            return Verdict::Pass;
        }
        if (unit == u'/') {
            m_state = State::EndTag;
            return Verdict::Pass;
        }
        // Counters are reset per tag, then the same unit goes to startTag() as the first of the
        // element name.
        m_state = State::StartTag;
        m_inElementName = true;
        m_inAttributeName = false;
        m_slashLast = false;
        m_quote = 0;
        m_attributes = 0;
        m_namespaces = 0;
        return startTag(unit);
    case State::Bang:
        // The first unit that breaks the keyword falls through to the branches below, whose Pass
        // also releases the units held so far.
        if (m_prolog && matchesAt("DOCTYPE", m_matched, unit)) {
            if (++m_matched < 7)
                return Verdict::Hold;
            m_state = State::Doctype;
            m_matched = 0;
            m_quote = 0;
            m_brackets = 0;
            m_doctypeComment = false;
            return Verdict::Drop;
        }
        if (m_matched == 0 && unit == u'-') {
            m_state = State::Comment;
            m_matched = -1; // the second dash of "<!--" opens, it does not close
        } else if (m_matched == 0 && unit == u'[') {
            m_state = State::Section;
            m_matched = 0;
        } else {
            m_state = State::Declaration;
            m_quote = isQuote(unit) ? unit : 0;
            if (unit == u'>')
                m_state = State::Content;
        }
        return Verdict::Pass;
    case State::Comment:
        if (m_matched < 0)
            m_matched = 0;
        else if (endsDoubled(unit, u'-'))
            m_state = State::Content;
        return Verdict::Pass;
    case State::Section:
        if (endsDoubled(unit, u']'))
            m_state = State::Content;
        return Verdict::Pass;
    case State::Instruction:
        // The "?" that opens the instruction was not counted, so "<?>" does not close it.
        if (unit == u'>' && m_matched == 1)
            m_state = State::Content;
        else
            m_matched = unit == u'?' ? 1 : 0;
        return Verdict::Pass;
    case State::Declaration:
        if (m_quote) {
            if (unit == m_quote)
                m_quote = 0;
        } else if (isQuote(unit)) {
            m_quote = unit;
        } else if (unit == u'>') {
            m_state = State::Content;
        }
        return Verdict::Pass;
    case State::Doctype:
        return doctype(unit);
    case State::StartTag:
        return startTag(unit);
    case State::EndTag:
        if (unit == u'>') {
            // Takes back what the matching start tag brought into scope. The test covers an end
            // tag with no open element.
            if (!m_openNamespaces.isEmpty())
                m_namespacesInScope -= m_openNamespaces.takeLast();
            m_state = State::Content;
        }
        return Verdict::Pass;
    }
    return Verdict::Pass;
}

bool XmlPartGuard::endsDoubled(char32_t unit, char32_t repeated)
{
    if (unit == repeated) {
        // Capped at 2 so that a longer run still closes: "]]]>" ends a section just as "]]>" does.
        m_matched = qMin(m_matched + 1, 2);
        return false;
    }
    const bool ends = unit == u'>' && m_matched == 2;
    m_matched = 0;
    return ends;
}

// The quote test comes first because "/", "=" and ">" inside a value are plain text.
XmlPartGuard::Verdict XmlPartGuard::startTag(char32_t unit)
{
    if (m_quote) {
        if (unit == m_quote)
            m_quote = 0;
        return Verdict::Pass;
    }
    if (isSpace(unit) || unit == u'=' || unit == u'/') {
        endAttributeName();
        m_inElementName = false;
        m_slashLast = unit == u'/';
        return Verdict::Pass;
    }
    m_slashLast = false;
    if (isQuote(unit)) {
        endAttributeName();
        // Every attribute has one quoted value: the quotes count them.
        if (++m_attributes > maxAttributes)
            return Verdict::Refuse;
        m_quote = unit;
        return Verdict::Pass;
    }
    if (unit == u'>')
        return closeStartTag();
    if (m_inElementName)
        return Verdict::Pass;
    if (!m_inAttributeName) {
        m_inAttributeName = true;
        m_nameLength = 0;
        m_namespaceName = true;
    }
    // "xmlns" and "xmlns:<prefix>" declare namespaces.
    if (m_nameLength < 5)
        m_namespaceName = m_namespaceName && matchesAt("xmlns", m_nameLength, unit);
    else if (m_nameLength == 5)
        m_namespaceName = m_namespaceName && unit == u':';
    ++m_nameLength;
    return Verdict::Pass;
}

void XmlPartGuard::endAttributeName()
{
    if (!m_inAttributeName)
        return;
    // The length test keeps out a shorter beginning such as "xmln", which has matched so far but
    // is not the whole word.
    if (m_namespaceName && m_nameLength >= 5)
        ++m_namespaces;
    m_inAttributeName = false;
}

// Declarations are added to those in scope before the bound is tested: with 250 in scope, a tag
// bringing 7 makes 257 and is refused at its ">". An empty element is tested too but leaves
// nothing in scope, as no end tag will take it back.
XmlPartGuard::Verdict XmlPartGuard::closeStartTag()
{
    endAttributeName();
    m_prolog = false;
    m_state = State::Content;
    const int inScope = m_namespacesInScope + m_namespaces;
    if (inScope > maxNamespacesInScope)
        return Verdict::Refuse;
    if (!m_slashLast) {
        m_openNamespaces.append(m_namespaces);
        m_namespacesInScope = inScope;
    }
    return Verdict::Pass;
}

XmlPartGuard::Verdict XmlPartGuard::doctype(char32_t unit)
{
    // Everything up to the declaration's own ">" goes: quoted literals and
    // comments of the internal subset may hold any ">" or "]".
    if (m_doctypeComment) {
        if (endsDoubled(unit, u'-'))
            m_doctypeComment = false;
        return Verdict::Drop;
    }
    if (m_quote) {
        if (unit == m_quote)
            m_quote = 0;
        return Verdict::Drop;
    }
    if (matchesAt("<!--", m_matched, unit)) {
        if (++m_matched == 4) {
            m_doctypeComment = true;
            m_matched = 0;
        }
        return Verdict::Drop;
    }
    // The unit that breaks a match may start a new one: in "<<!--" the second "<" counts as 1 and
    // the comment is still found.
    m_matched = unit == u'<' ? 1 : 0;
    if (isQuote(unit))
        m_quote = unit;
    else if (unit == u'[')
        ++m_brackets;
    else if (unit == u']')
        m_brackets = qMax(0, m_brackets - 1);
    else if (unit == u'>' && m_brackets == 0)
        m_state = State::Content;
    return Verdict::Drop;
}
