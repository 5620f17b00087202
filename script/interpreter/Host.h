#pragma once

#include "script/frontend/Stmt.h"
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/Value.h"

#include <QDate>
#include <QString>

#include <vector>

namespace Script {

// The only way a running script reaches the outside: the clock, random
// numbers, named tables, host functions, the presentation statements of a
// method, questions to the scientist and the life of ПАРАЛЕЛНО blocks. Every
// operation has a default, so a plain Host runs pure scripts with no
// presentation and no services.
//
// Threads: the main interpreter calls the host on the thread that runs it.
// During ПАРАЛЕЛНО, branch threads call checkpoint, log, today, random,
// table, call, progress, beginBranch and endBranch concurrently; a host whose
// parallelism() is above 1 makes those safe for concurrent calls. All other
// operations come only from the main interpreter's thread.
//
// Operations may throw HostError (a failed operation) and Cancelled (the user
// stopped the run); a host's own exception type passes through the
// interpreter unchanged.
class Host
{
public:
    virtual ~Host();

    // Every 1024 steps, before every host function call, before ИЗЧАКАЙ and at
    // the start of every ПАРАЛЕЛНО branch.
    virtual void checkpoint();
    virtual void log(int line, const QString& text);
    virtual QDate today();
    // A uniform number in [0, 1).
    virtual double random();
    // A named table such as ЦЕЛ, ДАННИ, ЗАДАЧА or ВХОД; false: no such table.
    virtual bool table(const QString& name, Value* out);
    // A host function such as ПОПИТАЙ; false: not served here.
    virtual bool call(const QString& name, const std::vector<Value>& args, Value* out);

    virtual void beginWork(const QString& node, const QString& text);
    // `failed`: the work block was left by an exception.
    virtual void endWork(const QString& node, bool failed);
    virtual void report(const QString& first, const QString& second);
    virtual void metric(const QString& label, const Value& value, const QString& unit);
    virtual void beginSection(const QString& title, const QString& note);
    virtual void endSection();
    virtual void item(const QString& text, const Value& value);
    virtual void showTable(const Value& table);
    virtual void say(const QString& text);
    virtual void update(const QString& node, const Value& value, const QString& badge);
    virtual void ranking(const Value& list, const QString& field, const QString& unit);
    virtual void document(const QString& name, const QString& text);
    virtual void round(int number, int total);
    virtual void view(ViewKind view);
    virtual void role(const QString& text);
    virtual void progress(double percent, const QString& text);
    // A question to the scientist; the default takes the first choice.
    virtual Value wait(const QString& node, const QString& question, const Value& choices);

    // The most branch threads a ПАРАЛЕЛНО block may use.
    virtual int parallelism();
    virtual void beginParallel(int count);
    virtual void endParallel();
    virtual void beginBranch(int index, int count);
    // `error`: the printed run-time error of the branch, empty when it succeeded.
    virtual void endBranch(int index, const QString& error);
};

} // namespace Script
