#pragma once
// The CPU-bound program shapes of the interpreter benchmark, each written
// three times: in DE Diruve (its result the global „резултат“), in Python and
// in Lua, the anchors, as their own users write them (append, comprehensions,
// dict.get and join in Python; t[#t + 1], table.concat and table.sort in
// Lua). The Python and Lua parts are the bodies of a function run() that
// returns the result; the module parts define what run() uses.

#include <QString>

#include <span>

namespace InterpreterShapes {

struct Shape {
    const char* name;
    const char* script;
    const char* python;
    const char* lua;
    const char* pythonModule = "";
    const char* luaModule = "";
};

std::span<const Shape> shapes();

// A form whose time should grow in proportion to its items; %1 is the
// number of items, %2 half of it.
struct Growth {
    const char* name;
    const char* script;
    // One of the forms whose growth has a goal.
    bool bounded = false;
};

std::span<const Growth> growthForms();
QString growthText(const Growth& g, int n);

// fib(25) at the top level and inside one ПАРАЛЕЛНО branch.
QString fibAtTop();
QString fibInBranch();

} // namespace InterpreterShapes
