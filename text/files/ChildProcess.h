#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>

class ReadingBudget;

// One outside program run for file text, within the budget of the reading it
// serves: never waited for past the reading's deadline, its stop flag or
// its processor time; a child that is late, silent too long, no longer
// wanted or over the time is killed. It is also killed when this process
// dies, so an abandoned one never runs on, and it runs within an address
// space of its own share of the reading's memory: a few kilobytes of hostile
// file can ask a reader for gigabytes. Used on one thread, without an event
// loop.
class ChildProcess
{
public:
    enum class End {
        Exited,  // ran to its end; see exitedWithZero()
        Failed,  // could not start, or crashed
        Late,    // still running at the deadline, or silent too long; killed
        Stopped, // the stop flag was set; killed
        TooMuch, // wrote more than its output bound; killed
        Memory,  // ended by the memory bound
        Spent,   // the reading's processor time was spent; killed
    };

    // How long a wait looks away from the stop flag at most.
    static constexpr int pollMs = 50;

    // memoryBytes: the child's share of the budget's memory (all of it
    // when 0), the most address space it may take (RLIMIT_AS): past it its
    // allocations fail and it ends.
    explicit ChildProcess(ReadingBudget& budget, qint64 memoryBytes = 0);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    struct Output {
        QString file;            // standard output goes here when given,
        qint64 maxBytes = 0;     // else it is kept in output(), up to this (0: no bound)
        bool keepErrors = false; // the start of standard error, for errors()
        int quietMs = 0;         // above 0: a child that writes nothing to output() this long is late
    };

    void start(const QString& program, const QStringList& arguments, const Output& output);

    // The environment a child gets: this process's, without any variable
    // that may hold a secret (an API key, a token, a password, an agent's
    // socket). The children parse files that came from anywhere.
    static QProcessEnvironment environment();
    static bool holdsSecret(const QString& name);

    // Waits until the child ends, the reading's deadline passes, its stop
    // flag is set or its time is spent (by this child and the others of the
    // reading together). A child that did not exit with 0 and either said it
    // was out of memory (on the standard error kept with keepErrors) or was
    // seen near its bound ends with Memory.
    End wait();
    void kill();

    qint64 memoryBytes() const { return m_memoryBytes; }
    // The processor time the child has taken, as last seen: while it runs,
    // at every look of a wait (its last moments, up to pollMs, go unseen
    // once it is reaped).
    qint64 cpuMs() const { return m_cpuMs; }

    bool exitedWithZero() const;
    // Standard output as it came, also from a child that was killed (up to
    // the output bound).
    const QByteArray& output() const { return m_output; }
    const QByteArray& errors() const { return m_errors; }

private:
    friend class ReadingBudget;
    // Looks at the processor time of the child while it is there.
    qint64 sampleCpu();

    // Waits at most ms for the child to end. False while it still runs.
    bool waitSlice(int ms);
    End end() const;
    void drain();
    void setModifier();
    // The child's largest address space so far, while it runs.
    void sampleMemory();
    bool outOfMemory() const;

    static constexpr qsizetype maxErrorBytes = 4096;

    ReadingBudget& m_budget;
    const qint64 m_memoryBytes;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    QByteArray m_errors;
    qint64 m_maxOutput = 0;
    int m_quietMs = 0;
    bool m_keepErrors = false;
    bool m_toFile = false;
    bool m_started = false;
    bool m_tooMuch = false;
    bool m_saidOutOfMemory = false;
    QByteArray m_errorsEnd; // the last bytes of standard error, for words split between reads
    qint64 m_peakBytes = 0;
    qint64 m_cpuMs = 0;
};
