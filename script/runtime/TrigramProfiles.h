#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <vector>

// Character-trigram profiles for the likeness functions. The trigrams of one
// call are interned as dense integer ids, so a profile is a short vector
// sorted by id, counted without a hash table per text, and the dot product of
// two profiles is a gather from a dense array.
namespace Script::Trigrams {

struct Entry {
    std::uint32_t id;
    double weight;
};
// Each trigram of a text once, sorted by id.
using Profile = std::vector<Entry>;

// The ids of the trigrams seen so far; lives for one call.
class Index
{
public:
    Index();
    std::uint32_t intern(quint64 trigram);
    std::uint32_t size() const { return m_count; }

private:
    void grow();

    std::vector<quint64> m_keys; // 0 marks a free slot: no trigram is 0
    std::vector<std::uint32_t> m_ids;
    std::uint32_t m_count = 0;
};

// Turns texts into trigram counts: lower case, every run of characters that
// are neither letters nor digits one blank, one blank at each end.
class Counter
{
public:
    explicit Counter(Index& index) : m_index(index) {}
    Profile countsOf(const QString& text);

private:
    Index& m_index;
    std::vector<std::uint32_t> m_seenIn; // per id: the text that last saw it, plus one
    std::vector<std::uint32_t> m_counts;
    std::vector<std::uint32_t> m_touched;
    std::uint32_t m_texts = 0;
};

void toUnitLength(Profile& profile);

// One profile spread over a dense array, to take dot products with others.
class Spread
{
public:
    void set(const Profile& profile, std::uint32_t ids);
    void clear(const Profile& profile);
    // The cosine of two unit profiles, clamped to [0, 1].
    double likeness(const Profile& other) const;

private:
    std::vector<double> m_dense;
};

} // namespace Script::Trigrams
