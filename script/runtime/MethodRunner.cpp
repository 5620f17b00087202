/*
 * Runs a script on the runner's own thread and turns the way it ends into an event. The thread
 * enters run(), which reports "running" and calls runMethod(); that loads the bundle, refuses what
 * cannot start, builds the host and the interpreter, runs the script and reports its end. Other
 * threads steer it through answer() and raiseLimit(), which leave their value under m_mutex and
 * wake the waiters on m_wake. setEvaluation() has to come before the start, because runMethod()
 * reads m_evaluation without a lock.
 */
#include "script/runtime/MethodRunner.h"

#include "script/interpreter/Interpreter.h"
#include "script/library/Bundle.h"
#include "script/runtime/RunHost.h"
#include "script/runtime/RuntimeMessages.h"

#include <QMutexLocker>

#include <exception>
#include <new>

namespace Script {

namespace {

constexpr uint runnerStack = 32u * 1024u * 1024u;

QVariantMap errorEvent(const QString& text, int line, bool stopped)
{
    QVariantMap e = MethodRunner::makeEvent(QStringLiteral("error"));
    e.insert(QStringLiteral("text"), text);
    e.insert(QStringLiteral("line"), line);
    e.insert(QStringLiteral("stopped"), stopped);
    return e;
}

// Scripts without a name, function libraries and tasks skip the ДАННИ and ОЦЕНИТЕЛ checks before
// the start; reading a table they lack then fails during the run, in RunHost::table().
bool isNamedMethod(const Header& header)
{
    return !header.name.isEmpty() && !header.isFunctions && !header.isTask;
}

// What ends a run that threw past the interpreter: the process must live on
// and the session must not stay "running".
QString failureText(const std::exception_ptr& failure)
{
    try {
        // Rethrown only to sort it by type. bad_alloc derives from std::exception, so its handler
        // has to stay first.
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return Messages::outOfMemory;
    } catch (const std::exception& e) {
        return Messages::internalFailure.arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return Messages::internalFailure.arg(QString());
    }
}

} // namespace

MethodRunner::MethodRunner(RunSetup setup, std::shared_ptr<Services> services, QObject* parent)
    : Engine(parent), m_setup(std::move(setup)), m_services(std::move(services))
{
    // The size counts only for a thread not yet started, so it is set here.
    setStackSize(runnerStack);
}

MethodRunner::~MethodRunner()
{
    // The thread uses members of this class, which are destroyed before the Engine base, so it has
    // to end here and not in the base's destructor.
    requestStop();
    wait();
}

QVariantMap MethodRunner::makeEvent(const QString& type)
{
    return {{QStringLiteral("type"), type}};
}

void MethodRunner::stopping()
{
    if (m_services)
        m_services->cancel();
}

void MethodRunner::answer(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_answerText = text;
    // A flag of its own, because an empty m_answerText could not tell an empty answer from none.
    m_answered = true;
    m_wake.wakeAll();
}

void MethodRunner::raiseLimit(int more)
{
    QMutexLocker lock(&m_mutex);
    // A negative argument becomes 0, so it cannot be mistaken for the initial -1: 5 stays 5, -3
    // gives 0.
    m_limitAnswer = qMax(0, more);
    m_wake.wakeAll();
}

void MethodRunner::setEvaluation(RunEvaluation evaluation)
{
    m_evaluation = std::move(evaluation);
}

void MethodRunner::run()
{
    emit event(statusEvent(RunStatus::Running));
    // An exception leaving a thread ends the process: whatever the bundle,
    // the host or the interpreter throws, allocation failure above all,
    // ends this run in error instead.
    try {
        runMethod();
    } catch (...) {
        emit event(errorEvent(failureText(std::current_exception()), 0, false));
    }
}

void MethodRunner::runMethod()
{
    std::unique_ptr<Bundle> bundle = Bundle::load(m_setup.script);
    // Only the first error is reported; diagnostics of another severity do not hold up the run.
    for (const Diagnostic& d : bundle->diagnostics) {
        if (d.severity == Diagnostic::Error) {
            emit event(errorEvent(d.toString(), d.line, false));
            return;
        }
    }
    const Header& header = bundle->program->header;
    if (header.isSchemaOnly()) {
        emit event(errorEvent(Messages::schemaOnly.arg(header.schemaOnlyReason()), 0, false));
        return;
    }
    // An evaluation set beforehand replaces the bundle's entirely, so the ОЦЕНИТЕЛ check below
    // goes by it as well.
    const RunEvaluation evaluation = m_evaluation ? *m_evaluation : evaluationOf(*bundle);
    if (isNamedMethod(header) && header.requirements.contains(QStringLiteral("ДАННИ"))
        && m_setup.data.isNothing()) {
        emit event(errorEvent(Messages::needsData, 0, false));
        return;
    }
    if (isNamedMethod(header) && header.requirements.contains(QStringLiteral("ОЦЕНИТЕЛ"))
        && !evaluation.task) {
        emit event(errorEvent(Messages::needsTask, 0, false));
        return;
    }

    auto host = std::make_unique<RunHost>(this, *bundle->program);
    host->setEvaluation(evaluation);
    std::unique_ptr<Interpreter> interpreter = bundle->createInterpreter(*host, m_setup.memoryBound);
    if (!interpreter) {
        emit event(errorEvent(Messages::cannotStart, 0, false));
        return;
    }
    for (auto it = m_setup.variables.cbegin(); it != m_setup.variables.cend(); ++it)
        interpreter->setVariable(it.key(), it.value());
    if (!host->journal().loadProblem().isEmpty())
        host->log(0, host->journal().loadProblem());
    if (host->resumed()) {
        QVariantMap resume = makeEvent(QStringLiteral("resume"));
        resume.insert(QStringLiteral("entries"), host->journal().size());
        emit event(resume);
    }

    RunResult result;
    // Caught here, not only at the thread's edge, so that the replay ends
    // and the usage is reported as after any other failure.
    try {
        result = interpreter->run();
    } catch (...) {
        result = RunResult{};
        result.error.message = failureText(std::current_exception());
    }

    // A run stopped before its replay was over leaves the journal's usage as
    // it was: its own counters had not caught up with it yet.
    const bool stoppedInReplay = result.cancelled && host->resumed() && !host->pastJournal();
    // This has to follow the test above: finishReplay() sets the flag that pastJournal() reads, so
    // in the other order stoppedInReplay would never be true.
    if (host->resumed())
        host->finishReplay();
    if (!stoppedInReplay)
        host->emitUsage();
    if (result.cancelled) {
        // A cancelled run that left a stop error ends as an error, not as "stopped".
        const QString error = stopError();
        emit event(error.isEmpty() ? statusEvent(RunStatus::Stopped) : errorEvent(error, 0, false));
    } else if (result.ok) {
        // Only a run that finished prunes its journal; a failed or stopped one skips this.
        host->journal().prune();
        QVariantMap finished = makeEvent(QStringLiteral("finished"));
        finished.insert(QStringLiteral("documents"), host->documentNames());
        finished.insert(QStringLiteral("calls"), host->calls());
        emit event(finished);
    } else {
        emit event(errorEvent(result.error.toString(), result.error.line, result.stopped));
    }
    // The interpreter was created on *host, so it goes first. The host's destructor then takes its
    // gate off the services.
    interpreter.reset();
    host.reset();
}

} // namespace Script
