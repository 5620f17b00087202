#include "app/sessions/SessionsFileWriter.h"

#include "app/sessions/SessionJson.h"
#include "app/sessions/SessionMessages.h"
#include "services/files/KeptAside.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr mode_t fileBits = S_IRUSR | S_IWUSR;
// Held texts no session holds any more are dropped only past this much.
constexpr qint64 compactAboveBytes = 8 << 20;

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

void SessionsFileWriter::readFrom(const QString& path, const QList<Sessions::Session>& sessions,
                                  const QString& currentId, bool asRead, FileHandle file, HeldTexts held,
                                  const QList<SessionsFile::Span>& spans)
{
    m_path = path;
    m_currentId = currentId;
    m_order.clear();
    m_kept.clear();
    m_held = std::move(held);
    m_file = std::move(file);
    m_fileStamp = m_file.isOpen() ? FileStamp::of(m_file.fd()) : FileStamp::at(path);
    m_folder = FileStamp::at(folderOf(path));
    m_keptAside = {};
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const Sessions::Session& session = sessions.at(i);
        m_order.append(session.id);
        m_kept.insert(session.id, {session, m_held.isOpen() ? spans.value(i) : SessionsFile::Span(), {}});
    }
    // Two sessions with one id cannot both be kept: the file is written anew.
    m_fileCurrent = asRead && m_kept.size() == sessions.size();
}

bool SessionsFileWriter::fileUnchanged() const
{
    return m_file.isOpen() && FileStamp::of(m_file.fd()).sameAs(m_fileStamp);
}

bool SessionsFileWriter::holdsPath(const FileStamp& there) const
{
    if (m_file.isOpen())
        return fileUnchanged() && there.sameFile(m_fileStamp);
    return there.exists() ? there.sameAs(m_fileStamp) : !m_fileStamp.exists();
}

void SessionsFileWriter::closeToOthers()
{
    // Older versions left the file readable by others.
    if (m_file.isOpen() && m_fileStamp.owner == ::geteuid() && (m_fileStamp.mode & 07777) != fileBits
        && ::fchmod(m_file.fd(), fileBits) == 0)
        m_fileStamp.mode = (m_fileStamp.mode & ~mode_t(07777)) | fileBits;
}

QString SessionsFileWriter::write(const QString& path, const QList<Sessions::Session>& sessions,
                                  const QString& currentId, bool* wrote, QString* note)
{
    if (wrote)
        *wrote = false;
    const QString folder = folderOf(path);
    // Another program may have started on a new folder at this path: what is there is its own.
    if (path == m_path && m_folder.exists() && !FileStamp::at(folder).sameFile(m_folder))
        return SessionMessages::folderMoved.arg(QDir::toNativeSeparators(folder));
    const FileStamp there = FileStamp::at(path);
    const bool ours = path == m_path && holdsPath(there);
    QString told;
    if (!ours && there.isRegular() && there.size > 0 && !there.sameAs(m_keptAside)) {
        // Another program's file: kept as it is before this one goes over it.
        const KeptAside::Kept kept = KeptAside::keep(
            path, KeptAside::stem(path, QStringLiteral(".changed-"), QDateTime::currentDateTime()));
        if (kept.path.isEmpty())
            return SessionMessages::changedNotKept.arg(kept.error);
        m_keptAside = there;
        told = SessionMessages::changedKept.arg(QFileInfo(kept.path).fileName());
    } else if (!ours && path == m_path && !there.sameAs(m_keptAside)) {
        told = SessionMessages::emptiedRewritten;
    }
    if (ours)
        closeToOthers();

    // Texts copied from the file written last are checked to have stayed
    // as written; else they are made again.
    for (bool fromFile = ours;; fromFile = false) {
        QList<SessionsFile::Part> parts(sessions.size());
        QHash<QString, Kept> kept;
        kept.reserve(sessions.size());
        QList<QString> order;
        order.reserve(sessions.size());
        std::vector<qsizetype> toMake;
        bool same = ours && m_fileCurrent && currentId == m_currentId && sessions.size() == m_order.size();
        bool copiesFile = false;
        for (qsizetype i = 0; i < sessions.size(); ++i) {
            const Sessions::Session& session = sessions.at(i);
            same = same && m_order.at(i) == session.id;
            order.append(session.id);
            if (kept.contains(session.id)) { // a second session with one id: made, not kept
                same = false;
                toMake.push_back(i);
                continue;
            }
            const auto before = m_kept.constFind(session.id);
            if (before != m_kept.cend() && SessionJson::sameSaved(before->session, session)) {
                kept.insert(session.id, *before);
                if (before->held.isValid()) {
                    parts[i].copy = before->held;
                    parts[i].from = m_held.fd();
                } else if (fromFile && before->written.isValid()) {
                    parts[i].copy = before->written;
                    parts[i].from = m_file.fd();
                    copiesFile = true;
                }
            } else {
                same = false;
                kept.insert(session.id, {session, {}, {}});
            }
            if (!parts.at(i).copy.isValid())
                toMake.push_back(i);
        }
        if (same)
            return {};
        for (qsizetype i : toMake) {
            // Its text is only among the held texts: written from memory it would be lost.
            if (sessions.at(i).shelved)
                return SessionMessages::shelvedUncopied.arg(sessions.at(i).title);
        }

        SessionsFile::Part* place = parts.data(); // each worker fills its own
        QtConcurrent::blockingMap(
            toMake, [&](qsizetype i) { place[i].text = SessionsFile::sessionText(sessions.at(i)); });
        SessionsFile::Replaced replaced = SessionsFile::replace(path, parts, currentId);
        if (!replaced.error.isEmpty()) {
            // The old file is as it was: what it holds, and where, stays known.
            m_fileCurrent = false;
            return replaced.error;
        }
        if (copiesFile && !fileUnchanged())
            continue; // changed while it was copied from
        for (qsizetype i = 0; i < sessions.size(); ++i) {
            Kept& entry = kept[sessions.at(i).id];
            // Of two sessions with one id only the first's text is the kept one's.
            if (SessionJson::sameSaved(entry.session, sessions.at(i)))
                entry.written = replaced.spans.at(i);
        }
        m_path = path;
        m_currentId = currentId;
        m_order = std::move(order);
        m_kept = std::move(kept);
        m_file = std::move(replaced.file);
        m_fileStamp = FileStamp::of(m_file.fd());
        if (!m_file.isOpen())
            m_fileStamp = FileStamp::at(path);
        m_folder = FileStamp::at(folder);
        m_fileCurrent = true;
        compactHeld();
        if (wrote)
            *wrote = true;
        if (note)
            *note = told;
        return {};
    }
}

bool SessionsFileWriter::shelve(Sessions::Session& session)
{
    const auto kept = session.shelved ? m_kept.end() : m_kept.find(session.id);
    if (kept == m_kept.end() || !SessionJson::sameSaved(kept->session, session))
        return false;
    if (!kept->held.isValid()) {
        // Copied from the file only while it stays as written.
        if (!kept->written.isValid() || !fileUnchanged() || (!m_held.isOpen() && !m_held.open(m_path)))
            return false;
        const SessionsFile::Span held = m_held.appendFrom(m_file.fd(), kept->written);
        if (!held.isValid() || !fileUnchanged())
            return false;
        kept->held = held;
    }
    session = SessionJson::shelved(session);
    kept->session = session;
    return true;
}

bool SessionsFileWriter::unshelve(Sessions::Session& session, const SessionJson::ReadContext& context)
{
    const auto kept = session.shelved ? m_kept.find(session.id) : m_kept.end();
    if (kept == m_kept.end() || !kept->held.isValid())
        return false;
    const QByteArray text = m_held.read(kept->held);
    bool read = false;
    const QJsonObject object = SessionsFile::parsePart(text, &read);
    if (!read)
        return false;
    bool amended = false;
    Sessions::Session whole = SessionJson::fromJson(object, context, &amended);
    if (whole.id != session.id)
        return false;
    SessionJson::unshelve(whole, session);
    // The held text is the session as read: saves go on copying it.
    if (!amended && SessionJson::sameSaved(kept->session, session))
        kept->session = whole;
    session = std::move(whole);
    return true;
}

void SessionsFileWriter::compactHeld()
{
    qint64 live = 0;
    for (const Kept& kept : std::as_const(m_kept))
        live += kept.held.isValid() ? kept.held.length : 0;
    if (m_held.size() <= 2 * live + compactAboveBytes)
        return;
    HeldTexts fresh;
    if (!fresh.open(m_path))
        return;
    QHash<QString, SessionsFile::Span> moved;
    for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it) {
        if (!it->held.isValid())
            continue;
        const SessionsFile::Span span = fresh.appendFrom(m_held.fd(), it->held);
        if (!span.isValid())
            return; // the old ones stay
        moved.insert(it.key(), span);
    }
    for (auto it = moved.cbegin(); it != moved.cend(); ++it)
        m_kept[it.key()].held = it.value();
    m_held = std::move(fresh);
}
