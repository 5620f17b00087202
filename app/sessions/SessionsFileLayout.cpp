/*
 * Cuts the bytes of a session list into one view per session without parsing any of them. find()
 * drives a Scanner once over the root object and returns nothing at the first thing it does not
 * expect, so a strict reading either fits entirely or is dropped. recover() ignores JSON structure
 * and goes by whole lines and their indentation, so damage in one place does not hide the sessions
 * after it. The session views point into the caller's bytes, which must outlive them; only `rest`
 * is a copy.
 */
#include "app/sessions/SessionsFileLayout.h"

#include <cstring>
#include <string_view>

namespace SessionsFileLayout {

namespace {

// A cursor that moves only forward. When skipString() or skipValue() fails, the position is of no
// further use and the caller has to give up.
class Scanner
{
public:
    explicit Scanner(QByteArrayView bytes)
        : m_begin(bytes.data()), m_at(m_begin), m_end(m_begin + bytes.size())
    {}

    qsizetype offset() const { return m_at - m_begin; }
    bool atEnd() const { return m_at == m_end; }
    // Gives a zero byte at the end too, so atEnd() is what tells the end from a zero in the text.
    char peek() const { return m_at < m_end ? *m_at : '\0'; }
    const char* position() const { return m_at; }

    void skipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // On a mismatch only white space has been passed, so another character can be tried next.
    bool take(char c)
    {
        skipSpace();
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }

    // At an opening quote: past the closing one.
    bool skipString()
    {
        ++m_at;
        for (;;) {
            const char* quote = static_cast<const char*>(std::memchr(m_at, '"', m_end - m_at));
            if (!quote)
                return false;
            // A quote closes the string when an even number of backslashes stands before it: after
            // `a\\` it closes, after `a\` it is escaped and the search goes on. The count stops at
            // m_at, so it never runs back past the previous quote.
            const char* before = quote;
            while (before > m_at && before[-1] == '\\')
                --before;
            m_at = quote + 1;
            if ((quote - before) % 2 == 0)
                return true;
        }
    }

    // Past one value; its content is left for the parser to judge.
    bool skipValue()
    {
        skipSpace();
        const char first = peek();
        if (first == '"')
            return skipString();
        if (first != '{' && first != '[') {
            // strchr also finds its own terminator, so a zero byte ends the value here as a comma
            // does.
            while (m_at < m_end && !std::strchr(",}] \t\r\n", *m_at))
                ++m_at;
            return m_at < m_end;
        }
        // Braces and brackets share one count, so a mismatched pair passes here and fails in the
        // parser. Those inside strings are skipped with the string.
        int depth = 0;
        while (m_at < m_end) {
            const char c = *m_at;
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            ++m_at;
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return true;
            }
        }
        return false;
    }

private:
    const char* m_begin;
    const char* m_at;
    const char* m_end;
};

} // namespace

std::optional<Layout> find(QByteArrayView bytes, const std::function<void(qsizetype offset)>& passed)
{
    if (bytes.startsWith("\xef\xbb\xbf"))
        return std::nullopt; // rare enough to leave to the whole parse
    Scanner scan(bytes);
    if (!scan.take('{'))
        return std::nullopt;
    Layout layout;
    QList<QByteArrayView> keys; // of the root object, as written
    // Just past the "[" and at the "]"; -1 while no list was found.
    qsizetype listBegin = -1, listEnd = -1;
    if (!scan.take('}')) {
        do {
            scan.skipSpace();
            if (scan.peek() != '"')
                return std::nullopt;
            const char* keyAt = scan.position();
            if (!scan.skipString())
                return std::nullopt;
            const QByteArrayView key(keyAt, scan.position() - keyAt);
            // An escape can spell any key, "sessions" too, and of a key given
            // twice the last counts: only the whole parse reads such a file
            // as it is.
            if (key.contains('\\') || keys.contains(key))
                return std::nullopt;
            keys.append(key);
            if (!scan.take(':'))
                return std::nullopt;
            scan.skipSpace();
            // The key still has its quotes. A "sessions" that is not an array is skipped like any
            // other member, and find() then ends with nothing.
            if (std::string_view(key.data(), key.size()) != "\"sessions\"" || scan.peek() != '[') {
                if (!scan.skipValue())
                    return std::nullopt;
                // Goes on to the loop's condition, which takes the comma.
                continue;
            }
            scan.take('[');
            listBegin = scan.offset();
            if (!scan.take(']')) {
                do {
                    scan.skipSpace();
                    if (scan.peek() != '{')
                        return std::nullopt;
                    const char* at = scan.position();
                    if (!scan.skipValue())
                        return std::nullopt;
                    layout.sessions.append(QByteArrayView(at, scan.position() - at));
                    if (passed)
                        passed(scan.offset());
                } while (scan.take(','));
                if (!scan.take(']'))
                    return std::nullopt;
            }
            listEnd = scan.offset() - 1;
        } while (scan.take(','));
        if (!scan.take('}'))
            return std::nullopt;
    }
    scan.skipSpace();
    if (!scan.atEnd() || listBegin < 0)
        return std::nullopt;
    // For `{"sessions":[{}]}` listBegin is 13 and listEnd 15, which leaves `{"sessions":[]}`.
    layout.rest = bytes.first(listBegin).toByteArray() + bytes.sliced(listEnd).toByteArray();
    return layout;
}

namespace {

bool hasZero(QByteArrayView line)
{
    return std::memchr(line.data(), 0, size_t(line.size())) != nullptr;
}

} // namespace

Remains recover(QByteArrayView bytes)
{
    static constexpr QByteArrayView open = "        {";
    static constexpr QByteArrayView close = "        }";
    static constexpr QByteArrayView currentKey = "    \"current\": ";
    Remains remains;
    qsizetype begin = -1; // of the part under way
    bool stray = false;   // within a run of lines that belong to no part
    // Counts a run of stray lines once; only the next opening line ends the run.
    const auto breakOff = [&] {
        if (!stray)
            ++remains.broken;
        stray = true;
    };
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = bytes.sliced(at, end - at);
        if (line == open) {
            if (begin >= 0)
                ++remains.broken; // the part before never closed
            begin = at;
            stray = false;
        } else if (line == close
                   || (line.size() == close.size() + 1 && line.startsWith(close) && line.back() == ',')) {
            // The view starts with the opening line's indentation and stops before the comma: an
            // opening line at 0 and a closing one at 10 give 19 bytes.
            if (begin >= 0)
                remains.sessions.append(bytes.sliced(begin, at + close.size() - begin));
            else
                breakOff(); // the end of a part whose beginning is lost
            begin = -1;
        } else if (begin < 0) {
            // Between the parts only the lines of the file's frame: its
            // brackets and the lines of its own members, whatever their keys.
            const bool frame = line.isEmpty() || line == "{" || line == "}" || line == "    ]"
                || (line.startsWith("    \"") && !hasZero(line));
            if (line.startsWith(currentKey) && line.endsWith(',') && remains.current.isEmpty())
                remains.current = line.sliced(currentKey.size()).chopped(1);
            else if (!frame)
                breakOff();
        }
        // After a last line without a line end this lies past the size, which ends the loop.
        at = end + 1;
    }
    // The bytes ended inside a part, as in a file cut short.
    if (begin >= 0)
        ++remains.broken;
    return remains;
}

} // namespace SessionsFileLayout
