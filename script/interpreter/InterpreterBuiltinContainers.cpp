// Built-ins over lists and records. Every list or record they give is new
// and belongs to the calling interpreter; no built-in changes its arguments.
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/DistinctValues.h"
#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/ValueOps.h"

#include <cmath>

namespace Script {

using namespace InterpreterMessages;

Value TreeWalker::append(const CallExpr& call, const std::vector<Value>& args)
{
    const ListData& source = argumentList(call, args, 0);
    // The check gets the length after the append and comes before the copy, so a list that is too
    // long is not built first.
    checkList(call, qint64(source.items.size()) + 1);
    auto list = makeList(m_branchId);
    list->items.reserve(source.items.size() + 1);
    list->items.insert(list->items.end(), source.items.begin(), source.items.end());
    list->items.push_back(args[1]);
    // The result stays a table only when the new item is a record too. The columns are taken from
    // the source as they stand; the keys of the new record are not looked at.
    if (source.isTable && args[1].isRecord()) {
        list->isTable = true;
        list->columns = source.columns;
    }
    return list;
}

// DistinctValues decides which items count as equal. Only the items reach the new list: unlike
// append, this does not carry over isTable and the columns.
Value TreeWalker::unique(const CallExpr& call, const std::vector<Value>& args)
{
    const ListData& source = argumentList(call, args, 0);
    DistinctValues distinct;
    for (const Value& item : source.items)
        distinct.add(item);
    auto list = makeList(m_branchId);
    list->items = distinct.take();
    return list;
}

Value TreeWalker::sumOrMean(const CallExpr& call, const std::vector<Value>& args, bool mean)
{
    const ListData& list = argumentList(call, args, 0);
    double total = 0;
    qint64 counted = 0;
    for (const Value& item : list.items) {
        // A skipped item adds nothing to the total or to the count, so the mean of 2, nothing and
        // 4 is 6 / 2 = 3.
        if (item.isNothing())
            continue;
        double x = 0;
        if (!ValueOps::tryToNumber(item, &x))
            throw runtimeError(call, itemNotNumber.arg(call.name, limitedText(item, call)));
        // Each step fails as `+` would, so an overflow never becomes Infinity.
        total = finite(total + x, call);
        ++counted;
    }
    if (!mean)
        return total;
    // With no number counted the mean is an empty value instead of 0 / 0, while the sum above is
    // 0.
    return counted == 0 ? Value() : Value(total / double(counted));
}

// A partial Fisher-Yates shuffle on a copy: round i swaps a random item of the part not yet drawn
// into position i, and the first `keep` items are the result. A count above the size keeps the
// whole list, a negative one gives an empty list. The last position has nothing left to choose
// from, so no random number is drawn for it.
Value TreeWalker::shuffled(const CallExpr& call, const std::vector<Value>& args, qint64 count)
{
    auto list = makeList(m_branchId);
    list->items = argumentList(call, args, 0).items;
    auto& items = list->items;
    const qint64 size = qint64(items.size());
    const qint64 keep = std::clamp<qint64>(count, 0, size);
    for (qint64 i = 0; i < keep && i < size - 1; ++i) {
        const double r = hostRandom(call);
        // Bounded before the conversion, whatever number the host gave.
        double drawn = std::floor(r * double(size - i));
        // Written as a negation so that NaN, which fails every comparison, becomes 0 as well.
        if (!(drawn >= 0))
            drawn = 0;
        // With 5 items, i = 1 and r = 0.5, drawn is floor(0.5 * 4) = 2 and j is 3. The upper bound
        // keeps j on the last item even when r is 1.
        const qint64 j = i + qint64(std::min(drawn, double(size - i - 1)));
        std::swap(items[size_t(i)], items[size_t(j)]);
    }
    items.resize(size_t(keep));
    return list;
}

Value TreeWalker::sample(const CallExpr& call, const std::vector<Value>& args)
{
    // Called only for its check, so that a wrong first argument is reported before a wrong count.
    argumentList(call, args, 0);
    return shuffled(call, args, argumentInt(call, args, 1, theCount));
}

Value TreeWalker::shuffle(const CallExpr& call, const std::vector<Value>& args)
{
    return shuffled(call, args, qint64(argumentList(call, args, 0).items.size()));
}

Value TreeWalker::repeat(const CallExpr& call, const std::vector<Value>& args)
{
    const Value& value = args[0];
    if (value.isList() || value.isRecord())
        throw runtimeError(call, repeatContainer);
    const int count = argumentInt(call, args, 1, theCount);
    if (count < 0)
        throw runtimeError(call, countNegative.arg(call.name));
    // Comes after the test for a negative count, which the cast to size_t below would turn into a
    // huge length. A count of 0 gives an empty list.
    checkList(call, count);
    auto list = makeList(m_branchId);
    list->items.assign(size_t(count), value);
    return list;
}

Value TreeWalker::fieldOf(const CallExpr& call, const std::vector<Value>& args)
{
    const RecordData& record = argumentRecord(call, args, 0);
    const QString name = argumentText(call, args, 1).trimmed();
    if (const Value* field = record.find(name))
        return *field;
    // The optional third argument stands in only for a missing field; a field that is there is
    // returned whatever it holds.
    if (args.size() > 2)
        return args[2];
    throw runtimeError(call, fieldOfMissing.arg(name, record.keys.join(QStringLiteral(", "))));
}

Value TreeWalker::fieldsOf(const CallExpr& call, const std::vector<Value>& args)
{
    const RecordData& record = argumentRecord(call, args, 0);
    auto list = makeList(m_branchId);
    list->items.reserve(size_t(record.keys.size()));
    for (const QString& key : record.keys)
        list->items.emplace_back(key);
    return list;
}

Value TreeWalker::withoutField(const CallExpr& call, const std::vector<Value>& args)
{
    const RecordData& record = argumentRecord(call, args, 0);
    const QString name = argumentText(call, args, 1).trimmed();
    auto copy = makeRecord(m_branchId);
    // Keys and values are parallel, so one index serves both. A name the record lacks matches no
    // key, and the copy then has all the fields.
    for (qsizetype i = 0; i < record.keys.size(); ++i) {
        if (record.keys.at(i) != name)
            copy->set(record.keys.at(i), record.values[size_t(i)]);
    }
    return copy;
}

Value TreeWalker::oneOf(const CallExpr& call, const std::vector<Value>& args)
{
    auto choices = makeList(m_branchId);
    choices->items.reserve(args.size());
    for (int i = 0; i < int(args.size()); ++i)
        choices->items.emplace_back(argumentText(call, args, i));
    // The choices, each read as a text, are wrapped in a record with this single field, which
    // tells them apart from a plain list.
    auto record = makeRecord(m_branchId);
    record->set(QStringLiteral("ЕДНО_ОТ"), Value(choices));
    return record;
}

} // namespace Script
