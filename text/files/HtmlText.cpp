#include "text/files/FileText.h"
#include "text/files/FileTextTables.h"
#include "text/files/Windows1251.h"

#include <cstring>

// The passes below are hand-written scans rather than regular expressions:
// each is linear, so a large or hostile page (unclosed tags, no ">") cannot
// make them quadratic.

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isWordChar(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_';
}

bool isRegexSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// The ASCII word at `at`, compared case-insensitively.
bool matchesAt(const QString& text, qsizetype at, QLatin1String word)
{
    if (at + word.size() > text.size())
        return false;
    return QStringView(text).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// A name followed by a word boundary.
bool nameAt(const QString& text, qsizetype at, QLatin1String name)
{
    return matchesAt(text, at, name)
        && (at + name.size() >= text.size() || !isWordChar(text.at(at + name.size())));
}

// Rewrites a text in place, front to back: what is kept moves down to the
// write position, and a replacement is only ever written over text already
// read, so each pass needs no second copy of a large page.
class InPlace
{
public:
    explicit InPlace(QString& text) : m_text(text), m_data(text.data()) {}

    // Keeps the text up to `at` as it is.
    void keepUpTo(qsizetype at)
    {
        const qsizetype count = at - m_read;
        if (m_write != m_read)
            std::memmove(m_data + m_write, m_data + m_read, size_t(count) * sizeof(QChar));
        m_write += count;
        m_read = at;
    }
    // Drops the text from the read position up to `end`, and writes `with` in its place.
    void replaceUpTo(qsizetype end, QStringView with)
    {
        Q_ASSERT(m_write + with.size() <= end);
        m_read = end;
        std::memcpy(m_data + m_write, with.data(), size_t(with.size()) * sizeof(QChar));
        m_write += with.size();
    }
    void finish()
    {
        keepUpTo(m_text.size());
        m_text.truncate(m_write);
    }

private:
    QString& m_text;
    QChar* m_data;
    qsizetype m_read = 0;
    qsizetype m_write = 0;
};

// <script …>…</script>, <style …>…</style> and <head …>…</head> go with their content.
void removeHiddenElements(QString& text)
{
    static const QLatin1String names[] = {QLatin1String("script"), QLatin1String("style"),
                                          QLatin1String("head")};
    bool closerMissing[3] = {false, false, false};
    InPlace out(text);
    qsizetype at = text.indexOf(u'<');
    while (at >= 0) {
        qsizetype end = -1;
        const QChar first = at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
        const bool candidate = first == u's' || first == u'h';
        for (int k = 0; candidate && k < 3 && end < 0; ++k) {
            if (closerMissing[k] || !nameAt(text, at + 1, names[k]))
                continue;
            const QString closer = QStringLiteral("</") + names[k];
            qsizetype from = at + 1 + names[k].size();
            while (end < 0) {
                const qsizetype found = text.indexOf(closer, from, Qt::CaseInsensitive);
                if (found < 0) {
                    closerMissing[k] = true; // and so for every later opener too
                    break;
                }
                qsizetype p = found + closer.size();
                while (p < text.size() && isRegexSpace(text.at(p)))
                    ++p;
                if (p < text.size() && text.at(p) == u'>')
                    end = p + 1;
                else
                    from = found + 1;
            }
        }
        if (end >= 0) {
            out.keepUpTo(at);
            out.replaceUpTo(end, {});
            at = text.indexOf(u'<', end);
        } else {
            at = text.indexOf(u'<', at + 1);
        }
    }
    out.finish();
}

// Line-ending tags become line breaks.
void breakLines(QString& text)
{
    static const QLatin1String names[] = {
        QLatin1String("br"),  QLatin1String("/p"),     QLatin1String("/div"), QLatin1String("/tr"),
        QLatin1String("/li"), QLatin1String("/table"), QLatin1String("/h1"),  QLatin1String("/h2"),
        QLatin1String("/h3"), QLatin1String("/h4"),    QLatin1String("/h5"),  QLatin1String("/h6"),
    };
    InPlace out(text);
    qsizetype nextClose = -1;
    qsizetype at = text.indexOf(u'<');
    while (at >= 0) {
        const QChar first = at + 1 < text.size() ? text.at(at + 1) : QChar();
        bool named = false;
        if (first == u'/' || first == u'b' || first == u'B') {
            for (const QLatin1String& name : names)
                named = named || nameAt(text, at + 1, name);
        }
        if (named) {
            if (nextClose >= 0 && nextClose <= at)
                nextClose = -1;
            if (nextClose < 0)
                nextClose = text.indexOf(u'>', at);
            if (nextClose < 0)
                break; // no tag can close any more
            out.keepUpTo(at);
            out.replaceUpTo(nextClose + 1, u"\n");
            at = text.indexOf(u'<', nextClose + 1);
        } else {
            at = text.indexOf(u'<', at + 1);
        }
    }
    out.finish();
}

// Closed table cells become " | ".
void separateCells(QString& text)
{
    InPlace out(text);
    const qsizetype n = text.size();
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        if (at + 3 >= n || text.at(at + 1) != u'/' || text.at(at + 2).toLower() != u't')
            continue;
        const QChar kind = text.at(at + 3).toLower();
        if (kind != u'd' && kind != u'h')
            continue;
        qsizetype p = at + 4;
        while (p < n && isRegexSpace(text.at(p)))
            ++p;
        if (p >= n || text.at(p) != u'>')
            continue;
        out.keepUpTo(at);
        out.replaceUpTo(p + 1, u" | ");
        at = p;
    }
    out.finish();
}

void removeTags(QString& text)
{
    InPlace out(text);
    qsizetype at = text.indexOf(u'<');
    while (at >= 0) {
        const qsizetype close = text.indexOf(u'>', at + 1);
        if (close < 0)
            break;
        out.keepUpTo(at);
        out.replaceUpTo(close + 1, {});
        at = text.indexOf(u'<', close + 1);
    }
    out.finish();
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isDecimalDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The text of a character reference starting at `at` (an "&"), or a null
// string when none is there; `end` receives the position after its ";".
QString decodeReference(const QString& text, qsizetype at, qsizetype* end)
{
    const qsizetype n = text.size();
    qsizetype p = at + 1;
    if (p < n && text.at(p) == u'#') {
        ++p;
        const bool hex = p < n && (text.at(p) == u'x' || text.at(p) == u'X');
        if (hex)
            ++p;
        const qsizetype digits = p;
        while (p < n && (hex ? isHexDigit(text.at(p)) : isDecimalDigit(text.at(p))))
            ++p;
        if (p == digits || p >= n || text.at(p) != u';')
            return {};
        bool ok = false;
        const char32_t code = QStringView(text).mid(digits, p - digits).toUInt(&ok, hex ? 16 : 10);
        if (!ok)
            return {};
        *end = p + 1;
        return QString::fromUcs4(&code, 1);
    }
    // No name longer than the table's is looked up: a page of one "&" and
    // millions of letters is passed over, not copied.
    static const qsizetype longest = [] {
        qsizetype size = 0;
        for (const QString& known : FileTextTables::htmlEntities().keys())
            size = qMax(size, known.size());
        return size;
    }();
    const qsizetype name = p;
    while (p < n && p - name <= longest && isAsciiLetter(text.at(p)))
        ++p;
    if (p == name || p - name > longest || p >= n || text.at(p) != u';')
        return {};
    const auto& entities = FileTextTables::htmlEntities();
    const auto it = entities.constFind(text.mid(name, p - name));
    if (it == entities.constEnd())
        return {};
    *end = p + 1;
    return *it;
}

// A reference is never shorter than what it stands for ("&lt;" is four
// characters, "&#x1F600;" nine for two), so it too is decoded in place.
void decodeReferences(QString& text)
{
    InPlace out(text);
    qsizetype at = text.indexOf(u'&');
    while (at >= 0) {
        qsizetype end = -1;
        const QString decoded = decodeReference(text, at, &end);
        if (end >= 0) {
            out.keepUpTo(at);
            out.replaceUpTo(end, decoded);
            at = text.indexOf(u'&', end);
        } else {
            at = text.indexOf(u'&', at + 1);
        }
    }
    out.finish();
}

QString decodePage(const QByteArray& bytes)
{
    const QByteArray head = bytes.left(2048).toLower();
    return head.contains("windows-1251") || head.contains("cp1251") ? Windows1251::decode(bytes)
                                                                    : FileText::decodeText(bytes);
}

} // namespace

QString FileText::htmlText(const QByteArray& bytes)
{
    return htmlPageText(decodePage(bytes));
}

QString FileText::htmlText(QByteArray&& bytes, const std::atomic<bool>* stop)
{
    QString text = decodePage(bytes);
    bytes = QByteArray(); // the page is text now; its bytes need not stay
    return htmlPageText(std::move(text), stop);
}

QString FileText::htmlPageText(QString text, const std::atomic<bool>* stop)
{
    // Each pass rewrites the one text in place; a large page takes a moment
    // for each, so a stop is seen between them.
    for (void (*pass)(QString&) :
         {removeHiddenElements, breakLines, separateCells, removeTags, decodeReferences}) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        pass(text);
    }
    return text;
}
