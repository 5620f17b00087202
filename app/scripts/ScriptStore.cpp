#include "app/scripts/ScriptStore.h"

#include "app/editor/EditorText.h"
#include "app/editor/LiveCheck.h"
#include "app/engines/WorkPool.h"
#include "app/models/AreaModels.h"
#include "app/scripts/ScriptStoreMessages.h"
#include "script/evaluation/TaskCheck.h"
#include "script/library/ScriptCheck.h"
#include "script/library/ScriptLibrary.h"
#include "script/library/ScriptText.h"
#include "script/runtime/MethodOutline.h"
#include "services/files/PrivateFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QQuickTextDocument>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

struct ProcessLibrary {
    Script::ScriptLibrary* library = nullptr;
    QString loadMessage; // what loading scripts.json had to say; empty when nothing
};

ProcessLibrary makeLibrary()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    PrivateFiles::makeFolder(folder);
    auto* library = new Script::ScriptLibrary(folder + QStringLiteral("/scripts.json"));
    library->loadBuiltins(QStringLiteral(":/scripts"));
    QFile templateFile(QStringLiteral(":/scripts/nov-skript.template"));
    if (templateFile.open(QIODevice::ReadOnly))
        library->setTemplate(QString::fromUtf8(templateFile.readAll()));
    QString message;
    if (!library->load(&message))
        qWarning("Скриптовете не се заредиха: %s", message.toLocal8Bit().constData());
    else if (!message.isEmpty())
        qInfo("%s", message.toLocal8Bit().constData());
    return {library, message};
}

const ProcessLibrary& processLibrary()
{
    static const ProcessLibrary process = makeLibrary();
    return process;
}

// What the menu of new research shows of the methods: a library's name, and
// of each method its name, description, whether it has errors and whether it
// is schema-only. A save that changes only how many errors a method has, or
// when it was saved, leaves the menu as it is: building it again would cost
// a keystroke its frame.
QVariantList shownInMenu(const QVariantList& methods)
{
    QVariantList shown;
    for (const QVariant& block : methods) {
        const QVariantMap library = block.toMap();
        QVariantList scripts;
        for (const QVariant& script : library.value(QStringLiteral("scripts")).toList()) {
            const QVariantMap info = script.toMap();
            scripts.append(QVariantList{info.value(QStringLiteral("id")), info.value(QStringLiteral("name")),
                                        info.value(QStringLiteral("description")),
                                        info.value(QStringLiteral("errors")).toInt() > 0,
                                        info.value(QStringLiteral("schemaOnly"))});
        }
        shown.append(QVariantList{library.value(QStringLiteral("name")), scripts});
    }
    return shown;
}

} // namespace

ScriptStore::ScriptStore(QObject* parent) : ScriptStore(nullptr, parent) {}

ScriptStore::ScriptStore(Script::ScriptLibrary* library, QObject* parent)
    : QObject(parent), m_library(library), m_taskCheck(&Script::TaskCheck::run),
      m_scriptList(new ScriptListModel(this))
{
    // The process's library was loaded once, with its message; a caller's
    // library tells its own through lastError.
    m_notice = m_library ? m_library->lastError() : processLibrary().loadMessage;
    m_seenError = lib().lastError();
    m_writer.setMaxThreadCount(1);
    m_editTimer.setSingleShot(true);
    m_editTimer.setInterval(EditDelayMs);
    connect(&m_editTimer, &QTimer::timeout, this, &ScriptStore::saveEdits);
    m_longestTimer.setSingleShot(true);
    m_longestTimer.setInterval(LongestEditWaitMs);
    connect(&m_longestTimer, &QTimer::timeout, this, &ScriptStore::saveEdits);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(RetryWriteMs);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (lib().fileBehind())
            writeInBackground();
    });
    // The window and its items go after the event loop: what they would hear
    // of a write then reaches a scene already torn down.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ScriptStore::writeForQuit);
}

ScriptStore::~ScriptStore()
{
    writeForQuit();
}

void ScriptStore::writeForQuit()
{
    m_editTimer.stop();
    m_longestTimer.stop();
    m_retryTimer.stop();
    for (const CancelFlag& flag : std::as_const(m_taskChecks))
        flag->store(true);
    for (const LiveChecking& check : std::as_const(m_scriptChecks))
        check.cancelled->store(true);
    // A write under way may not end before the process does; one that
    // failed is owed still.
    bool unwritten =
        m_writing || std::exchange(m_writeAgain, false) || !m_headerOwed.isEmpty() || lib().fileBehind();
    for (const QString& id : std::exchange(m_headerOwed, {})) {
        if (Script::ScriptLibrary::Entry* entry = lib().find(id))
            Script::ScriptLibrary::parseHeader(*entry);
    }
    // A new text is written with the whole library.
    if (const std::optional<Edit> typed = takePending();
        typed && lib().text(typed->id) != typed->text && lib().setText(typed->id, typed->text))
        unwritten = false;
    if (unwritten)
        lib().autosave();
}

Script::ScriptLibrary& ScriptStore::library()
{
    return *processLibrary().library;
}

Script::ScriptLibrary& ScriptStore::lib() const
{
    return m_library ? *m_library : library();
}

QVariantList ScriptStore::methods() const
{
    if (!m_methodsValid) {
        const Script::ScriptLibrary& scripts = lib();
        m_methodsCache.clear();
        for (const QString& name : scripts.libraries()) {
            QVariantList methods;
            for (const Script::ScriptInfo& info : scripts.scriptsIn(name)) {
                if (!info.isFunctions && !info.isTask)
                    methods.append(infoMap(info));
            }
            if (!methods.isEmpty())
                m_methodsCache.append(
                    QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("scripts"), methods}});
        }
        m_methodsValid = true;
    }
    return m_methodsCache;
}

void ScriptStore::announceChange()
{
    // QML bindings hear `changed` before any connection does: drop the lists first.
    const bool methodsKnown = m_methodsValid;
    const QVariantList methodsBefore = m_methodsCache;
    m_methodsValid = false;
    if (m_scriptListRead)
        m_scriptList->sync(scriptListRows());
    ++m_revision;
    emit changed();
    if (!methodsKnown || shownInMenu(methods()) != shownInMenu(methodsBefore))
        emit methodsChanged();
    // The library saves on every change and keeps only the latest failure.
    const QString error = lib().lastError();
    if (error != m_seenError) {
        m_seenError = error;
        if (!error.isEmpty() && error != m_notice) {
            m_notice = error;
            emit noticeChanged();
        }
    }
    followWrites();
}

void ScriptStore::followWrites(const QString& failure)
{
    if (!lib().fileBehind()) {
        m_retryTimer.stop();
        if (!m_writeFailure.isEmpty() && m_notice == std::exchange(m_writeFailure, {})) {
            m_notice.clear();
            emit noticeChanged();
        }
        return;
    }
    if (!failure.isEmpty())
        m_writeFailure = failure;
    else if (m_writeFailure.isEmpty())
        m_writeFailure = lib().lastError();
    if (!m_writeFailure.isEmpty() && m_notice != m_writeFailure) {
        m_notice = m_writeFailure;
        emit noticeChanged();
    }
    if (!m_retryTimer.isActive())
        m_retryTimer.start();
}

bool ScriptStore::contains(const QString& id) const
{
    return lib().contains(id);
}

QVariantMap ScriptStore::info(const QString& id) const
{
    return lib().contains(id) ? infoMap(lib().info(id)) : QVariantMap();
}

QString ScriptStore::text(const QString& id)
{
    flushEdits();
    return lib().text(id);
}

QVariantList ScriptStore::diagnostics(const QString& id)
{
    flushEdits();
    return diagnosticsList(Script::ScriptCheck::run(Script::ScriptCheck::prepare(lib(), id)));
}

QVariantMap ScriptStore::schema(const QString& id) const
{
    return schemaMap(Script::schemaOf(lib().text(id)));
}

QString ScriptStore::create()
{
    flushEdits();
    const QString id = lib().create();
    announceChange();
    return id;
}

QString ScriptStore::createCopy(const QString& id)
{
    flushEdits();
    const QString copy = lib().createCopy(id);
    announceChange();
    return copy;
}

bool ScriptStore::setText(const QString& id, const QString& text)
{
    flushEdits();
    return writeNow(id, text);
}

bool ScriptStore::writeNow(const QString& id, const QString& given)
{
    // As the library holds it, so that other line ends are no change.
    const QString text = Script::ScriptText::withLineFeeds(given);
    if (lib().text(id) == text)
        return true;
    if (!lib().setText(id, text))
        return false;
    m_headerOwed.remove(id);
    // What was checked or is being checked is no longer the script's text.
    cancelChecks(id);
    announceChange();
    return true;
}

bool ScriptStore::remove(const QString& id)
{
    flushEdits();
    if (!lib().remove(id))
        return false;
    cancelChecks(id);
    announceChange();
    return true;
}

QVariantList ScriptStore::versions(const QString& id)
{
    flushEdits();
    const QList<Script::ScriptLibrary::Version> kept = lib().versions(id);
    QVariantList rows;
    for (qsizetype index = kept.size() - 1; index >= 0; --index) {
        const Script::ScriptLibrary::Version& version = kept.at(index);
        rows.append(
            QVariantMap{{QStringLiteral("index"), qint64(index)},
                        {QStringLiteral("saved"), version.saved.toString(QStringLiteral("dd.MM.yyyy HH:mm"))},
                        {QStringLiteral("lines"), qint64(version.text.count(u'\n') + 1)}});
    }
    return rows;
}

bool ScriptStore::restore(const QString& id, int index)
{
    flushEdits();
    const QString before = lib().text(id);
    if (!lib().restore(id, index))
        return false;
    if (lib().text(id) != before)
        cancelChecks(id);
    announceChange();
    return true;
}

QVariantList ScriptStore::tasks() const
{
    QVariantList result;
    for (const Script::ScriptInfo& info : lib().tasks())
        result.append(infoMap(info));
    return result;
}

QString ScriptStore::ownTask(const QString& id) const
{
    return lib().ownTask(id);
}

QVariantMap ScriptStore::saveAsFunctions(const QString& name, const QString& description, const QString& code)
{
    if (code.trimmed().isEmpty())
        return {};
    flushEdits();
    const QString id = lib().createFunctions(name, description, code);
    announceChange();
    const Script::ScriptInfo created = lib().info(id);
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), created.name},
            {QStringLiteral("library"), created.library}};
}

void ScriptStore::editText(const QString& id, const QString& text)
{
    keepEdit(id);
    m_pendingText = text;
    m_pendingDocument = nullptr;
    m_pendingInDocument = false;
}

void ScriptStore::editDocument(const QString& id, QQuickTextDocument* document)
{
    keepEdit(id);
    m_pendingText.clear();
    m_pendingDocument = document;
    m_pendingInDocument = document != nullptr;
}

void ScriptStore::keepEditedText()
{
    if (!m_pendingInDocument)
        return;
    m_pendingText = pendingText();
    m_pendingDocument = nullptr;
    m_pendingInDocument = false;
}

void ScriptStore::keepEdit(const QString& id)
{
    if (!m_pendingId.isEmpty() && m_pendingId != id)
        flushEdits();
    m_pendingId = id;
    // A check under way is of the text before this edit: its marks would
    // land beside the places they name.
    if (const auto check = m_scriptChecks.find(id); check != m_scriptChecks.end())
        check->typedSince = true;
    m_editTimer.start();
    if (!m_longestTimer.isActive())
        m_longestTimer.start();
}

QString ScriptStore::pendingText() const
{
    if (!m_pendingInDocument)
        return Script::ScriptText::withLineFeeds(m_pendingText);
    return m_pendingDocument ? EditorText::read(m_pendingDocument->textDocument()) : QString();
}

std::optional<ScriptStore::Edit> ScriptStore::takePending()
{
    const bool gone = m_pendingInDocument && !m_pendingDocument;
    std::optional<Edit> edit;
    if (!m_pendingId.isEmpty() && !gone)
        edit = Edit{m_pendingId, pendingText()};
    m_pendingId.clear();
    m_pendingText.clear();
    m_pendingDocument = nullptr;
    m_pendingInDocument = false;
    return edit;
}

void ScriptStore::flushEdits()
{
    m_editTimer.stop();
    m_longestTimer.stop();
    if (const std::optional<Edit> edit = takePending(); edit && writeNow(edit->id, edit->text))
        startCheck(edit->id);
    settleHeaders();
}

// Whatever reads the library next sees each script with its own header.
void ScriptStore::settleHeaders()
{
    if (m_headerOwed.isEmpty())
        return;
    bool renamed = false;
    for (const QString& id : std::exchange(m_headerOwed, {})) {
        Script::ScriptLibrary::Entry* entry = lib().find(id);
        if (!entry)
            continue;
        const QString name = entry->info.name;
        Script::ScriptLibrary::parseHeader(*entry);
        renamed = renamed || entry->info.name != name;
    }
    if (renamed)
        writeInBackground();
    announceChange();
}

void ScriptStore::saveEdits()
{
    m_editTimer.stop();
    m_longestTimer.stop();
    const std::optional<Edit> edit = takePending();
    const Script::ScriptLibrary::Entry* stored = edit ? lib().find(edit->id) : nullptr;
    // Nothing typed, or refused: nothing to write.
    if (!stored || stored->builtin)
        return;
    if (stored->text != edit->text) {
        // On disk now; reading the header parses the whole text, so it
        // comes with the check.
        const Script::ScriptInfo header = stored->info;
        lib().setTextUnsaved(edit->id, edit->text, header);
        m_headerOwed.insert(edit->id);
        writeInBackground();
    }
    startCheck(edit->id);
}

// The header and the checks of the stored text, off the GUI thread. Any
// change of that text cancels them; an edit typed meanwhile only makes
// their marks stale.
void ScriptStore::startCheck(const QString& id)
{
    if (const LiveChecking older = m_scriptChecks.take(id); older.cancelled)
        older.cancelled->store(true);
    const Script::ScriptLibrary::Entry* entry = lib().find(id);
    if (!entry)
        return;
    const CancelFlag flag = std::make_shared<std::atomic_bool>(false);
    m_scriptChecks.insert(id, {flag, m_pendingId == id});
    auto* watcher = new QFutureWatcher<LiveCheck::Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, flag, text = entry->text] {
        watcher->deleteLater();
        if (flag->load())
            return;
        const LiveChecking check = m_scriptChecks.take(id);
        const LiveCheck::Result result = watcher->result();
        Script::ScriptLibrary::Entry* stored = lib().find(id);
        const bool headerRead = stored && stored->text == text && m_headerOwed.remove(id);
        if (headerRead) {
            const bool renamed = stored->info.name != result.header.name;
            stored->info = result.header;
            // The file names the script as its header does.
            if (renamed)
                writeInBackground();
        }
        // The checks first, then the change, in one turn: whatever reads the
        // library again finds the checks of the same text already there.
        emit scriptChecked(id, diagnosticsList(result.diagnostics), !check.typedSince);
        if (headerRead)
            announceChange();
    });
    watcher->setFuture(LiveCheck::start(lib(), *entry, flag));
}

// scripts.json holds every script with its versions, and the disk may take
// its time: what typing changed is written off the GUI thread, one write at a
// time. A change made while one is under way is written after it, together
// with any other: taking a write waits for the one under way.
void ScriptStore::writeInBackground()
{
    if (m_writing) {
        m_writeAgain = true;
        return;
    }
    m_writing = true;
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_writing = false;
        followWrites(watcher->result());
        if (std::exchange(m_writeAgain, false))
            writeInBackground();
    });
    watcher->setFuture(QtConcurrent::run(&m_writer, [write = lib().writeLater()] {
        WorkPool::giveWay();
        QString message;
        return write(&message) ? QString() : message;
    }));
}

void ScriptStore::checkScript(const QString& id)
{
    flushEdits();
    startCheck(id);
}

void ScriptStore::checkTask(const QString& id)
{
    flushEdits();
    if (!lib().contains(id) || m_checkingIds.contains(id))
        return;
    m_checkingIds.append(id);
    emit checkingChanged();
    const CancelFlag flag = std::make_shared<std::atomic_bool>(false);
    m_taskChecks.insert(id, flag);
    auto* watcher = new QFutureWatcher<QVariantMap>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, flag] {
        watcher->deleteLater();
        finishTaskCheck(id, flag, watcher->result());
    });
    watcher->setFuture(
        QtConcurrent::run(WorkPool::instance(), [check = m_taskCheck, text = lib().text(id), flag] {
            return check(text, [flag] { return flag->load(); });
        }));
}

void ScriptStore::finishTaskCheck(const QString& id, const CancelFlag& flag, const QVariantMap& result)
{
    // A cancelled check has already been taken off the list.
    if (flag->load() || m_taskChecks.value(id) != flag)
        return;
    m_taskChecks.remove(id);
    m_checkingIds.removeAll(id);
    emit checkingChanged();
    emit taskChecked(id, result);
}

bool ScriptStore::checking(const QString& id) const
{
    return m_checkingIds.contains(id);
}

void ScriptStore::cancelChecks(const QString& id)
{
    if (const LiveChecking check = m_scriptChecks.take(id); check.cancelled)
        check.cancelled->store(true);
    if (const CancelFlag flag = m_taskChecks.take(id)) {
        flag->store(true);
        m_checkingIds.removeAll(id);
        emit checkingChanged();
    }
}
