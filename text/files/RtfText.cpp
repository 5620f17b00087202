/*
 * Turns RTF bytes into plain text in one forward pass, without building a tree. The walk tells
 * apart braces, control words, control symbols and plain bytes; braces push and pop a state that
 * says whether text is dropped and how many fallback characters follow a Unicode escape. Text
 * bytes go through one lambda, which applies that state, the pending fallback count and the code
 * page. A set stop flag ends the walk early, and the text gathered so far is returned.
 */
#include "text/files/FileText.h"
#include "text/files/FileTextTables.h"
#include "text/files/Windows1251.h"

#include <QList>

namespace {

struct GroupState {
    bool skip = false;
    int uc = 1;
    bool operator==(const GroupState&) const = default;
};

// The group stack, with runs of equal states kept as one entry and a count,
// so that deep nesting costs memory only where a group changes its state.
class GroupStack
{
public:
    GroupStack() { m_runs.append({GroupState{}, 1}); }

    const GroupState& top() const { return m_runs.constLast().first; }

    void push()
    {
        // A new group starts with its parent's state, so only the count grows.
        ++m_runs.last().second;
        ++m_depth;
    }

    // The outermost group is never popped.
    void pop()
    {
        // Surplus closing braces are ignored, so top() still has an entry to return.
        if (m_depth <= 1)
            return;
        if (--m_runs.last().second == 0)
            m_runs.removeLast();
        --m_depth;
    }

    void setTop(const GroupState& state)
    {
        if (state == top())
            return;
        auto& run = m_runs.last();
        if (run.second == 1) {
            run.first = state;
        } else {
            // Only the innermost group changes: from one run (A, 3), setting B gives (A, 2), (B,
            // 1), and the next pop brings A back.
            --run.second;
            m_runs.append({state, 1});
        }
    }

private:
    QList<std::pair<GroupState, qint64>> m_runs;
    qint64 m_depth = 1;
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// How many bytes are walked between looks at the stop flag.
constexpr qsizetype stopLookBytes = 1 << 20;

} // namespace

QString FileText::rtfText(const QByteArray& bytes, const std::atomic<bool>* stop)
{
    QString text;
    GroupStack groups;
    bool cp1251 = bytes.left(512).contains("\\ansicpg1251");
    int toSkip = 0;
    const qsizetype n = bytes.size();

    const auto character = [&](uchar byte) {
        if (toSkip > 0) {
            --toSkip;
            return;
        }
        if (!groups.top().skip)
            text.append(cp1251 ? Windows1251::character(byte) : QChar(byte));
    };
    const auto setSkip = [&] {
        GroupState state = groups.top();
        state.skip = true;
        groups.setTop(state);
    };

    qsizetype i = 0;
    qsizetype nextLook = stopLookBytes;
    while (i < n) {
        if (i >= nextLook) {
            if (stop && stop->load(std::memory_order_relaxed))
                break;
            // Counted from i, since one long control word can carry the walk far past the old
            // mark.
            nextLook = i + stopLookBytes;
        }
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            ++i;
        } else if (c == '{') {
            groups.push();
            // The mark is looked for after the push, so only the new group is dropped, not the one
            // around it.
            if (i + 2 < n && bytes.at(i + 1) == '\\' && bytes.at(i + 2) == '*')
                setSkip();
            ++i;
        } else if (c == '}') {
            groups.pop();
            // Fallback characters still owed do not reach past the end of their group.
            toSkip = 0;
            ++i;
        } else if (c != '\\' || i + 1 >= n) {
            character(uchar(c));
            ++i;
        } else {
            const char next = bytes.at(i + 1);
            if (next == '\'') {
                if (i + 3 < n) {
                    bool ok = false;
                    const int code = bytes.mid(i + 2, 2).toInt(&ok, 16);
                    character(uchar(ok ? code : 0));
                    i += 4;
                } else {
                    i += 2;
                }
            } else if (next == '\\' || next == '{' || next == '}') {
                character(uchar(next));
                i += 2;
            } else if (next == '~' || next == '_' || next == '-') {
                if (next != '-' && !groups.top().skip)
                    text.append(next == '~' ? u' ' : u'-');
                i += 2;
            } else if (!isLetter(next)) {
                i += 2;
            } else {
                qsizetype j = i + 1;
                while (j < n && isLetter(bytes.at(j)))
                    ++j;
                const QByteArray word = bytes.mid(i + 1, j - i - 1);
                bool hasParameter = false;
                int parameter = 0;
                if (j < n && (bytes.at(j) == '-' || isDigit(bytes.at(j)))) {
                    const qsizetype start = j++;
                    while (j < n && isDigit(bytes.at(j)))
                        ++j;
                    hasParameter = true;
                    // A lone minus or a number too large for int counts as 0, but still as a
                    // parameter.
                    bool ok = false;
                    parameter = bytes.mid(start, j - start).toInt(&ok);
                    if (!ok)
                        parameter = 0;
                }
                if (j < n && bytes.at(j) == ' ')
                    ++j;
                i = j;

                if (FileTextTables::rtfDroppedDestinations().contains(word))
                    setSkip();
                if (word == "uc") {
                    GroupState state = groups.top();
                    state.uc = parameter;
                    groups.setTop(state);
                } else if (word == "ansicpg") {
                    cp1251 = parameter == 1251;
                } else if (word == "u" && hasParameter) {
                    // Writers give codes above 32767 as negative numbers: -3913 becomes 61623
                    // (0xF0B7). A character outside the first 65536 comes as two escapes, whose
                    // halves join in the UTF-16 text.
                    if (!groups.top().skip)
                        text.append(QChar(char16_t(((parameter % 65536) + 65536) % 65536)));
                    toSkip = groups.top().uc;
                } else if (!groups.top().skip) {
                    if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row")
                        text.append(u'\n');
                    else if (word == "tab")
                        text.append(u'\t');
                    else if (word == "cell")
                        text.append(QLatin1String(" | "));
                    else if (word == "emdash")
                        text.append(QChar(0x2014));
                    else if (word == "endash")
                        text.append(QChar(0x2013));
                    else if (word == "bullet")
                        text.append(QChar(0x2022));
                }
            }
        }
    }
    return text;
}
