#pragma once

#include "app/sessions/SavePacing.h"
#include "app/sessions/Session.h"
#include "app/sessions/SessionJson.h"
#include "app/sessions/SessionsFile.h"
#include "app/sessions/SessionsFileWriter.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>

// The session list with its current session, and its file: loaded once,
// written 400 ms after the last change (or at once when asked), and however
// busy a run is, at most a second after the first change not yet written
// (longer only for a list so large that writing it takes long: see
// SavePacing), so that a crash loses seconds, never a session. The records
// are copied (cheaply, they are implicitly shared) into a list of the
// writer's own, so that a record held stays where it is, and written on a
// thread of the store's own, one write at a time, the newest last; only the
// sessions changed since the last write are serialized again, and nothing is
// written while nothing changed. A damaged file is kept aside, never
// overwritten, and the sessions still whole in it are read; it stays at its
// name until a save has put them there. A file another program changes,
// empties or removes is written again with every session the program holds
// (that program's file kept aside first), soon, also while nothing else
// changes. A failed save is reported in `status` and tried again at the
// next change. A data folder of another user is neither read nor written,
// nor one that has taken the place of the folder read. Called on the GUI
// thread only.
//
// A session that is neither current nor busy (see setBusy) is held
// shelved once its text as the file holds it is also in the program's own
// copy (HeldTexts): only what the session list shows stays in memory, saves
// copy its text from that copy, and it is read whole again before it is
// made current or handed out by byId. The file is read the same way: only
// the current session whole.
class SessionStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int saveDelayMs = SavePacing::quietMs;
    // The longest a change waits for its write to begin while changes keep
    // coming; the write itself then takes its time.
    static constexpr int longestWaitMs = SavePacing::longestWaitMs;

    explicit SessionStore(QObject* parent = nullptr);

    // How long the last write took; the next one rests nine times as long.
    qint64 lastWriteMs() const { return m_lastWriteMs; }

    // Fills the list from the file at `path`; when nothing is left, the list
    // holds `fallback` alone. The current session is the file's "current",
    // else the first.
    void load(const QString& path, const SessionJson::ReadContext& context,
              const Sessions::Session& fallback);

    // Sessions for which `busy` is true stay whole: their engines change them.
    void setBusy(std::function<bool(const QString& id)> busy) { m_busy = std::move(busy); }

    // Never empty after load; the current index is always valid, and the
    // current session whole. Other sessions may be shelved: the list is for
    // adding, removing and reading what the session list shows; a session
    // is changed through current(), whole() or byId().
    QList<Sessions::Session>& sessions() { return m_sessions; }
    const QList<Sessions::Session>& sessions() const { return m_sessions; }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    Sessions::Session& current() { return m_sessions[m_current]; }
    const Sessions::Session& current() const { return m_sessions.at(m_current); }
    // The first session with the id, read whole, or null; valid until the
    // list changes.
    Sessions::Session* byId(const QString& id);
    // The session at `index`, read whole.
    Sessions::Session& whole(int index);
    // The sessions whose run was going when the file was written: the
    // program ended before they did.
    const QSet<QString>& interrupted() const { return m_interrupted; }

    ~SessionStore() override;

    // Waits for a write under way, then writes what changed since; for the
    // end of the program. False when the file could not be written (see
    // `status`).
    bool save();
    // Starts writing the file now, without waiting.
    void saveSoon();
    // Writes the file 400 ms after the last call, or longestWaitMs after the
    // first call since the last write began, whichever is sooner (see
    // SavePacing); without waiting.
    void scheduleSave();
    // A write is scheduled or under way.
    // A change made while a write ran is still owed after that write ends,
    // until its report starts the next one.
    bool savePending() const
    {
        return m_saveTimer.isActive() || !m_writing.isFinished() || m_writeAgain || m_scheduleAgain;
    }

    // Empty while all is well; else a text for the interface.
    QString status() const;
    // Why the last write failed, in the system's words; empty after a good one.
    const QString& saveError() const { return m_saveError; }

signals:
    void statusChanged();

private:
    struct Written {
        QString error;
        QString note; // of a write that went well
        bool wrote = false;
        qint64 tookMs = 0;
    };

    void keepAsideIfNeeded(const SessionsFile::Read& read);
    void watchFile();
    void fileTouched();
    void report(const Written& result);
    void shelveIdle();
    void setProblem(QString* slot, const QString& text);
    void startWrite();
    void written();

    QString m_path;
    SessionJson::ReadContext m_context;
    std::function<bool(const QString& id)> m_busy;
    QList<Sessions::Session> m_sessions;
    QSet<QString> m_interrupted;
    int m_current = 0;
    QTimer m_saveTimer;
    QElapsedTimer m_owedSince;  // the first change no write has begun for
    QElapsedTimer m_sinceWrite; // since the last background write ended
    qint64 m_lastWriteMs = 0;   // how long it took
    QThreadPool m_writer;       // one thread: writes never overlap
    QFuture<Written> m_writing;
    QFutureWatcher<Written> m_watcher;
    QFileSystemWatcher m_fileWatcher;
    SessionsFileWriter m_fileWriter; // used by one write at a time
    bool m_writeAgain = false;       // asked to write at once while a write was under way
    bool m_scheduleAgain = false;    // the list changed while a write was under way
    int m_generation = 0;            // of the latest write, in the order they began
    int m_writingGeneration = 0;
    QString m_loadProblem;
    QString m_saveProblem;
    QString m_saveError;
    bool m_writable = true; // false while a damaged file could not be kept aside
};
