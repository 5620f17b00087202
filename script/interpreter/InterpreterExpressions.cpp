// Expressions: the dispatcher, literals, texts, lists, records, operators,
// members, elements, stores and ИЗЧАКАЙ.
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/NumberRules.h"
#include "script/interpreter/ValueOps.h"

#include <cmath>

namespace Script {

using namespace InterpreterMessages;

namespace {

// Days to move a date by: the number rounded half away from zero, kept
// within the range of dates.
qint64 dayCount(double days)
{
    // The clamp comes before the cast because converting a double that qint64 cannot hold is
    // undefined. 2.5 becomes 3 and -2.5 becomes -3.
    return qint64(std::clamp(std::round(days), -1e12, 1e12));
}

} // namespace

// Picks the evaluator by the node's kind. The casts are unchecked, so kind must always match the
// node's real class. A new kind needs a case here, or it ends in the unknownExpression error.
Value TreeWalker::evalOther(const Expr& e)
{
    switch (e.kind) {
    case ExprKind::Literal:
        return literalValue(static_cast<const LiteralExpr&>(e));
    case ExprKind::Name:
        return readSite(static_cast<const NameExpr&>(e));
    case ExprKind::Binary:
        return evalBinary(static_cast<const BinaryExpr&>(e));
    case ExprKind::Call:
        return evalCall(static_cast<const CallExpr&>(e));
    case ExprKind::Member:
        return evalMember(static_cast<const MemberExpr&>(e));
    case ExprKind::Index:
        return evalIndex(static_cast<const IndexExpr&>(e));
    case ExprKind::Text:
        return evalText(static_cast<const TextExpr&>(e));
    case ExprKind::List:
        return evalList(static_cast<const ListExpr&>(e));
    case ExprKind::Record:
        return evalRecord(static_cast<const RecordExpr&>(e));
    case ExprKind::Unary:
        return evalUnary(static_cast<const UnaryExpr&>(e));
    case ExprKind::Between:
        return evalBetween(static_cast<const BetweenExpr&>(e));
    case ExprKind::Keyword:
        // A keyword is not looked up as a name; it becomes a value that carries its word.
        return KeywordValue{static_cast<const KeywordExpr&>(e).word};
    case ExprKind::Field:
        return readField(static_cast<const FieldExpr&>(e));
    case ExprKind::Column:
        return readColumn(static_cast<const ColumnExpr&>(e).name, e);
    case ExprKind::Table:
        return evalTable(static_cast<const TableExpr&>(e));
    // These three share one evaluator, which gets the plain expression and tells them apart
    // itself.
    case ExprKind::Aggregate:
    case ExprKind::Select:
    case ExprKind::Distinct:
        return evalQuery(e);
    case ExprKind::Widget:
        throw runtimeError(e, widgetOutsideParams);
    case ExprKind::Wait:
        return evalWait(static_cast<const WaitExpr&>(e));
    case ExprKind::Parallel:
        return evalParallel(static_cast<const ParallelExpr&>(e));
    }
    throw runtimeError(e, unknownExpression);
}

Value TreeWalker::evalBinary(const BinaryExpr& e)
{
    // The quick route for operators marked numeric: both sides and the result are worked out as
    // doubles, without making Values for the operands.
    if (e.numeric) {
        // eval counted this operator's step.
        double a = 0;
        double b = 0;
        double x = 0;
        int steps = 0;
        // The steps are gathered apart and charged only when the whole attempt succeeds. If any
        // part fails, otherBinary evaluates both operands again from the start and counts for
        // itself, so charging here as well would count them twice. For the same reason quietNumber
        // must not leave effects behind.
        if (quietNumber(*e.left, &a, &steps, 1) && quietNumber(*e.right, &b, &steps, 1)
            && quietArithmetic(e.op, a, b, &x)) {
            addSteps(steps);
            return x;
        }
    }
    return otherBinary(e);
}

// Goes from the cheapest route to the most general: texts joined as a chain, comparisons of
// numbers, arithmetic on plain numbers, comparisons in place, and last both sides as full values.
// The order matters, since the later branches rely on earlier ones having taken their operators.
Value TreeWalker::otherBinary(const BinaryExpr& e)
{
    const BinaryOp op = e.op;
    // Without resolved names, the plain path that the tests compare with
    // joins two operands at a time.
    if (op == BinaryOp::Concat && m_shared->resolveNames)
        return evalConcat(e);
    // This and the range test further down depend on the order of the BinaryOp enumerators: the
    // comparisons must stay together from Equal to GreaterEqual, with StartsWith after them.
    if (op >= BinaryOp::Equal && op <= BinaryOp::GreaterEqual) {
        double a = 0;
        double b = 0;
        if (quietOperands(e, &a, &b))
            return numbers(op, a, b, e);
    }
    // Comparisons count as numeric here too, because two numbers can be compared by the same
    // `numbers` call.
    const bool numericOp = op != BinaryOp::Concat && op != BinaryOp::In && op != BinaryOp::Contains
        && op != BinaryOp::StartsWith && op != BinaryOp::And && op != BinaryOp::Or;
    if (numericOp) {
        // Numeric code mostly combines variables and number literals: read
        // those in place, with the same steps and results as eval.
        double a = 0;
        // Once the left side has been read it is not evaluated again: a right side that is not
        // plain goes through eval, and the number already in `a` is used with it.
        if (plainNumber(*e.left, &a)) {
            double b = 0;
            if (plainNumber(*e.right, &b))
                return numbers(op, a, b, e);
            const Value right = eval(*e.right);
            if (right.isNumber())
                return numbers(op, a, right.number(), e);
            // The right side is not a number, so the left is wrapped again and operate handles the
            // mixed types.
            return operate(e, Value(a), right);
        }
    }
    // Comparisons and membership tests end here. Below remain arithmetic, the two logical
    // operators, and Concat when names are not resolved.
    if (op >= BinaryOp::Equal && op <= BinaryOp::StartsWith)
        return compareInPlace(e);
    Value left = eval(*e.left);
    // The logical operators return the deciding operand itself, not a truth value, and evaluate
    // the right side only when the left does not decide. A call on the right may therefore not run
    // at all.
    if (op == BinaryOp::Or)
        return ValueOps::isTruthy(left) ? left : eval(*e.right);
    if (op == BinaryOp::And)
        return ValueOps::isTruthy(left) ? eval(*e.right) : left;
    const Value right = eval(*e.right);
    if (numericOp && left.isNumber() && right.isNumber())
        return numbers(op, left.number(), right.number(), e);
    return operate(e, left, right);
}

// Applies an operator to two values that are already evaluated. The expression is needed for
// positions in errors and for naming an operand that is nothing.
Value TreeWalker::operate(const BinaryExpr& e, const Value& left, const Value& right)
{
    const BinaryOp op = e.op;
    switch (op) {
    case BinaryOp::Concat: {
        const QString a = limitedText(left, e);
        const QString b = limitedText(right, e);
        // Both checks work from the lengths before the joined text is made. A UTF-16 unit takes
        // two bytes, so texts of 10 and 5 units are charged as 30.
        checkText(e, a.size() + b.size());
        chargeMemory(e, qint64(a.size() + b.size()) * 2);
        return a + b;
    }
    case BinaryOp::Equal:
        return ValueOps::areEqual(left, right, true);
    case BinaryOp::NotEqual:
        return !ValueOps::areEqual(left, right, true);
    case BinaryOp::Less:
    case BinaryOp::LessEqual:
    case BinaryOp::Greater:
    case BinaryOp::GreaterEqual:
        return compare(op, left, right, e);
    case BinaryOp::In:
    case BinaryOp::Contains: {
        // In and Contains are the same test with the sides exchanged, so one call serves both.
        const Value& container = op == BinaryOp::In ? right : left;
        const Value& item = op == BinaryOp::In ? left : right;
        // Outside lists the item is compared by its text form, which must
        // stay within the text limit.
        if (!container.isList())
            limitedText(item, e);
        return ValueOps::contains(container, item);
    }
    case BinaryOp::StartsWith:
        // The texts returned are not used: the calls are made for their limit check before
        // startsWith compares the values.
        limitedText(left, e);
        limitedText(right, e);
        return ValueOps::startsWith(left, right);
    default:
        // The operand expressions go along so that an error about a missing value can point at the
        // operand and name it.
        return arithmetic(op, left, right, *e.left, *e.right, e);
    }
}

// Orders two values and asks whether that order satisfies the operator. Equal and NotEqual do not
// come here from operate, which uses areEqual for them.
bool TreeWalker::compare(BinaryOp op, const Value& left, const Value& right, const Node& at) const
{
    // Inside a query a comparison with nothing is simply false, so a row with an empty field fails
    // the condition instead of stopping the query. Outside queries tryCompare decides, and a pair
    // it cannot order is an error.
    if (m_queryDepth > 0 && (left.isNothing() || right.isNothing()))
        return false;
    int order = 0;
    QString reason;
    if (!ValueOps::tryCompare(left, right, &order, &reason))
        throw runtimeError(at, cannotCompare.arg(operatorText(op), reason));
    return NumberRules::satisfies(op, order);
}

// The order of the tests sets the meaning: two numbers first, then missing operands, then the
// forms of addition and subtraction for texts, dates and lists, and last the conversion of both
// sides to numbers.
Value TreeWalker::arithmetic(BinaryOp op, const Value& left, const Value& right, const Expr& leftExpr,
                             const Expr& rightExpr, const Node& at) const
{
    if (left.isNumber() && right.isNumber())
        return numbers(op, left.number(), right.number(), at);
    // Thrown as a ready diagnostic placed at the operand, not at the operator. If both sides are
    // nothing, the left one is reported.
    if (left.isNothing())
        throw RuntimeError{nullOperand(leftExpr, operatorText(op))};
    if (right.isNothing())
        throw RuntimeError{nullOperand(rightExpr, operatorText(op))};

    if (op == BinaryOp::Add) {
        // One text is enough to make the addition a joining, so "2" + 3 gives "23" and not 5.
        if (left.isText() || right.isText()) {
            const QString a = limitedText(left, at);
            const QString b = limitedText(right, at);
            checkText(at, a.size() + b.size());
            chargeMemory(at, qint64(a.size() + b.size()) * 2);
            return a + b;
        }
        // A date and a number may be added in either order. Subtraction below accepts the date on
        // the left only.
        if (left.isNumber() && right.isDate())
            return right.date().addDays(dayCount(left.number()));
        if (left.isDate() && right.isNumber())
            return left.date().addDays(dayCount(right.number()));
        if (left.isList() && right.isList()) {
            const ListData& a = *left.list();
            const ListData& b = *right.list();
            // Checked from the two sizes before anything is copied.
            checkList(at, qint64(a.items.size()) + qint64(b.items.size()));
            // A new list is made, so neither operand changes, even when one of them is a variable
            // or belongs to the read-only input.
            auto joined = makeList(m_branchId);
            joined->items.reserve(a.items.size() + b.items.size());
            joined->items = a.items;
            joined->items.insert(joined->items.end(), b.items.begin(), b.items.end());
            // The result is a table only when the left list is one, and it takes that list's
            // columns. The columns of the right list are not consulted.
            if (a.isTable) {
                joined->isTable = true;
                joined->columns = a.columns;
            }
            return joined;
        }
        // Addition always ends inside this block, so it never reaches the conversion to numbers
        // below; a list plus a number, for example, is refused here.
        throw runtimeError(at, cannotAdd.arg(ValueOps::typeName(left), ValueOps::typeName(right)));
    }
    if (op == BinaryOp::Subtract && left.isDate()) {
        // Rounded first and negated afterwards, which gives the same days as adding the negative
        // number would: half a day counts away from zero both ways.
        if (right.isNumber())
            return left.date().addDays(-dayCount(right.number()));
        // daysTo counts from its object to its argument, so 5 March minus 1 March is 4, and the
        // reverse is -4.
        if (right.isDate())
            return double(right.date().daysTo(left.date()));
    }

    double a = 0;
    double b = 0;
    // Values of other types still take part when they convert to a number. The left side is tried
    // first, so its error wins when neither converts.
    if (!ValueOps::tryToNumber(left, &a))
        throw runtimeError(
            at, numbersLeft.arg(operatorText(op), ValueOps::typeName(left), limitedText(left, at)));
    if (!ValueOps::tryToNumber(right, &b))
        throw runtimeError(
            at, numbersRight.arg(operatorText(op), ValueOps::typeName(right), limitedText(right, at)));
    return numbers(op, a, b, at);
}

void TreeWalker::failDivisionByZero(const Node& at) const
{
    throw runtimeError(at, InterpreterMessages::divisionByZero);
}

void TreeWalker::notFinite(double x, const Node& at) const
{
    // For results already known not to be finite: what is not NaN here is an infinity, which is
    // reported as too large.
    throw runtimeError(at, std::isnan(x) ? notANumber : numberTooLarge);
}

Value TreeWalker::evalUnary(const UnaryExpr& e)
{
    const Value operand = eval(*e.operand);
    // Logical negation is handled before the test for nothing, so it accepts any value, while the
    // minus sign refuses one that is missing.
    if (e.logicalNot)
        return !ValueOps::isTruthy(operand);
    if (operand.isNumber())
        return -operand.number();
    if (operand.isNothing())
        throw RuntimeError{nullOperand(*e.operand, QStringLiteral("-"))};
    // A value of another type may still be negated if it converts to a number.
    double x = 0;
    if (!ValueOps::tryToNumber(operand, &x))
        throw runtimeError(e, minusNeedsNumber.arg(ValueOps::typeName(operand), limitedText(operand, e)));
    return -x;
}

// Both ends belong to the range: 5 lies between 5 and 10. The value is evaluated once and used for
// both comparisons.
Value TreeWalker::evalBetween(const BetweenExpr& e)
{
    const Value value = eval(*e.value);
    const Value low = eval(*e.low);
    // When the value is below the lower end, the upper expression is not evaluated at all, and
    // neither are its effects or errors.
    if (!compare(BinaryOp::GreaterEqual, value, low, e))
        return false;
    return compare(BinaryOp::LessEqual, value, eval(*e.high), e);
}

Value TreeWalker::evalText(const TextExpr& e)
{
    if (e.parts.empty())
        return QString();
    // A text without insertions needs no buffer and no check against the limit.
    if (e.parts.size() == 1 && !e.parts.front().expr)
        return treeText(e.parts.front().text);
    // Gathered on the stack and allocated once at its length: most texts
    // put together this way are short, such as a key „к{i}“ read in a loop.
    ValueOps::TextBuffer text;
    for (const TextExpr::Part& part : e.parts) {
        if (!part.expr) {
            text.append(reinterpret_cast<const char16_t*>(part.text.constData()), part.text.size());
        } else {
            const Value value = eval(*part.expr);
            // Lists and records can be long, so their text is made under the limit first. Other
            // values are written straight into the buffer.
            if (value.isList() || value.isRecord()) {
                const QString shown = limitedText(value, e);
                text.append(reinterpret_cast<const char16_t*>(shown.constData()), shown.size());
            } else {
                ValueOps::appendScalarText(text, value);
            }
        }
        // Checked after each part, so a text built from many insertions stops at the one that
        // passes the limit.
        checkText(e, text.size());
    }
    return QString(reinterpret_cast<const QChar*>(text.constData()), text.size());
}

Value TreeWalker::evalList(const ListExpr& e)
{
    // Inside a row-wise query clause [име] may name a column of the row.
    if (e.rowContext && !e.column.isEmpty() && !m_rows.empty() && m_rows.back().row) {
        // The column wins over a variable of the same name. Without such a column the brackets are
        // read as an ordinary list.
        if (const Value* field = m_rows.back().row->find(e.column))
            return *field;
        // A single undefined name is most likely meant as a column, so the error speaks of a
        // missing column. Any other content goes on and is evaluated as list items.
        if (e.items.size() == 1 && e.items.front()->kind == ExprKind::Name
            && !isDefined(static_cast<const NameExpr&>(*e.items.front()).name))
            throw columnNotFound(e.column, e);
    }
    // The memory is charged before the list is built, so passing the limit stops the work before
    // items are evaluated.
    chargeList(e);
    return buildList(e, [&](size_t i) { return eval(*e.items[i]); });
}

// Builds the literal from values evaluated elsewhere. items must hold at least e.items.size() of
// them, and they are moved from, so the caller may not read them afterwards. Unlike evalList,
// nothing is charged here.
Value TreeWalker::listOf(const ListExpr& e, Value* items)
{
    return buildList(e, [items](size_t i) { return std::move(items[i]); });
}

// Shared by evalList and listOf, which differ only in where an item comes from. item is called
// once for each index in rising order, so effects of the expressions happen from left to right.
template <typename Item>
Value TreeWalker::buildList(const ListExpr& e, Item&& item)
{
    auto list = makeList(m_branchId);
    list->items.reserve(e.items.size());
    for (size_t i = 0; i < e.items.size(); ++i)
        list->items.push_back(item(i));
    return list;
}

// Charged before the first value is evaluated, as with lists.
Value TreeWalker::evalRecord(const RecordExpr& e)
{
    chargeRecord(e);
    return buildRecord(e, [&](size_t i) { return eval(*e.values[i]); });
}

// The record form of listOf: the values are moved out, they must match e.values in number, and no
// memory is charged here.
Value TreeWalker::recordOf(const RecordExpr& e, Value* values)
{
    return buildRecord(e, [values](size_t i) { return std::move(values[i]); });
}

// Shared by evalRecord and recordOf. Values are asked for in the order they are written, on both
// routes below.
template <typename Item>
Value TreeWalker::buildRecord(const RecordExpr& e, Item&& value)
{
    auto record = makeRecord(m_branchId);
    // The short route writes values and keys directly, without RecordData::set, so it relies on
    // the names being usable exactly as written and on one value for each name.
    if (!m_treeTexts && e.values.size() == size_t(e.keys.size()) && RecordData::namesAsTheyAre(e.keys)) {
        // Every record the literal makes shares its list of names.
        record->values.reserve(e.values.size());
        for (size_t i = 0; i < e.values.size(); ++i)
            record->values.push_back(value(i));
        // Assigned after the values, so keys and values have equal length once the record is
        // returned.
        record->keys = e.keys;
        return record;
    }
    // Filled at once: the names and values take one allocation each.
    record->keys.reserve(e.keys.size());
    record->values.reserve(e.values.size());
    // Bounded by both lengths, so neither the names nor the values are read past their end if the
    // numbers differ.
    for (size_t i = 0; i < e.values.size() && i < size_t(e.keys.size()); ++i)
        record->set(treeText(e.keys.at(qsizetype(i))), value(i));
    return record;
}

Value TreeWalker::evalMember(const MemberExpr& e)
{
    // Holds the object when evalInPlace has no existing value to refer to. It must live until
    // member has returned its own copy of the field.
    Value copy;
    return member(evalInPlace(*e.object, copy), e);
}

Value TreeWalker::member(const Value& target, const MemberExpr& e) const
{
    switch (target.type()) {
    case Value::Record: {
        const RecordData& record = *target.record();
        if (const Value* field = record.find(e.name))
            return *field;
        // A field written in brackets is reported as a missing column, one written after a point
        // as a missing field of the record.
        if (e.bracketed)
            throw columnNotFound(e.name, e);
        throw fieldNotFound(record, e.name, e, false);
    }
    case Value::Nothing:
        throw runtimeError(e, memberOfNothing.arg(describe(*e.object), e.name));
    case Value::List:
        // A table gets its own message; any other list falls through to the general one, which
        // names the type.
        if (target.list()->isTable)
            throw runtimeError(e, memberOfTable.arg(e.name));
        [[fallthrough]];
    default:
        throw runtimeError(e, memberOfOther.arg(e.name, ValueOps::typeName(target)));
    }
}

Value TreeWalker::evalIndex(const IndexExpr& e)
{
    // The target is read in place when evaluating the index cannot change it.
    Value copy;
    // An index that is not plain could change the variable the object is read from, for instance
    // through a call. Then the object is evaluated into a copy first. Either way the object comes
    // before the index, so effects and errors keep that order.
    if (isPlainIndex(e.index.get())) {
        const Value& target = evalInPlace(*e.object, copy);
        return element(target, eval(*e.index), e);
    }
    copy = eval(*e.object);
    return element(copy, eval(*e.index), e);
}

Value TreeWalker::element(const Value& target, const Value& index, const IndexExpr& e) const
{
    switch (target.type()) {
    case Value::Nothing:
        throw runtimeError(e, indexOfNothing);
    case Value::Text: {
        const QString& text = target.text();
        // Gives one UTF-16 unit as a text of length 1. listIndex has already checked the place,
        // which QString::at requires.
        return QString(text.at(listIndex(text.size(), index, e)));
    }
    case Value::List: {
        const auto& items = target.list()->items;
        return items[size_t(listIndex(qint64(items.size()), index, e))];
    }
    case Value::Record: {
        const RecordData& record = *target.record();
        // Any value can name a field through its text form, so index 1 looks for the field "1" and
        // not for the first one.
        const QString name = limitedText(index, e);
        if (const Value* field = record.find(name))
            return *field;
        throw fieldNotFound(record, name, e, false);
    }
    default:
        throw runtimeError(e, indexOfOther.arg(ValueOps::typeName(target)));
    }
}

// Turns a script's index, counted from 1 or backwards from -1, into a place from 0. With 5 items,
// 1 gives 0, -1 gives -1 + 6 = 5 and so 4, while 0, 6 and -6 are outside. An empty list has no
// valid index.
int TreeWalker::listIndex(qint64 size, const Value& index, const Node& at) const
{
    double d = 0;
    if (index.isNumber()) {
        d = index.number();
        // A whole number needs no rounding: the common case.
        const qint64 place = wholePosition(d, size);
        // A result of 0 or more is the finished place and -1 means outside. Any other negative
        // result leaves the index to the slower steps below.
        if (place >= 0)
            return int(place);
        if (place == -1)
            throw runtimeError(at, indexOutside.arg(limitedText(index, at)).arg(size));
    } else if (!ValueOps::tryToNumber(index, &d)) {
        throw runtimeError(at, indexNotWhole.arg(limitedText(index, at)));
    }
    // Tested before rounding, so an index such as 1.5 is an error and is not moved to a
    // neighbouring item.
    if (!NumberRules::isWhole(d))
        throw runtimeError(at, indexNotWhole.arg(limitedText(index, at)));
    double position = std::round(d);
    if (position < 0)
        position += double(size) + 1;
    // Compared as doubles before the cast to int, so a huge index is refused instead of
    // overflowing.
    if (position < 1 || position > double(size))
        throw runtimeError(at, indexOutside.arg(limitedText(index, at)).arg(size));
    return int(position) - 1;
}

// Owner -1 marks the script's input, which nobody may change. With m_branchId 0 anything else may
// be changed; a branch may change only what carries its own number, so values from outside it are
// read-only there.
void TreeWalker::checkOwner(int owner, const Node& at) const
{
    if (owner == -1)
        throw runtimeError(at, inputReadOnly);
    if (m_branchId != 0 && owner != m_branchId)
        throw runtimeError(at, branchReadOnly);
}

void TreeWalker::store(const Expr& target, const Value& value, const Node& at)
{
    // A plain variable has no container to check and is written through its site.
    if (target.kind == ExprKind::Name) {
        const auto& name = static_cast<const NameExpr&>(target);
        writeSite(name.site, name.name, value, at);
        return;
    }
    StorePlace place;
    // Finding the place and writing to it are separate steps: all checks and evaluations happen
    // here, so a store that fails has not changed the container.
    placeStore(target, at, place);
    writeStore(place, value);
}

// Fills place with the container and either a key or a position, without changing anything.
// place.copy keeps a container that was computed and does not lie in a variable, so place must
// live until the write is done.
void TreeWalker::placeStore(const Expr& target, const Node& at, StorePlace& place)
{
    switch (target.kind) {
    case ExprKind::Index: {
        // The container may be read where it lies, inside the very list or
        // record that changes (л[1][1] = 0 where л[1] is л): it is noted
        // before the change and not read after it.
        const auto& e = static_cast<const IndexExpr&>(target);
        place.container = isPlainIndex(e.index.get()) ? &evalInPlace(*e.object, place.copy)
                                                      : &(place.copy = eval(*e.object));
        const Value index = eval(*e.index);
        const Value& container = *place.container;
        if (container.isRecord()) {
            const RecordData& record = *container.record();
            // Tested ahead of isRow, so a row of the input is reported as input. The checkOwner
            // call below then matters for branches.
            if (record.owner == -1)
                throw runtimeError(at, inputReadOnly);
            if (record.isRow)
                throw runtimeError(at, rowReadOnly);
            checkOwner(record.owner, at);
            // The index becomes the field's name through its text form, matching how element reads
            // it.
            place.key = limitedText(index, at);
            return;
        }
        if (container.isList()) {
            const ListData& list = *container.list();
            checkOwner(list.owner, at);
            // The position is valid for the size the list has now, so the list must not shrink
            // before writeStore uses it.
            place.position = listIndex(qint64(list.items.size()), index, e);
            return;
        }
        // Texts end here too: their characters can be read by index but not replaced.
        throw runtimeError(at, storeElementOther.arg(ValueOps::typeName(container)));
    }
    case ExprKind::Member: {
        const auto& e = static_cast<const MemberExpr&>(target);
        place.container = &evalInPlace(*e.object, place.copy);
        const Value& container = *place.container;
        if (!container.isRecord())
            throw runtimeError(at, storeFieldOther.arg(e.name, ValueOps::typeName(container)));
        const RecordData& record = *container.record();
        if (record.owner == -1)
            throw runtimeError(at, inputReadOnly);
        if (record.isRow)
            throw runtimeError(at, rowFieldReadOnly.arg(e.name));
        checkOwner(record.owner, at);
        // The name goes through treeText like the names in buildRecord, so both are stored in the
        // same form.
        place.key = treeText(e.name);
        return;
    }
    default:
        throw runtimeError(at, storeTarget);
    }
}

// Expects a place filled by placeStore and repeats none of its checks.
void TreeWalker::writeStore(const StorePlace& place, const Value& value)
{
    const Value& container = *place.container;
    if (container.isRecord()) {
        noteStore(container, value);
        container.record()->set(place.key, value);
        return;
    }
    ListData& list = *container.list();
    // Both notices come before the item is overwritten, while the list still holds its old value.
    beforeListChange(list);
    noteStore(container, value);
    list.items[size_t(place.position)] = value;
}

// Finds the current value at a place so it can be changed directly. The result is null when the
// record has no such field yet. The pointer goes into the container's own storage, so it must not
// be used after fields or items have been added or removed.
Value* TreeWalker::storedValue(const StorePlace& place)
{
    const Value& container = *place.container;
    if (container.isRecord()) {
        RecordData& record = *container.record();
        const qsizetype at = record.indexOf(place.key);
        return at < 0 ? nullptr : &record.values[size_t(at)];
    }
    return &container.list()->items[size_t(place.position)];
}

// Builds the error for an operand that is nothing. Variables and fields are called by name;
// anything else gets the description from describe.
Diagnostic TreeWalker::nullOperand(const Expr& operand, const QString& operation) const
{
    switch (operand.kind) {
    case ExprKind::Name:
        return error(operand, nullName.arg(static_cast<const NameExpr&>(operand).name, operation));
    case ExprKind::Field:
        return error(operand, nullField.arg(static_cast<const FieldExpr&>(operand).name, operation));
    default:
        return error(operand, nullOther.arg(describe(operand), operation));
    }
}

// Names an expression for messages. Members are followed recursively, so a.b.c comes out as
// written, while an object that has no name, such as a call, is shown as the general wording
// followed by the member.
QString TreeWalker::describe(const Expr& e)
{
    switch (e.kind) {
    case ExprKind::Name:
        return static_cast<const NameExpr&>(e).name;
    case ExprKind::Field:
        return static_cast<const FieldExpr&>(e).name;
    case ExprKind::Table:
        return static_cast<const TableExpr&>(e).name;
    case ExprKind::Member: {
        const auto& m = static_cast<const MemberExpr&>(e);
        return describe(*m.object) + u'.' + m.name;
    }
    default:
        return theValue;
    }
}

// The sign as a script writes it, for use in error messages.
QString TreeWalker::operatorText(BinaryOp op)
{
    switch (op) {
    case BinaryOp::Add:
        return QStringLiteral("+");
    case BinaryOp::Subtract:
        return QStringLiteral("-");
    case BinaryOp::Multiply:
        return QStringLiteral("*");
    case BinaryOp::Divide:
        return QStringLiteral("/");
    case BinaryOp::Modulo:
        return QStringLiteral("%");
    case BinaryOp::Power:
        return QStringLiteral("^");
    case BinaryOp::Less:
        return QStringLiteral("<");
    case BinaryOp::LessEqual:
        return QStringLiteral("<=");
    case BinaryOp::Greater:
        return QStringLiteral(">");
    case BinaryOp::GreaterEqual:
        return QStringLiteral(">=");
    default:
        return QStringLiteral("=");
    }
}

Value TreeWalker::evalWait(const WaitExpr& e)
{
    // Tested first, so a wait inside a branch fails before its question or choices are evaluated.
    notInBranch(e, u"ИЗЧАКАЙ");
    const QString question = e.question ? limitedText(eval(*e.question), *e.question) : QString();
    // Stays a default Value when no choices are written, and is handed to the host like that.
    Value choices;
    if (e.choices) {
        choices = eval(*e.choices);
        // The error is placed at the choices, not at the whole expression.
        if (!choices.isList())
            throw runtimeError(*e.choices, waitChoices);
    }
    try {
        // The checkpoint precedes the wait and shares its try block, so a HostError from either is
        // reported at this expression.
        m_host->checkpoint();
        return m_host->wait(e.node, question, choices);
    } catch (const HostError& failure) {
        convertHostError(failure, e);
    }
    // Reached only if convertHostError returns.
    return Value();
}

} // namespace Script
