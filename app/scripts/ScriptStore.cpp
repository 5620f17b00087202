#include "app/scripts/ScriptStore.h"

#include "app/editor/LiveCheck.h"
#include "app/engines/WorkPool.h"
#include "app/scripts/ScriptStoreMessages.h"
#include "script/evaluation/TaskCheck.h"
#include "script/library/ScriptCheck.h"
#include "script/library/ScriptLibrary.h"
#include "script/runtime/MethodOutline.h"
#include "services/files/PrivateFiles.h"

#include <QFile>
#include <QFutureWatcher>
#include <QQuickTextDocument>
#include <QStandardPaths>
#include <QTextDocument>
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

} // namespace

ScriptStore::ScriptStore(QObject* parent) : ScriptStore(nullptr, parent) {}

ScriptStore::ScriptStore(Script::ScriptLibrary* library, QObject* parent)
    : QObject(parent), m_library(library), m_taskCheck(&Script::TaskCheck::run)
{
    // The process's library was loaded once, with its message; a caller's
    // library tells its own through lastError.
    m_notice = m_library ? m_library->lastError() : processLibrary().loadMessage;
    m_seenError = lib().lastError();
    m_writer.setMaxThreadCount(1);
    m_editTimer.setSingleShot(true);
    m_editTimer.setInterval(EditDelayMs);
    connect(&m_editTimer, &QTimer::timeout, this, &ScriptStore::saveEdits);
}

ScriptStore::~ScriptStore()
{
    // Quitting writes what was typed and lets running checks go.
    m_editTimer.stop();
    if (!m_pendingId.isEmpty() && !pendingGone())
        lib().setText(m_pendingId, pendingText());
    if (m_saving)
        m_saving->store(true);
    for (const CancelFlag& flag : std::as_const(m_taskChecks))
        flag->store(true);
    for (const CancelFlag& flag : std::as_const(m_scriptChecks))
        flag->store(true);
}

Script::ScriptLibrary& ScriptStore::library()
{
    return *processLibrary().library;
}

Script::ScriptLibrary& ScriptStore::lib() const
{
    return m_library ? *m_library : library();
}

QVariantList ScriptStore::libraries() const
{
    if (!m_librariesValid) {
        const Script::ScriptLibrary& scripts = lib();
        m_librariesCache.clear();
        m_methodsCache.clear();
        for (const QString& name : scripts.libraries()) {
            QVariantList all;
            QVariantList methods;
            for (const Script::ScriptInfo& info : scripts.scriptsIn(name)) {
                const QVariantMap map = infoMap(info);
                all.append(map);
                if (!info.isFunctions && !info.isTask)
                    methods.append(map);
            }
            m_librariesCache.append(
                QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("scripts"), all}});
            if (!methods.isEmpty())
                m_methodsCache.append(
                    QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("scripts"), methods}});
        }
        m_librariesValid = true;
    }
    return m_librariesCache;
}

QVariantList ScriptStore::methods() const
{
    libraries();
    return m_methodsCache;
}

void ScriptStore::announceChange()
{
    // QML bindings hear `changed` before any connection does: drop the lists first.
    m_librariesValid = false;
    ++m_revision;
    emit changed();
    // The library saves on every change and keeps only the latest failure.
    const QString error = lib().lastError();
    if (error != m_seenError) {
        m_seenError = error;
        if (!error.isEmpty() && error != m_notice) {
            m_notice = error;
            emit noticeChanged();
        }
    }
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
    if (lib().text(id) == text)
        return true;
    if (!lib().setText(id, text))
        return false;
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

void ScriptStore::keepEdit(const QString& id)
{
    if (!m_pendingId.isEmpty() && m_pendingId != id)
        flushEdits();
    m_pendingId = id;
    // The check under way, and the save waiting for it, are of a text the
    // user has already changed.
    if (m_saving)
        std::exchange(m_saving, nullptr)->store(true);
    if (const CancelFlag flag = m_scriptChecks.take(id))
        flag->store(true);
    m_editTimer.start();
}

QString ScriptStore::pendingText() const
{
    if (!m_pendingInDocument)
        return m_pendingText;
    return m_pendingDocument && m_pendingDocument->textDocument()
        ? m_pendingDocument->textDocument()->toPlainText()
        : QString();
}

// A document that went with its editor leaves nothing to write.
bool ScriptStore::pendingGone() const
{
    return m_pendingInDocument && !m_pendingDocument;
}

void ScriptStore::clearPending()
{
    m_pendingId.clear();
    m_pendingText.clear();
    m_pendingDocument = nullptr;
    m_pendingInDocument = false;
}

void ScriptStore::flushEdits()
{
    m_editTimer.stop();
    if (m_saving)
        std::exchange(m_saving, nullptr)->store(true);
    if (m_pendingId.isEmpty())
        return;
    const bool gone = pendingGone();
    const QString id = m_pendingId;
    const QString text = pendingText();
    clearPending();
    if (!gone && setText(id, text))
        checkScript(id);
}

void ScriptStore::saveEdits()
{
    if (m_pendingId.isEmpty())
        return;
    if (pendingGone()) {
        clearPending();
        return;
    }
    const Script::ScriptLibrary::Entry* stored = lib().find(m_pendingId);
    Script::ScriptLibrary::Entry entry = stored ? *stored : Script::ScriptLibrary::Entry();
    entry.text = pendingText();
    // Refused, or nothing changed: no header to read, and a check as after any save.
    if (!stored || stored->builtin || stored->text == entry.text) {
        flushEdits();
        return;
    }
    const QString id = m_pendingId;
    if (const CancelFlag older = m_scriptChecks.take(id))
        older->store(true);
    const CancelFlag flag = std::make_shared<std::atomic_bool>(false);
    m_saving = flag;
    auto* watcher = new QFutureWatcher<LiveCheck::Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, text = entry.text, flag] {
        watcher->deleteLater();
        // Typed on, or written another way meanwhile: the next save comes.
        if (flag->load() || m_saving != flag)
            return;
        m_saving = nullptr;
        clearPending();
        const LiveCheck::Result result = watcher->result();
        if (lib().text(id) != text && lib().setTextUnsaved(id, text, result.header)) {
            cancelChecks(id);
            writeInBackground();
            announceChange();
        }
        // The checks in the next turn of the event loop: a key typed
        // meanwhile waits for one of the two, not for both.
        QMetaObject::invokeMethod(
            this,
            [this, id, checks = diagnosticsList(result.diagnostics)] { emit scriptChecked(id, checks); },
            Qt::QueuedConnection);
    });
    watcher->setFuture(LiveCheck::start(lib(), std::move(entry), flag));
}

// scripts.json holds every script with its versions, and the disk may take
// its time: what typing changed is written off the GUI thread, in order.
void ScriptStore::writeInBackground()
{
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QString failure = watcher->result();
        if (!failure.isEmpty() && failure != m_notice) {
            m_notice = failure;
            emit noticeChanged();
        }
    });
    watcher->setFuture(QtConcurrent::run(&m_writer, [write = lib().writeLater()] {
        QString message;
        return write(&message) ? QString() : message;
    }));
}

void ScriptStore::checkScript(const QString& id)
{
    flushEdits();
    if (const CancelFlag older = m_scriptChecks.take(id))
        older->store(true);
    const CancelFlag flag = std::make_shared<std::atomic_bool>(false);
    m_scriptChecks.insert(id, flag);
    auto* watcher = new QFutureWatcher<QList<Script::Diagnostic>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, flag] {
        watcher->deleteLater();
        if (flag->load())
            return;
        m_scriptChecks.remove(id);
        emit scriptChecked(id, diagnosticsList(watcher->result()));
    });
    watcher->setFuture(LiveCheck::check(Script::ScriptCheck::prepare(lib(), id), flag));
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
    if (const CancelFlag flag = m_scriptChecks.take(id))
        flag->store(true);
    if (const CancelFlag flag = m_taskChecks.take(id)) {
        flag->store(true);
        m_checkingIds.removeAll(id);
        emit checkingChanged();
    }
}
