#include "app/sessions/SessionStore.h"

#include "app/sessions/SessionFiles.h"
#include "app/sessions/SessionMessages.h"
#include "app/sessions/SessionsFile.h"
#include "services/files/DataFolder.h"
#include "services/files/KeptAside.h"
#include "services/files/SaveFiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

SessionStore::SessionStore(QObject* parent) : QObject(parent)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &SessionStore::saveSoon);
    m_writer.setMaxThreadCount(1);
    connect(&m_watcher, &QFutureWatcher<Written>::finished, this, &SessionStore::written);
    connect(&m_fileWatcher, &QFileSystemWatcher::fileChanged, this, &SessionStore::fileTouched);
}

SessionStore::~SessionStore()
{
    m_writing.waitForFinished();
}

void SessionStore::load(const QString& path, const SessionJson::ReadContext& context,
                        const Sessions::Session& fallback)
{
    m_writing.waitForFinished();
    m_path = path;
    m_context = context;
    m_sessions.clear();
    m_interrupted.clear();
    SessionsFile::Read read;
    const QString refusal = DataFolder::contains(path) ? DataFolder::refusal() : QString();
    if (!refusal.isEmpty()) {
        // Someone else's folder: what it holds is not read, nothing is written to it.
        m_writable = false;
        setProblem(&m_loadProblem, SessionMessages::folderRefused.arg(refusal));
    } else {
        SaveFiles::removeLeftovers(path);
        read = SessionsFile::read(path, context, SessionsFile::Depth::Listed);
        keepAsideIfNeeded(read);
    }
    if (read.renamed > 0)
        qWarning("Сесии с повтарящ се идентификатор получиха нов: %d", read.renamed);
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
    m_fileWriter.readFrom(path, m_sessions, read.currentId, asRead, std::move(read.file),
                          std::move(read.held), read.spans);
    whole(m_current);
    watchFile();
}

void SessionStore::watchFile()
{
    // Another program that removes or changes the file while nothing else
    // changes gets it written again soon, not only at the next change.
    if (!m_writable || m_path.isEmpty())
        return;
    if (!m_fileWatcher.files().isEmpty())
        m_fileWatcher.removePaths(m_fileWatcher.files());
    if (QFileInfo::exists(m_path))
        m_fileWatcher.addPath(m_path);
}

void SessionStore::fileTouched()
{
    watchFile();
    // The write tells this program's own saves from another's change.
    scheduleSave();
}

void SessionStore::keepAsideIfNeeded(const SessionsFile::Read& read)
{
    if (!read.damaged && read.refused == 0)
        return;
    // Whatever the program could not take whole stays on disk untouched,
    // and at its name until a save has put the sessions read in its place.
    const KeptAside::Kept kept = KeptAside::keep(
        m_path, KeptAside::stem(m_path, QStringLiteral(".bad-"), QDateTime::currentDateTime()));
    if (kept.path.isEmpty()) {
        m_writable = false;
        setProblem(&m_loadProblem, SessionMessages::notKeptAside.arg(kept.error));
        return;
    }
    const QString name = QFileInfo(kept.path).fileName();
    QString problem;
    if (!read.damaged)
        problem = SessionMessages::refusedKept.arg(read.refused).arg(name);
    else if (read.sessions.isEmpty() && read.refused == 0)
        problem = SessionMessages::damagedKept.arg(name);
    else if (read.unread + read.refused > 0)
        problem =
            SessionMessages::damagedRead.arg(name).arg(read.sessions.size()).arg(read.unread + read.refused);
    else
        problem = SessionMessages::unexpectedRead.arg(name).arg(read.sessions.size());
    setProblem(&m_loadProblem, problem);
}

void SessionStore::setCurrentIndex(int index)
{
    Q_ASSERT(index >= 0 && index < m_sessions.size());
    whole(index);
    m_current = index;
}

Sessions::Session* SessionStore::byId(const QString& id)
{
    for (int i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions.at(i).id == id)
            return &whole(i);
    }
    return nullptr;
}

Sessions::Session& SessionStore::whole(int index)
{
    Sessions::Session& session = m_sessions[index];
    if (!session.shelved)
        return session;
    m_writing.waitForFinished(); // the writer is used by one thread at a time
    if (!m_fileWriter.unshelve(session, m_context)) {
        qWarning("Сесия %s не се прочита от файла със сесиите", qPrintable(session.id));
        setProblem(&m_loadProblem, SessionMessages::shelvedUnread.arg(session.title));
        session.shelved = false; // what is left of it is written from memory
    }
    return session;
}

void SessionStore::shelveIdle()
{
    for (int i = 0; i < m_sessions.size(); ++i) {
        Sessions::Session& session = m_sessions[i];
        if (i == m_current || session.shelved || Sessions::awaitsReply(session)
            || (m_busy && m_busy(session.id)))
            continue;
        // A run's last reported hypotheses are shown only while they are
        // newer than its saved memory (see Results): older, they need not wait.
        if (!session.liveHyps.isEmpty()) {
            const QFileInfo memory(SessionFiles::memoryPath(session.id));
            if (memory.exists() && memory.lastModified() >= session.liveAt)
                session.liveHyps.clear();
        }
        m_fileWriter.shelve(session);
    }
}

bool SessionStore::save()
{
    m_saveTimer.stop();
    m_owedSince.invalidate();
    m_writeAgain = false;
    m_scheduleAgain = false;
    m_writing.waitForFinished(); // an older list must not land after this one
    if (!m_writable || m_path.isEmpty() || m_sessions.isEmpty())
        return false;
    ++m_generation; // the background write's report, if still to come, is stale
    Written out;
    out.error = m_fileWriter.write(m_path, m_sessions, current().id, &out.wrote, &out.note);
    report(out);
    return out.error.isEmpty();
}

void SessionStore::report(const Written& result)
{
    if (!result.error.isEmpty())
        qWarning("Сесиите не могат да се запишат: %s", qPrintable(result.error));
    m_saveError = result.error;
    setProblem(&m_saveProblem,
               result.error.isEmpty() ? QString() : SessionMessages::saveFailed.arg(result.error));
    if (!result.note.isEmpty()) {
        qWarning("%s", qPrintable(result.note));
        setProblem(&m_loadProblem, result.note);
    }
    if (result.wrote)
        watchFile();
    if (result.error.isEmpty())
        shelveIdle();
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
    if (!m_writing.isFinished()) {
        m_scheduleAgain = true; // planned when the write under way ends
        return;
    }
    const qint64 since = m_sinceWrite.isValid() ? m_sinceWrite.elapsed() : std::numeric_limits<int>::max();
    const qint64 delay = SavePacing::delayMs(m_owedSince.elapsed(), m_lastWriteMs, since);
    m_saveTimer.start(int(std::min<qint64>(delay, std::numeric_limits<int>::max())));
}

void SessionStore::startWrite()
{
    m_owedSince.invalidate(); // what changes from now on waits anew
    m_writeAgain = false;
    m_scheduleAgain = false;
    if (!m_writable || m_path.isEmpty() || m_sessions.isEmpty())
        return;
    m_writingGeneration = ++m_generation;
    // The writer's own list of the records (which share their data): were it
    // to share this list, the next change would copy it away, and every
    // record the program holds would be left in the writer's copy.
    QList<Sessions::Session> sessions(m_sessions.cbegin(), m_sessions.cend());
    m_writing = QtConcurrent::run(
        &m_writer, [this, path = m_path, sessions = std::move(sessions), current = current().id] {
            QElapsedTimer took;
            took.start();
            Written out;
            out.error = m_fileWriter.write(path, sessions, current, &out.wrote, &out.note);
            out.tookMs = took.elapsed();
            return out;
        });
    m_watcher.setFuture(m_writing);
}

void SessionStore::written()
{
    if (m_writing.resultCount() == 0)
        return;
    const Written result = m_writing.result();
    m_lastWriteMs = result.tookMs;
    m_sinceWrite.start();
    if (m_writingGeneration != m_generation)
        return;
    report(result);
    if (m_writeAgain) {
        startWrite();
    } else if (m_scheduleAgain) {
        m_scheduleAgain = false;
        scheduleSave();
    }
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
