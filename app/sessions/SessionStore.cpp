#include "app/sessions/SessionStore.h"

#include "app/sessions/SessionMessages.h"
#include "app/sessions/SessionsFile.h"
#include "services/files/KeptAside.h"
#include "services/files/SaveFiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

SessionStore::SessionStore(QObject* parent) : QObject(parent)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &SessionStore::saveSoon);
    m_writer.setMaxThreadCount(1);
    connect(&m_watcher, &QFutureWatcher<QString>::finished, this, &SessionStore::written);
}

SessionStore::~SessionStore()
{
    m_stopPreparing = true;
    m_preparing.waitForFinished();
    m_writing.waitForFinished();
}

void SessionStore::load(const QString& path, const SessionJson::ReadContext& context,
                        const Sessions::Session& fallback)
{
    m_path = path;
    SaveFiles::removeLeftovers(path);
    SessionsFile::Read read = SessionsFile::read(path, context);
    if (read.renamed > 0)
        qWarning("Сесии с повтарящ се идентификатор получиха нов: %d", read.renamed);
    if (read.damaged || read.refused > 0) {
        // Whatever the program could not take whole stays on disk untouched.
        const KeptAside::Kept kept = KeptAside::move(
            path, KeptAside::stem(path, QStringLiteral(".bad-"), QDateTime::currentDateTime()));
        const QString& keptAs = kept.path;
        if (keptAs.isEmpty()) {
            m_writable = false;
            setProblem(&m_loadProblem, SessionMessages::notKeptAside.arg(kept.error));
        } else if (read.damaged) {
            setProblem(&m_loadProblem, SessionMessages::damagedKept.arg(QFileInfo(keptAs).fileName()));
        } else {
            setProblem(&m_loadProblem,
                       SessionMessages::refusedKept.arg(read.refused).arg(QFileInfo(keptAs).fileName()));
        }
    }
    m_stopPreparing = true;
    m_preparing.waitForFinished();
    m_writing.waitForFinished();
    m_stopPreparing = false;
    const bool asRead = read.found && !read.damaged && read.refused == 0 && read.renamed == 0
        && read.amended == 0 && !read.sessions.isEmpty();
    m_sessions = std::move(read.sessions);
    m_interrupted = std::move(read.interrupted);
    if (m_sessions.isEmpty())
        m_sessions.append(fallback);
    m_current = 0;
    for (int i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions.at(i).id == read.currentId) {
            m_current = i;
            break;
        }
    }
    m_fileWriter.readFrom(path, m_sessions, read.currentId, asRead);
    QTimer::singleShot(prepareDelayMs, this, &SessionStore::startPreparing);
}

void SessionStore::startPreparing()
{
    if (m_stopPreparing || !m_writing.isFinished())
        return; // a write makes the texts it needs
    m_preparing = QtConcurrent::run(&m_writer, [this] { m_fileWriter.prepare(m_stopPreparing); });
}

void SessionStore::setCurrentIndex(int index)
{
    Q_ASSERT(index >= 0 && index < m_sessions.size());
    m_current = index;
}

Sessions::Session* SessionStore::byId(const QString& id)
{
    for (Sessions::Session& session : m_sessions) {
        if (session.id == id)
            return &session;
    }
    return nullptr;
}

bool SessionStore::save()
{
    m_saveTimer.stop();
    m_owedSince.invalidate();
    m_writeAgain = false;
    m_stopPreparing = true;
    m_preparing.waitForFinished();
    m_writing.waitForFinished(); // an older list must not land after this one
    if (!m_writable || m_path.isEmpty() || m_sessions.isEmpty())
        return false;
    ++m_generation; // the background write's report, if still to come, is stale
    const QString error = m_fileWriter.write(m_path, m_sessions, current().id);
    if (!error.isEmpty())
        qWarning("Сесиите не могат да се запишат: %s", qPrintable(error));
    m_saveError = error;
    setProblem(&m_saveProblem, error.isEmpty() ? QString() : SessionMessages::saveFailed.arg(error));
    return error.isEmpty();
}

void SessionStore::saveSoon()
{
    m_saveTimer.stop();
    if (!m_writing.isFinished())
        m_writeAgain = true;
    else
        startWrite();
}

void SessionStore::scheduleSave()
{
    if (!m_owedSince.isValid())
        m_owedSince.start();
    const qint64 left = longestWaitMs - m_owedSince.elapsed();
    m_saveTimer.start(int(std::clamp<qint64>(left, 0, saveDelayMs)));
}

void SessionStore::startWrite()
{
    m_owedSince.invalidate(); // what changes from now on waits anew
    m_writeAgain = false;
    m_stopPreparing = true; // queued behind it on the one thread
    if (!m_writable || m_path.isEmpty() || m_sessions.isEmpty())
        return;
    m_writingGeneration = ++m_generation;
    m_writing =
        QtConcurrent::run(&m_writer, [this, path = m_path, sessions = m_sessions, current = current().id] {
            return m_fileWriter.write(path, sessions, current);
        });
    m_watcher.setFuture(m_writing);
}

void SessionStore::written()
{
    if (m_writingGeneration != m_generation || m_writing.resultCount() == 0)
        return;
    const QString error = m_writing.result();
    if (!error.isEmpty())
        qWarning("Сесиите не могат да се запишат: %s", qPrintable(error));
    m_saveError = error;
    setProblem(&m_saveProblem, error.isEmpty() ? QString() : SessionMessages::saveFailed.arg(error));
    if (m_writeAgain)
        startWrite();
}

QString SessionStore::status() const
{
    return m_saveProblem.isEmpty() ? m_loadProblem : m_saveProblem;
}

void SessionStore::setProblem(QString* slot, const QString& text)
{
    if (*slot == text)
        return;
    const QString before = status();
    *slot = text;
    if (status() != before)
        emit statusChanged();
}
