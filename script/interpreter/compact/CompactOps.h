#pragma once

// Every instruction of compact code, in dispatch order, with what it does.
// The enum Op, the instructions' names and the runner's dispatch table are
// all made from this one list, so that they cannot fall out of step.
//
// Each instruction carries the tree walker's ticks counted just before it
// (`pre`); the fields it reads are those of Ins named below.
#define VELMORA_COMPACT_OPS(X)                                                                                               \
    /* counts its ticks only */                                                                                              \
    X(Nop)                                                                                                                   \
    /* the tree walker executes `stmt`; its outcome is followed */                                                           \
    X(Fallback)                                                                                                              \
    /* dest = the tree walker's value of `expr` */                                                                           \
    X(Eval)                                                                                                                  \
    /* dest = number program `program`, else the tree walker's value of `expr` */                                            \
    X(Number)                                                                                                                \
    /* dest = the variable `a` (place `b`) holds, else the tree walker's value of `expr` */                                  \
    X(Load)                                                                                                                  \
    /* dest = temps a (`compare`) b: numbers here, the rest by the tree walker's rules */                                    \
    X(Binary)                                                                                                                \
    /* dest = user function `callee` of `expr`, arguments from `args`; `pre` has the call's own step */                      \
    X(Call)                                                                                                                  \
    /* the variable `dest` = temp `a` (the site is `site`) */                                                                \
    X(Store)                                                                                                                 \
    /* the rest of the assignment `stmt` with its value in temp `a`: += and -= on a variable                               \
       holding a number here, everything else by the tree walker's rules */ \
    X(Assign)                                                                                                                \
    /* dest = number program: a whole `x = ...` statement, else `stmt` by the tree walker */                                 \
    X(SetNumber)                                                                                                             \
    /* dest += / -= number program: a whole statement, else `stmt` by the tree walker */                                     \
    X(AddNumber)                                                                                                             \
    /* to `target` */                                                                                                        \
    X(Jump)                                                                                                                  \
    /* to `target` unless the condition holds: both sides number programs (`program`, `program2`,                          \
       compared by `compare`; `a` the ticks of the three; `late` 1: the left the frame's variable `b`,                     \
       the right the number `key`), else the tree walker's condition of `expr` */ \
    X(JumpUnless)                                                                                                            \
    /* the same, jumping when it holds */                                                                                    \
    X(JumpIf)                                                                                                                \
    /* to `target` if the record in the variable `dest` has the field the text `key` names; `a` the                        \
       ticks; else the tree walker's condition of `expr` */ \
    X(JumpIfHas)                                                                                                             \
    /* the same, jumping unless it has */                                                                                    \
    X(JumpUnlessHas)                                                                                                         \
    /* to `target` unless temp `a` is true */                                                                                \
    X(JumpUnlessValue)                                                                                                       \
    /* to `target` if temp `a` is true */                                                                                    \
    X(JumpIfValue)                                                                                                           \
    /* jump to `target` unless temps a (compare) b holds (`program` 1: if it holds) */                                       \
    X(CompareValues)                                                                                                         \
    /* the same for the values the pieces `firstArg` and `firstArg` + 1 name where they lie, compared                      \
       by the comparison `expr` with the ticks `a` (`late` 1: the right side is no pattern); a                             \
       value not there, the tree walker's condition of `expr` */ \
    X(CompareInPlace)                                                                                                        \
    /* ВЪРНИ: the frame's value = temp `a`, or nothing when `a` is -1; -2: the body's end */                            \
    X(Return)                                                                                                                \
    /* ВЪРНИ of the variable `dest`, else of the tree walker's value of `expr` */                                       \
    X(ReturnVariable)                                                                                                        \
    /* ВЪРНИ of number program `program`, else of the tree walker's value of `expr` */                                  \
    X(ReturnNumber)                                                                                                          \
    /* loop `loop`: ОТ, ДО and СТЪПКА of `stmt` (number programs program, program2, program3) */                   \
    X(RangeStart)                                                                                                            \
    /* loop `loop`: the next value into `dest`, or to `target` when done */                                                  \
    X(RangeNext)                                                                                                             \
    /* loop `loop` over temp `a`, the variable `dest` (site `site`) of `stmt` */                                             \
    X(EachStart)                                                                                                             \
    /* loop `loop`: the next item into `dest`, or to `target` when done */                                                   \
    X(EachNext)                                                                                                              \
    /* loop `loop` begins */                                                                                                 \
    X(WhileStart)                                                                                                            \
    /* a ДОКАТО pass begins: its tick and a checkpoint */                                                              \
    X(LoopHead)                                                                                                              \
    /* loop `loop` ends */                                                                                                   \
    X(LoopEnd)                                                                                                               \
    /* in a ПАРАЛЕЛНО branch the tree walker executes `stmt` and the code goes on at `target` */                    \
    X(Guard)                                                                                                                 \
    /* The list the variable `dest` holds grows by the value of `expr` (number program `program`) when                     \
       nothing else holds it: `л = ДОБАВИ(л; x)`, `л += [x]`, `л = л + [x]`; else the tree walker executes      \
       `stmt`. `a` and `b`: the ticks before the item's and after them up to the length check, `late` those                \
       after the check passed; `node`: where a list too long is reported; `list`: the list written out                     \
       around the item; `compare` 1: ДОБАВИ, whose table stays one only while its rows are records. */ \
    X(Append)                                                                                                                \
    /* The same for a list held in a field or an element: `з[к] = ДОБАВИ(з[к]; x)`, the container in the         \
       variable `dest`, the key `key`; the store's ticks are `late`, as the store comes after ДОБАВИ has             \
       made its list. */ \
    X(AppendElement)                                                                                                         \
    /* A whole `р.поле = x` (`name`) or `р[к] = x` (`key`) statement with x a number program: the record or         \
       list in the variable `dest` has the field or element already; else `stmt` by the tree walker. */ \
    X(SetField)                                                                                                              \
    X(SetElement)                                                                                                            \
    /* A SetElement whose number program begins with ПОЛЕ_НА of the same record and key, as                          \
       in `з[к] = ПОЛЕ_НА(з; к; 0) + x`: the field is found once, and the program goes on from                   \
       it after its first `late` steps; a field missing or not a number, or a key ПОЛЕ_НА                            \
       would trim, and `stmt` is the tree walker's. */ \
    X(Tally)                                                                                                                 \
    /* A whole `т = т & x & y …` statement whose parts change nothing: the text the variable `dest` holds,             \
       when nothing else shares it, grows by the text pieces `firstArg` … (`argCount` of them); `a` the                  \
       ticks of the statement, its joins and its first operand, `b` those of the pieces; else `stmt` by the                \
       tree walker. */ \
    X(AppendText)                                                                                                            \
    /* dest = the text pieces `firstArg` … (`argCount` of them) of the text written out                                  \
       `expr`, with the ticks `a` of its node and its pieces; else the tree walker's value of `expr` */ \
    X(Text)                                                                                                                  \
    /* dest = language function `callee` (its row) of the call `expr`, its `argCount`                                      \
       arguments in the temps from `a` on; `compare` 1 or 2: МАКС or МИН of two */ \
    X(Builtin)                                                                                                               \
    /* dest = the & chain `expr` from the text pieces `firstArg` … (`argCount`), each operand's closed by an End, \
       with `a` joins; else the tree walker's value of `expr` */        \
    X(Concat)                                                                                                                \
    /* charges the memory of the list or record written out `expr` (`compare` 1: a record),                                \
       before its items are made */ \
    X(Charge)                                                                                                                \
    /* dest = the list, or the record, written out `expr` from its `argCount` items in the                                 \
       temps from `a` on */ \
    X(MakeList)                                                                                                              \
    X(MakeRecord)                                                                                                            \
    /* An Append (`b` 0) or AppendElement (`b` 1) whose item the code up to its AppendPush                                 \
       makes: the checks, the ticks `a` and the charge of `list`; what the checks refuse, the                              \
       tree walker executes as the whole statement `stmt`, and the code goes on at `target`,                               \
       after the AppendPush. */ \
    X(AppendStart)                                                                                                           \
    /* the item in temp `a` joins that list, with the ticks `b` and `late` and the length                                  \
       check at `node` (`compare` 1: ДОБАВИ) */ \
    X(AppendPush)                                                                                                            \
    /* `л = ДОБАВИ(л; x)` with an x that may change anything: the list the variable holds                          \
       into temp `a`, with the ticks `b`; else the tree walker executes `stmt` and the code                                \
       goes on at `target` */ \
    X(AppendHold)                                                                                                            \
    /* the rest of that statement, the call `expr`, with the list in temp `a` and the item in                              \
       temp `b` */ \
    X(AppendHeld)
