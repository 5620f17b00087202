#pragma once

#include "script/frontend/Program.h"
#include "script/interpreter/Value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Script {

// The evaluator of one code-evolution task (a script that begins with
// ЗАДАЧА): it describes the task for prompts, checks candidate code against
// it, lists its inputs and scores candidate code on them in the evaluation
// sandbox. Complete after the constructor and const afterwards; every run has
// its own program, sandbox and interpreter, so several threads may use one
// evaluator at once.
//
// The only exceptions that leave it come from a cancel callback: Cancelled,
// and whatever else the callback throws.
class Evaluator
{
public:
    // One run of a joined program on one input.
    struct RunOutcome {
        bool ok = false;
        Value value;
        QString error;
        bool inCandidate = false; // the error lies in the candidate's lines
    };

    // `cancel` is called at every checkpoint of the task's own start-up run
    // (its comparison rules), which may take up to 100,000,000 steps.
    explicit Evaluator(const QString& text, const std::function<void()>& cancel = {});
    ~Evaluator();
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    static constexpr qint64 taskBudget = 100000000;

    const Header& header() const;
    const QStringList& problems() const { return m_problems; }
    // The evolved functions as the task writes them: its starting version.
    const QString& code() const { return m_code; }
    const QString& taskCode() const { return m_taskCode; }
    const QString& skeleton() const { return m_skeleton; }
    const Value& comparisons() const { return m_comparisons; }

    Value description() const;
    Value runTask(const QString& expression, QString* error, const std::function<void()>& cancel = {}) const;
    QStringList candidateProblems(const QString& code) const;
    Value check(const QString& code) const;
    Value inputs(const QString& set, QString* error) const;
    Value evaluate(const QString& code, const Value& inputs, const std::function<void()>& cancel) const;
    RunOutcome runMain(const Program& program, int candidateLines, const Value& input,
                       const std::function<void()>& cancel) const;

    // A model's answer cut down to its function definitions.
    static QString cleanCode(const QString& answer);
    // The quick reference for writing one function of a task.
    static QString reference();

private:
    void splitFunctions();
    void loadComparisons(const std::function<void()>& cancel);
    QString signatureOf(const QString& name) const;

    std::unique_ptr<Program> m_program;
    QStringList m_problems;
    QString m_code;
    QString m_taskCode;
    QString m_skeleton;
    Value m_comparisons;
};

namespace Evaluation {

// A function's text with the run of comment lines directly above it.
QString functionBlock(const Program& program, const FunctionDecl& function);
// "name(a; b)".
QString signature(const FunctionDecl& function);

} // namespace Evaluation

} // namespace Script
