#pragma once

#include "script/frontend/Diagnostic.h"
#include "script/frontend/Schema.h"
#include "script/library/ScriptInfo.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Script {
class ScriptLibrary;
}
class QQuickTextDocument;
class RowModel;
template <typename Row>
class RowList;
struct ScriptListRow;

Q_MOC_INCLUDE("app/models/RowModel.h")

// The interface's way into the script library: lists, info records, texts,
// checks and diagrams of scripts, and the operations on user scripts. Lives
// on the GUI thread; checks run on the global thread pool, can be cancelled
// and report back here, so the interface never waits on one. No exception
// leaves it: failures come back as false, empty values or {"ok": false}.
class ScriptStore : public QObject
{
    Q_OBJECT
    // The script list's rows, library by library: each library's header, and
    // its scripts or the line that it has none. Kept up to date in place
    // from the first read on.
    Q_PROPERTY(RowModel* scriptList READ scriptList CONSTANT)
    // The methods library by library, [{name, scripts: [info]}], for the
    // menu of new research. Announced apart from `changed`: the menu is built
    // again only when it would show one of its methods differently, not after
    // every save; a change of what it does not show (how many errors, when
    // saved, the versions) is not announced.
    Q_PROPERTY(QVariantList methods READ methods NOTIFY methodsChanged)
    // Counts the changes: a binding that reads it is evaluated again after
    // each, without the lists being made for it.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    // What the scientist must know about scripts.json: scripts kept aside or
    // renamed at load, or the latest failed save; empty while all is well.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    // A task check: the task's text and a function that tells when to give up.
    using TaskCheck = std::function<QVariantMap(const QString& text, const std::function<bool()>& cancelled)>;

    // How long an edit waits for more typing before it is written, and the
    // longest it waits however steady the typing.
    static constexpr int EditDelayMs = 350;
    static constexpr int LongestEditWaitMs = 1000;
    // How often a write that failed (a full disk) is tried again until it lands.
    static constexpr int RetryWriteMs = 5000;

    explicit ScriptStore(QObject* parent = nullptr);
    // Over a library of the caller's (tests).
    explicit ScriptStore(Script::ScriptLibrary* library, QObject* parent = nullptr);
    ~ScriptStore() override;

    // The one library of the process, made on first use and never destroyed.
    static Script::ScriptLibrary& library();

    static QVariantMap infoMap(const Script::ScriptInfo& info);
    static QVariantList diagnosticsList(const QList<Script::Diagnostic>& diagnostics);
    static QVariantMap schemaMap(const Script::Schema& schema);
    static QString readDataFile(const QUrl& url, QString* name, QString* error);

    QVariantList methods() const;
    RowModel* scriptList() const;
    int revision() const { return m_revision; }
    QString notice() const { return m_notice; }

    Q_INVOKABLE bool contains(const QString& id) const;
    Q_INVOKABLE QVariantMap info(const QString& id) const;
    Q_INVOKABLE QString text(const QString& id);
    Q_INVOKABLE QVariantList diagnostics(const QString& id);
    Q_INVOKABLE QVariantMap schema(const QString& id) const;
    Q_INVOKABLE QString create();
    Q_INVOKABLE QString createCopy(const QString& id);
    Q_INVOKABLE bool setText(const QString& id, const QString& text);
    Q_INVOKABLE bool remove(const QString& id);
    Q_INVOKABLE QVariantList versions(const QString& id);
    Q_INVOKABLE bool restore(const QString& id, int index);
    Q_INVOKABLE QVariantList tasks() const;
    Q_INVOKABLE QString ownTask(const QString& id) const;
    Q_INVOKABLE void checkTask(const QString& id);
    Q_INVOKABLE bool checking(const QString& id) const;
    Q_INVOKABLE QVariantMap describeData(const QUrl& url) const;
    Q_INVOKABLE QVariantMap saveAsFunctions(const QString& name, const QString& description,
                                            const QString& code);

    // Typing in the editor: the edit is kept with its script's id and written
    // after a pause, after LongestEditWaitMs of steady typing, or at once
    // before anything else reads or changes the library, so it never lands
    // in another script and is never lost. It goes to disk as soon as it is
    // taken; its header is read with its checks off the GUI thread, and the
    // change is announced with them, in one turn of the event loop.
    Q_INVOKABLE void editText(const QString& id, const QString& text);
    // The same for an editor's document, whose text is read only when it is
    // written: a keystroke costs nothing however long the script.
    Q_INVOKABLE void editDocument(const QString& id, QQuickTextDocument* document);
    // The editor of the pending edit is going: its text is read now and
    // written with the next save. Announces nothing.
    Q_INVOKABLE void keepEditedText();
    Q_INVOKABLE void flushEdits();
    // Checks the stored text in the background; the answer is scriptChecked.
    // A newer check or edit of the same script cancels the older check.
    Q_INVOKABLE void checkScript(const QString& id);

    void setTaskCheck(TaskCheck check) { m_taskCheck = std::move(check); }

signals:
    void changed();
    void methodsChanged();
    void taskChecked(const QString& id, const QVariantMap& result);
    void checkingChanged();
    // The checks of the stored text of `id`. `current` when nothing was typed
    // into the script since that text was taken: its marks lie on the text
    // the editor shows.
    void scriptChecked(const QString& id, const QVariantList& diagnostics, bool current);
    void noticeChanged();

private:
    using CancelFlag = std::shared_ptr<std::atomic_bool>;
    struct LiveChecking {
        CancelFlag cancelled;
        bool typedSince = false; // an edit of the script came after its text was taken
    };

    Script::ScriptLibrary& lib() const;
    void announceChange();
    void keepEdit(const QString& id);
    QString pendingText() const;
    struct Edit {
        QString id;
        QString text;
    };
    // The edit waiting to be written, taken: none when none waits or its
    // document went with its editor.
    std::optional<Edit> takePending();
    // The pause after typing, or the longest wait: the edit is stored and
    // written at once, with the header of the text it replaces until its
    // check has read its own.
    void saveEdits();
    // The library's text of `id` replaced at once and announced.
    bool writeNow(const QString& id, const QString& text);
    void startCheck(const QString& id);
    void settleHeaders();
    // Quitting (as the event loop ends, before any window goes): what was
    // typed is written at once and quietly, and the checks under way are
    // let go, so nothing reaches a scene being torn down.
    void writeForQuit();
    void writeInBackground();
    // After a write: while the file lacks what the library holds, the
    // failure is the notice and the write is tried again; once it lands the
    // notice goes. `failure`: the message of a write that just failed.
    void followWrites(const QString& failure = QString());
    void cancelChecks(const QString& id);
    void finishTaskCheck(const QString& id, const CancelFlag& flag, const QVariantMap& result);
    QList<ScriptListRow> scriptListRows() const;

    Script::ScriptLibrary* m_library; // null: the process-wide library, made on first use
    QStringList m_checkingIds;
    QHash<QString, CancelFlag> m_taskChecks;
    QHash<QString, LiveChecking> m_scriptChecks;
    QSet<QString> m_headerOwed; // stored with an older text's header until their check reads theirs
    TaskCheck m_taskCheck;
    QString m_pendingId;
    QString m_pendingText;
    QPointer<QQuickTextDocument> m_pendingDocument; // the text is read from it when set
    bool m_pendingInDocument = false;
    QThreadPool m_writer;      // writes scripts.json after typing, one write after another
    bool m_writing = false;    // a write is under way
    bool m_writeAgain = false; // and the library changed since it was taken
    QTimer m_editTimer;        // the pause after the last edit
    QTimer m_longestTimer;     // from the first edit not yet stored
    QTimer m_retryTimer;       // the next try of a write that failed
    QString m_writeFailure;    // the message of the latest failed write, while the file lacks it
    mutable QVariantList m_methodsCache;
    mutable bool m_methodsValid = false;
    RowList<ScriptListRow>* m_scriptList;
    mutable bool m_scriptListRead = false; // its rows are made only once someone reads them
    int m_revision = 0;
    QString m_notice;
    QString m_seenError; // the library's lastError when last looked at
};
