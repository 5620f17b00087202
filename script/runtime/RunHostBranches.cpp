// ПАРАЛЕЛНО blocks: each branch gets a call context of its own, so keys and
// random draws do not depend on threads or finishing order.
#include "script/runtime/RunHost.h"

#include "script/runtime/RunHostContext.h"
#include "script/runtime/RuntimeMessages.h"

#include <QMutexLocker>

namespace Script {

// Gives every branch of a parallel block its own key prefix and random state, hooks that state to
// the thread running the branch, and counts finished branches in the innermost work block. The
// thread-local pointer aims into m_branches, so beginParallel must fill the vector before
// beginBranch, and endParallel may clear it only once the branches have ended.
void MethodRunner::RunHost::beginParallel(int count)
{
    const int k = m_parallelBlocks++;
    m_branches.assign(size_t(qMax(0, count)), BranchState{});
    const quint64 seed = m_journal.seed();
    for (int i = 0; i < count; ++i) {
        BranchState& branch = m_branches[size_t(i)];
        // The block number keeps equal calls in successive blocks apart: branch 0 of the third
        // block gets "2.0|".
        branch.prefix = QStringLiteral("%1.%2|").arg(k).arg(i);
        // The state depends only on the seed and the position: in block 0, branches 0 and 1 mix in
        // 0x100000001 and 0x100000002.
        branch.rngState = seed ^ (((quint64(k + 1) << 32) | 1u) + quint64(i));
    }
    QMutexLocker lock(&m_runner->m_mutex);
    if (!m_work.isEmpty()) {
        m_work.last().done = 0;
        m_work.last().total = count;
    }
}

void MethodRunner::RunHost::endParallel()
{
    m_branches.clear();
}

void MethodRunner::RunHost::beginBranch(int index, int)
{
    RunHostContext::current = &m_branches.at(size_t(index));
}

void MethodRunner::RunHost::endBranch(int, const QString& error)
{
    RunHostContext::current = nullptr;
    // Held until the event is sent, after the runner's mutex is released, so progress leaves in
    // the order of the done counter.
    QMutexLocker ends(&m_branchMutex);
    QMutexLocker lock(&m_runner->m_mutex);
    if (m_work.isEmpty())
        return;
    WorkBlock& block = m_work.last();
    ++block.done;
    if (!error.isEmpty()) {
        // Errors of further branches join the section the first failure opened, as long as it is
        // still the last one.
        if (block.sections.isEmpty() || block.sections.last().heading != Messages::failedBranches)
            block.sections.append(DetailSection{Messages::failedBranches, QString(), {}, {}});
        block.sections.last().items.append(QVariantMap{{QStringLiteral("t"), error},
                                                       {QStringLiteral("sub"), QString()},
                                                       {QStringLiteral("lvl"), 0},
                                                       {QStringLiteral("bold"), false},
                                                       {QStringLiteral("cut"), false},
                                                       {QStringLiteral("tag"), QString()},
                                                       {QStringLiteral("tone"), QStringLiteral("cut")},
                                                       {QStringLiteral("val"), QString()}});
    }
    QVariantMap progress = makeEvent(QStringLiteral("progress"));
    progress.insert(QStringLiteral("node"), block.node);
    progress.insert(QStringLiteral("done"), block.done);
    progress.insert(QStringLiteral("total"), block.total);
    lock.unlock();
    send(progress);
}

} // namespace Script
