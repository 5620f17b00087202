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
// never runs on; it may be given a bound on its memory. Used on one thread,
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

    // The most address space the child may take (RLIMIT_AS): past it its
    // allocations fail and it ends. Set before start().
    void limitMemory(qint64 bytes);

    void start(const QString& program, const QStringList& arguments, const Output& output);

    // The environment a child gets: this process's, without any variable
    // that may hold a secret (an API key, a token, a password, an agent's
    // socket). The children parse files that came from anywhere.
    static QProcessEnvironment environment();
    static bool holdsSecret(const QString& name);

    // Waits until the child ends, the deadline passes or the flag is set.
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
    void setModifier(qint64 maxMemory);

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
};
