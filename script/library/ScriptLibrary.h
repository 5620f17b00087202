#pragma once

#include "script/frontend/Diagnostic.h"
#include "script/library/ScriptInfo.h"
#include "script/library/ScriptSnapshot.h"
#include "script/library/ScriptVersions.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Script {

namespace ScriptsFile {
struct Skipped;
} // namespace ScriptsFile

// Every script the program knows: the built-in ones from the resources and
// the user's own, kept with their earlier versions in scripts.json. Lives on
// the GUI thread; not locked. Built-in entries always stand before the user's.
class ScriptLibrary
{
public:
    using Version = ScriptVersion;

    struct Entry {
        QString id;
        QString text;
        bool builtin = false;
        QDateTime modified;      // UTC; invalid for built-in scripts
        QDateTime lastVersion;   // UTC; when the last earlier version was kept
        ScriptVersions versions; // newest first
        ScriptInfo info;         // header facts of `text`; per-entry fields left empty
    };

    // Built-in scripts' ids start with it; a user script never has one.
    static constexpr QLatin1String BuiltinPrefix{"builtin:"};
    static constexpr int MaxVersions = 20;
    static constexpr int DefaultVersionInterval = 120;

    explicit ScriptLibrary(const QString& path = QString());

    static QString myLibrary();
    static QString tasksLibrary();
    static QString functionsLibrary();

    // Catalogue.
    int loadBuiltins(const QString& folder);
    Entry& addBuiltin(const QString& id, const QString& text);
    static void parseHeader(Entry& entry);
    // Headers of many scripts at once, spread over threads of their own.
    static void parseHeaders(QList<Entry>& entries);
    void setTemplate(const QString& text) { m_template = text; }
    Entry* find(const QString& id);
    const Entry* find(const QString& id) const;
    bool isShadowed(const Entry& entry) const;
    ScriptInfo infoOf(const Entry& entry) const;
    QList<ScriptInfo> scripts() const;
    QStringList libraries() const;
    QList<ScriptInfo> scriptsIn(const QString& library) const;
    bool contains(const QString& id) const { return find(id) != nullptr; }
    ScriptInfo info(const QString& id) const;
    QString text(const QString& id) const;
    QList<Diagnostic> diagnostics(const QString& id) const;
    const Entry* findFunctions(const QString& includeName) const;
    QList<ScriptInfo> tasks() const;
    QString ownTask(const QString& id) const;
    const QList<Entry>& entries() const { return m_entries; }

    // Editing and versions.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setVersionInterval(int seconds) { m_versionInterval = seconds; }
    QDateTime now() const;
    QString uniqueName(const QString& base) const;
    QString create();
    QString createCopy(const QString& id);
    bool setText(const QString& id, const QString& text);
    // The same with the header facts of `text` already read (off the GUI
    // thread), and without writing the file: the caller writes it with
    // writeLater().
    bool setTextUnsaved(const QString& id, const QString& text, const ScriptInfo& header);
    static void pushVersion(Entry& entry);
    QList<Version> versions(const QString& id) const;
    bool restore(const QString& id, int index);
    bool remove(const QString& id);

    // Storage.
    void autosave();
    // False when the file could not be used. `message` (and lastError) tells
    // whatever the scientist must know, also after a load that succeeded
    // but had to mend the file: scripts given fresh ids, elements that hold
    // no script or scripts whose text cannot be read (left out), with the
    // name the original file was kept under.
    bool load(QString* message = nullptr);
    bool save(QString* message = nullptr);
    // A write of scripts.json as the library stands now, to run later on any
    // thread; its result and message are those of save(). Writes of one
    // library never overlap, and one taken earlier never replaces a later
    // one's file: it is then skipped and counts as done.
    using Write = std::function<bool(QString* message)>;
    Write writeLater() const;
    QString path() const { return m_path; }
    QString lastError() const { return m_lastError; }
    // The file lacks changes the library holds: the latest write that ran,
    // from save() or writeLater(), failed. Any thread.
    bool fileBehind() const;

    // Snapshots and new function libraries.
    bool snapshot(const QString& id, ScriptSnapshot* out, QString* error,
                  const QString& taskId = QString()) const;
    // The snapshot of `entry`, which may hold a text not stored yet, with its
    // includes resolved in this library.
    bool snapshotOf(const Entry& entry, ScriptSnapshot* out, QString* error,
                    const QString& taskId = QString()) const;
    QString createFunctions(const QString& name, const QString& description, const QString& code);

private:
    // Which entries the lists show: a built-in hidden by a user script of the
    // same name and kind is left out. One pass, so lists stay linear.
    QList<bool> visibility() const;
    // setText and setTextUnsaved: `header` as for replaceText.
    bool putText(const QString& id, const QString& text, const ScriptInfo* header);
    // Puts in a new text at `time`, keeping the old one as a version when
    // asked. Without `header` it reads the text's header and saves; with
    // the header facts already read, it saves nothing: the caller writes
    // the file itself.
    void replaceText(Entry& entry, const QString& text, const QDateTime& time, bool keepVersion,
                     const ScriptInfo* header = nullptr);
    // After the last built-in entry, ahead of the user's.
    Entry& insertBuiltin(Entry entry);
    // Gives the entry a new id and the current time, and appends it.
    Entry& appendUser(Entry entry);
    static QString freshId();
    // Moves (or, with `copy`, copies) scripts.json to its name plus ".bad-"
    // and the time, never over anything nor through a link at that name;
    // false, with saving blocked, when it can do neither.
    bool keepAside(bool copy, QString* asideName, QString* reason);
    void keepAside(const QString& message);
    // Keeps the file as read aside and writes the mended library.
    void mendLoaded(bool renamed, const ScriptsFile::Skipped& skipped);

    QString m_path;
    QList<Entry> m_entries;
    QString m_template;
    std::function<QDateTime()> m_clock;
    int m_versionInterval = DefaultVersionInterval;
    QString m_lastError;
    // Set when scripts.json could not be read or moved aside: saving then
    // would replace scripts the user still has on disk.
    QString m_saveBlocked;
    // The order of the writes, shared by the copies of a library: each takes
    // the next number, and only the latest taken is written.
    struct WriteOrder {
        QMutex mutex;
        quint64 taken = 0;
        quint64 written = 0; // the latest that landed
        quint64 failed = 0;  // the latest that did not
        bool run(quint64 number, bool ok)
        {
            (ok ? written : failed) = number;
            return ok;
        }
    };
    std::shared_ptr<WriteOrder> m_writes = std::make_shared<WriteOrder>();
};

} // namespace Script
