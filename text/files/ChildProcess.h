#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <atomic>
#include <memory>

// One outside program run for file text, never waited for past a deadline or
// a set stop flag: a child that is late, silent too long or no longer wanted
// is killed. It is also killed when this process dies, so an abandoned one
// never runs on, and every child runs within maxMemoryBytes: a few kilobytes
// of hostile file can ask a reader for gigabytes. Used on one thread,
// without an event loop.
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
    };

    // How long a wait looks away from the stop flag at most.
    static constexpr int pollMs = 50;

    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    struct Output {
        QString file;            // standard output goes here when given,
        qint64 maxBytes = 0;     // else it is kept in output(), up to this (0: no bound)
        bool keepErrors = false; // the start of standard error, for errors()
        int quietMs = 0;         // above 0: a child that writes nothing to output() this long is late
    };

    // The most address space any child may take (RLIMIT_AS): past it its
    // allocations fail and it ends. Far above what poppler's tools or Qt PDF
    // take for the text of a real file (about 200 MB for 20,000 pages), and
    // low enough that a reader and this process together stay under half a
    // gigabyte.
    static constexpr qint64 maxMemoryBytes = 384ll * 1024 * 1024;

    void start(const QString& program, const QStringList& arguments, const Output& output);

    // The environment a child gets: this process's, without any variable
    // that may hold a secret (an API key, a token, a password, an agent's
    // socket). The children parse files that came from anywhere.
    static QProcessEnvironment environment();
    static bool holdsSecret(const QString& name);

    // Waits until the child ends, the deadline passes or the flag is set. A
    // child that did not exit with 0 and either said it was out of memory
    // (on the standard error kept with keepErrors) or was seen near the bound
    // ends with Memory.
    End wait(const QDeadlineTimer& deadline, const std::atomic<bool>* stop);
    void kill();

    bool exitedWithZero() const;
    // Standard output as it came, also from a child that was killed (up to
    // the output bound).
    const QByteArray& output() const { return m_output; }
    const QByteArray& errors() const { return m_errors; }

private:
    // Waits at most ms for the child to end. False while it still runs.
    bool waitSlice(int ms);
    End end() const;
    void drain();
    void setModifier();
    // The child's largest address space so far, while it runs.
    void sampleMemory();
    bool outOfMemory() const;

    static constexpr qsizetype maxErrorBytes = 4096;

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
};
