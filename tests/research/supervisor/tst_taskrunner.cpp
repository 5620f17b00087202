/*
 * Runs TaskRunner::run with small tasks and checks what the caller gets back: the list of results,
 * the exception, and what the run leaves in the shared state. Each test owns a RunState and lends
 * it to the runner through shared(). Semaphores force the order of events between tasks, so no
 * test relies on sleeps or on lucky timing.
 */
#include "research/supervisor/TaskRunner.h"

#include "research/supervisor/SupervisorMessages.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QTest>

#include <stdexcept>

namespace {

// The run state a phase shares with its tasks.
struct RunState {
    QMutex mutex;
    // Raised from both sides: a test sets it to stop a run, and the runner sets it when a task
    // fails fatally or with a foreign exception.
    std::atomic<bool> stop{false};
    QString fatalText;
    QStringList notes;

    // Hands out pointers into this object, so the RunState must outlive the run that uses them.
    TaskRunner::Shared shared() { return {&mutex, &stop, &fatalText, &notes}; }
};

// Blocks a task like a model call in flight: until the stop flag is seen
// (then Cancelled) or the gate opens.
void waitLikeModelCall(const std::atomic<bool>& stop, QSemaphore& gate)
{
    // Each try waits at most 5 ms, so a raised flag is noticed soon. The permit is tried first:
    // with the gate open the task returns normally even after a stop.
    while (!gate.tryAcquire(1, 5)) {
        if (stop.load())
            throw Cancelled();
    }
}

} // namespace

class TestTaskRunner : public QObject
{
    Q_OBJECT

private slots:
    void noTasksReturnAtOnce();
    void noTasksAfterStopThrowCancelled();
    void modelErrorCostsOnlyItsTask();
    void fatalErrorCancelsTheOthers();
    void resultsComeInIndexOrder();
    void atMostFourRunAtOnce();
    void resultCallbackRunsUnderTheLock();
    void foreignExceptionKeepsItsMessage();
    void stopDuringTasksThrowsCancelled();
};

void TestTaskRunner::noTasksReturnAtOnce()
{
    RunState state;
    const auto results = TaskRunner::run<int>(state.shared(), 0, [](int) { return 1; });
    QVERIFY(results.isEmpty());
}

void TestTaskRunner::noTasksAfterStopThrowCancelled()
{
    RunState state;
    // Raised before the run begins: an empty run must still report the stop instead of returning
    // an empty list.
    state.stop = true;
    QVERIFY_THROWS_EXCEPTION(Cancelled, TaskRunner::run<int>(state.shared(), 0, [](int) { return 1; }));
}

void TestTaskRunner::modelErrorCostsOnlyItsTask()
{
    RunState state;
    const auto results = TaskRunner::run<int>(state.shared(), 6, [](int i) {
        // The false marks the error as not fatal, so the run goes on and only this task is lost.
        if (i == 2)
            throw LlmError(QStringLiteral("превишено време"), false);
        return i * 10;
    });
    QCOMPARE(results.size(), 6);
    // The failed task keeps its place as an empty optional, so index 5 still holds task 5's
    // result, 5 * 10 = 50.
    QVERIFY(!results.at(2).has_value());
    QCOMPARE(results.at(5).value(), 50);
    QCOMPARE(state.notes, QStringList{QStringLiteral("Грешка в задача: превишено време")});
    QVERIFY(state.fatalText.isEmpty());
    QVERIFY(!state.stop.load());
}

void TestTaskRunner::fatalErrorCancelsTheOthers()
{
    RunState state;
    QSemaphore started, gate; // the gate never opens: only the stop ends tasks 1 to 3
    bool threw = false;
    try {
        TaskRunner::run<int>(state.shared(), 4, [&](int i) {
            if (i == 0) {
                // Fail only once the others are waiting on their calls.
                started.acquire(3);
                throw LlmError(QStringLiteral("невалиден ключ"), true);
            }
            // Signals before waiting, so task 0 fails only while the other three are in flight.
            // All four tasks must run at once, or task 0 would wait forever.
            started.release();
            waitLikeModelCall(state.stop, gate);
            return i;
        });
    } catch (const FatalStop&) {
        // Tasks 1 to 3 end with Cancelled, yet the caller must get the fatal error.
        threw = true;
    }
    QVERIFY(threw);
    QCOMPARE(state.fatalText, QStringLiteral("невалиден ключ"));
    QVERIFY(state.notes.isEmpty()); // cancelled tasks leave no line
    QVERIFY(state.stop.load());
}

void TestTaskRunner::resultsComeInIndexOrder()
{
    RunState state;
    // done[i] says that task i has recorded itself. Task 3 waits for nothing and starts the chain.
    QSemaphore done[4];
    QStringList finished;
    QMutex finishedMutex;
    // Task i waits for task i + 1, so they finish 3, 2, 1, 0.
    const auto results = TaskRunner::run<QString>(state.shared(), 4, [&](int i) {
        if (i < 3)
            done[i + 1].acquire();
        {
            QMutexLocker lock(&finishedMutex);
            finished.append(QString::number(i));
        }
        // Released only after the append; otherwise task i - 1 could record itself first.
        done[i].release();
        return QStringLiteral("r%1").arg(i);
    });
    QCOMPARE(finished, (QStringList{"3", "2", "1", "0"}));
    QCOMPARE(results.size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(results.at(i).value(), QStringLiteral("r%1").arg(i));
}

void TestTaskRunner::atMostFourRunAtOnce()
{
    RunState state;
    std::atomic<int> running{0}, most{0};
    QSemaphore started, gate;
    std::atomic<bool> released{false};
    // run blocks this thread until its tasks end, so another thread has to open the gate.
    QThread* opener = QThread::create([&] {
        // Let the tasks go only once four of them hold at the same time.
        started.acquire(4);
        released = true;
        // One permit for each of the ten tasks, so the later six pass without waiting.
        gate.release(10);
    });
    opener->start();
    const auto results = TaskRunner::run<int>(state.shared(), 10, [&](int i) {
        const int now = ++running;
        int seen = most.load();
        // A failed exchange reloads seen, so the maximum is never lowered: with now 3 and seen 2,
        // if another task stores 4, seen becomes 4 and the loop ends.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        started.release();
        gate.acquire();
        --running;
        return i;
    });
    opener->wait();
    delete opener;
    QVERIFY(released.load());
    QCOMPARE(most.load(), TaskRunner::maxThreads);
    QCOMPARE(results.size(), 10);
}

void TestTaskRunner::resultCallbackRunsUnderTheLock()
{
    RunState state;
    QList<int> seen;
    bool unlocked = false;
    const auto results = TaskRunner::run<int>(
        state.shared(), 8, [](int i) { return i; },
        [&](int i, int& result) {
            // The lock is not recursive: tryLock fails while the runner holds it.
            if (state.mutex.tryLock()) {
                unlocked = true;
                state.mutex.unlock();
            }
            // Needs no lock of its own, since the runner's lock keeps the callbacks apart. Only
            // the size is checked, as the tasks may finish in any order.
            seen.append(i);
            result += 100;
        });
    QVERIFY(!unlocked);
    QCOMPARE(seen.size(), 8);
    QCOMPARE(results.at(3).value(), 103); // the callback may change the stored result
}

void TestTaskRunner::foreignExceptionKeepsItsMessage()
{
    RunState state;
    QSemaphore gate;
    try {
        TaskRunner::run<int>(state.shared(), 3, [&](int i) {
            if (i == 1)
                throw std::runtime_error("разбит отговор");
            // The gate never opens, so tasks 0 and 2 can end only if the runner raises the stop
            // flag itself.
            waitLikeModelCall(state.stop, gate);
            return i;
        });
        QFAIL("no exception");
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("разбит отговор"));
    }
    QVERIFY(state.stop.load()); // the others were stopped, not waited out
}

void TestTaskRunner::stopDuringTasksThrowsCancelled()
{
    RunState state;
    QSemaphore started, gate;
    QThread* stopper = QThread::create([&] {
        // Waits until both tasks have started, so the stop meets tasks in flight and not a run
        // that has yet to begin.
        started.acquire(2);
        state.stop = true;
    });
    stopper->start();
    QVERIFY_THROWS_EXCEPTION(Cancelled, TaskRunner::run<int>(state.shared(), 2, [&](int i) {
        started.release();
        waitLikeModelCall(state.stop, gate);
        return i;
    }));
    stopper->wait();
    delete stopper;
    // A requested stop is not an error: it leaves neither a note nor a fatal text.
    QVERIFY(state.notes.isEmpty());
    QVERIFY(state.fatalText.isEmpty());
}

QTEST_GUILESS_MAIN(TestTaskRunner)
#include "tst_taskrunner.moc"
