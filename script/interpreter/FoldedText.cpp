#include "script/interpreter/FoldedText.h"

#include <QString>

#include <algorithm>
#include <array>
#include <vector>

namespace Script::FoldedText {

namespace {

// How far each character of U+0000…U+045F lies from its lower or upper
// case: one table read in place of a test per range.
struct CaseShifts {
    std::array<qint8, 0x0460> lower{};
    std::array<qint8, 0x0460> upper{};
    constexpr CaseShifts()
    {
        for (int c = 'A'; c <= 'Z'; ++c) {
            lower[size_t(c)] = 0x20;
            upper[size_t(c + 0x20)] = -0x20;
        }
        for (int c = 0x0400; c < 0x0410; ++c) {
            lower[size_t(c)] = 0x50; // Ѐ … Џ
            upper[size_t(c + 0x50)] = -0x50;
        }
        for (int c = 0x0410; c < 0x0430; ++c) {
            lower[size_t(c)] = 0x20; // А … Я
            upper[size_t(c + 0x20)] = -0x20;
        }
    }
};
constexpr CaseShifts caseShifts;

// Whether a character is of the fast set: ASCII or basic Cyrillic.
inline bool simpleCase(char16_t c)
{
    return c < 0x80 || (c >= 0x0400 && c < 0x0460);
}

// The lower case of a character of the fast set, -1 for any other.
int simpleLower(char16_t c)
{
    return simpleCase(c) ? c + caseShifts.lower[c] : -1;
}

// The upper case of a character of the fast set, -1 for any other.
int simpleUpper(char16_t c)
{
    return simpleCase(c) ? c + caseShifts.upper[c] : -1;
}

template <int (*map)(char16_t)>
QString mapped(const QString& text, QString (QString::*slow)() const&)
{
    const auto* chars = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const int m = map(chars[i]);
        if (m < 0)
            return (text.*slow)();
        if (m != chars[i])
            break;
    }
    if (i == n)
        return text;
    QString out(n, Qt::Uninitialized);
    char16_t* into = reinterpret_cast<char16_t*>(out.data());
    std::copy(chars, chars + i, into);
    for (; i < n; ++i) {
        const int m = map(chars[i]);
        if (m < 0)
            return (text.*slow)();
        into[i] = char16_t(m);
    }
    return out;
}

// The collation's place of each character it orders alone, the same for
// upper and lower case; 0 for a character outside the set. Й is left out:
// the root collation orders it as И with a mark, not as a letter of its own.
struct Ranks {
    static constexpr char16_t last = 0x0450;
    std::array<quint16, last> rank{};

    explicit Ranks(const QCollator& collator)
    {
        std::vector<char16_t> chars;
        for (char16_t c = u'0'; c <= u'9'; ++c)
            chars.push_back(c);
        for (char16_t c = u'A'; c <= u'Z'; ++c)
            chars.push_back(c);
        for (char16_t c = 0x0410; c < 0x0430; ++c) {
            if (c != 0x0419)
                chars.push_back(c);
        }
        const auto before = [&](char16_t x, char16_t y) {
            return collator.compare(QStringView(&x, 1), QStringView(&y, 1)) < 0;
        };
        std::stable_sort(chars.begin(), chars.end(), before);
        quint16 next = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (i == 0 || before(chars[i - 1], chars[i]))
                ++next;
            rank[chars[i]] = next;
            const int lower = chars[i] < 0x80 ? (chars[i] >= u'A' ? chars[i] + 0x20 : 0) : chars[i] + 0x20;
            if (lower)
                rank[size_t(lower)] = next;
        }
    }
    int of(char16_t c) const { return c < last ? rank[c] : 0; }
};

} // namespace

QString lower(const QString& text)
{
    return mapped<simpleLower>(text, &QString::toLower);
}

QString upper(const QString& text)
{
    return mapped<simpleUpper>(text, &QString::toUpper);
}

std::optional<bool> equal(QStringView a, QStringView b)
{
    a = trimmed(a);
    b = trimmed(b);
    // No character's upper case is empty: only an empty text equals one.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty();
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int x = simpleUpper(a[i].unicode());
        const int y = simpleUpper(b[i].unicode());
        if (x < 0 || y < 0)
            return std::nullopt;
        // Every character before maps to one: the upper-case texts differ here.
        if (x != y)
            return false;
    }
    const QStringView rest = a.size() > common ? a.mid(common) : b.mid(common);
    for (QChar c : rest) {
        if (simpleUpper(c.unicode()) < 0)
            return std::nullopt;
    }
    return rest.isEmpty();
}

std::optional<int> order(QStringView a, QStringView b, const QCollator& collator)
{
    // Per thread, as the collator is.
    thread_local const Ranks ranks(collator);
    a = trimmed(a);
    b = trimmed(b);
    const qsizetype common = std::min(a.size(), b.size());
    int sign = 0;
    for (qsizetype i = 0; i < common; ++i) {
        const int x = ranks.of(a[i].unicode());
        const int y = ranks.of(b[i].unicode());
        if (x == 0 || y == 0)
            return std::nullopt;
        if (x != y) {
            sign = x < y ? -1 : 1;
            break;
        }
    }
    // The rest must be of the set too, or a character ordered otherwise
    // could stand in it.
    for (QStringView text : {a, b}) {
        for (QChar c : text) {
            if (ranks.of(c.unicode()) == 0)
                return std::nullopt;
        }
    }
    if (sign != 0)
        return sign;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace Script::FoldedText
