#pragma once

// A host that writes down every operation the interpreter calls, one line
// each, so a test compares a whole program's effect with one list.

#include "script/frontend/Parser.h"
#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/interpreter/ValueOps.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace InterpreterTesting {

class RecordingHost : public Script::Host {
public:
    QStringList lines;
    int checkpoints = 0;
    // Called at every checkpoint, after it is counted (may throw).
    std::function<void(int)> onCheckpoint;
    // Serves host functions and tables for a test; null: none.
    std::function<bool(const QString&, const std::vector<Script::Value>&, Script::Value*)> functions;
    std::function<bool(const QString&, Script::Value*)> tables;
    Script::Value answer; // what ИЗЧАКАЙ gives; nothing: the default
    bool answerSet = false;
    // What random() gives, in order; once used up, the default generator.
    QList<double> randoms;
    int draws = 0;

    static QString text(const Script::Value& v) { return Script::ValueOps::toText(v); }

    void checkpoint() override
    {
        ++checkpoints;
        if (onCheckpoint)
            onCheckpoint(checkpoints);
    }
    void log(int line, const QString& t) override { lines << QStringLiteral("ЛОГ %1: %2").arg(line).arg(t); }
    bool call(const QString& name, const std::vector<Script::Value>& args, Script::Value* out) override
    {
        QStringList shown;
        for (const Script::Value& a : args)
            shown << text(a);
        lines << QStringLiteral("извикване %1(%2)").arg(name, shown.join(QStringLiteral("; ")));
        return functions && functions(name, args, out);
    }
    double random() override
    {
        ++draws;
        return randoms.isEmpty() ? Host::random() : randoms.takeFirst();
    }
    bool table(const QString& name, Script::Value* out) override { return tables && tables(name, out); }
    void beginWork(const QString& node, const QString& t) override { lines << QStringLiteral("РАБОТИ %1 „%2“").arg(node, t); }
    void endWork(const QString& node, bool failed) override
    {
        lines << QStringLiteral("край РАБОТИ %1%2").arg(node, failed ? QStringLiteral(" с грешка") : QString());
    }
    void report(const QString& a, const QString& b) override { lines << QStringLiteral("ОТЧЕТ %1 | %2").arg(a, b); }
    void metric(const QString& label, const Script::Value& v, const QString& unit) override
    {
        lines << QStringLiteral("ПОКАЗАТЕЛ %1 | %2 (%3) | %4").arg(label, text(v), Script::ValueOps::typeName(v), unit);
    }
    void beginSection(const QString& title, const QString& note) override
    {
        lines << QStringLiteral("РАЗДЕЛ %1 | %2").arg(title, note);
    }
    void endSection() override { lines << QStringLiteral("край РАЗДЕЛ"); }
    void item(const QString& t, const Script::Value& v) override
    {
        lines << QStringLiteral("ТОЧКА %1 | %2 (%3)").arg(t, text(v), Script::ValueOps::typeName(v));
    }
    void showTable(const Script::Value& v) override { lines << QStringLiteral("ТАБЛИЦА %1").arg(text(v)); }
    void say(const QString& t) override { lines << QStringLiteral("КАЖИ %1").arg(t); }
    void update(const QString& node, const Script::Value& v, const QString& badge) override
    {
        lines << QStringLiteral("ОБНОВИ %1 | %2 | %3").arg(node, text(v), badge);
    }
    void ranking(const Script::Value& list, const QString& field, const QString& unit) override
    {
        lines << QStringLiteral("КЛАСАЦИЯ %1 | %2 | %3").arg(text(list), field, unit);
    }
    void document(const QString& name, const QString& t) override { lines << QStringLiteral("ДОКУМЕНТ %1 | %2").arg(name, t); }
    void round(int number, int total) override { lines << QStringLiteral("КРЪГ %1 от %2").arg(number).arg(total); }
    void view(Script::ViewKind v) override
    {
        lines << (v == Script::ViewKind::Chat ? QStringLiteral("ИЗГЛЕД ЧАТ") : QStringLiteral("ИЗГЛЕД СХЕМА"));
    }
    void role(const QString& t) override { lines << QStringLiteral("РОЛЯ %1").arg(t); }
    void progress(double percent, const QString& t) override
    {
        lines << QStringLiteral("НАПРЕДЪК %1 | %2").arg(Script::ValueOps::formatNumber(percent), t);
    }
    Script::Value wait(const QString& node, const QString& question, const Script::Value& choices) override
    {
        lines << QStringLiteral("ИЗЧАКАЙ %1 | %2 | %3").arg(node, question, text(choices));
        return answerSet ? answer : Host::wait(node, question, choices);
    }
};

// A parsed program with the result of running it over a recording host.
struct ScriptRun {
    std::unique_ptr<Script::Program> program;
    RecordingHost host;
    Script::RunResult result;
    qint64 steps = 0;
    qint64 fallbacks = 0; // what compact code handed to the tree walker
    quint64 measures = 0; // the memory bound's measures, see Interpreter::memoryMeasures

    // The run's effect as one text: the host's lines, then the outcome.
    QString outcome() const
    {
        QStringList all = host.lines;
        if (result.ok)
            all << QStringLiteral("готово");
        else if (result.stopped)
            all << QStringLiteral("СПРИ: %1").arg(result.error.message);
        else if (result.cancelled)
            all << QStringLiteral("спрян");
        else
            all << QStringLiteral("грешка: %1").arg(result.error.toString());
        return all.join(u'\n');
    }
};

// Parses and runs `text` with the given limits; `setUp` may preset values
// or add hooks to the host before the run. `resolveNames` false: every name
// looked up by name; `compact` false: the tree walker alone.
inline std::unique_ptr<ScriptRun> runScript(const QString& text, const Script::Limits& limits = Script::Limits(),
                                            const std::function<void(ScriptRun&, Script::Interpreter&)>& setUp = {},
                                            bool resolveNames = true, bool compact = true)
{
    auto run = std::make_unique<ScriptRun>();
    run->program = Script::Parser::parse(text, Script::Dialect::scientist());
    Script::Interpreter interpreter(*run->program, run->host);
    interpreter.setLimits(limits);
    interpreter.setResolveNames(resolveNames);
    interpreter.setCompact(compact);
    if (setUp)
        setUp(*run, interpreter);
    run->result = interpreter.run();
    run->steps = interpreter.steps();
    run->fallbacks = interpreter.treeWalkerFallbacks();
    run->measures = interpreter.memoryMeasures();
    return run;
}

} // namespace InterpreterTesting
