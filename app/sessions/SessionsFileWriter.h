#pragma once

#include "app/sessions/Session.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>

// Writes sessions.json again and again as the list changes, serializing only
// the sessions that changed: each session's text is kept with a copy of the
// session it was made from, and made again only when the session no longer
// shares its saved data with that copy. Nothing is written while the list,
// its order and the current id are as the file holds them. Used from one
// thread at a time (the store's writing thread).
class SessionsFileWriter
{
public:
    // The file at `path` holds `sessions` with `currentId` as they were
    // read; `asRead` is false when reading amended or dropped anything, or
    // found no file, so that the next save writes it.
    void readFrom(const QString& path, const QList<Sessions::Session>& sessions, const QString& currentId,
                  bool asRead);

    // Makes the texts still missing, of the sessions as read, until `stop`
    // is set: the first save after a start then serializes only what changed.
    void prepare(const std::atomic<bool>& stop);

    // Writes the file when the list differs from what it holds. Empty on
    // success or when nothing was written, else the reason; `wrote`, when
    // given, tells which.
    QString write(const QString& path, const QList<Sessions::Session>& sessions, const QString& currentId,
                  bool* wrote = nullptr);

private:
    struct Kept {
        Sessions::Session session; // shares its data with the list's until that changes
        QByteArray text;           // empty until first needed
    };

    QString m_path;
    QString m_currentId;
    QList<QString> m_order; // of the ids, as in the file
    QHash<QString, Kept> m_kept;
    bool m_fileCurrent = false; // the file holds m_kept in m_order
};
