// Outside calls: routing, journal keys and replay, the task and program
// functions, the request cap and usage.
#include "script/runtime/RunHost.h"

#include "script/interpreter/ValueOps.h"
#include "script/runtime/RuntimeMessages.h"

#include <QMutexLocker>

#include <cmath>

namespace Script {

namespace {

// Routes outside calls by name: evaluator functions to callEvaluator, calls on the run's own state
// and the listed services through the journal, and the rest straight to the services.
// journaledCall is the common path: callKey names the call, a recorded answer is returned as it
// is, and a new one is computed, settled and recorded. A live ПОПИТАЙ is admitted by checkLimit
// before it is sent and moved into m_calls by settleCall. Where m_usageMutex and the runner's
// mutex are both held, m_usageMutex is taken first.
const QString ask = QStringLiteral("ПОПИТАЙ");

// Service names left out of this list still reach the services, but without a journal key, so a
// resumed run makes those calls again.
bool isJournaledService(const QString& name)
{
    static const QStringList names{ask,
                                   QStringLiteral("ТЪРСИ"),
                                   QStringLiteral("ТРУД"),
                                   QStringLiteral("ТРУДОВЕ"),
                                   QStringLiteral("ЦИТИРАЩИ"),
                                   QStringLiteral("ТЕМИ")};
    return names.contains(name);
}

// callEvaluator tests for the other names and treats what remains as ОЦЕНИ, so a name added here
// needs its own branch there.
bool isEvaluatorFunction(const QString& name)
{
    static const QStringList names{QStringLiteral("СПРАВКА"), QStringLiteral("ИЗПЪЛНИ"),
                                   QStringLiteral("ПРОВЕРИ"), QStringLiteral("ВХОДОВЕ"),
                                   QStringLiteral("ОЦЕНИ")};
    return names.contains(name);
}

HostError wants(const QString& name, const QString& hint)
{
    return HostError{Messages::wants.arg(name, hint), false};
}

// Steps and seed of ИЗПЪЛНИ from its optional settings record.
void readRunSettings(const std::vector<Value>& args, qint64* steps, quint32* seed)
{
    *steps = 20000000;
    *seed = 1;
    // A missing or empty settings argument keeps the defaults set above, 20000000 steps and seed
    // 1.
    if (args.size() < 3 || args[2].isNothing())
        return;
    if (!args[2].isRecord())
        throw HostError{Messages::runSettingsRecord, false};
    const RecordData& settings = *args[2].record();
    for (qsizetype i = 0; i < settings.keys.size(); ++i) {
        const QString& field = settings.keys.at(i);
        double number = 0;
        const bool known = field == u"стъпки" || field == u"зърно";
        // Written as a negation so that NaN is refused along with negative numbers.
        if (!known || !ValueOps::tryToNumber(settings.values[size_t(i)], &number) || !(number >= 0))
            throw HostError{Messages::runSettingsField.arg(field), false};
        // Converting a double beyond the range of qint64 is undefined, so anything from 9.2e18 up
        // becomes the largest qint64.
        const qint64 whole = number >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(number);
        // The step count is used whole, while the seed is reduced to 0..2147483646: 2147483648
        // becomes 1.
        if (field == u"стъпки")
            *steps = whole;
        else
            *seed = quint32(whole % 2147483647);
    }
}

} // namespace

// Builds the key from the branch prefix, name, argument hash and a running number, so the same
// call made twice gets #0 and then #1. The numbers are counted per context, which keeps them
// independent of other branches. Each lookup advances the counter, so a call must ask for its key
// exactly once, replayed or not.
QString MethodRunner::RunHost::callKey(const QString& name, const QByteArray& hash)
{
    BranchState& ctx = context();
    const QString base = name + u':' + QString::fromLatin1(hash);
    int& seen = ctx.occurrences[base];
    const int n = seen++;
    return ctx.prefix + base + u'#' + QString::number(n);
}

// Returns false only when compute declines the call, and then nothing is recorded. If compute
// throws, the cost is settled and the exception passes on, so a failure is not recorded either.
// The live and counted pointers may be null.
bool MethodRunner::RunHost::journaledCall(const QString& name, const QByteArray& hash,
                                          const Computation& compute, Value* out, bool* live,
                                          int WorkBlock::*counted)
{
    const QString key = callKey(name, hash);
    // A replayed run or evaluation is still counted, so the totals come out as if it had been done
    // now.
    if (m_journal.find(key, out)) {
        if (counted)
            countInWork(counted);
        if (live)
            *live = false;
        return true;
    }
    // The first key without an answer ends the replay for the whole run. The exchange lets a
    // single thread see the change, so parallel branches do not both release the held view.
    if (!m_pastJournal.exchange(true) && m_resumed)
        sendHeldView();
    Value value;
    bool served = false;
    try {
        served = compute(&value);
    } catch (...) {
        // A failed call was paid for all the same, and nothing of it is in flight.
        QMutexLocker order(&m_usageMutex);
        settleCall();
        throw;
    }
    // Requests admitted for a declined call must still be settled, or they would be charged to the
    // next call of this context.
    if (!served) {
        QMutexLocker order(&m_usageMutex);
        settleCall();
        return false;
    }
    // Counted before usage() is read below, so the usage stored with the answer already includes
    // this run or evaluation.
    if (counted)
        countInWork(counted);
    {
        // In the order usage maps are made, as emitUsage keeps them; the
        // call's own cost and its answer land in one write, and calls still
        // in flight elsewhere are in neither.
        QMutexLocker order(&m_usageMutex);
        settleCall();
        const QVariantMap meta = usage();
        m_journal.record(key, value, &meta);
    }
    failOnJournalWrite();
    *out = std::move(value);
    if (live)
        *live = true;
    return true;
}

// A result that cannot be recorded would be paid for again by the next run:
// end this one while the loss is one call.
void MethodRunner::RunHost::failOnJournalWrite()
{
    const QString error = m_journal.takeWriteError();
    if (!error.isEmpty())
        throw HostError{Engine::unsavedStop(Messages::journalNotWritten.arg(error)), true};
}

// A false result means that nobody served the name. The three functions handled here work without
// services.
bool MethodRunner::RunHost::call(const QString& name, const std::vector<Value>& args, Value* out)
{
    if (isEvaluatorFunction(name))
        return callEvaluator(name, args, out);
    const QByteArray plainHash = [&] { return Journal::hash(args, QString{}); }();
    // The answer can change while the method runs. Journaling it makes a resumed method see the
    // same value at the same point and so take the same path; the next two functions are journaled
    // for the same reason.
    if (name == u"ПРИКЛЮЧВАНЕ") {
        return journaledCall(
            name, plainHash,
            [this](Value* v) {
                *v = Value(m_runner->finishRequested());
                return true;
            },
            out);
    }
    if (name == u"ОТ_УЧЕНИЯ")
        return journaledCall(
            name, plainHash,
            [this](Value* v) {
                *v = takeInbox();
                return true;
            },
            out);
    if (name == u"РАЗХОД")
        return journaledCall(
            name, plainHash,
            [this](Value* v) {
                *v = costRecord();
                return true;
            },
            out);
    if (!m_runner->m_services)
        return false;
    if (isJournaledService(name))
        return callServices(name, args, out);
    return m_runner->m_services->call(name, args, out);
}

bool MethodRunner::RunHost::callServices(const QString& name, const std::vector<Value>& args, Value* out)
{
    const bool isAsk = name == ask;
    QString extra;
    // The role is part of the key of ПОПИТАЙ, so the same question under another role is a new
    // call. For other services the extra text stays empty.
    if (isAsk) {
        QMutexLocker lock(&m_runner->m_mutex);
        extra = m_role;
    }
    bool live = false;
    const bool served = journaledCall(
        name, Journal::hash(args, extra),
        [&](Value* v) {
            // Checked inside the computation, so a replayed answer never prompts for a higher cap
            // or stops at it.
            if (isAsk)
                checkLimit();
            return m_runner->m_services->call(name, args, v);
        },
        out, &live);
    if (!served)
        return false;
    if (isAsk) {
        QMutexLocker lock(&m_runner->m_mutex);
        // A live request was already counted by checkLimit and settleCall. A replayed one passed
        // through neither, so both counters move here: with a cap of 10, 8 replayed requests leave
        // room for 2 live ones.
        if (!live) {
            ++m_calls;
            ++m_admitted;
        }
        if (!m_work.isEmpty())
            ++m_work.last().calls;
    }
    // A replayed ПОПИТАЙ changes the request count, whereas other replayed services change no
    // usage.
    if (isAsk || live)
        emitUsage();
    return true;
}

// Either fills the result and returns true or throws. Arguments are checked before journaledCall,
// so a rejected call uses up no occurrence number.
bool MethodRunner::RunHost::callEvaluator(const QString& name, const std::vector<Value>& args, Value* out)
{
    const Value first = args.empty() ? Value() : args[0];
    if (name == u"СПРАВКА") {
        const QString what = args.empty() ? QString() : ValueOps::toText(first).trimmed();
        // Without an argument, or with a blank one, the reference of the task function is meant.
        if (what.isEmpty() || what == u"функция") {
            requireTask(name);
            *out = m_evaluation.task->reference();
        } else if (what == u"програма") {
            if (!m_evaluation.programs)
                throw HostError{Messages::noSandbox.arg(name), false};
            *out = m_evaluation.programs->reference();
        } else {
            throw HostError{Messages::referenceWhat.arg(what), false};
        }
        return true;
    }
    if (name == u"ИЗПЪЛНИ") {
        if (!first.isText())
            throw wants(name, Messages::runUsage);
        const Value input = args.size() > 1 ? args[1] : Value();
        qint64 steps = 0;
        quint32 seed = 0;
        readRunSettings(args, &steps, &seed);
        // Tested before the journal is consulted, so a run without a sandbox stops here even if it
        // holds a recorded answer.
        if (!m_evaluation.programs)
            throw HostError{Messages::noSandbox.arg(name), false};
        // The result can be ignored because this computation never declines; it fills the value or
        // throws.
        journaledCall(
            name, Journal::hash(args, QString{}),
            [&](Value* v) {
                *v = m_evaluation.programs->run(first.text(), input, steps, seed, checkpointer());
                return true;
            },
            out, nullptr, &WorkBlock::runs);
        emitUsage();
        return true;
    }
    if (name == u"ПРОВЕРИ") {
        // Not journaled: the check is made again on every call, also while a resumed run replays.
        requireTask(name);
        if (!first.isText())
            throw wants(name, Messages::checkUsage);
        *out = m_evaluation.task->check(first.text());
        return true;
    }
    if (name == u"ВХОДОВЕ") {
        if (!first.isText())
            throw wants(name, Messages::inputsUsage);
        requireTask(name);
        journaledCall(
            name, Journal::hash(args, QString{}),
            [&](Value* v) {
                QString error;
                *v = m_evaluation.task->inputs(first.text(), &error);
                // Throwing from within the computation keeps the failed result out of the journal,
                // so a later run tries again.
                if (!error.isEmpty())
                    throw HostError{Messages::inputsFailed.arg(error), false};
                return true;
            },
            out);
        return true;
    }
    // ОЦЕНИ
    if (!first.isText())
        throw wants(name, Messages::evaluateUsage);
    if (args.size() < 2 || !args[1].isList())
        throw HostError{Messages::evaluateInputs, false};
    requireTask(name);
    journaledCall(
        name, Journal::hash(args, QString{}),
        [&](Value* v) {
            *v = m_evaluation.task->evaluate(first.text(), args[1], checkpointer());
            return true;
        },
        out, nullptr, &WorkBlock::evaluations);
    emitUsage();
    return true;
}

// Adds one to the total of the run and to the innermost block, if there is one. Any counter other
// than runs is totalled as an evaluation, so a new WorkBlock counter needs its own case here.
void MethodRunner::RunHost::countInWork(int WorkBlock::*counter)
{
    QMutexLocker lock(&m_runner->m_mutex);
    if (counter == &WorkBlock::runs)
        ++m_runs;
    else
        ++m_evaluations;
    if (!m_work.isEmpty())
        ++(m_work.last().*counter);
}

// The returned function captures this host, so it must not be called after the host is gone.
std::function<void()> MethodRunner::RunHost::checkpointer()
{
    return [this] { checkpoint(); };
}

// Admits one request or throws. When the cap is reached in an interactive run, one thread sends
// the prompt, and all threads that need a request wait on m_wake; whichever wakes first applies
// the answer. Each pass of the loop decides anew from the shared state, because that state can
// change whenever the mutex is released.
void MethodRunner::RunHost::checkLimit()
{
    MethodRunner& r = *m_runner;
    QMutexLocker lock(&r.m_mutex);
    for (;;) {
        // Test and increment happen under one lock, so two branches cannot both take the last free
        // place. pendingRequests remembers the admission until settleCall.
        if (m_admitted < m_queriesLimit) {
            ++m_admitted;
            ++context().pendingRequests;
            return;
        }
        if (m_limitFinal || !r.m_setup.interactive)
            throw HostError{Messages::requestCap.arg(m_queriesLimit), true};
        if (m_limitAsked) {
            // A negative m_limitAnswer means no answer yet. The loop also absorbs wake-ups meant
            // for other waiters on m_wake.
            while (m_limitAsked && r.m_limitAnswer < 0 && !r.m_stopRequested)
                r.m_wake.wait(&r.m_mutex);
            if (r.m_stopRequested)
                throw Cancelled();
            // Another waiter may have applied the answer already; then this thread just tries
            // again with the new cap.
            if (m_limitAsked) {
                const int more = std::exchange(r.m_limitAnswer, -1);
                m_limitAsked = false;
                // With a cap of 50, an answer of 20 raises it to 70. An answer of 0 makes the cap
                // final, and later requests over it throw without a prompt.
                if (more > 0)
                    m_queriesLimit += more;
                else
                    m_limitFinal = true;
                r.m_wake.wakeAll();
            }
            continue;
        }
        // Both fields are set before the event goes out, so an answer that arrives during send is
        // not lost and no other branch prompts as well.
        m_limitAsked = true;
        r.m_limitAnswer = -1;
        QVariantMap prompt = makeEvent(QStringLiteral("limit"));
        prompt.insert(QStringLiteral("calls"), m_admitted);
        prompt.insert(QStringLiteral("limit"), m_queriesLimit);
        lock.unlock();
        send(prompt);
        lock.relock();
    }
}

int MethodRunner::RunHost::calls()
{
    QMutexLocker lock(&m_runner->m_mutex);
    return m_calls;
}

// Moves the requests admitted for this context into m_calls and adds the tokens of the call.
// Callers hold m_usageMutex, so no usage map is made halfway through a settlement and its record.
void MethodRunner::RunHost::settleCall()
{
    const QVariantMap cost = m_runner->m_services ? m_runner->m_services->takeCallCost() : QVariantMap();
    BranchState& ctx = context();
    QMutexLocker lock(&m_runner->m_mutex);
    m_calls += std::exchange(ctx.pendingRequests, 0);
    m_inputTokens += cost.value(QStringLiteral("inputTokens")).toLongLong();
    m_outputTokens += cost.value(QStringLiteral("outputTokens")).toLongLong();
}

// Searches and tokens start from the base usage, because replayed answers do not add to them.
// Calls, evaluations and runs are counted again during replay, so adding a base to them would
// count them twice.
QVariantMap MethodRunner::RunHost::usage()
{
    QVariantMap m = m_runner->m_services ? m_runner->m_services->usage() : QVariantMap();
    const QString searches = QStringLiteral("openAlexSearches");
    m.insert(searches, m.value(searches).toLongLong() + m_baseUsage.value(searches).toLongLong());
    QMutexLocker lock(&m_runner->m_mutex);
    // The tokens of calls still in flight are not counted yet: a journal
    // cut short holds no usage its answers do not account for.
    m.insert(QStringLiteral("inputTokens"),
             m_inputTokens + m_baseUsage.value(QStringLiteral("inputTokens")).toLongLong());
    m.insert(QStringLiteral("outputTokens"),
             m_outputTokens + m_baseUsage.value(QStringLiteral("outputTokens")).toLongLong());
    m.insert(QStringLiteral("calls"), m_calls);
    m.insert(QStringLiteral("evaluations"), m_evaluations);
    m.insert(QStringLiteral("runs"), m_runs);
    m.insert(QStringLiteral("queriesLimit"), m_queriesLimit);
    return m;
}

void MethodRunner::RunHost::emitUsage()
{
    // During replay the counters are still catching up, and storing them would replace the
    // journal's usage with smaller numbers.
    if (m_resumed && !m_pastJournal.load())
        return;
    QMutexLocker order(&m_usageMutex);
    QVariantMap m = usage();
    // Stored before the type is added, so the journal keeps the bare usage map.
    m_journal.setMeta(m);
    m.insert(QStringLiteral("type"), QStringLiteral("usage"));
    send(m);
}

// Runs as a journaled computation, so a resumed method reads the cost as it stood at that point.
// Requests still in flight in other branches are not in it.
Value MethodRunner::RunHost::costRecord()
{
    const QVariantMap m = usage();
    auto cost = makeRecord(0);
    const std::pair<const char*, const char*> fields[] = {
        {"заявки", "calls"},           {"входни", "inputTokens"},
        {"изходни", "outputTokens"},   {"търсения", "openAlexSearches"},
        {"оценявания", "evaluations"}, {"изпълнения", "runs"}};
    for (const auto& [field, key] : fields)
        cost->set(QString::fromUtf8(field), Value(m.value(QString::fromLatin1(key)).toDouble()));
    return Value(cost);
}

} // namespace Script
