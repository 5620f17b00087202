#pragma once

#include "script/frontend/Diagnostic.h"
#include "script/frontend/WidgetKind.h"
#include "script/interpreter/Value.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace Script {

struct Program;
class Host;
class TreeWalker;

// The limits of one run; branch copies share them.
struct Limits {
    int depth = 200;           // deepest nesting of user-function calls
    int listLength = 1000000;  // most elements of a list
    int textLength = 10000000; // most UTF-16 code units of a text
    // Bytes of lists, records and texts a run may keep alive; 0: no bound.
    // Evaluated code gets one, since one step can make ten million characters.
    qint64 memory = 0;
};

struct RunResult {
    bool ok = false;
    bool stopped = false;   // СПРИ; error.message holds its text
    bool cancelled = false; // the user stopped the run
    Diagnostic error;
    QHash<QString, Value> globals;
};

// One field of a ПАРАМЕТРИ card, as the scientist sees it before a run.
struct ParamDescription {
    int card = 0;
    QString cardTitle;
    QString name;
    WidgetKind kind = WidgetKind::Choice;
    QString label;
    std::vector<Value> options;
    bool hasMin = false;
    bool hasMax = false;
    double min = 0;
    double max = 0;
    double step = 1;
    Value initial;
    Value value;
};

// Runs a parsed program and reaches the outside only through a Host. One
// interpreter per run: construct, add libraries and preset values, then
// run() once (or describeParams() instead). The program and the libraries
// must outlive it.
class Interpreter
{
public:
    Interpreter(const Program& program, Host& host);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // The functions of an included ФУНКЦИИ script; false, registering
    // nothing, when one of its names is already known.
    bool addLibrary(const Program& library, QString* error);
    // A preset value for the ПАРАМЕТРИ field of that name.
    void setVariable(const QString& name, const Value& value);
    void setLimits(const Limits& limits);
    // Off: every name is looked up by the language's rules at each use, as
    // if nothing had been resolved. Slower, the same behaviour: the tests
    // and the fuzz target compare the two.
    void setResolveNames(bool resolve);
    // Off: every function body and the top level are run by the tree
    // walker instead of their compact code. Slower, the same behaviour: the
    // tests compare the two.
    void setCompact(bool compact);
    RunResult run();
    bool describeParams(std::vector<ParamDescription>* out, Diagnostic* error);
    // The global variables after the run.
    const QHash<QString, Value>& globals() const;
    // The steps counted so far (the step bound and the checkpoints count them).
    qint64 steps() const;
    // How often compact code handed a statement, a condition or a value to
    // the tree walker: the tests check which forms it runs itself.
    qint64 treeWalkerFallbacks() const;
    // When a memory bound measured what the run keeps, by the steps counted
    // at each measure, folded into one number: the tests check that compact
    // code notes the bytes it makes as the tree walker notes them.
    quint64 memoryMeasures() const;

private:
    std::unique_ptr<TreeWalker> m_walker;
};

} // namespace Script
