// ПАРАЛЕЛНО blocks on a host that allows one or six branch threads: the same
// results, the same per-branch host calls, stops that end every branch.
#include "script/frontend/Parser.h"
#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/interpreter/ValueOps.h"

#include <QThread>
#include <QtTest>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

using Script::Value;

namespace {

// A host safe for branch threads. It writes the main thread's calls in
// order and each branch's calls under its index, so that runs with one and
// with six threads can be compared line by line.
class ParallelHost : public Script::Host {
public:
    explicit ParallelHost(int workers) : m_workers(workers) {}

    int parallelism() override { return m_workers; }
    void beginParallel(int count) override { mainLine(QStringLiteral("начало %1").arg(count)); }
    void endParallel() override { mainLine(QStringLiteral("край")); }
    // Throwing before t_branch is set and before anything is counted leaves no trace of the
    // refused branch: no line of its own, and no change to begun. That is why
    // aFailingBranchCallEndsTheBlock can still expect begun to equal ended.
    void beginBranch(int index, int count) override
    {
        if (index == failingBranch)
            throw Script::HostError{QStringLiteral("клонът не тръгна"), false};
        // Marks the current thread as running this branch, so later log calls on it go to the
        // branch's lines. The variable is per thread, so it needs no lock.
        t_branch = index;
        // A unique_lock, not a lock_guard, because the wait below must release the mutex while it
        // sleeps; otherwise no further branch could get in to be counted.
        std::unique_lock<std::mutex> lock(m_lock);
        m_branchLines[index] << QStringLiteral("клон %1 от %2").arg(index).arg(count);
        m_threads.insert(QThread::currentThread());
        ++begun;
        // Wakes the branches already waiting for the barrier. With barrier 3 the first two sleep,
        // and the third finds begun at 3 and passes at once. With barrier 0 the test begun <= 0 is
        // false for the very first branch, so nobody waits. After 30 seconds the wait gives up and
        // returns false, so a run with too few threads fails its test instead of hanging.
        m_changed.notify_all();
        // Holds the first branches until that many run at once.
        if (begun <= barrier)
            barrierReached = m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return begun >= barrier; });
    }
    // A branch that ended by СПРИ also arrives here with an empty error and is written as
    // finished, as stopInABranchStartsNoOther expects.
    void endBranch(int index, const QString& error) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_branchLines[index] << (error.isEmpty() ? QStringLiteral("готов") : QStringLiteral("грешка %1").arg(error));
        ++ended;
        // With one worker the branches run on the calling thread, so the mark must be taken off
        // again, or the main program's later ЛОГ lines would land in the last branch.
        t_branch = -1;
    }
    void log(int line, const QString& text) override
    {
        const QString shown = QStringLiteral("ЛОГ %1: %2").arg(line).arg(text);
        // Has to come before the lock is taken: mainLine locks the same mutex, and std::mutex may
        // not be locked twice by one thread.
        if (t_branch < 0)
            return mainLine(shown);
        std::lock_guard<std::mutex> lock(m_lock);
        m_branchLines[t_branch] << shown;
    }
    // Runs on the main thread and on branch threads alike, hence the atomics. The flag is not
    // cleared during a run, so after a stop request each later checkpoint throws, in whichever
    // branch it happens.
    void checkpoint() override
    {
        checkpoints.fetch_add(1);
        if (stopRequested.load())
            throw Script::Cancelled();
    }
    // Knows a single function. It only raises the flag and returns normally, so the branch that
    // asked for the stop goes on until its own next checkpoint, like the others.
    bool call(const QString& name, const std::vector<Value>&, Value* out) override
    {
        if (name != u"ПРИКЛЮЧВАНЕ")
            return false;
        stopRequested.store(true);
        *out = Value();
        return true;
    }

    // The main thread's lines, then each branch's lines by index.
    QString lines() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        QStringList all = m_main;
        // The map is sorted by index, so the text doesn't depend on which branch ran or ended
        // first. A main-thread line written after the block still stands before the branches'
        // lines, as „ЛОГ 12: след“ does in the first row below.
        for (const auto& [index, branch] : m_branchLines)
            all << branch;
        return all.join(u'\n');
    }
    std::set<QThread*> threads() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_threads;
    }

    // Number of branches that must have begun before the first ones go on; 0 means no waiting. It
    // must not exceed the number that can run at once, or the early branches sit out the full
    // timeout.
    int barrier = 0;
    // Starts as true so that runs without a barrier pass the check; the result of a wait
    // overwrites it.
    bool barrierReached = true;
    int failingBranch = -1; // beginBranch of this index fails
    // Changed under m_lock by the branches. The tests read it and ended without the lock, once the
    // run has returned.
    int begun = 0;
    int ended = 0;
    // Atomic because one branch sets it while others read it in checkpoint without taking m_lock.
    std::atomic<bool> stopRequested{false};
    std::atomic<int> checkpoints{0};

private:
    // Takes m_lock itself, so it must not be called with the lock held.
    void mainLine(const QString& line)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_main << line;
    }

    // Index of the branch running on this thread, or -1 outside one. It is static, so hosts used
    // one after another on the same thread share it; each branch must therefore put it back to -1.
    static thread_local int t_branch;
    const int m_workers;
    // Guards the line lists, the thread set and the two counters; mutable so that the const
    // readers can lock it.
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    QStringList m_main;
    std::map<int, QStringList> m_branchLines;
    std::set<QThread*> m_threads;
};

thread_local int ParallelHost::t_branch = -1;

// Keeps the program and the host alive after the interpreter, which is given both by reference,
// has gone at the end of runParallel. Tests can then still read the host's lines and counters next
// to the result.
struct ParallelRun {
    std::unique_ptr<Script::Program> program;
    std::unique_ptr<ParallelHost> host;
    Script::RunResult result;

    // Joins the host's lines, the way the run ended and the text of х, each part on a new line. A
    // run that made no host calls therefore starts with an empty line, and one that left х unset
    // ends with an empty one; the expected texts below count on both.
    QString outcome() const
    {
        QString end = result.ok          ? QStringLiteral("готово")
                      : result.stopped   ? QStringLiteral("СПРИ: ") + result.error.message
                      : result.cancelled ? QStringLiteral("спрян")
                                         : QStringLiteral("грешка: ") + result.error.toString();
        const Value x = result.globals.value(QStringLiteral("х"));
        return host->lines() + u'\n' + end + u'\n' + Script::ValueOps::toText(x);
    }
};

// Parses and runs a program on a fresh host. The barrier and the failing index are set before run,
// since branches read them as soon as they start. The memory bound is in bytes.
std::unique_ptr<ParallelRun> runParallel(const QString& text, int workers, int barrier = 0, int failingBranch = -1,
                                         qint64 memory = 0)
{
    auto run = std::make_unique<ParallelRun>();
    run->program = Script::Parser::parse(text, Script::Dialect::scientist());
    run->host = std::make_unique<ParallelHost>(workers);
    run->host->barrier = barrier;
    run->host->failingBranch = failingBranch;
    Script::Interpreter interpreter(*run->program, *run->host);
    Script::Limits limits;
    limits.memory = memory;
    interpreter.setLimits(limits);
    run->result = interpreter.run();
    return run;
}

// Busy work whose amount differs by item, so that later items may end first.
const char* const work = "ФУНКЦИЯ труд(н)\n  с = 0\n  ЗА и ОТ 1 ДО н\n    с = (с + и * и) % 1000\n  КРАЙ\n"
                         "  ВЪРНИ с\nКРАЙ\n";

} // namespace

class TestParallel : public QObject {
    Q_OBJECT

private slots:
    // Each expected text is a whole outcome: main-thread lines, branch lines by index, the way the
    // run ended, then х. One text serves both thread counts, so nothing in it may depend on
    // timing.
    void oneOrSixThreads_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        QTest::newRow("results in item order, a failed branch left out")
            << QString::fromUtf8(work) + QStringLiteral(R"(х = ПАРАЛЕЛНО ЗА ВСЕКИ е В [5000; 10; „две“; 3000; 1]
  ЛОГ е
  ВЪРНИ труд(е)
КРАЙ
ЛОГ „след“)")
            << QStringLiteral(R"(начало 5
край
ЛОГ 12: след
клон 0 от 5
ЛОГ 9: 5000
готов
клон 1 от 5
ЛОГ 9: 10
готов
клон 2 от 5
ЛОГ 9: две
грешка Ред 3: ДО иска число, а е текст „две“
клон 3 от 5
ЛОГ 9: 3000
готов
клон 4 от 5
ЛОГ 9: 1
готов
готово
[500; 385; 500; 1])");
        // The error reported is that of the first item, not of whichever branch failed first in
        // time, so it is the same on any number of threads.
        QTest::newRow("every branch fails: the first item's error")
            << QStringLiteral(R"(х = ПАРАЛЕЛНО ЗА ВСЕКИ е В [„а“; „б“; „в“]
  ВЪРНИ ПОЛЕ_НА({}; е)
КРАЙ)")
            << QStringLiteral(R"(начало 3
край
клон 0 от 3
грешка Ред 2: ПОЛЕ_НА: няма поле „а“; полетата са: 
клон 1 от 3
грешка Ред 2: ПОЛЕ_НА: няма поле „б“; полетата са: 
клон 2 от 3
грешка Ред 2: ПОЛЕ_НА: няма поле „в“; полетата са: 
грешка: Ред 1: ПАРАЛЕЛНО: всички клонове завършиха с грешка - Ред 2: ПОЛЕ_НА: няма поле „а“; полетата са: 
)");
        // The step 0,5 gives 1; 1,5; 2, hence three branches, a count already known when the block
        // begins. НАВЕДНЪЖ limits how many run together and changes neither the count nor the
        // order of the results.
        QTest::newRow("range form with a step, at most two at once")
            << QStringLiteral(R"(а = 10
х = ПАРАЛЕЛНО ЗА и ОТ 1 ДО 2 СТЪПКА 0,5 НАВЕДНЪЖ 2
  ВЪРНИ [и; а]
КРАЙ)")
            << QStringLiteral(R"(начало 3
край
клон 0 от 3
готов
клон 1 от 3
готов
клон 2 от 3
готов
готово
[[1; 10]; [1,5; 10]; [2; 10]])");
        // The host still gets a matched begin and end with a count of 0, and х becomes an empty
        // list, not an error.
        QTest::newRow("an empty range still begins and ends")
            << QStringLiteral("х = ПАРАЛЕЛНО ЗА и ОТ 1 ДО 0\n  ВЪРНИ и\nКРАЙ")
            << QStringLiteral("начало 0\nкрай\nготово\n[]");
        // The leading empty line shows that the host heard nothing: the step is checked before
        // beginParallel. The bad НАВЕДНЪЖ values below are refused at the same early point.
        QTest::newRow("step zero fails before the block begins")
            << QStringLiteral("х = ПАРАЛЕЛНО ЗА и ОТ 1 ДО 5 СТЪПКА 0\n  ВЪРНИ и\nКРАЙ")
            << QStringLiteral("\nгрешка: Ред 1: СТЪПКА 0 - цикълът няма край\n");
        QTest::newRow("at once zero") << QStringLiteral("х = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1] НАВЕДНЪЖ 0\n  ВЪРНИ е\nКРАЙ")
                                      << QStringLiteral("\nгрешка: Ред 1: НАВЕДНЪЖ иска цяло число от 1 нагоре\n");
        QTest::newRow("at once not whole")
            << QStringLiteral("х = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1] НАВЕДНЪЖ 2,5\n  ВЪРНИ е\nКРАЙ")
            << QStringLiteral("\nгрешка: Ред 1: НАВЕДНЪЖ иска цяло число от 1 нагоре\n");
        // A branch that returns nothing keeps its place as an empty element, while a branch that
        // fails is left out of the list.
        QTest::newRow("a record gives its field names, a branch without ВЪРНИ nothing")
            << QStringLiteral("х = ПАРАЛЕЛНО ЗА ВСЕКИ е В {а: 1; б: 2}\n  АКО е = „б“\n    ВЪРНИ е\n  КРАЙ\nКРАЙ")
            << QStringLiteral("начало 2\nкрай\nклон 0 от 2\nготов\nклон 1 от 2\nготов\nготово\n[; б]");
        QTest::newRow("nothing to walk") << QStringLiteral("н = НИЩО\nх = ПАРАЛЕЛНО ЗА ВСЕКИ е В н\nКРАЙ")
                                         << QStringLiteral("\nгрешка: Ред 2: ПАРАЛЕЛНО ЗА ВСЕКИ: стойността е НИЩО\n");
        QTest::newRow("waiting and nesting are refused in a branch, also through a function")
            << QStringLiteral(R"(СХЕМА
  ЧОВЕК учен „Учен“
КРАЙ
ФУНКЦИЯ пита()
  о = ИЗЧАКАЙ учен; „?“
  ВЪРНИ о
КРАЙ
ФУНКЦИЯ вложено()
  о = ПАРАЛЕЛНО ЗА ВСЕКИ д В [1]
  КРАЙ
  ВЪРНИ о
КРАЙ
х = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1; 2]
  АКО е = 1
    ВЪРНИ пита()
  КРАЙ
  ВЪРНИ вложено()
КРАЙ)")
            << QStringLiteral(R"(начало 2
край
клон 0 от 2
грешка Ред 5: ИЗЧАКАЙ не се изпълнява в ПАРАЛЕЛНО - клоновете само връщат резултат с ВЪРНИ
клон 1 от 2
грешка Ред 9: ПАРАЛЕЛНО не се изпълнява в ПАРАЛЕЛНО - клоновете само връщат резултат с ВЪРНИ
грешка: Ред 13: ПАРАЛЕЛНО: всички клонове завършиха с грешка - Ред 5: ИЗЧАКАЙ не се изпълнява в ПАРАЛЕЛНО - клоновете само връщат резултат с ВЪРНИ
)");
        // Item 1 fails on its write to л, so л stays [1; 2] and р holds just [2]. The later write
        // р[1][1] = 7 succeeds because a list made in a branch belongs to the main program once
        // the block is over.
        QTest::newRow("outside containers are read-only, own ones are the main program's after")
            << QStringLiteral(R"(л = [1; 2]
р = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1; 2]
  АКО е = 1
    л[1] = 5
  КРАЙ
  ВЪРНИ [е]
КРАЙ
р[1][1] = 7
х = [л; р])")
            << QStringLiteral(R"(начало 2
край
клон 0 от 2
грешка Ред 4: в ПАРАЛЕЛНО списъците и записите отвън са само за четене - върнете резултата с ВЪРНИ
клон 1 от 2
готов
готово
[[1; 2]; [[7]]])");
        // The literal has 13 fields and з.нов adds the 14th, which ПОЛЕТА_НА then finds at
        // position 14. The sum is 11 + 1 = 12, and the final comparison is false because the two
        // records differ in name.
        QTest::newRow("records and texts made in branches, read and changed after")
            << QStringLiteral(R"(х = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1; 2; 3]
  з = {име: „клон “ & е; вид: „същ“; к1: 1; к2: 2; к3: 3; к4: 4; к5: 5; к6: 6; к7: 7; к8: 8; к9: 9; к10: 10; к11: 11}
  з.вид = з.вид & „и“
  з.нов = „н“
  ВЪРНИ з
КРАЙ
х[2].име = „втори“
х = [х[1].име; х[2].име; х[3].вид; х[3].к11 + х[1].к1; х[2].нов = „н“; ПОЛЕТА_НА(х[1])[14]; х[1] = х[3]])")
            << QStringLiteral(R"(начало 3
край
клон 0 от 3
готов
клон 1 от 3
готов
клон 2 от 3
готов
готово
[клон 1; втори; същи; 12; ИСТИНА; нов; ЛЪЖА])");
        // For к = 1 just the third record passes both conditions, so с is 3. Walking свои goes
        // over the elements as they were at the start, 1 and 2, although the body changes the
        // list: с becomes 31, then 312. The list itself ends as [1; 0; 1; 2], and its first
        // element is set to 9 after the block.
        QTest::newRow("branches walk the caller's lists and their own, inside the caller's loop")
            << QStringLiteral(R"(данни = [{н: 1; е: [„а“]}; {н: 2; е: [„б“]}; {н: 3; е: [„а“]}]
праг = 1
ЗА ВСЕКИ з В [данни[3]]
  х = ПАРАЛЕЛНО ЗА ВСЕКИ к В [1; 2; 3]
    с = 0
    ЗА ВСЕКИ р В данни
      АКО р.н > праг И р.е[1] = „а“
        с += р.н * к
      КРАЙ
    КРАЙ
    свои = [к; к + 1]
    ЗА ВСЕКИ ч В свои
      свои[2] = 0
      свои += [ч]
      с = с * 10 + ч
    КРАЙ
    ВЪРНИ [с; свои; р.н + з.н]
  КРАЙ
КРАЙ
х[1][2][1] = 9
х = [х; данни[3].н])")
            << QStringLiteral(R"(начало 3
край
клон 0 от 3
готов
клон 1 от 3
готов
клон 2 от 3
готов
готово
[[[312; [9; 0; 1; 2]; 6]; [623; [2; 0; 2; 3]; 6]; [934; [3; 0; 3; 4]; 6]]; 3])");
        // For к = 1 the parts are 6 from the weights, 3 from the name lengths, 200 from the two
        // letters of „аб“ and 2000 from the two fields, 2209 in all. For к = 2 the weights give
        // 12, hence 2215. Loop variables keep their last value after the loop.
        QTest::newRow("branches walk a function's values, their fields and elements")
            << QStringLiteral(R"(ФУНКЦИЯ сметни(тегла; конфиг)
  р = ПАРАЛЕЛНО ЗА ВСЕКИ к В [1; 2]
    с = 0
    ЗА ВСЕКИ т В тегла
      с += т * к
    КРАЙ
    ЗА ВСЕКИ т В конфиг.имена
      с += ДЪЛЖИНА(т)
    КРАЙ
    ЗА ВСЕКИ б В конфиг.имена[1]
      с += 100
    КРАЙ
    ЗА ВСЕКИ п В конфиг
      с += 1000
    КРАЙ
    ВЪРНИ [с; т; б; п]
  КРАЙ
  ВЪРНИ р
КРАЙ
х = сметни([1; 2; 3]; {имена: [„аб“; „в“]; друго: 0}))")
            << QStringLiteral(R"(начало 2
край
клон 0 от 2
готов
клон 1 от 2
готов
готово
[[2209; в; б; друго]; [2215; в; б; друго]])");
        // An argument keeps the value it had at the call, even if the function then overwrites the
        // place it came from: смени zeroes свои[1] but still returns [5], and замени returns the
        // old list. For к = 1 the sum is 2 + 3 from данни, then 1 + 2 from з as it grows, giving
        // 8.
        QTest::newRow("functions called from branches get the caller's values, not later changes")
            << QStringLiteral(R"(ФУНКЦИЯ смени(л; х)
  л[1] = 0
  ВЪРНИ х
КРАЙ
ФУНКЦИЯ прочети(р; к)
  ВЪРНИ р.н * к
КРАЙ
ФУНКЦИЯ замени(стар; з)
  з.л = 0
  ВЪРНИ стар
КРАЙ
данни = [{н: 2}; {н: 3}]
х = ПАРАЛЕЛНО ЗА ВСЕКИ к В [1; 2]
  с = 0
  ЗА ВСЕКИ р В данни
    с += прочети(р; к)
  КРАЙ
  свои = [[5]; [6]]
  видени = []
  ЗА ВСЕКИ ч В свои
    видени += [смени(свои; ч)]
  КРАЙ
  з = {н: 1}
  ЗА ВСЕКИ и В [1; 2]
    с += прочети(з; к)
    з.н = з.н + 1
  КРАЙ
  моят = {л: [к]}
  ВЪРНИ [с; видени; свои; прочети(данни[2]; к); замени(моят.л; моят)]
КРАЙ)")
            << QStringLiteral(R"(начало 2
край
клон 0 от 2
готов
клон 1 от 2
готов
готово
[[8; [[5]; [6]]; [0; [6]]; 3; [1]]; [16; [[5]; [6]]; [0; [6]]; 6; [2]]])");
        // Returning from inside a loop must leave the walk properly two calls deep. For item 0 the
        // list is [1; 0; 3], the first element above 1 is 3, and the result is 13.
        QTest::newRow("a ВЪРНИ inside a walked list, in a function a function of the branch calls")
            << QStringLiteral(R"(ФУНКЦИЯ първо(л)
  ЗА ВСЕКИ е В л
    АКО е > 1
      ВЪРНИ е
    КРАЙ
  КРАЙ
  ВЪРНИ 0
КРАЙ
ФУНКЦИЯ клон(е)
  х = първо([1; е; 3]) + 10
  ВЪРНИ х
КРАЙ
х = ПАРАЛЕЛНО ЗА ВСЕКИ е В [2; 5; 0]
  ВЪРНИ клон(е)
КРАЙ)")
            << QStringLiteral(R"(начало 3
край
клон 0 от 3
готов
клон 1 от 3
готов
клон 2 от 3
готов
готово
[12; 15; 13])");
    }
    // Both runs are held against the same fixed text, not just against each other, so an error
    // common to both would still show.
    void oneOrSixThreads()
    {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        const auto one = runParallel(program, 1);
        QCOMPARE(one->outcome(), expected);
        const auto six = runParallel(program, 6);
        QCOMPARE(six->outcome(), expected);
        QCOMPARE(six->host->begun, six->host->ended);
    }

    void workerThreads_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("threads");
        // The expected thread count is the smallest of the items, the workers and НАВЕДНЪЖ: 3
        // here, and 2 in the next row despite 20 items and 6 workers.
        QTest::newRow("three items on six") << QStringLiteral("х = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1; 2; 3]\nКРАЙ") << 6 << 3;
        QTest::newRow("twenty items two at once")
            << QStringLiteral("х = ПАРАЛЕЛНО ЗА и ОТ 1 ДО 20 НАВЕДНЪЖ 2\nКРАЙ") << 6 << 2;
    }
    void workerThreads()
    {
        QFETCH(QString, program);
        QFETCH(int, workers);
        QFETCH(int, threads);
        // The first branches wait in beginBranch until `threads` of them run
        // at once; fewer threads would never get there.
        const auto run = runParallel(program, workers, threads);
        QVERIFY(run->result.ok);
        QVERIFY(run->host->barrierReached);
        const auto seen = run->host->threads();
        // The barrier proves that at least this many branches ran at once; the size of the set
        // proves that no further thread took part. The check after it shows that the calling
        // thread runs no branch when there are several workers.
        QCOMPARE(int(seen.size()), threads);
        QVERIFY(!seen.count(QThread::currentThread()));
    }

    void oneWorkerRunsOnTheCallingThread()
    {
        // No barrier here: with a single thread the first branch would wait for others that cannot
        // start.
        const auto run = runParallel(QStringLiteral("х = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1; 2; 3]\nКРАЙ"), 1);
        QVERIFY(run->result.ok);
        QCOMPARE(run->host->threads(), std::set<QThread*>{QThread::currentThread()});
    }

    void stepsCountPerBranchOnAnyThread()
    {
        // Every branch counts its own steps from 0 and reaches the host's
        // checkpoint at its start and on every 1024th step, on whichever
        // thread it runs; the main program counts on across the block.
        const QString program = QString::fromUtf8(work) + QStringLiteral(R"(ЗА и ОТ 1 ДО 700
  а = и
КРАЙ
х = ПАРАЛЕЛНО ЗА ВСЕКИ е В [3000; 10; 5000; 700; 1; 2500; 40; 4000]
  ВЪРНИ труд(е) + ДЪЛЖИНА(„текст “ & е)
КРАЙ
ЗА и ОТ 1 ДО 700
  а = и
КРАЙ)");
        const auto one = runParallel(program, 1);
        QVERIFY(one->result.ok);
        const auto six = runParallel(program, 6);
        QCOMPARE(six->outcome(), one->outcome());
        // Equality holds only if steps are counted per branch and not per thread. The bound below
        // is 8 branch starts plus 29000 / 1024, which is 28 in whole numbers, so more than 36
        // checkpoints are required.
        QCOMPARE(six->host->checkpoints.load(), one->host->checkpoints.load());
        // The items' busy loops alone pass the 1024th step many times.
        QVERIFY(one->host->checkpoints.load() > 8 + 2 * (3000 + 5000 + 2500 + 4000) / 1024);
    }

    void memoryBoundHoldsInEveryBranch_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("error");
        QTest::newRow("every branch within the bound") << QStringLiteral("[1; 1; 1; 1; 1; 1]") << QString();
        // Going over the bound is not left out like an ordinary branch error: although the other
        // items fit, the whole run fails with this error, and it names the line of the text join.
        QTest::newRow("one branch past it")
            << QStringLiteral("[1; 1; 6; 1]")
            << QStringLiteral("Ред 5: списъците, записите и текстовете заеха над 4 MB памет – пазете по-малко и "
                              "по-къси стойности");
    }
    void memoryBoundHoldsInEveryBranch()
    {
        QFETCH(QString, items);
        QFETCH(QString, error);
        // About half a megabyte of text per square of the item: 6 needs
        // 20 MB, past the bound of 4 MB, on one thread or on six.
        const QString program = QStringLiteral(R"(пазено = ПОВТОРИ(„отвън “; 1000)
х = ПАРАЛЕЛНО ЗА ВСЕКИ е В %1
  т = „“
  ЗА и ОТ 1 ДО е * е * 20000
    т = т & „някакъв текст “
  КРАЙ
  ВЪРНИ ДЪЛЖИНА(т) + ДЪЛЖИНА(пазено)
КРАЙ)")
                                    .arg(items);
        // For item 1 the text grows to 20000 * 14 = 280000 characters, and the length of пазено
        // adds 1000, giving the 281000 checked below.
        for (int workers : {1, 6}) {
            const auto run = runParallel(program, workers, 0, -1, qint64(4) << 20);
            // Holds for the failing row too: branches already running are ended in the normal way
            // before the run returns.
            QCOMPARE(run->host->begun, run->host->ended);
            if (error.isEmpty()) {
                QVERIFY2(run->result.ok, qPrintable(run->result.error.toString()));
                QCOMPARE(Script::ValueOps::toText(run->result.globals.value(QStringLiteral("х"))),
                         QStringLiteral("[281000; 281000; 281000; 281000; 281000; 281000]"));
            } else {
                QCOMPARE(run->result.error.toString(), error);
            }
        }
    }

    void branchesWalkTheFieldsOfTheCallersRecords()
    {
        // Records written out share the script's list of their names, and six
        // branches that start at once read the same records: reading them
        // must leave that list as it is, whichever branch reads first.
        const QString program = QStringLiteral(R"(записи = []
ЗА и ОТ 1 ДО 3000
  записи = ДОБАВИ(записи; {а: и; б: 2; в: 3})
КРАЙ
х = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1; 2; 3; 4; 5; 6]
  н = 0
  ЗА ВСЕКИ з В записи
    ЗА ВСЕКИ к В з
      н = н + 1
    КРАЙ
  КРАЙ
  ВЪРНИ н
КРАЙ)");
        for (int round = 0; round < 5; ++round) {
            // The barrier of six makes all branches start together, and the rounds repeat it
            // because one run may miss an unlucky order. Each branch counts 3000 records of 3
            // fields, hence 9000.
            const auto run = runParallel(program, 6, 6);
            QVERIFY2(run->result.ok, qPrintable(run->result.error.toString()));
            QCOMPARE(Script::ValueOps::toText(run->result.globals.value(QStringLiteral("х"))),
                     QStringLiteral("[9000; 9000; 9000; 9000; 9000; 9000]"));
        }
    }

    void stopInABranchStartsNoOther()
    {
        const QString program = QStringLiteral(R"(х = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1; 2; 3; 4; 5]
  АКО е = 2
    СПРИ „стоп в клон“
  КРАЙ
  ВЪРНИ е
КРАЙ)");
        const auto one = runParallel(program, 1);
        // On one thread the items run in order, so the last three never begin, though the block
        // announced five. The result of item 1 is lost as well: х stays unset.
        QCOMPARE(one->outcome(), QStringLiteral(R"(начало 5
край
клон 0 от 5
готов
клон 1 от 5
готов
СПРИ: стоп в клон
)"));
        const auto six = runParallel(program, 6);
        // With six threads it depends on timing how many branches begin before the stop, so only
        // the ending and the balance of begun and ended are compared.
        QVERIFY(six->result.stopped);
        QCOMPARE(six->result.error.message, QStringLiteral("стоп в клон"));
        QCOMPARE(six->host->begun, six->host->ended);
    }

    void aStopEndsEveryBranch()
    {
        // From the fourth item on every branch runs until the run is
        // stopped; the fourth asks for the stop, and the host's checkpoint
        // then ends each running branch.
        const QString program = QStringLiteral(R"(х = ПАРАЛЕЛНО ЗА ВСЕКИ е В РЕДИЦА(1; 12)
  АКО е < 4
    ВЪРНИ е
  КРАЙ
  АКО е = 4
    ПРИКЛЮЧВАНЕ()
  КРАЙ
  н = 0
  ДОКАТО ИСТИНА
    н += 1
  КРАЙ
КРАЙ
х = „не стига дотук“)");
        for (int workers : {6, 1}) {
            // The barrier makes sure that six branches are running when the stop comes. One thread
            // must go without it.
            const auto run = runParallel(program, workers, workers == 6 ? 6 : 0);
            QVERIFY(run->result.cancelled);
            QVERIFY(run->host->barrierReached);
            QCOMPARE(run->host->begun, run->host->ended);
            // On one thread items 1 to 3 return, the fourth asks for the stop and ends in its own
            // endless loop, so exactly four begin. On six, threads freed by the short items may
            // take further ones before the stop, so only a lower bound is sure.
            if (workers == 1)
                QCOMPARE(run->host->begun, 4);
            else
                QVERIFY(run->host->begun >= 6);
            QVERIFY(run->host->lines().startsWith(QStringLiteral("начало 12\nкрай\n")));
            // Neither the block nor the line after it has set х: a cancelled run goes no further.
            QVERIFY(run->result.globals.value(QStringLiteral("х")).isNothing());
        }
    }

    void aFailingBranchCallEndsTheBlock()
    {
        // The host's failure is a run-time error of the ПАРАЛЕЛНО expression,
        // after the running branches ended and the block was closed.
        const QString program = QStringLiteral("а = 1\nх = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1; 2; 3]\n  ВЪРНИ е\nКРАЙ\n");
        const auto one = runParallel(program, 1, 0, 1);
        // Branch 1 has no lines because beginBranch threw before writing any, and branch 2 is
        // never tried. On six threads branch 2 may already have run, so the check there covers
        // only the error, the balance and the opening lines.
        QCOMPARE(one->outcome(),
                 QStringLiteral("начало 3\nкрай\nклон 0 от 3\nготов\nгрешка: Ред 2: клонът не тръгна\n"));
        const auto six = runParallel(program, 6, 0, 1);
        QCOMPARE(six->result.error.toString(), QStringLiteral("Ред 2: клонът не тръгна"));
        QCOMPARE(six->host->begun, six->host->ended);
        QVERIFY(six->host->lines().startsWith(QStringLiteral("начало 3\nкрай\n")));
    }

    void branchIdsAreNeverReused()
    {
        const auto run = runParallel(QStringLiteral(R"(а = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1; 2]
  ВЪРНИ [е]
КРАЙ
б = ПАРАЛЕЛНО ЗА ВСЕКИ е В [1; 2]
  ВЪРНИ [е]
КРАЙ
х = [а[1]; а[2]; б[1]; б[2]])"),
                                     6);
        QVERIFY(run->result.ok);
        std::set<int> owners;
        // Two blocks of two branches leave four lists, each still carrying the id of the branch
        // that made it. Ids given out by item index or by thread could repeat across the blocks
        // and make the set smaller than four.
        for (const Value& v : run->result.globals.value(QStringLiteral("х")).list()->items) {
            QVERIFY(v.list()->owner > 0);
            owners.insert(v.list()->owner);
        }
        QCOMPARE(int(owners.size()), 4);
    }
};

// Runs the tests with a core application, without a GUI. The moc file is included because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestParallel)
#include "tst_parallel.moc"
