// ПАРАЛЕЛНО blocks: the body runs once per item on branch copies of the
// interpreter, several items at a time on threads of the block's own, and the
// results come back in item order.
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/NumberRules.h"
#include "script/interpreter/ValueOps.h"

#include <QThread>

#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace Script {

using namespace InterpreterMessages;

namespace {

// Branch ids of the whole process: never 0, never used twice.
int nextBranchId()
{
    static std::atomic<int> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

constexpr qsizetype branchStackSize = 0x1000000;

} // namespace

// A text shared by several threads has one reference count that every copy
// on every thread changes, and the cores then take turns at its cache line:
// six branches copying the same literal ran at a fraction of the speed of
// one. Each worker copies a text of the tree the first time it needs it and
// shares that copy with no other thread.
struct TreeWalker::TreeTexts {
    std::unordered_map<const QChar*, QString> copies;
};

const QString& TreeWalker::workerText(const QString& text) const
{
    if (text.isEmpty())
        return text;
    auto [at, added] = m_treeTexts->copies.try_emplace(text.constData());
    if (added)
        at->second = QString(text.constData(), text.size());
    // Two texts of the tree that share characters but not their length.
    if (at->second.size() != text.size())
        return text;
    return at->second;
}

struct TreeWalker::ParallelBlock {
    const ParallelExpr& expr;
    const std::vector<Value>& items;
    const int count;
    // Whether the branches run on threads of the block's own.
    bool threaded = false;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    // Counted by each worker thread as its last act: the release that makes
    // its slots visible to the calling thread, whatever the thread library
    // does when it is waited for.
    std::atomic<int> finished{0};
    // Each slot is written only by the worker that took its index and read
    // only after every worker has ended.
    std::vector<Value> results;
    std::vector<char> succeeded;
    std::vector<QString> errors;
    std::mutex failureLock;
    std::exception_ptr failure;

    ParallelBlock(const ParallelExpr& e, const std::vector<Value>& list)
        : expr(e), items(list), count(int(list.size())), results(list.size()), succeeded(list.size(), 0),
          errors(list.size())
    {}

    void fail(std::exception_ptr error)
    {
        stop.store(true, std::memory_order_release);
        std::lock_guard<std::mutex> lock(failureLock);
        if (!failure)
            failure = std::move(error);
    }
};

std::vector<Value> TreeWalker::parallelItems(const ParallelExpr& e)
{
    if (!e.counted)
        return iterationItems(eval(*e.items), e, u"ПАРАЛЕЛНО ЗА ВСЕКИ");
    const CountedRange range = countedRange(*e.from, *e.to, e.step.get(), e);
    std::vector<Value> items;
    if (!(range.count > 0))
        return items;
    const qint64 count = rangeLength(e, range.count);
    items.reserve(size_t(count));
    for (qint64 k = 0; k < count; ++k)
        items.emplace_back(NumberRules::rangeValue(range.from, range.step, double(k)));
    return items;
}

int TreeWalker::parallelWorkers(const ParallelExpr& e, qint64 count)
{
    int workers = 1;
    try {
        workers = std::max(m_host->parallelism(), 1);
    } catch (const HostError& failure) {
        convertHostError(failure, e);
    }
    workers = int(std::min<qint64>(workers, count));
    if (e.atOnce) {
        const double g = number(eval(*e.atOnce), *e.atOnce, QStringLiteral("НАВЕДНЪЖ"));
        if (!(g >= 1) || !NumberRules::isWhole(g))
            throw runtimeError(*e.atOnce, atOnceWhole);
        workers = int(std::min<double>(workers, std::min(std::round(g), 1e6)));
    }
    return workers;
}

Value TreeWalker::evalParallel(const ParallelExpr& e)
{
    notInBranch(e, u"ПАРАЛЕЛНО");
    const std::vector<Value> items = parallelItems(e);
    const int workers = parallelWorkers(e, qint64(items.size()));
    ParallelBlock block(e, items);

    try {
        m_host->beginParallel(block.count);
    } catch (const HostError& failure) {
        convertHostError(failure, e);
    }
    try {
        block.threaded = workers > 1;
        if (workers <= 1) {
            runBranches(block);
        } else {
            std::vector<std::unique_ptr<QThread>> threads;
            threads.reserve(size_t(workers));
            try {
                for (int i = 0; i < workers; ++i) {
                    std::unique_ptr<QThread> thread(QThread::create([this, &block] {
                        runBranches(block);
                        block.finished.fetch_add(1, std::memory_order_release);
                    }));
                    thread->setStackSize(uint(branchStackSize));
                    thread->start(QThread::InheritPriority);
                    threads.push_back(std::move(thread));
                }
            } catch (...) {
                block.fail(std::current_exception());
            }
            // The calling thread runs no branch; it waits for every worker.
            for (auto& thread : threads)
                thread->wait();
            block.finished.load(std::memory_order_acquire);
        }
    } catch (...) {
        // endParallel follows beginParallel whatever happens in between.
        try {
            m_host->endParallel();
        } catch (...) {
        }
        throw;
    }
    try {
        m_host->endParallel();
        if (block.failure)
            std::rethrow_exception(block.failure);
    } catch (const HostError& failure) {
        // A failed host call of a branch (its start or end) continues from
        // the block, as any host failure does from the expression that
        // called it.
        convertHostError(failure, e);
    }

    auto list = makeList(m_branchId);
    for (int i = 0; i < block.count; ++i) {
        if (block.succeeded[size_t(i)])
            list->items.push_back(std::move(block.results[size_t(i)]));
    }
    if (block.count > 0 && list->items.empty())
        throw runtimeError(e, allBranchesFailed.arg(block.errors.front()));
    return list;
}

void TreeWalker::runBranches(ParallelBlock& block)
{
    TreeTexts texts;
    for (;;) {
        const int i = block.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= block.count || block.stop.load(std::memory_order_acquire))
            return;
        try {
            m_host->checkpoint();
            m_host->beginBranch(i, block.count);
        } catch (...) {
            block.fail(std::current_exception());
            return;
        }
        std::exception_ptr failure;
        {
            TreeWalker branch(*this, nextBranchId());
            if (block.threaded)
                branch.m_treeTexts = &texts;
            try {
                block.results[size_t(i)] = branch.runBranchBody(block.expr, block.items[size_t(i)]);
                block.succeeded[size_t(i)] = 1;
            } catch (const RuntimeError& error) {
                block.errors[size_t(i)] = error.diagnostic.toString();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        try {
            m_host->endBranch(i, block.errors[size_t(i)]);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        if (failure) {
            block.fail(failure);
            return;
        }
    }
}

} // namespace Script
