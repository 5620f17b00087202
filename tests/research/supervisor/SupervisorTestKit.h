/*
 * Lets a test run a real Supervisor thread whose agent roles give scripted answers. A test builds
 * a Run, adjusts its setup, hooks or saved memory, calls start() and finish(), and then reads the
 * event log, the saved memory and the recorded calls. ScriptedAgents records a role's call first
 * and then passes it to a replaceable hook; held() can wrap a hook so that it waits at a Latch.
 * Hooks must be in place before the thread starts, and the scripted agents belong to the
 * supervisor once make() has built it.
 */
#pragma once

// Runs of the supervisor with scripted agents: results chosen by the test,
// latches that hold a phase until the test lets it go, and an event log.

#include "research/agents/AgentContext.h"
#include "research/records/ContextMemory.h"
#include "research/records/Direction.h"
#include "research/supervisor/AgentCalls.h"
#include "research/supervisor/Supervisor.h"
#include "support/EventLog.h"
#include "support/TempHome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariantMap>
#include <QWaitCondition>

#include <functional>
#include <memory>

namespace SupervisorTestKit {

// Holds the thread that calls hold() until the test opens it.
class Latch
{
public:
    // Counts the caller and wakes waitHeld() before it sleeps. A latch never closes again, so
    // calls that come after open() go straight through.
    void hold()
    {
        QMutexLocker lock(&m_mutex);
        ++m_holders;
        m_changed.wakeAll();
        // A loop, because the wakeAll() of another arriving holder also ends the wait while the
        // latch is still closed.
        while (!m_open)
            m_changed.wait(&m_mutex);
    }
    // True once a thread is held (or has passed).
    bool waitHeld(int timeoutMs = 20000)
    {
        // The deadline is fixed once, so wake-ups in between do not lengthen the total wait.
        QDeadlineTimer deadline(timeoutMs);
        QMutexLocker lock(&m_mutex);
        // The count is never lowered, so a thread that has already passed still counts and the
        // test cannot miss it by asking late.
        while (m_holders == 0) {
            if (!m_changed.wait(&m_mutex, deadline))
                return false;
        }
        return true;
    }
    void open()
    {
        // The flag changes under the mutex, so a thread between its check of m_open and its wait
        // cannot miss the wake-up.
        QMutexLocker lock(&m_mutex);
        m_open = true;
        m_changed.wakeAll();
    }

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    int m_holders = 0;
    bool m_open = false;
};

// Wraps a hook so that it first waits at the latch; with `stoppable`, a
// stop requested meanwhile ends the call with Cancelled, as a client would.
template <typename Hook>
Hook held(Hook hook, Latch* latch, const Supervisor* stoppable = nullptr)
{
    // The hook is copied, but the latch and the supervisor are kept as plain pointers, so both
    // must outlive the last call of the wrapped hook.
    return [hook, latch, stoppable](const auto&... args) {
        latch->hold();
        // Checked only after the latch has opened, so that a stop requested while the call was
        // held is seen. Without a supervisor the hook runs in any case.
        if (stoppable && stoppable->stopRequested())
            throw Cancelled();
        return hook(args...);
    };
}

// A file where a folder is expected, so nothing can be written below it.
inline void blockFolder(const QString& path)
{
    // No folder may exist at the path yet, since a folder cannot be opened as a file for writing.
    // QVERIFY returns only from the function it stands in, which must therefore return void; a
    // failure is recorded here but does not by itself leave the calling test.
    QFile blocker(path);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
}

// The rationale is derived from the title, so a test can tell from either text which direction it
// is looking at.
inline Direction direction(const QString& title, const QString& query)
{
    Direction d;
    d.title = title;
    d.rationale = QStringLiteral("защото ") + title;
    d.query = query;
    d.value = 1.0;
    d.source = QStringLiteral("config");
    return d;
}

// The title is derived from the id, and oaUrl stays empty unless the test asks for a free work.
inline Work work(const QString& id, bool free = false)
{
    Work w;
    w.id = id;
    w.title = QStringLiteral("Труд ") + id;
    w.year = 2020;
    w.cited = 3;
    w.authors = {QStringLiteral("Иванов (БАН)")};
    if (free)
        w.oaUrl = QStringLiteral("https://example.org/") + id;
    return w;
}

// A hypothesis as the generation role returns it: no id, cycle or rating.
inline Hypothesis generated(const QString& title, const QString& direction)
{
    Hypothesis h;
    h.title = title;
    h.statement = title + QStringLiteral(" — твърдение");
    h.test = QStringLiteral("проверка: ") + title;
    h.direction = direction;
    h.origin = QStringLiteral("generation");
    return h;
}

// A hypothesis as a saved memory holds it, with id, status and rating already set, unlike the
// result of generated().
inline Hypothesis hypothesis(const QString& id, const QString& status, double elo)
{
    Hypothesis h;
    h.id = id;
    h.title = QStringLiteral("Хипотеза ") + id;
    h.statement = h.title;
    h.status = status;
    h.elo = elo;
    h.test = QStringLiteral("проверка на ") + id;
    // The same verdict as the scripted review gives, so that a hypothesis saved as reviewed does
    // not lack one.
    if (status == u"reviewed")
        h.verdict = QStringLiteral("accept");
    return h;
}

// The agent seam with scripted results. Every hook may be replaced before
// the run starts; calls are counted under a lock.
class ScriptedAgents : public AgentCalls
{
public:
    // Gives the same two directions whatever number is asked for. Their queries, alpha and beta,
    // end up in the ids of the scripted works.
    std::function<Agents::Configuration(const AgentContext&, int)> onConfigure = [](const AgentContext&, int) {
        Agents::Configuration config;
        config.preferences = {QStringLiteral("евтино")};
        config.directions = {direction(QStringLiteral("Посока А"), QStringLiteral("alpha")),
                             direction(QStringLiteral("Посока Б"), QStringLiteral("beta"))};
        return config;
    };
    // The work's id is built from the query, so the two default directions yield W-alpha and
    // W-beta, two separate works in the memory.
    std::function<Agents::Literature(const AgentContext&, const Direction&)> onLiterature =
        [](const AgentContext&, const Direction& d) {
            Agents::Literature found;
            found.queries = {d.query};
            found.total = 7;
            found.works = {work(QStringLiteral("W-") + d.query)};
            return found;
        };
    std::function<Agents::OverviewResult(const AgentContext&, const QList<Hypothesis>&)> onOverview =
        [](const AgentContext&, const QList<Hypothesis>&) {
            Agents::OverviewResult result;
            result.markdown = QStringLiteral("# Обзор\n\nТекст.\n");
            result.rows = {QVariantMap{{QStringLiteral("title"), QStringLiteral("Цел 1")},
                                       {QStringLiteral("hypothesis"), QStringLiteral("H1")},
                                       {QStringLiteral("expected"), QStringLiteral("резултат")}}};
            result.contacts = {QStringLiteral("Иванов — „Труд“ (2020)")};
            return result;
        };
    // One hypothesis per direction.
    std::function<Agents::GenerationResult(const AgentContext&, const Direction&, const Agents::Literature&, int,
                                           const Agents::GenerationRun&)>
        onGenerate = [](const AgentContext&, const Direction& d, const Agents::Literature&, int,
                        const Agents::GenerationRun&) {
            Agents::GenerationResult result;
            result.hypotheses = {generated(QStringLiteral("Хипотеза за ") + d.title, d.title)};
            result.levels = 1;
            result.trees = 1;
            return result;
        };
    std::function<Agents::ReviewResult(const AgentContext&, const Hypothesis&)> onReflect =
        [](const AgentContext&, const Hypothesis&) {
            Agents::ReviewResult review;
            review.verdict = QStringLiteral("accept");
            review.score = 7.5;
            review.summary = QStringLiteral("ясна и проверима");
            return review;
        };
    std::function<Agents::ProximityResult(const AgentContext&, const QList<Hypothesis>&)> onProximity =
        [](const AgentContext&, const QList<Hypothesis>&) { return Agents::ProximityResult(); };
    // A wins; a debate has two turns.
    std::function<Agents::MatchResult(const AgentContext&, const Hypothesis&, const Hypothesis&, bool)> onCompare =
        [](const AgentContext&, const Hypothesis& a, const Hypothesis&, bool debate) {
            Agents::MatchResult verdict;
            verdict.winner = a.id;
            verdict.rationale = QStringLiteral("по-силна обосновка");
            if (debate)
                verdict.turns = {QStringLiteral("A: за"), QStringLiteral("B: против")};
            return verdict;
        };
    // One variant of the parent.
    std::function<Agents::EvolutionResult(const AgentContext&, const Hypothesis&, const QList<Hypothesis>&, int)>
        onEvolve = [](const AgentContext&, const Hypothesis& parent, const QList<Hypothesis>&, int) {
            // The variant takes over the parent's direction and names the parent's id, but has no
            // id of its own yet, since generated() sets none.
            Agents::EvolutionResult result;
            Hypothesis variant = generated(QStringLiteral("Вариант на ") + parent.id, parent.direction);
            variant.origin = QStringLiteral("evolution:grounding");
            variant.parents = {parent.id};
            result.variants = {variant};
            return result;
        };
    std::function<Agents::MetaResult(const AgentContext&, const QStringList&)> onMetaReview =
        [](const AgentContext&, const QStringList&) { return Agents::MetaResult(); };
    // Echoes the title that was asked for, while the id is W-seed for every title.
    std::function<OpenAlex::WorksPage(const QString&)> onFindWork = [](const QString& title) {
        OpenAlex::WorksPage page;
        Work w = work(QStringLiteral("W-seed"));
        w.title = title;
        page.works = {w};
        return page;
    };

    // A configuration of directions with these titles (each its own query).
    void configureDirections(const QStringList& titles)
    {
        // The titles are captured by value, because the hook is called long after this function
        // has returned. The requested number of directions is ignored.
        onConfigure = [titles](const AgentContext&, int) {
            Agents::Configuration config;
            for (const QString& title : titles)
                config.directions.append(direction(title, title));
            return config;
        };
    }

    // Like the other role overrides, this one notes the call and only then runs the hook. The
    // mutex is free again by that time, so a hook that waits at a latch blocks neither the notes
    // of other threads nor calls(), and a hook that throws still leaves its call on record.
    Agents::Configuration configure(const AgentContext& ctx, int n) const override
    {
        note(QStringLiteral("configure %1").arg(n));
        return onConfigure(ctx, n);
    }
    Agents::Literature literature(const AgentContext& ctx, const Direction& d) const override
    {
        note(QStringLiteral("literature ") + d.title);
        return onLiterature(ctx, d);
    }
    Agents::OverviewResult overview(const AgentContext& ctx, const QList<Hypothesis>& top) const override
    {
        QStringList ids;
        for (const Hypothesis& h : top)
            ids.append(h.id);
        note(QStringLiteral("overview ") + ids.join(u','));
        return onOverview(ctx, top);
    }
    Agents::GenerationResult generate(const AgentContext& ctx, const Direction& d, const Agents::Literature& found,
                                      int count, const Agents::GenerationRun& run) const override
    {
        // An entry reads, for example, "generate alpha 4 ultra"; the first word names the role, so
        // tests can cut it off and compare it alone.
        note(QStringLiteral("generate %1 %2%3").arg(d.title).arg(count).arg(run.ultraLong ? " ultra" : ""));
        return onGenerate(ctx, d, found, count, run);
    }
    Agents::ReviewResult reflect(const AgentContext& ctx, const Hypothesis& h) const override
    {
        note(QStringLiteral("reflect ") + h.id);
        return onReflect(ctx, h);
    }
    Agents::ProximityResult proximity(const AgentContext& ctx, const QList<Hypothesis>& hyps) const override
    {
        note(QStringLiteral("proximity ") + ids(hyps));
        return onProximity(ctx, hyps);
    }
    Agents::MatchResult compare(const AgentContext& ctx, const Hypothesis& a, const Hypothesis& b,
                                bool debate) const override
    {
        // The multi-argument form fills the places in one pass, so a percent sign in an id cannot
        // be taken for a place. A debate between two hypotheses reads "compare H1 H2 debate".
        note(QStringLiteral("compare %1 %2%3").arg(a.id, b.id, debate ? " debate" : ""));
        return onCompare(ctx, a, b, debate);
    }
    Agents::EvolutionResult evolve(const AgentContext& ctx, const Hypothesis& parent, const QList<Hypothesis>& ranked,
                                   int seed) const override
    {
        note(QStringLiteral("evolve %1 %2").arg(parent.id).arg(seed));
        return onEvolve(ctx, parent, ranked, seed);
    }
    Agents::MetaResult metaReview(const AgentContext& ctx, const QStringList& notes) const override
    {
        note(QStringLiteral("meta ") + notes.join(u'|'));
        return onMetaReview(ctx, notes);
    }
    qint64 clockMs() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_clock;
    }
    void setClock(qint64 ms)
    {
        // A test may move the clock from its own thread while the supervisor reads it, hence the
        // lock on both sides.
        QMutexLocker lock(&m_mutex);
        m_clock = ms;
    }
    // From the `failSavesFrom`-th save on (1 = the first), the memory is not
    // written, as on a full disk; 0 never. Each save is noted as "save".
    int failSavesFrom = 0;
    static inline const QString diskFull = QStringLiteral("Паметта не може да се запише: няма място на диска");
    bool saveMemory(const ContextMemory& memory, const QString& path, QString* error) const override
    {
        // Noted before the outcome is known, so a failed save is in the list of calls too.
        note(QStringLiteral("save"));
        // Saves are counted only while failing is switched on. With failSavesFrom = 3 the first
        // two are written, and the third and every later one fail.
        if (failSavesFrom > 0 && ++m_saves >= failSavesFrom) {
            *error = diskFull;
            return false;
        }
        // The real save, so that the file on disk can be read back or resumed by another run.
        return AgentCalls::saveMemory(memory, path, error);
    }
    OpenAlex::WorksPage findWork(const AgentContext&, const QString& title) const override
    {
        note(QStringLiteral("findWork ") + title);
        return onFindWork(title);
    }

    static QString ids(const QList<Hypothesis>& hyps)
    {
        QStringList list;
        for (const Hypothesis& h : hyps)
            list.append(h.id);
        return list.join(u',');
    }

    QStringList calls() const
    {
        // Returns a copy made under the lock, so a test can also ask while the run is still adding
        // entries.
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    void note(const QString& call) const
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(call);
    }

    // Mutable, because the overridden methods are const and still have to record their calls.
    mutable QMutex m_mutex;
    mutable QStringList m_calls;
    mutable int m_saves = 0; // the supervisor thread's only
    qint64 m_clock = 0; // the phases' clock stands still unless a test moves it
};

// A memory that a run resumes: two directions, saved after `cycle` cycles.
inline ContextMemory resumable(int cycle)
{
    ContextMemory memory;
    memory.goal = QStringLiteral("Записана цел");
    // The directions are what makes the memory resumable; one that holds only a goal makes the run
    // start over.
    memory.directions = {direction(QStringLiteral("Посока А"), QStringLiteral("alpha")),
                         direction(QStringLiteral("Посока Б"), QStringLiteral("beta"))};
    memory.cycle = cycle;
    // No hypotheses are saved yet, so the numbering starts with H1.
    memory.nextId = 1;
    return memory;
}

// One supervisor over a temporary home, its scripted agents and its events.
class Run
{
public:
    // Both paths lie below the temporary home, but their folders are not created here. Without
    // parameters a run has one cycle.
    explicit Run(const QVariantMap& params = {{QStringLiteral("cycles"), 1}})
    {
        setup.params = params;
        setup.goal = QStringLiteral("Да се намали шумът в градските паркове");
        setup.memoryPath = home.filePath(QStringLiteral("memory/s1.json"));
        setup.outputDir = home.filePath(QStringLiteral("output/s1"));
        m_agents = std::make_unique<ScriptedAgents>();
        // This pointer stays usable after make() has handed the agents over, up to the deletion of
        // the supervisor.
        agents = m_agents.get();
    }
    // The supervisor is deleted before the members are destroyed, so the log and the temporary
    // home still exist while it goes.
    ~Run() { delete supervisor; }

    // Builds the supervisor; hooks and the setup are fixed from here on.
    Supervisor& make()
    {
        // To be called at most once: release() leaves m_agents empty, so a second supervisor would
        // get no agents.
        supervisor = new Supervisor(setup, std::unique_ptr<const AgentCalls>(m_agents.release()));
        // With no receiver object given, the lambda runs directly in the thread that emits the
        // event. It captures this, so a Run must not be moved or copied.
        QObject::connect(supervisor, &Supervisor::event, [this](const QVariantMap& e) { log.append(e); });
        return *supervisor;
    }
    Supervisor& start()
    {
        // A test that needs the supervisor's address before the thread starts, for example to pass
        // it to held(), calls make() itself first.
        if (!supervisor)
            make();
        supervisor->start();
        return *supervisor;
    }
    // Needs a started supervisor. False means that the thread was still running when the time was
    // up.
    bool finish(int timeoutMs = 20000) { return supervisor->wait(QDeadlineTimer(timeoutMs)); }

    ContextMemory savedMemory() const
    {
        // Read from the disk on every call, so it shows what a later run would find and not the
        // supervisor's own state.
        ContextMemory memory;
        memory.load(setup.memoryPath);
        return memory;
    }
    void writeMemory(const ContextMemory& memory) const { QVERIFY(memory.save(setup.memoryPath)); }
    // A resumable memory after `cycle` cycles that holds these hypotheses.
    void writeResumable(int cycle, const QList<Hypothesis>& hyps)
    {
        ContextMemory memory = resumable(cycle);
        memory.hyps = hyps;
        // Assumes ids from H1 upwards without gaps: one hypothesis gives 2, so the next new one
        // becomes H2 and repeats no id.
        memory.nextId = int(hyps.size()) + 1;
        writeMemory(memory);
    }

    // The log must hold at least one event.
    QString lastType() const { return log.last().value(QStringLiteral("type")).toString(); }

    TempHome home;
    Supervisor::Setup setup;
    ScriptedAgents* agents = nullptr; // owned by the supervisor once made
    Supervisor* supervisor = nullptr;
    EventLog log;

private:
    std::unique_ptr<ScriptedAgents> m_agents;
};

inline QString readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty string, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace SupervisorTestKit
