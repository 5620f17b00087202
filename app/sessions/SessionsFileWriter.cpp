#include "app/sessions/SessionsFileWriter.h"

#include "app/sessions/SessionJson.h"
#include "app/sessions/SessionsFile.h"

#include <QtConcurrent/QtConcurrentMap>

#include <vector>

void SessionsFileWriter::readFrom(const QString& path, const QList<Sessions::Session>& sessions,
                                  const QString& currentId, bool asRead)
{
    m_path = path;
    m_currentId = currentId;
    m_order.clear();
    m_kept.clear();
    for (const Sessions::Session& session : sessions) {
        m_order.append(session.id);
        m_kept.insert(session.id, {session, {}});
    }
    // Two sessions with one id cannot both be kept: the file is written anew.
    m_fileCurrent = asRead && m_kept.size() == sessions.size();
}

void SessionsFileWriter::prepare(const std::atomic<bool>& stop)
{
    for (auto it = m_kept.begin(); it != m_kept.end() && !stop; ++it) {
        if (it->text.isEmpty())
            it->text = SessionsFile::sessionText(it->session);
    }
}

QString SessionsFileWriter::write(const QString& path, const QList<Sessions::Session>& sessions,
                                  const QString& currentId, bool* wrote)
{
    if (wrote)
        *wrote = false;
    QList<QByteArray> texts(sessions.size());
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
            texts[i] = before->text;
        } else {
            same = false;
            kept.insert(session.id, {session, {}});
        }
        if (texts.at(i).isEmpty())
            toMake.push_back(i);
    }
    if (same)
        return {};

    QByteArray* place = texts.data(); // each worker fills its own
    QtConcurrent::blockingMap(toMake,
                              [&](qsizetype i) { place[i] = SessionsFile::sessionText(sessions.at(i)); });
    for (qsizetype i : toMake) {
        Kept& entry = kept[sessions.at(i).id];
        if (entry.text.isEmpty() && SessionJson::sameSaved(entry.session, sessions.at(i)))
            entry.text = texts.at(i);
    }
    const QString error = SessionsFile::replace(path, texts, currentId);
    m_path = path;
    m_currentId = currentId;
    m_order = std::move(order);
    m_kept = std::move(kept);
    m_fileCurrent = error.isEmpty();
    if (wrote)
        *wrote = error.isEmpty();
    return error;
}
