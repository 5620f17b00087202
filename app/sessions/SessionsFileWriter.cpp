#include "app/sessions/SessionsFileWriter.h"

#include "app/sessions/SessionJson.h"

#include "app/sessions/SessionMessages.h"

#include <QtConcurrent/QtConcurrentMap>

#include <cerrno>
#include <unistd.h>

#include <vector>

void SessionsFileWriter::readFrom(const QString& path, const QList<Sessions::Session>& sessions,
                                  const QString& currentId, bool asRead,
                                  const QList<SessionsFile::Span>& spans, FileHandle file)
{
    m_path = path;
    m_currentId = currentId;
    m_order.clear();
    m_kept.clear();
    holdFile(std::move(file));
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const Sessions::Session& session = sessions.at(i);
        m_order.append(session.id);
        m_kept.insert(session.id, {session, m_file.isOpen() ? spans.value(i) : SessionsFile::Span()});
    }
    // Two sessions with one id cannot both be kept: the file is written anew.
    m_fileCurrent = asRead && m_kept.size() == sessions.size();
}

void SessionsFileWriter::holdFile(FileHandle file)
{
    m_file = std::move(file);
    if (m_file.isOpen() && ::fstat(m_file.fd(), &m_fileStamp) != 0)
        m_file.reset();
}

bool SessionsFileWriter::fileUnchanged() const
{
    struct stat now;
    return m_file.isOpen() && ::fstat(m_file.fd(), &now) == 0 && now.st_size == m_fileStamp.st_size
        && now.st_mtim.tv_sec == m_fileStamp.st_mtim.tv_sec
        && now.st_mtim.tv_nsec == m_fileStamp.st_mtim.tv_nsec;
}

QString SessionsFileWriter::write(const QString& path, const QList<Sessions::Session>& sessions,
                                  const QString& currentId, bool* wrote)
{
    if (wrote)
        *wrote = false;
    const bool canCopy = fileUnchanged();
    QList<SessionsFile::Part> parts(sessions.size());
    QHash<QString, Kept> kept;
    kept.reserve(sessions.size());
    QList<QString> order;
    order.reserve(sessions.size());
    std::vector<qsizetype> toMake;
    bool same =
        m_fileCurrent && path == m_path && currentId == m_currentId && sessions.size() == m_order.size();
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
            parts[i].copy = canCopy ? before->span : SessionsFile::Span();
        } else {
            same = false;
            kept.insert(session.id, {session, {}});
        }
        if (!parts.at(i).copy.isValid())
            toMake.push_back(i);
    }
    if (same)
        return {};
    for (qsizetype i : toMake) {
        // Its text is only in the file: written from memory it would be lost.
        if (sessions.at(i).shelved)
            return SessionMessages::shelvedUncopied.arg(sessions.at(i).title);
    }

    SessionsFile::Part* place = parts.data(); // each worker fills its own
    QtConcurrent::blockingMap(
        toMake, [&](qsizetype i) { place[i].text = SessionsFile::sessionText(sessions.at(i)); });
    SessionsFile::Replaced replaced = SessionsFile::replace(path, parts, m_file.fd(), currentId);
    if (!replaced.error.isEmpty()) {
        // The old file is as it was: what it holds, and where, stays known.
        m_fileCurrent = false;
        return replaced.error;
    }
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        Kept& entry = kept[sessions.at(i).id];
        // Of two sessions with one id only the first's text is the kept one's.
        if (SessionJson::sameSaved(entry.session, sessions.at(i)))
            entry.span = replaced.spans.at(i);
    }
    m_path = path;
    m_currentId = currentId;
    m_order = std::move(order);
    m_kept = std::move(kept);
    holdFile(std::move(replaced.file));
    m_fileCurrent = true;
    if (wrote)
        *wrote = true;
    return {};
}

SessionsFileWriter::Kept* SessionsFileWriter::inFile(const QString& id)
{
    const auto kept = m_kept.find(id);
    return kept != m_kept.end() && kept->span.isValid() && fileUnchanged() ? &*kept : nullptr;
}

bool SessionsFileWriter::shelve(Sessions::Session& session)
{
    Kept* kept = session.shelved ? nullptr : inFile(session.id);
    if (!kept || !SessionJson::sameSaved(kept->session, session))
        return false;
    session = SessionJson::shelved(session);
    kept->session = session;
    return true;
}

bool SessionsFileWriter::unshelve(Sessions::Session& session, const SessionJson::ReadContext& context)
{
    Kept* kept = session.shelved ? inFile(session.id) : nullptr;
    if (!kept)
        return false;
    QByteArray text(kept->span.length, Qt::Uninitialized);
    for (qint64 at = 0; at < text.size();) {
        const ssize_t got =
            ::pread(m_file.fd(), text.data() + at, size_t(text.size() - at), kept->span.offset + at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
    }
    bool read = false;
    const QJsonObject object = SessionsFile::parsePart(text, &read);
    if (!read)
        return false;
    bool amended = false;
    Sessions::Session whole = SessionJson::fromJson(object, context, &amended);
    if (whole.id != session.id)
        return false;
    SessionJson::unshelve(whole, session);
    // The file holds it as read: saves go on copying its text.
    if (!amended && SessionJson::sameSaved(kept->session, session))
        kept->session = whole;
    session = std::move(whole);
    return true;
}
