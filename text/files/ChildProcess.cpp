#include "text/files/ChildProcess.h"

#include "text/files/ReadingBudget.h"

#include <QElapsedTimer>
#include <QFile>

#include <csignal>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Words of a variable's name that mark what it holds as secret, whole or
// as the end of a word ("authToken").
bool isSecretWord(QStringView word)
{
    static const char* const words[] = {"KEY",  "KEYS", "TOKENS",     "SECRETS",     "PASSWD",
                                        "PASS", "AUTH", "CREDENTIAL", "CREDENTIALS", "PRIVATE"};
    static const char* const endings[] = {"APIKEY", "TOKEN", "SECRET", "PASSWORD"};
    for (const char* secret : words) {
        if (word.compare(QLatin1String(secret), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const char* ending : endings) {
        if (word.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

bool ChildProcess::holdsSecret(const QString& name)
{
    for (const QStringView word : QStringView(name).split(u'_')) {
        if (isSecretWord(word))
            return true;
    }
    return false;
}

QProcessEnvironment ChildProcess::environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList names = environment.keys();
    for (const QString& name : names) {
        if (holdsSecret(name))
            environment.remove(name);
    }
    return environment;
}

ChildProcess::ChildProcess(ReadingBudget& budget, qint64 memoryBytes)
    : m_budget(budget),
      m_memoryBytes(memoryBytes > 0 ? qMin(memoryBytes, budget.memoryBytes()) : budget.memoryBytes()),
      m_process(std::make_unique<QProcess>())
{
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessEnvironment(environment());
    setModifier();
    m_budget.attach(this);
}

void ChildProcess::setModifier()
{
#ifdef Q_OS_LINUX
    // Dies with the thread that started it: a quitting app leaves no reader
    // spinning on a hostile file behind it.
    const pid_t parent = getpid();
    const rlim_t bytes = rlim_t(m_memoryBytes);
    m_process->setChildProcessModifier([parent, bytes] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(127);
    });
#endif
}

void ChildProcess::sampleMemory()
{
#ifdef Q_OS_LINUX
    // The peak of the address space, which the kernel keeps while the child
    // lives: a child that dies at the bound has been seen close to it.
    QFile status(QStringLiteral("/proc/%1/status").arg(m_process->processId()));
    if (!status.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = status.readAll();
    const qsizetype at = text.indexOf("\nVmPeak:");
    if (at < 0)
        return; // gone, or a zombie
    const qsizetype end = text.indexOf('\n', at + 1);
    const qint64 kilobytes = text.mid(at + 8, end - at - 8).trimmed().split(' ').value(0).toLongLong();
    m_peakBytes = qMax(m_peakBytes, kilobytes * 1024);
#endif
}

qint64 ChildProcess::sampleCpu()
{
#ifdef Q_OS_LINUX
    // Only while the process object still holds it: a reaped child's id may
    // name another process by now. A zombie keeps its times until reaped.
    if (!m_started || m_process->state() == QProcess::NotRunning)
        return m_cpuMs;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process->processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return m_cpuMs;
    // "pid (name) state ppid ...": the name may hold blanks and brackets.
    // After it, the times in clock ticks: its own in user and system mode,
    // then those of the children it waited for (a shell's commands).
    const QByteArray line = stat.read(1024);
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 15)
        return m_cpuMs;
    qint64 ticks = 0;
    for (int field = 11; field <= 14; ++field)
        ticks += fields.at(field).toLongLong();
    static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    m_cpuMs = qMax(m_cpuMs, ticks * 1000 / qMax(ticksPerSecond, 1l));
#endif
    return m_cpuMs;
}

bool ChildProcess::outOfMemory() const
{
    if (!m_started || m_tooMuch || m_process->state() != QProcess::NotRunning)
        return false;
    if (m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0)
        return false;
    return m_saidOutOfMemory || m_peakBytes >= m_memoryBytes / 4 * 3;
}

ChildProcess::~ChildProcess()
{
    kill();
    m_budget.detach(this);
}

void ChildProcess::start(const QString& program, const QStringList& arguments, const Output& output)
{
    m_maxOutput = output.maxBytes;
    m_quietMs = output.quietMs;
    m_keepErrors = output.keepErrors;
    m_toFile = !output.file.isEmpty();
    if (m_toFile)
        m_process->setStandardOutputFile(output.file);
    // Warnings about a damaged file can run to megabytes: only the start is kept.
    if (!m_keepErrors)
        m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start(program, arguments, QIODevice::ReadOnly);
    m_started = m_process->waitForStarted(-1);
}

void ChildProcess::drain()
{
    if (m_keepErrors) {
        const QByteArray errors = m_process->readAllStandardError();
        m_errors += errors.left(maxErrorBytes - m_errors.size());
        // What C++ (std::bad_alloc) and poppler ("Out of memory") say as an
        // allocation fails, likely after megabytes of warnings.
        if (!m_saidOutOfMemory && !errors.isEmpty()) {
            const QByteArray seen = m_errorsEnd + errors;
            m_saidOutOfMemory = seen.contains("bad_alloc") || seen.contains("Out of memory")
                || seen.contains("out of memory");
            m_errorsEnd = seen.right(16);
        }
    }
    if (m_tooMuch || m_toFile)
        return;
    m_output += m_process->readAllStandardOutput();
    if (m_maxOutput > 0 && m_output.size() > m_maxOutput) {
        // What came within the bound stays: a reader may keep its pages.
        m_tooMuch = true;
        m_output.truncate(m_maxOutput);
        kill();
    }
}

bool ChildProcess::waitSlice(int ms)
{
    if (m_process->state() == QProcess::NotRunning) {
        drain();
        return true;
    }
    sampleMemory();
    sampleCpu();
    const bool ended = m_process->waitForFinished(ms);
    drain();
    return ended || m_process->state() == QProcess::NotRunning;
}

ChildProcess::End ChildProcess::wait()
{
    const QDeadlineTimer& deadline = m_budget.deadline();
    const std::atomic<bool>* stop = m_budget.stop();
    QElapsedTimer quiet;
    quiet.start();
    qsizetype seen = m_output.size();
    for (;;) {
        if (stop && stop->load()) {
            kill();
            return End::Stopped;
        }
        const qint64 left = deadline.isForever() ? pollMs : deadline.remainingTime();
        if (waitSlice(int(qBound<qint64>(0, left, qint64(pollMs)))))
            return end();
        if (m_output.size() != seen) {
            seen = m_output.size();
            quiet.restart();
        }
        if (m_budget.spent()) {
            kill();
            drain();
            return End::Spent;
        }
        if (deadline.hasExpired() || (m_quietMs > 0 && quiet.hasExpired(m_quietMs))) {
            kill();
            drain();
            return End::Late;
        }
    }
}

ChildProcess::End ChildProcess::end() const
{
    if (m_tooMuch)
        return End::TooMuch;
    if (outOfMemory())
        return End::Memory;
    if (!m_started || m_process->exitStatus() != QProcess::NormalExit)
        return End::Failed;
    return End::Exited;
}

void ChildProcess::kill()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    sampleCpu();
    m_process->kill();
    m_process->waitForFinished(1000);
}

bool ChildProcess::exitedWithZero() const
{
    return m_started && !m_tooMuch && m_process->state() == QProcess::NotRunning
        && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}
