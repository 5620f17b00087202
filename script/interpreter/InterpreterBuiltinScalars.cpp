// Built-ins over numbers, texts, dates and random numbers.
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/FoldedText.h"
#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/NumberRules.h"
#include "script/interpreter/ValueOps.h"

#include <algorithm>
#include <cmath>

namespace Script {

using namespace InterpreterMessages;

namespace {

// Fixed notation with `decimals` places and a decimal comma; a negative
// number that rounds to zero shows no minus.
QString fixedText(double x, int decimals)
{
    // In IEEE arithmetic -0.0 + 0.0 is +0.0, so the addition clears the sign left by rounding
    // something like -0.004 to 2 places. It has to come after the rounding, because before it the
    // number is not yet zero.
    return QString::number(ValueOps::round(x, decimals) + 0.0, 'f', decimals).replace(u'.', u',');
}

qsizetype countOf(QStringView text, char16_t c)
{
    // Compares UTF-16 code units, so c can match neither half of a surrogate pair unless it is
    // that half itself.
    qsizetype n = 0;
    for (const QChar x : text)
        n += x.unicode() == c;
    return n;
}

} // namespace

Value TreeWalker::roundHalf(const CallExpr& call, const std::vector<Value>& args)
{
    // The number is read before the digits, so a call with both arguments wrong reports the number
    // first.
    const double x = argumentNumber(call, args, 0);
    return ValueOps::round(x, digits(call, args, 1));
}

Value TreeWalker::roundAway(const CallExpr& call, const std::vector<Value>& args)
{
    const double x = argumentNumber(call, args, 0);
    return ValueOps::roundUp(x, digits(call, args, 1));
}

Value TreeWalker::roundToward(const CallExpr& call, const std::vector<Value>& args)
{
    const double x = argumentNumber(call, args, 0);
    return ValueOps::roundDown(x, digits(call, args, 1));
}

Value TreeWalker::absolute(const CallExpr& call, const std::vector<Value>& args)
{
    return std::fabs(argumentNumber(call, args, 0));
}

Value TreeWalker::squareRoot(const CallExpr& call, const std::vector<Value>& args)
{
    const double x = argumentNumber(call, args, 0);
    // Zero passes and gives zero.
    if (x < 0)
        throw runtimeError(call, sqrtNegative);
    return std::sqrt(x);
}

Value TreeWalker::naturalLog(const CallExpr& call, const std::vector<Value>& args)
{
    const double x = argumentNumber(call, args, 0);
    // The negated test also refuses NaN, for which x > 0 is false just as x <= 0 would be.
    if (!(x > 0))
        throw runtimeError(call, lnNotPositive);
    return std::log(x);
}

Value TreeWalker::exponent(const CallExpr& call, const std::vector<Value>& args)
{
    // std::exp overflows to infinity for arguments above about 709, so its result goes through
    // finite before it becomes a value.
    return finite(std::exp(argumentNumber(call, args, 0)), call);
}

Value TreeWalker::asNumber(const CallExpr&, const std::vector<Value>& args)
{
    double x = 0;
    // Unlike argumentNumber, a failed conversion is not an error here: the script gets a default
    // Value and can test for it.
    if (ValueOps::tryToNumber(args[0], &x))
        return x;
    return Value();
}

Value TreeWalker::asText(const CallExpr& call, const std::vector<Value>& args)
{
    // With one argument any value is written in its usual text form. Giving the second argument
    // makes the call numeric: the first must then convert to a number.
    if (args.size() < 2)
        return argumentText(call, args, 0);
    const int decimals = digits(call, args, 1);
    // digits lets -15 to 15 through, but fixed notation needs a count of places that is not
    // negative, so the range is narrowed here.
    if (decimals < 0 || decimals > 10)
        throw runtimeError(call, decimalsRange.arg(call.name));
    return fixedText(argumentNumber(call, args, 0), decimals);
}

Value TreeWalker::asPointText(const CallExpr& call, const std::vector<Value>& args)
{
    double x = argumentNumber(call, args, 0);
    if (args.size() > 1) {
        const int decimals = digits(call, args, 1);
        if (decimals < 0 || decimals > 10)
            throw runtimeError(call, decimalsRange.arg(call.name));
        // The second argument rounds the value and does not choose a notation: formatNumber still
        // decides how it is written. That is the difference from asText, which prints exactly the
        // places asked for.
        x = ValueOps::round(x, decimals);
    }
    return ValueOps::formatNumber(x).replace(u',', u'.');
}

Value TreeWalker::formatCall(const CallExpr& call, const std::vector<Value>& args)
{
    return format(call, args[0], argumentText(call, args, 1));
}

Value TreeWalker::length(const CallExpr& call, const std::vector<Value>& args)
{
    const Value& value = args[0];
    if (value.isList())
        return qint64(value.list()->items.size());
    if (value.isRecord())
        return qint64(value.record()->keys.size());
    // Texts are measured in UTF-16 units. What is neither list, record nor text falls through to
    // the last line and is as long as its written form.
    if (value.isText())
        return qint64(value.text().size());
    return qint64(argumentText(call, args, 0).size());
}

Value TreeWalker::upper(const CallExpr& call, const std::vector<Value>& args)
{
    // The reference from textArgument may point into made, so made must live until the upper-case
    // text has been built.
    QString made;
    return FoldedText::upper(textArgument(call, args, 0, &made));
}

Value TreeWalker::lower(const CallExpr& call, const std::vector<Value>& args)
{
    QString made;
    return FoldedText::lower(textArgument(call, args, 0, &made));
}

Value TreeWalker::replace(const CallExpr& call, const std::vector<Value>& args)
{
    // One buffer for each argument: the three references below are in use together and may each
    // point into their own.
    QString made[3];
    const QString& text = textArgument(call, args, 0, &made[0]);
    const QString& what = textArgument(call, args, 1, &made[1]);
    const QString& with = textArgument(call, args, 2, &made[2]);
    // Refused first because what.front() below needs at least one character.
    if (what.isEmpty())
        throw runtimeError(call, replaceEmpty);
    if (what.size() == 1) {
        // One character, the commonest: the text is read once to count it
        // and made once, as QString::replace makes it.
        const char16_t c = what.front().unicode();
        const qsizetype found = countOf(text, c);
        // Nothing to replace: the text goes back as it is, without a new allocation of its
        // characters.
        if (found == 0)
            return text;
        // Each match removes one unit and adds with.size(). Replacing "," by ", " in "a,b,c" gives
        // 5 + 2 * (2 - 1) = 7; replacing it by nothing gives 5 + 2 * (0 - 1) = 3.
        const qint64 grown = qint64(text.size()) + qint64(found) * (qint64(with.size()) - 1);
        checkText(call, grown);
        // The characters start uninitialized, so the loop must write exactly `grown` units.
        // Counting and copying therefore have to use the same comparison with c.
        QString out(qsizetype(grown), Qt::Uninitialized);
        QChar* into = out.data();
        for (const QChar x : text) {
            // std::copy returns the place after the last unit written, which keeps `into` at the
            // next free one. An empty replacement leaves it where it was.
            if (x.unicode() != c)
                *into++ = x;
            else
                into = std::copy(with.cbegin(), with.cend(), into);
        }
        return out;
    }
    // The size is known before the text is built: a replacement that would
    // pass the limit stops without first taking the memory. A text that
    // cannot grow needs no count.
    if (with.size() > what.size()) {
        // Replacing "ab" by "xyz" in "abab" gives 4 + 2 * (3 - 2) = 6. QString::count also takes
        // overlapping matches, so the figure is never below the real size.
        const qint64 grown =
            qint64(text.size()) + qint64(text.count(what)) * (qint64(with.size()) - what.size());
        checkText(call, grown);
    }
    // QString::replace edits in place and text is a const reference, so a copy is changed.
    return QString(text).replace(what, with, Qt::CaseSensitive);
}

Value TreeWalker::split(const CallExpr& call, const std::vector<Value>& args)
{
    QString made[2];
    const QString& text = textArgument(call, args, 0, &made[0]);
    const QString& separator = textArgument(call, args, 1, &made[1]);
    if (separator.isEmpty())
        throw runtimeError(call, splitEmpty);
    // A separator of one unit takes a plain scan over the characters; a longer one is searched for
    // with indexOf. Both must cut the same way, empty pieces included.
    const bool single = separator.size() == 1;
    const char16_t c = separator.front().unicode();
    // There is one piece more than there are separators. For a longer separator this is an upper
    // bound, since QString::count includes overlapping matches: "aaa" by "aa" counts 2 matches,
    // while the cutting below finds one and makes 2 pieces. The value serves for the limit and for
    // reserve, not as the final size.
    const qint64 most = qint64(single ? countOf(text, c) : text.count(separator)) + 1;
    checkList(call, most);
    // The pieces straight into the list, without a list of texts between.
    auto list = makeList(m_branchId);
    list->items.reserve(size_t(most));
    // No separator occurs, so the whole text is the single item. An empty text thus gives a list
    // with one empty text, not an empty list.
    if (most == 1) {
        list->items.emplace_back(text);
        return list;
    }
    // Start of the piece being read; a piece runs from here up to the separator, which is left
    // out. "a,,b" gives "a", an empty text and "b".
    qsizetype from = 0;
    if (single) {
        const QChar* chars = text.constData();
        for (qsizetype at = 0; at < text.size(); ++at) {
            if (chars[at].unicode() == c) {
                list->items.emplace_back(QString(chars + from, at - from));
                from = at + 1;
            }
        }
        // The rest after the last separator is added even when it is empty, so "a," gives "a" and
        // an empty text.
        list->items.emplace_back(QString(chars + from, text.size() - from));
        return list;
    }
    // The next search starts behind the separator just found, so matches used for cutting do not
    // overlap.
    for (qsizetype at = 0; (at = text.indexOf(separator, from, Qt::CaseSensitive)) >= 0;
         from = at + separator.size())
        list->items.emplace_back(text.mid(from, at - from));
    list->items.emplace_back(text.mid(from));
    return list;
}

Value TreeWalker::join(const CallExpr& call, const std::vector<Value>& args)
{
    const ListData& list = argumentList(call, args, 0);
    const QString separator = args.size() > 1 ? argumentText(call, args, 1) : QStringLiteral(", ");
    QString out;
    // The limit is checked after each item, so a long list stops at the item that passes it
    // instead of being joined to the end first. An empty list gives an empty text.
    for (size_t i = 0; i < list.items.size(); ++i) {
        if (i > 0)
            out += separator;
        ValueOps::appendText(out, list.items[i]);
        checkText(call, out.size());
    }
    return out;
}

Value TreeWalker::typeOf(const CallExpr&, const std::vector<Value>& args)
{
    return ValueOps::typeName(args[0]);
}

Value TreeWalker::today(const CallExpr& call, const std::vector<Value>&)
{
    // A HostError must not leave as it is: convertHostError receives it together with the call it
    // belongs to. The final return is reached only if that function comes back.
    try {
        return m_host->today();
    } catch (const HostError& failure) {
        convertHostError(failure, call);
    }
    return Value();
}

Value TreeWalker::date(const CallExpr& call, const std::vector<Value>& args)
{
    double parts[3];
    for (int i = 0; i < 3; ++i)
        parts[i] = std::round(argumentNumber(call, args, i));
    // Tested while the parts are still doubles, because casting one that int cannot hold is
    // undefined. The test is wide on purpose for months and days: month 13 passes it and is then
    // refused by QDate::isValid.
    const bool inRange =
        parts[0] >= 1 && parts[0] <= 9999 && std::fabs(parts[1]) < 100 && std::fabs(parts[2]) < 100;
    const QDate made = inRange ? QDate(int(parts[0]), int(parts[1]), int(parts[2])) : QDate();
    if (!made.isValid())
        throw runtimeError(call,
                           notADate.arg(ValueOps::formatNumber(parts[0]), ValueOps::formatNumber(parts[1]),
                                        ValueOps::formatNumber(parts[2])));
    return made;
}

Value TreeWalker::random(const CallExpr& call, const std::vector<Value>&)
{
    return hostRandom(call);
}

Value TreeWalker::randomWhole(const CallExpr& call, const std::vector<Value>& args)
{
    // argumentInt keeps both bounds within 1e9 of zero, so high - low is at most 2e9 and is exact
    // as a double.
    const qint64 low = argumentInt(call, args, 0, theLowerBound);
    const qint64 high = argumentInt(call, args, 1, theUpperBound);
    // Checked before hostRandom, so a call with wrong bounds draws no random number.
    if (high < low)
        throw runtimeError(call, randomBounds);
    const double r = hostRandom(call);
    const double span = double(high - low);
    // For bounds 1 and 6 the span is 5, and r = 0.5 gives 1 + floor(6 * 0.5) = 4. The minimum
    // keeps the result at the upper bound if the product reaches span + 1, as it would for r = 1.
    return double(low) + std::min(span, std::floor((span + 1) * r));
}

Value TreeWalker::sequence(const CallExpr& call, const std::vector<Value>& args)
{
    const double from = argumentNumber(call, args, 0);
    const double to = argumentNumber(call, args, 1);
    const double step = args.size() > 2 ? argumentNumber(call, args, 2) : 1.0;
    // A zero step never moves toward the end, so it is refused before a count is worked out from
    // it.
    if (step == 0)
        throw runtimeError(call, sequenceZeroStep);
    const double count = NumberRules::rangeCount(from, to, step);
    // Negated so that NaN gives an empty list too, like a count of zero or less.
    if (!(count > 0))
        return makeList(m_branchId);
    const qint64 n = rangeLength(call, count);
    auto list = makeList(m_branchId);
    list->items.reserve(size_t(n));
    // Items are computed from the start, the step and their index, not from the item before, so
    // rounding errors do not pile up along the list.
    for (qint64 i = 0; i < n; ++i)
        list->items.emplace_back(NumberRules::rangeValue(from, step, double(i)));
    return list;
}

Value TreeWalker::seededSequence(const CallExpr& call, const std::vector<Value>& args)
{
    const double seed = argumentNumber(call, args, 0);
    const int count = argumentInt(call, args, 1, theCount);
    if (count < 0)
        throw runtimeError(call, countNegative.arg(call.name));
    checkList(call, count);
    // The minimal standard Lehmer generator: the same seed, the same list.
    constexpr qint64 modulus = 2147483647;
    // Sign and fraction of the seed are dropped, so 7, -7 and 7.9 make the same list. The
    // remainder lies between 0 and modulus - 2; an infinite or NaN seed counts as 0.
    const double folded =
        std::isfinite(seed) ? std::fmod(std::floor(std::fabs(seed)), double(modulus - 1)) : 0;
    // Adding 1 puts the state between 1 and modulus - 1. It must not be 0, because the
    // multiplication below would then give 0 for ever.
    qint64 state = qint64(folded) + 1;
    auto list = makeList(m_branchId);
    list->items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // The product stays below about 1.04e14 and fits qint64. Seed 0 starts at state 1, so its
        // first state is 48271 and its first item 48271 / 2147483647, about 0.0000225. The state
        // is never 0 or the modulus, so the items lie strictly between 0 and 1.
        state = state * 48271 % modulus;
        list->items.emplace_back(double(state) / double(modulus));
    }
    return list;
}

} // namespace Script
