/*
 * Parses a task script, splits its functions into evolved ones and the rest, and scores
 * replacement code for the evolved ones. A run never links programs: it joins source texts, adds a
 * line that assigns an expression to a reserved global, parses the whole and runs it in a fresh
 * sandbox, then reads that global back. The constructor gathers problems, and check, inputs and
 * evaluate report the first of them instead of going on. evaluate expects the list that inputs
 * returns, and averages the scores of all its runs.
 */
#include "script/evaluation/Evaluator.h"

#include "script/evaluation/EvaluationMessages.h"
#include "script/evaluation/SandboxHost.h"
#include "script/frontend/Parser.h"
#include "script/interpreter/ValueOps.h"

#include <cmath>

namespace Script {

using namespace EvaluationMessages;

namespace {

// The global that the appended last line assigns; runTask and runMain read the result of a run
// from it.
const QString resultName = QStringLiteral("изход__");
const QString comparisonsName = QStringLiteral("сравнения");

const FunctionDecl* findFunction(const Program& program, const QString& name)
{
    for (const auto& function : program.functions) {
        if (function->name == name)
            return function.get();
    }
    return nullptr;
}

Value text(const QString& s)
{
    return Value(s);
}

// The record that reports a failed evaluation.
Value failure(const QString& message, int input = 0)
{
    // Has the same keys as the success record at the end of evaluate, so readers need no separate
    // case. An input of 0 means the failure belongs to no single input.
    auto record = makeRecord(0);
    record->set(QStringLiteral("годен"), false);
    record->set(QStringLiteral("оценка"), Value());
    record->set(QStringLiteral("оценки"), makeList(0));
    record->set(QStringLiteral("показатели"), makeList(0));
    record->set(QStringLiteral("грешка"), message);
    record->set(QStringLiteral("вход"), input);
    return record;
}

} // namespace

namespace Evaluation {

QString functionBlock(const Program& program, const FunctionDecl& function)
{
    QStringList comments;
    // Walks upwards from the line above the function and stops at the first line that is not a
    // comment, so a blank line cuts off anything higher. Prepending keeps the comments in source
    // order.
    for (int line = function.line - 1; line >= 1; --line) {
        const QString text = program.source.line(line);
        if (!text.trimmed().startsWith(QLatin1Char('#')))
            break;
        comments.prepend(text);
    }
    const QString definition = program.source.mid(function.offset, function.length);
    if (comments.isEmpty())
        return definition;
    return comments.join(QLatin1Char('\n')) + QLatin1Char('\n') + definition;
}

QString signature(const FunctionDecl& function)
{
    QStringList names;
    for (const auto& param : function.params)
        names.append(param.name);
    return QStringLiteral("%1(%2)").arg(function.name, names.join(QStringLiteral("; ")));
}

} // namespace Evaluation

Evaluator::Evaluator(const QString& text, const std::function<void()>& cancel)
{
    m_program = Parser::parse(text, Dialect::scientist());
    for (const Diagnostic& diagnostic : m_program->diagnostics) {
        if (diagnostic.severity == Diagnostic::Error)
            m_problems.append(diagnostic.toString());
    }
    // Put in front because callers report only the first problem, and this one explains most about
    // a script that is no task.
    if (!m_program->header.isTask)
        m_problems.prepend(notTask);
    // With problems present the code texts stay empty and no task code is run.
    if (!m_problems.isEmpty())
        return;
    // Must come before loadComparisons, whose run is built from the texts that splitFunctions
    // stores.
    splitFunctions();
    loadComparisons(cancel);
}

Evaluator::~Evaluator() = default;

const Header& Evaluator::header() const
{
    return m_program->header;
}

void Evaluator::splitFunctions()
{
    // Functions named in the header's evolves list go to code. The others go to taskCode, and also
    // to skeleton unless they are the comparison rules, so the skeleton shown in the description
    // leaves those out.
    QStringList code;
    QStringList taskCode;
    QStringList skeleton;
    for (const auto& function : m_program->functions) {
        const QString block = Evaluation::functionBlock(*m_program, *function);
        if (m_program->header.evolves.contains(function->name)) {
            code.append(block);
            continue;
        }
        taskCode.append(block);
        if (function->name != comparisonsName)
            skeleton.append(block);
    }
    const QString gap = QStringLiteral("\n\n");
    m_code = code.join(gap);
    m_taskCode = taskCode.join(gap);
    m_skeleton = skeleton.join(gap);
}

void Evaluator::loadComparisons(const std::function<void()>& cancel)
{
    // An empty list stands in for the rules when the task defines none or when loading them fails.
    m_comparisons = makeList(0);
    if (!findFunction(*m_program, comparisonsName))
        return;
    QString error;
    const Value list = runTask(QStringLiteral("сравнения()"), &error, cancel);
    auto loaded = makeList(0);
    if (error.isEmpty() && !list.isList())
        error = comparisonsNotList;
    // The error test comes first on purpose: after a failed run the value is no list, and its
    // items must not be touched.
    for (size_t i = 0; error.isEmpty() && i < list.list()->items.size(); ++i) {
        const Value& item = list.list()->items[i];
        const Value* name = item.isRecord() ? item.record()->find(QStringLiteral("име")) : nullptr;
        const Value* code = item.isRecord() ? item.record()->find(QStringLiteral("код")) : nullptr;
        if (!name || !code || !name->isText() || !code->isText()) {
            error = comparisonNotRecord.arg(i + 1);
            break;
        }
        // Each comparison rule must pass the same checks as a submitted candidate. They need only
        // the parsed program, so they already work during construction.
        const QStringList problems = candidateProblems(code->text());
        if (!problems.isEmpty()) {
            error = comparisonNotCandidate.arg(name->text(), problems.first());
            break;
        }
        auto record = makeRecord(0);
        record->set(QStringLiteral("име"), *name);
        record->set(QStringLiteral("код"), *code);
        record->isRow = true;
        loaded->items.push_back(record);
    }
    if (!error.isEmpty()) {
        m_problems.append(error);
        return;
    }
    // Stored only when every element was valid; one bad element leaves the empty list and adds a
    // problem.
    m_comparisons = loaded;
}

QString Evaluator::signatureOf(const QString& name) const
{
    const FunctionDecl* function = findFunction(*m_program, name);
    // An evolved name the task does not define has no parameters to show, so the bare name is
    // used.
    return function ? Evaluation::signature(*function) : name;
}

Value Evaluator::description() const
{
    auto evolved = makeList(0);
    for (const QString& name : m_program->header.evolves) {
        const FunctionDecl* function = findFunction(*m_program, name);
        auto record = makeRecord(0);
        record->set(QStringLiteral("име"), name);
        record->set(QStringLiteral("параметри"), function ? int(function->params.size()) : 0);
        record->set(QStringLiteral("вид"), signatureOf(name));
        evolved->items.push_back(record);
    }
    auto record = makeRecord(0);
    record->set(QStringLiteral("ИМЕ"), m_program->header.name);
    record->set(QStringLiteral("ОПИСАНИЕ"), m_program->header.description);
    record->set(QStringLiteral("КОД"), m_code);
    record->set(QStringLiteral("СКЕЛЕТ"), m_skeleton);
    record->set(QStringLiteral("РАЗВИВА"), evolved);
    record->set(QStringLiteral("СРАВНЕНИЯ"), m_comparisons);
    record->isRow = true;
    return record;
}

// Evaluates one expression against the task's own starting version. On failure it writes to error,
// which must not be null, and returns an empty Value; on success error is left as it was, so
// callers pass an empty string and test it afterwards.
Value Evaluator::runTask(const QString& expression, QString* error, const std::function<void()>& cancel) const
{
    const QString joined = m_code + QStringLiteral("\n\n") + m_taskCode + QStringLiteral("\n\n") + resultName
        + QStringLiteral(" = ") + expression + QLatin1Char('\n');
    const auto program = Parser::parse(joined, Dialect::evaluation());
    for (const Diagnostic& diagnostic : program->diagnostics) {
        if (diagnostic.severity == Diagnostic::Error) {
            *error = diagnostic.toString();
            return Value();
        }
    }
    SandboxHost sandbox;
    sandbox.budget = taskBudget;
    sandbox.cancel = cancel;
    const Sandbox::Outcome ran = Sandbox::run(*program, sandbox);
    // The step limit and host failure are tested before result.ok, because Sandbox::run leaves
    // result at its defaults in those cases.
    if (ran.stepLimit)
        *error = expressionStepLimit.arg(expression).arg(taskBudget);
    else if (ran.hostFailed)
        *error = ran.hostMessage;
    else if (!ran.result.ok)
        *error = expressionFailed.arg(expression, ran.result.error.message);
    else
        return ran.result.globals.value(resultName);
    return Value();
}

// Lists every reason why the code cannot replace the evolved functions; an empty list means it
// fits. Nothing is run here, only parsed and compared with the task.
QStringList Evaluator::candidateProblems(const QString& code) const
{
    if (code.trimmed().isEmpty())
        return {candidateEmpty};
    QStringList problems;
    const auto candidate = Parser::parse(code, Dialect::candidate());
    for (const Diagnostic& diagnostic : candidate->diagnostics) {
        if (diagnostic.severity == Diagnostic::Error)
            problems.append(diagnostic.toString());
    }
    if (!candidate->header.name.isEmpty())
        problems.append(candidateHeader);
    const QStringList& evolved = m_program->header.evolves;
    for (const QString& name : evolved) {
        const FunctionDecl* mine = findFunction(*candidate, name);
        const FunctionDecl* theirs = findFunction(*m_program, name);
        // A parameter count can be compared only when the task defines the function too, hence the
        // test of theirs.
        if (!mine)
            problems.append(candidateMissing.arg(signatureOf(name)));
        else if (theirs && mine->params.size() != theirs->params.size())
            problems.append(candidateParameters.arg(mine->line)
                                .arg(name)
                                .arg(mine->params.size())
                                .arg(signatureOf(name)));
    }
    for (const auto& function : candidate->functions) {
        // New helper functions are allowed, but not under the name of a task function, since both
        // would end up in one joined program.
        if (!evolved.contains(function->name) && findFunction(*m_program, function->name))
            problems.append(candidateTaskFunction.arg(function->line).arg(function->name));
    }
    return problems;
}

Value Evaluator::check(const QString& code) const
{
    // A task with problems is reported before the candidate is looked at, and then as the only
    // entry.
    const QStringList problems =
        m_problems.isEmpty() ? candidateProblems(code) : QStringList{taskHasErrors + m_problems.first()};
    auto list = makeList(0);
    for (const QString& problem : problems)
        list->items.push_back(text(problem));
    auto record = makeRecord(0);
    record->set(QStringLiteral("годен"), problems.isEmpty());
    record->set(QStringLiteral("грешки"), list);
    return record;
}

Value Evaluator::inputs(const QString& set, QString* error) const
{
    QString message;
    Value result;
    // The set name is pasted between quotes into a call expression, so quotes and braces are
    // refused to keep it one plain text.
    static const QString forbidden = QStringLiteral("„“”\"{}");
    if (!m_problems.isEmpty()) {
        message = taskHasErrors + m_problems.first();
    } else if (std::any_of(set.cbegin(), set.cend(), [](QChar c) { return forbidden.contains(c); })) {
        message = setNameQuoted;
    } else {
        result = runTask(QStringLiteral("входове(„%1“)").arg(set), &message);
        if (message.isEmpty() && (!result.isList() || result.list()->items.empty()))
            message = inputsNotList.arg(set);
    }
    if (message.isEmpty())
        return result;
    // error may be null here; runTask gets the local message instead, which always exists.
    if (error)
        *error = message;
    return Value();
}

// Runs an already joined program on one input, with the task's own step limit rather than
// taskBudget. candidateLines must be the number of lines the candidate takes at the top of that
// program.
Evaluator::RunOutcome Evaluator::runMain(const Program& program, int candidateLines, const Value& input,
                                         const std::function<void()>& cancel) const
{
    RunOutcome outcome;
    SandboxHost sandbox;
    sandbox.input = input;
    sandbox.budget = m_program->header.stepLimit;
    sandbox.cancel = cancel;
    const Sandbox::Outcome ran = Sandbox::run(program, sandbox);
    const RunResult& result = ran.result;
    if (ran.stepLimit) {
        outcome.error = inputStepLimit.arg(m_program->header.stepLimit);
        return outcome;
    }
    if (ran.hostFailed) {
        outcome.error = ran.hostMessage;
        return outcome;
    }
    if (result.ok) {
        outcome.ok = true;
        outcome.value = result.globals.value(resultName);
        return outcome;
    }
    outcome.inCandidate = result.error.line >= 1 && result.error.line <= candidateLines;
    // For a skeleton error only the message is kept, as its line number counts in the joined text
    // and matches nothing in the candidate.
    outcome.error = outcome.inCandidate ? result.error.toString() : inSkeleton + result.error.message;
    return outcome;
}

Value Evaluator::evaluate(const QString& code, const Value& inputs, const std::function<void()>& cancel) const
{
    if (!m_problems.isEmpty())
        return failure(taskHasErrors + m_problems.first());
    const QStringList problems = candidateProblems(code);
    if (!problems.isEmpty())
        return failure(problems.first());
    if (!inputs.isList() || inputs.list()->items.empty())
        return failure(noInputs);

    const QString joined = code + QStringLiteral("\n\n") + m_taskCode + QStringLiteral("\n\n") + resultName
        + QStringLiteral(" = оцени(ВХОД)\n");
    // Line breaks plus one: a text with 11 breaks has 12 lines.
    const int candidateLines = int(code.count(QLatin1Char('\n'))) + 1;
    const auto program = Parser::parse(joined, Dialect::evaluation());
    for (const Diagnostic& diagnostic : program->diagnostics) {
        if (diagnostic.severity == Diagnostic::Error)
            return failure(diagnostic.toString());
    }

    auto scores = makeList(0);
    auto metrics = makeList(0);
    double sum = 0;
    const auto& items = inputs.list()->items;
    for (size_t i = 0; i < items.size(); ++i) {
        const int number = int(i) + 1;
        // One parsed program serves all inputs, while each run gets its own copy of its input and
        // its own sandbox.
        const RunOutcome outcome = runMain(*program, candidateLines, Sandbox::readOnlyCopy(items[i]), cancel);
        // The first failing input ends the evaluation, and the scores gathered so far are dropped.
        // Its number counts from 1, as 0 means no input.
        if (!outcome.ok)
            return failure(outcome.error, number);
        Value score = outcome.value;
        if (outcome.value.isRecord()) {
            const RecordData& returned = *outcome.value.record();
            const Value* field = returned.find(QStringLiteral("оценка"));
            // A record without this field gives an empty Value, which the number check below turns
            // into a failure.
            score = field ? *field : Value();
            auto metric = makeRecord(0);
            for (qsizetype k = 0; k < returned.keys.size(); ++k) {
                const Value& value = returned.values[size_t(k)];
                // Only finite numbers become metrics; other fields are left out without an error.
                // The score field is a number too, so it appears among them.
                if (value.isNumber() && std::isfinite(value.number()))
                    metric->set(returned.keys.at(k), value);
            }
            metrics->items.push_back(metric);
        }
        // One infinity or NaN would spoil the sum, so it fails the evaluation here.
        if (!score.isNumber() || !std::isfinite(score.number())) {
            const QString what = score.isNumber() ? notFiniteNumber : ValueOps::typeName(score);
            return failure(scoreNotNumber.arg(what), number);
        }
        scores->items.push_back(score);
        sum += score.number();
    }
    auto record = makeRecord(0);
    record->set(QStringLiteral("годен"), true);
    // The plain mean, so scores 2 and 5 give 3.5. The list was checked to be non-empty above, so
    // the division is by at least 1.
    record->set(QStringLiteral("оценка"), sum / double(items.size()));
    record->set(QStringLiteral("оценки"), scores);
    record->set(QStringLiteral("показатели"), metrics);
    record->set(QStringLiteral("грешка"), QString());
    record->set(QStringLiteral("вход"), 0);
    return record;
}

} // namespace Script
