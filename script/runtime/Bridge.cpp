#include "script/runtime/Bridge.h"

#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"
#include "script/runtime/BridgeMessages.h"
#include "script/runtime/TrigramProfiles.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Script::Bridge {

namespace {

namespace M = BridgeMessages;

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
// to unit length; a query is weighed the same way.
struct WeightedList {
    Trigrams::Index index;
    Trigrams::Counter counter{index};
    std::vector<Trigrams::Profile> profiles;
    std::vector<double> weights; // by trigram id; ids past the end occur in no item
    double unseen = 0;

    void weigh(Trigrams::Profile& profile) const
    {
        for (Trigrams::Entry& entry : profile)
            entry.weight *= entry.id < weights.size() ? weights[entry.id] : unseen;
        Trigrams::toUnitLength(profile);
    }
};

void weighProfiles(WeightedList& out, const ListData& list, const QString& field, const QString& function)
{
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
        out.profiles.push_back(out.counter.countsOf(text));
    }
    std::vector<int> df(out.index.size(), 0);
    for (const Trigrams::Profile& profile : out.profiles)
        for (const Trigrams::Entry& entry : profile)
            ++df[entry.id];
    const double n = double(list.items.size());
    out.weights.resize(df.size());
    for (size_t id = 0; id < df.size(); ++id)
        out.weights[id] = std::log((n + 1.0) / (df[id] + 1.0)) + 1.0;
    out.unseen = std::log(n + 1.0) + 1.0;
    for (Trigrams::Profile& profile : out.profiles)
        out.weigh(profile);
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
    WeightedList weighted;
    weighProfiles(weighted, list, field, name);
    Trigrams::Profile query = weighted.counter.countsOf(ValueOps::toText(args[0]));
    weighted.weigh(query);

    Trigrams::Spread spread;
    spread.set(query, weighted.index.size());
    std::vector<double> scores(list.items.size());
    for (size_t i = 0; i < scores.size(); ++i)
        scores[i] = spread.likeness(weighted.profiles[i]);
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
    WeightedList weighted;
    weighProfiles(weighted, list, field, name);

    auto result = makeList(0);
    result->isTable = list.isTable;
    result->columns = list.columns;
    std::vector<size_t> kept;
    Trigrams::Spread spread;
    for (size_t i = 0; i < list.items.size(); ++i) {
        spread.set(weighted.profiles[i], weighted.index.size());
        const bool near = std::any_of(kept.begin(), kept.end(), [&](size_t j) {
            // Rounding leaves the cosine of equal profiles a hair below 1.
            return spread.likeness(weighted.profiles[j]) >= threshold - 1e-12;
        });
        spread.clear(weighted.profiles[i]);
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
    Trigrams::Index index;
    Trigrams::Counter counter(index);
    Trigrams::Profile first = counter.countsOf(a);
    Trigrams::Profile second = counter.countsOf(b);
    if (first.empty() || second.empty())
        return 0;
    Trigrams::toUnitLength(first);
    Trigrams::toUnitLength(second);
    Trigrams::Spread spread;
    spread.set(first, index.size());
    return spread.likeness(second);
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
