#pragma once

#include "script/interpreter/Value.h"
#include "script/interpreter/compact/CompactOps.h"

#include <QString>

#include <memory>
#include <vector>

namespace Script {

struct Block;
struct Expr;
struct ListExpr;
struct Node;
struct Stmt;

namespace Compact {

// Where a value of a compact body lives: a variable of the running frame, a
// global, or a temporary of the body's own.
enum class Place : quint8 { Local, Global, Temp };

struct Operand {
    Place place = Place::Temp;
    int index = 0;
};

// The key of an element, written as a text, a number, a variable or a
// field of one: read without a step of its own, so that any doubt hands
// the work to the tree walker.
struct Key {
    enum Kind : quint8 { Text, Number, Variable, Field };
    Kind kind = Text;
    const QString* text = nullptr; // Text; the field's name for Field
    double number = 0;
    Operand variable; // Variable, Field
};

// One step of a number program: arithmetic over numbers read from
// variables, literals, their fields and their list items, kept on a small
// stack of doubles. Any value that is not a number, a missing field, an
// index outside its list or a result out of range ends the program without
// a result; the expression is then evaluated by the tree walker, which
// gives the value or the error.
enum class NumOp : quint8 {
    Variable, // push the number `place`/`index` holds
    Constant, // push `constant`
    Field,    // push field `name` of the record `place`/`index` holds
    Item,     // pop an index, push that item of the list `place`/`index` holds
    Negate,
    Arithmetic,         // pop two, push `arithmetic` of them
    ArithmeticConstant, // the top (`arithmetic`) `constant`
    ArithmeticVariable, // the top (`arithmetic`) the number `place`/`index` holds
    Element,            // push the element `key` of the record or list `place`/`index` holds
    // ПОЛЕ_НА: push the field `key` of the record `place`/`index` holds; with
    // `arithmetic` 1 the field, when missing, leaves the default on the top.
    FieldOf,
    // КОРЕН, LN, EXP or АБС (`arithmetic` 0 to 3) of the top; a value out of
    // its domain, or no finite result, ends the program.
    Math,
};

struct NumStep {
    NumOp op = NumOp::Constant;
    Place place = Place::Local;
    quint8 arithmetic = 0; // a BinaryOp
    int index = 0;
    double constant = 0;
    const QString* name = nullptr;
    Key key; // Element
};

// The deepest stack a number program may use.
constexpr int numberStack = 24;

// A number program: its steps in postfix order and the steps of the tree
// walker it stands for (one per node). The commonest programs, one operand
// or one operator over two, are also described by their shape, so that
// they run without the loop over the steps.
struct NumProgram {
    enum Shape : quint8 {
        General,
        Variable,         // x
        Constant,         // 2
        VariableConstant, // x (op) 2
        VariableVariable, // x (op) y
        Chain,            // x (op) 2 (op) y … : each operator takes a constant or a variable
    };
    int first = 0; // in CompactBody::steps
    int count = 0;
    int ticks = 0;
    Shape shape = General;
    quint8 arithmetic = 0; // a BinaryOp
    Place place = Place::Local;
    Place place2 = Place::Local;
    int index = 0;
    int index2 = 0;
    double constant = 0;
};

// What an argument of a user-function call is: a number program, a
// variable, or any expression the tree walker evaluates.
struct Argument {
    enum Kind : quint8 { Number, Variable, Tree };
    Kind kind = Tree;
    Operand variable;
    int program = -1;
    const Expr* expr = nullptr;
};

enum class Op : quint8 {
#define VELMORA_OP(name) name,
    VELMORA_COMPACT_OPS(VELMORA_OP)
#undef VELMORA_OP
};

// The instructions' names, as the list writes them.
const char* opName(Op op);
// How many instructions there are.
constexpr int opCount = 0
#define VELMORA_OP(name) +1
    VELMORA_COMPACT_OPS(VELMORA_OP)
#undef VELMORA_OP
    ;

// A piece of the text an AppendText adds or a Text makes: a text written
// out, a number program's number, or the text form of a variable, of its
// field, of its element or of its element's field.
struct TextPiece {
    // Item: the item of a list a number program names; End: the end of an
    // operand of a Concat, `program` its ticks; Constant: a value written
    // out, `program` its place among the body's constants.
    enum Kind : quint8 { Literal, Number, Variable, Field, Element, ElementField, Item, End, Constant };
    Kind kind = Literal;
    const QString* text = nullptr; // Literal; the field's name for Field and ElementField
    int program = -1;
    Operand variable;
    Key key; // Element, ElementField
};

struct Ins {
    Op op = Op::Nop;
    quint8 compare = 0; // a BinaryOp
    quint8 late = 0;    // Append, AppendElement: see there
    // Ticks of the tree walker counted just before this instruction runs.
    int pre = 0;
    int a = -1;
    int b = -1;
    int target = -1;
    int loop = -1;
    int program = -1;
    int program2 = -1;
    int program3 = -1;
    int callee = -1;
    int site = -1;
    int firstArg = 0;
    int argCount = 0;
    Operand dest;
    const Expr* expr = nullptr;
    const Stmt* stmt = nullptr;
    const Node* node = nullptr;
    const ListExpr* list = nullptr; // Append: the list written out around the item, if any
    const QString* name = nullptr;
    Key key;
    // Where a Fallback's ПРЕКЪСНИ and ПРОДЪЛЖИ go: the exit and the next
    // pass of the innermost loop of this body around it (-1: none).
    int breakTo = -1;
    int continueTo = -1;
};

// A function body, or a program's top level, compiled once before the run.
struct CompactBody {
    std::vector<Ins> code;
    std::vector<NumStep> steps;
    std::vector<NumProgram> programs;
    std::vector<Argument> args;
    std::vector<TextPiece> pieces;
    // Values written out that compact code reads where they lie, never
    // copied: branches on other threads read them too.
    std::vector<Value> constants;
    int temps = 0;
    int loops = 0;
    bool function = false;
};

} // namespace Compact
} // namespace Script
