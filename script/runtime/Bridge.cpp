#include "script/runtime/Bridge.h"

#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"
#include "script/runtime/BridgeMessages.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Script::Bridge {

namespace {

namespace M = BridgeMessages;

// A trigram packed into one key: three UTF-16 units.
using Trigram = quint64;
// A profile sorted by trigram, each once with its weight: likeness is one merge.
using Profile = std::vector<std::pair<Trigram, double>>;

Trigram pack(QChar a, QChar b, QChar c)
{
    return (quint64(a.unicode()) << 32) | (quint64(b.unicode()) << 16) | quint64(c.unicode());
}

Profile profileOf(const QString& text)
{
    const QString lower = text.toLower();
    QString work;
    work.reserve(lower.size() + 2);
    work.append(u' ');
    for (const QChar ch : lower) {
        const ushort u = ch.unicode();
        const bool asciiWord = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (asciiWord || (u > 0x7F && ch.isLetterOrNumber()))
            work.append(ch);
        else if (!work.endsWith(u' '))
            work.append(u' ');
    }
    if (!work.endsWith(u' '))
        work.append(u' ');
    // Sorting the trigrams and counting runs needs no hash table per text.
    std::vector<Trigram> grams;
    grams.reserve(size_t(qMax<qsizetype>(0, work.size() - 2)));
    for (qsizetype i = 0; i + 2 < work.size(); ++i)
        grams.push_back(pack(work.at(i), work.at(i + 1), work.at(i + 2)));
    std::sort(grams.begin(), grams.end());
    Profile profile;
    for (size_t i = 0; i < grams.size();) {
        size_t j = i;
        while (j < grams.size() && grams[j] == grams[i])
            ++j;
        profile.emplace_back(grams[i], double(j - i));
        i = j;
    }
    // A text of no letters or digits is one blank: no trigram at all.
    return profile;
}

void toUnitLength(Profile& profile)
{
    double sum = 0;
    for (const auto& entry : profile)
        sum += entry.second * entry.second;
    if (sum <= 0)
        return;
    const double norm = std::sqrt(sum);
    for (auto& entry : profile)
        entry.second /= norm;
}

double likeness(const Profile& a, const Profile& b)
{
    double sum = 0;
    auto i = a.cbegin();
    auto j = b.cbegin();
    while (i != a.cend() && j != b.cend()) {
        if (i->first < j->first) {
            ++i;
        } else if (j->first < i->first) {
            ++j;
        } else {
            sum += i->second * j->second;
            ++i;
            ++j;
        }
    }
    return std::clamp(sum, 0.0, 1.0);
}

double numberOf(const Value& value, const QString& function, const QString& name)
{
    double number = 0;
    if (!ValueOps::tryToNumber(value, &number))
        throw HostError{M::isNumber.arg(function, name), false};
    return number;
}

const ListData& listOf(const Value& value, const QString& function)
{
    if (!value.isList())
        throw HostError{M::wantsList.arg(function), false};
    return *value.list();
}

// The profiles of a list's items, weighted by idf over the list and brought
// to unit length; `df` and `n` weigh a query the same way.
struct WeightedList {
    std::vector<Profile> profiles;
    QHash<Trigram, int> df;
    int n = 0;

    double weightOf(Trigram t) const { return std::log((n + 1.0) / (df.value(t) + 1.0)) + 1.0; }
    void weigh(Profile& profile) const
    {
        for (auto& entry : profile)
            entry.second *= weightOf(entry.first);
        toUnitLength(profile);
    }
};

WeightedList weightedProfiles(const ListData& list, const QString& field, const QString& function)
{
    WeightedList out;
    out.n = int(list.items.size());
    out.profiles.reserve(list.items.size());
    for (const Value& item : list.items) {
        QString text;
        if (item.isRecord()) {
            if (field.isEmpty())
                throw HostError{M::recordsNeedField.arg(function), false};
            const Value* value = item.record()->find(field);
            if (!value)
                throw HostError{
                    M::recordLacksField.arg(function, field, item.record()->keys.join(QStringLiteral(", "))),
                    false};
            text = ValueOps::toText(*value);
        } else {
            text = ValueOps::toText(item);
        }
        out.profiles.push_back(profileOf(text));
        for (const auto& entry : out.profiles.back())
            ++out.df[entry.first];
    }
    for (Profile& profile : out.profiles)
        out.weigh(profile);
    return out;
}

Value briefCall(const std::vector<Value>& args)
{
    if (args.empty() || args.size() > 2)
        throw HostError{M::briefUsage, false};
    int limit = 600;
    if (args.size() == 2) {
        const double number = std::trunc(numberOf(args[1], QStringLiteral("КРАТКО"), M::charsName));
        limit = number < 1 ? 0 : int(std::min(number, 100000.0));
    }
    return brief(args[0], limit);
}

Value closest(const std::vector<Value>& args)
{
    const QString name = QStringLiteral("НАЙ_БЛИЗКИ");
    if (args.size() < 3 || args.size() > 4)
        throw HostError{M::closestUsage, false};
    const ListData& list = listOf(args[1], name);
    const double count = numberOf(args[2], name, M::countName);
    const QString field = args.size() > 3 ? ValueOps::toText(args[3]) : QString();
    const WeightedList weighted = weightedProfiles(list, field, name);
    Profile query = profileOf(ValueOps::toText(args[0]));
    weighted.weigh(query);

    std::vector<double> scores(list.items.size());
    for (size_t i = 0; i < scores.size(); ++i)
        scores[i] = likeness(weighted.profiles[i], query);
    std::vector<size_t> order(scores.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] > scores[b]; });

    const double wanted = std::trunc(count);
    const size_t k = !(wanted >= 1) ? 0 : size_t(std::min(wanted, double(order.size())));
    auto result = makeList(0);
    for (size_t r = 0; r < k; ++r) {
        const Value& item = list.items[order[r]];
        auto record = makeRecord(0);
        if (item.isRecord()) {
            const RecordData& source = *item.record();
            for (qsizetype f = 0; f < source.keys.size(); ++f)
                record->set(source.keys.at(f), source.values[size_t(f)]);
        } else {
            record->set(QStringLiteral("текст"), item);
        }
        record->set(QStringLiteral("сходство"), ValueOps::round(scores[order[r]], 4));
        result->items.emplace_back(record);
    }
    return Value(result);
}

Value distinct(const std::vector<Value>& args)
{
    const QString name = QStringLiteral("БЕЗ_СХОДНИ");
    if (args.size() < 2 || args.size() > 3)
        throw HostError{M::distinctUsage, false};
    const ListData& list = listOf(args[0], name);
    const double threshold = numberOf(args[1], name, M::thresholdName);
    if (!(threshold > 0 && threshold <= 1))
        throw HostError{M::threshold.arg(ValueOps::formatNumber(threshold)), false};
    const QString field = args.size() > 2 ? ValueOps::toText(args[2]) : QString();
    const WeightedList weighted = weightedProfiles(list, field, name);

    auto result = makeList(0);
    result->isTable = list.isTable;
    result->columns = list.columns;
    std::vector<size_t> kept;
    for (size_t i = 0; i < list.items.size(); ++i) {
        const bool near = std::any_of(kept.begin(), kept.end(), [&](size_t j) {
            // Rounding leaves the cosine of equal profiles a hair below 1.
            return likeness(weighted.profiles[i], weighted.profiles[j]) >= threshold - 1e-12;
        });
        if (near)
            continue;
        kept.push_back(i);
        result->items.push_back(list.items[i]);
    }
    return Value(result);
}

} // namespace

QString brief(const Value& work, int maxChars)
{
    if (!work.isRecord() || !work.record()->contains(QStringLiteral("ЗАГЛАВИЕ")))
        throw HostError{M::briefWork, false};
    const RecordData& record = *work.record();
    const auto field = [&record](const char* name) {
        const Value* value = record.find(QString::fromUtf8(name));
        return value ? ValueOps::toText(*value) : QString();
    };
    QString text = M::briefHead.arg(field("ИД"), field("ЗАГЛАВИЕ"), field("ГОДИНА"), field("ЦИТИРАНИЯ"));
    const QString abstract = field("РЕЗЮМЕ");
    if (!abstract.isEmpty()) {
        text += M::briefAbstract;
        text += abstract.size() > maxChars ? abstract.left(maxChars) + u'…' : abstract;
    }
    return text;
}

double similarity(const QString& a, const QString& b)
{
    Profile first = profileOf(a);
    Profile second = profileOf(b);
    if (first.empty() || second.empty())
        return 0;
    toUnitLength(first);
    toUnitLength(second);
    return likeness(first, second);
}

bool call(const QString& name, const std::vector<Value>& args, Value* result)
{
    if (name == u"КРАТКО") {
        *result = briefCall(args);
    } else if (name == u"СХОДСТВО") {
        if (args.size() != 2)
            throw HostError{M::similarityUsage, false};
        *result = similarity(ValueOps::toText(args[0]), ValueOps::toText(args[1]));
    } else if (name == u"НАЙ_БЛИЗКИ") {
        *result = closest(args);
    } else if (name == u"БЕЗ_СХОДНИ") {
        *result = distinct(args);
    } else {
        return false;
    }
    return true;
}

} // namespace Script::Bridge
