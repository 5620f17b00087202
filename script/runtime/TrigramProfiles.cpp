/*
 * Turns texts into sparse trigram vectors and compares them. Counter packs each three-character
 * window into a number, has Index give it a dense id and returns the counts sorted by id;
 * toUnitLength then scales them, and Spread lays one profile out so that likeness can sum products
 * against others. Profiles compare only when counted through the same Index, since ids follow the
 * order of first sight.
 */
#include "script/runtime/TrigramProfiles.h"

#include <algorithm>
#include <cmath>

namespace Script::Trigrams {

namespace {

// A power of two, and grow only doubles it, so size minus one serves as the slot mask.
constexpr size_t firstSlots = 4096;

size_t slotOf(quint64 key, size_t mask)
{
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
}

bool isWordChar(QChar ch)
{
    const ushort u = ch.unicode();
    if (u <= 0x7F)
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    return ch.isLetterOrNumber();
}

} // namespace

Index::Index() : m_keys(firstSlots, 0), m_ids(firstSlots, 0) {}

std::uint32_t Index::intern(quint64 trigram)
{
    const size_t mask = m_keys.size() - 1;
    // Linear probing, wrapping at the end. It stops because the table is kept at most half full,
    // so a free slot is met if the key is not.
    for (size_t slot = slotOf(trigram, mask);; slot = (slot + 1) & mask) {
        if (m_keys[slot] == trigram)
            return m_ids[slot];
        if (m_keys[slot] == 0) {
            m_keys[slot] = trigram;
            m_ids[slot] = m_count;
            const std::uint32_t id = m_count++;
            // The 2049th trigram gives 4098 > 4096 and doubles the table to 8192 slots.
            if (size_t(m_count) * 2 > m_keys.size())
                grow();
            return id;
        }
    }
}

void Index::grow()
{
    std::vector<quint64> keys(m_keys.size() * 2, 0);
    std::vector<std::uint32_t> ids(keys.size(), 0);
    const size_t mask = keys.size() - 1;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == 0)
            continue;
        // The wider mask changes home slots, so each key is placed anew; its id moves with it, so
        // profiles already handed out stay valid.
        size_t slot = slotOf(m_keys[i], mask);
        while (keys[slot] != 0)
            slot = (slot + 1) & mask;
        keys[slot] = m_keys[i];
        ids[slot] = m_ids[i];
    }
    m_keys.swap(keys);
    m_ids.swap(ids);
}

Profile Counter::countsOf(const QString& text)
{
    // Marks start at 1, so a zero in m_seenIn means not seen yet, and old counts need no clearing
    // between texts.
    const std::uint32_t mark = ++m_texts;
    m_touched.clear();
    const auto add = [&](quint64 trigram) {
        const std::uint32_t id = m_index.intern(trigram);
        if (id >= m_seenIn.size()) {
            m_seenIn.resize(size_t(id) + 1024, 0);
            m_counts.resize(m_seenIn.size(), 0);
        }
        if (m_seenIn[id] != mark) {
            m_seenIn[id] = mark;
            m_counts[id] = 1;
            m_touched.push_back(id);
        } else {
            ++m_counts[id];
        }
    };

    // The last three units of the blank-framed text, packed 16 bits each.
    quint64 window = ' ';
    // The leading blank is the first unit: "a" gives the single trigram blank, a, blank, and a
    // text without letters or digits gives none.
    int units = 1;
    bool blank = true;
    const auto push = [&](ushort unit) {
        // Keeps 48 bits, so the oldest of four units drops out.
        window = ((window << 16) | unit) & 0xFFFFFFFFFFFFull;
        if (++units >= 3)
            add(window);
    };
    const QString lower = text.toLower();
    for (const QChar ch : lower) {
        if (isWordChar(ch)) {
            push(ch.unicode());
            blank = false;
        } else if (!blank) {
            push(' ');
            blank = true;
        }
    }
    if (!blank)
        push(' ');

    std::sort(m_touched.begin(), m_touched.end());
    Profile profile;
    profile.reserve(m_touched.size());
    for (const std::uint32_t id : m_touched)
        profile.push_back({id, double(m_counts[id])});
    return profile;
}

void toUnitLength(Profile& profile)
{
    double sum = 0;
    for (const Entry& entry : profile)
        sum += entry.weight * entry.weight;
    // An empty profile stays as it is instead of being divided by zero.
    if (sum <= 0)
        return;
    const double norm = std::sqrt(sum);
    for (Entry& entry : profile)
        entry.weight /= norm;
}

void Spread::set(const Profile& profile, std::uint32_t ids)
{
    // `ids` must cover this profile and those later given to likeness, which indexes without a
    // check.
    if (m_dense.size() < ids)
        m_dense.resize(ids, 0.0);
    for (const Entry& entry : profile)
        m_dense[entry.id] = entry.weight;
}

void Spread::clear(const Profile& profile)
{
    // Needs the profile last given to set: only its entries are zeroed, not the whole array, and
    // others would leak into the next comparison.
    for (const Entry& entry : profile)
        m_dense[entry.id] = 0.0;
}

double Spread::likeness(const Profile& other) const
{
    double sum = 0;
    for (const Entry& entry : other)
        sum += m_dense[entry.id] * entry.weight;
    // Rounding can carry the product of two unit profiles slightly past 1.
    return std::clamp(sum, 0.0, 1.0);
}

} // namespace Script::Trigrams
