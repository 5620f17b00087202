#include "text/files/ChildProcess.h"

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

ChildProcess::ChildProcess() : m_process(std::make_unique<QProcess>())
{
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessEnvironment(environment());
    setModifier(0);
}

void ChildProcess::limitMemory(qint64 bytes)
{
    setModifier(bytes);
}

void ChildProcess::setModifier(qint64 maxMemory)
{
#ifdef Q_OS_LINUX
    // Dies with the thread that started it: a quitting app leaves no reader
    // spinning on a hostile file behind it.
    const pid_t parent = getpid();
    m_process->setChildProcessModifier([parent, maxMemory] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        if (maxMemory > 0) {
            const rlimit limit{rlim_t(maxMemory), rlim_t(maxMemory)};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(127);
        }
    });
#else
    Q_UNUSED(maxMemory);
#endif
}

ChildProcess::~ChildProcess()
{
    kill();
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
    const bool ended = m_process->waitForFinished(ms);
    drain();
    return ended || m_process->state() == QProcess::NotRunning;
}

ChildProcess::End ChildProcess::wait(const QDeadlineTimer& deadline, const std::atomic<bool>* stop)
{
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
    if (!m_started || m_process->exitStatus() != QProcess::NormalExit)
        return End::Failed;
    return End::Exited;
}

void ChildProcess::kill()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->kill();
    m_process->waitForFinished(1000);
}

bool ChildProcess::exitedWithZero() const
{
    return m_started && !m_tooMuch && m_process->state() == QProcess::NotRunning
        && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}
