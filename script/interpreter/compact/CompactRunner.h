#pragma once

#include "script/interpreter/TreeWalker.h"
#include "script/interpreter/ValueOps.h"
#include "script/interpreter/compact/CallStack.h"
#include "script/interpreter/compact/CompactCode.h"

#include <cstdint>

namespace Script::Compact {

// Runs compact code in the tree walker's current frame: the function call's
// frame, or the root frame for the top level. What the code does not
// compile, and every rare case of what it does (a value that is not a
// number, a missing variable, an error), the tree walker does, so results,
// errors, steps and checkpoints are the tree walker's.
class Runner
{
public:
    static TreeWalker::Flow run(TreeWalker& walker, const CompactBody& body);

    // The tree walker's arithmetic over two numbers, for the code here.
    static bool quietArithmetic(BinaryOp op, double a, double b, double* out)
    {
        return TreeWalker::quietArithmetic(op, a, b, out);
    }

    // What the compiler asks of the tree walker: whether an expression can
    // change nothing, and whether a language function is ДОБАВИ.
    static bool isPlain(const Expr* e) { return TreeWalker::isPlain(e); }
    static bool isAppend(int row) { return TreeWalker::builtinAt(row) == &TreeWalker::append; }
    static bool isFieldOf(int row) { return TreeWalker::builtinAt(row) == &TreeWalker::fieldOf; }
    static bool isBuiltin(int row) { return TreeWalker::builtinAt(row) != nullptr; }
    // 1 for МАКС, 2 for МИН, 0 for any other language function.
    static int minMaxOf(int row)
    {
        const auto f = TreeWalker::builtinAt(row);
        return f == &TreeWalker::largest ? 1 : f == &TreeWalker::smallest ? 2 : 0;
    }
    // 0 to 3 for КОРЕН, LN, EXP and АБС, -1 for any other language function.
    static int mathOf(int row)
    {
        const auto f = TreeWalker::builtinAt(row);
        return f == &TreeWalker::squareRoot ? 0
            : f == &TreeWalker::naturalLog  ? 1
            : f == &TreeWalker::exponent    ? 2
            : f == &TreeWalker::absolute    ? 3
                                            : -1;
    }

private:
    // The native stack a call made in the runner's loop stands for.
    static constexpr std::uintptr_t callBytes = 512;
    static void prepare(CallRecord& record, const CompactBody& body, int loopDepth);
    static void beginLoop(TreeWalker& walker, CallRecord& record, int loop);
    static void endLoop(TreeWalker& walker, CallRecord& record, int loop);
    static void leave(TreeWalker& walker, CallStack& calls);
    [[gnu::noinline]] static void prepareCall(CallRecord& record, const TreeWalker::Callee& callee);
    [[gnu::always_inline]] static bool number(const TreeWalker& walker, const Slot* locals,
                                              const CompactBody& body, const NumProgram& p, double* out);
    // A program's steps; with `skip`, from the step after the first `skip`
    // ones, which left `seed` on the stack.
    static bool general(const TreeWalker& walker, const CompactBody& body, const NumProgram& p, double* out,
                        int skip = 0, double seed = 0);
    [[gnu::noinline]] static bool chain(const TreeWalker& walker, const CompactBody& body,
                                        const NumProgram& p, double* out);
    [[gnu::always_inline]] static const Slot* variable(const TreeWalker& walker, Place place, int index);
    [[gnu::always_inline]] static double bound(TreeWalker& walker, const CompactBody& body, int program,
                                               const Expr& expr, const QString& word, int* pending);
    [[gnu::always_inline]] static void flush(TreeWalker& walker, int* pending);
    // The list an Append or AppendElement grows, when it may grow in place.
    static ListData* ownList(const TreeWalker& walker, const Value& value);
    // The list an Append, AppendElement or AppendStart grows (`inElement`:
    // in an element or a field, whose container goes into *container); null
    // when the tree walker must execute the statement.
    [[gnu::always_inline]] static ListData* growingList(const TreeWalker& walker, Slot* locals,
                                                        const Ins& ins, bool inElement,
                                                        const Value** container);
    // The item joins the list with the steps after it, the length check
    // and the store's bookkeeping.
    [[gnu::always_inline]] static void grow(TreeWalker& walker, const Ins& ins, ListData& list,
                                            const Value* container, Value& item, int* pending);
    static const Value* element(const TreeWalker& walker, const Ins& ins, const Value** container);
    // The element `key` names in a record or a list, where it lies; null
    // when the key is not a plain text or whole number or the element is missing.
    static Value* keyed(const TreeWalker& walker, const Value& held, const Key& key);
    static bool mayStore(const TreeWalker& walker, const Value& held);
    // The text value a variable or field key holds, where it lies; null otherwise.
    static const QString* keyText(const TreeWalker& walker, const Key& key);
    // The tree walker executes the statement, with the steps counted so
    // far. The counts are passed by value, so that the loop's own stays
    // in a register.
    [[gnu::noinline]] static TreeWalker::Flow handOver(TreeWalker& walker, const Ins& ins, int pending);
    // What a compiled form could not work out itself, by the tree walker.
    [[gnu::noinline]] static Value fallbackValue(TreeWalker& walker, const Expr& e);
    [[gnu::noinline]] static bool fallbackCondition(TreeWalker& walker, const Expr& e);
    // An AppendText's work with the steps counted so far; false, having
    // done nothing and counted nothing, for the tree walker.
    [[gnu::noinline]] static bool appendText(TreeWalker& walker, const CompactBody& body, const Ins& ins,
                                             int pending);
    // A Text's value, its steps counted into *pending; false, having counted
    // nothing, for the tree walker.
    [[gnu::noinline]] static bool makeText(TreeWalker& walker, const CompactBody& body, const Ins& ins,
                                           int* pending, Value* out);
    // A Builtin's value: the language function over the arguments in `temps`.
    [[gnu::noinline]] static Value builtin(TreeWalker& walker, Value* temps, const Ins& ins);
    // A & chain's text with its steps, checks and charges, the steps
    // counted into *pending; false, having counted nothing, for the tree walker.
    [[gnu::noinline]] static bool concat(TreeWalker& walker, const CompactBody& body, const Ins& ins,
                                         int* pending, Value* out);
    // The value a piece names, where it lies: a constant, a variable, or
    // what is reached from one; null when it is not there as it stands.
    static const Value* reach(const TreeWalker& walker, const CompactBody& body, const TextPiece& piece);
    // A CompareInPlace's comparison of two values read where they lie; an
    // error comes with the steps counted so far.
    [[gnu::noinline]] static bool compareSides(TreeWalker& walker, const Ins& ins, const Value& left,
                                               const Value& right, int* pending);
    // The text of one piece appended to `out`; false when the tree walker must make it.
    static bool textPiece(const TreeWalker& walker, const CompactBody& body, const TextPiece& piece,
                          ValueOps::TextBuffer* out);
    // The text an AppendText adds, when each piece gives it without the tree walker.
    static bool textPieces(const TreeWalker& walker, const CompactBody& body, const Ins& ins,
                           ValueOps::TextBuffer* out);
};

} // namespace Script::Compact
