#include "script/library/ScriptLibrary.h"

#include "script/library/LibraryMessages.h"
#include "script/library/ScriptText.h"
#include "script/library/ScriptsFile.h"
#include "services/files/AtomicFile.h"
#include "services/files/DataFolder.h"
#include "services/files/KeptAside.h"
#include "services/files/PrivateFiles.h"
#include "services/files/SaveFiles.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace Script {

bool ScriptLibrary::load(QString* message)
{
    m_lastError.clear();
    m_saveBlocked.clear();
    m_entries.removeIf([](const Entry& entry) { return !entry.builtin; });
    if (m_path.isEmpty())
        return true;
    // Another user's folder: what it holds is not read, nothing is written to it.
    if (const QString refusal = DataFolder::contains(m_path) ? DataFolder::refusal() : QString();
        !refusal.isEmpty()) {
        m_lastError = LibraryMessages::cannotRead.arg(refusal);
        m_saveBlocked = refusal;
        if (message)
            *message = m_lastError;
        return false;
    }
    SaveFiles::removeLeftovers(m_path);
    if (!QFileInfo::exists(m_path))
        return true;

    QString error;
    std::shared_ptr<const MappedFile> file = MappedFile::open(m_path, &error);
    if (!file) {
        m_lastError = LibraryMessages::cannotRead.arg(error);
        // The scripts are still on disk: never replace them with fewer.
        m_saveBlocked = LibraryMessages::unreadableKept.arg(QFileInfo(m_path).fileName());
        if (message)
            *message = m_lastError;
        return false;
    }
    QList<Entry> read;
    ScriptsFile::Skipped skipped;
    const ScriptsFile::Verdict verdict = ScriptsFile::read(file, &read, &skipped);
    if (verdict != ScriptsFile::Verdict::Read) {
        file.reset(); // let go of the file before it is moved
        keepAside(verdict == ScriptsFile::Verdict::Newer ? LibraryMessages::newerKept
                                                         : LibraryMessages::damagedKept);
        if (message)
            *message = m_lastError;
        return false;
    }

    // Every script keeps its text: one whose id is missing, repeated or a
    // built-in's gets a fresh id instead of being left out.
    QSet<QString> ids;
    for (const Entry& entry : std::as_const(m_entries))
        ids.insert(entry.id);
    int renamed = 0;
    for (Entry& entry : read) {
        // As the program holds a script: its line ends are line feeds.
        entry.text = ScriptText::withLineFeeds(entry.text);
        if (entry.id.isEmpty() || entry.id.startsWith(BuiltinPrefix) || ids.contains(entry.id)) {
            entry.id = freshId();
            ++renamed;
        }
        ids.insert(entry.id);
    }
    parseHeaders(read);
    m_entries += read;
    if (renamed > 0 || skipped.notObjects > 0 || skipped.textsUnread > 0 || skipped.partsUnread > 0
        || skipped.textsNotUtf8 > 0) {
        file.reset();
        mendLoaded(renamed > 0, skipped);
        if (message)
            *message = m_lastError;
    }
    return true;
}

void ScriptLibrary::mendLoaded(bool renamed, const ScriptsFile::Skipped& skipped)
{
    QStringList parts;
    if (renamed)
        parts.append(LibraryMessages::idsRenewed);
    if (skipped.notObjects > 0)
        parts.append(LibraryMessages::notScriptsLeftOut);
    if (skipped.textsUnread > 0)
        parts.append(LibraryMessages::unreadTextsLeftOut);
    if (skipped.partsUnread > 0)
        parts.append(LibraryMessages::unreadPartsLeftOut);
    if (skipped.textsNotUtf8 > 0)
        parts.append(LibraryMessages::notUtf8Kept);
    // The file as it was stays beside the mended one, which is written at
    // once so that the fresh ids hold from this start on.
    QString aside;
    QString reason;
    if (!keepAside(/*copy=*/true, &aside, &reason)) {
        parts.append(LibraryMessages::originalNotKept.arg(reason));
        m_lastError = parts.join(u' ');
        return;
    }
    parts.append(LibraryMessages::originalKept.arg(aside));
    QString failure;
    if (!save(&failure))
        parts.append(failure);
    m_lastError = parts.join(u' ');
}

void ScriptLibrary::keepAside(const QString& message)
{
    QString aside;
    QString reason;
    keepAside(/*copy=*/false, &aside, &reason);
    m_lastError = message.arg(aside);
}

bool ScriptLibrary::keepAside(bool copy, QString* asideName, QString* reason)
{
    const QString stem = KeptAside::stem(m_path, QStringLiteral(".bad-"), now().toUTC());
    KeptAside::Kept kept = copy ? KeptAside::copyFile(m_path, stem) : KeptAside::move(m_path, stem);
    if (kept.path.isEmpty() && !copy)
        kept = KeptAside::copyFile(m_path, stem);
    if (kept.path.isEmpty()) {
        // Neither moved nor copied: the file must then stay as it is.
        *asideName = QFileInfo(stem).fileName();
        *reason = kept.error;
        m_saveBlocked = LibraryMessages::notMovedAside.arg(QFileInfo(m_path).fileName());
        return false;
    }
    *asideName = QFileInfo(kept.path).fileName();
    return true;
}

namespace {

bool writeFile(const QString& path, const QList<ScriptLibrary::Entry>& entries, const QString& blocked,
               QString* message)
{
    auto fail = [message](const QString& reason) {
        if (message)
            *message = LibraryMessages::cannotWrite.arg(reason);
        return false;
    };
    if (!blocked.isEmpty())
        return fail(blocked);
    PrivateFiles::makeFolder(QFileInfo(path).absolutePath());
    AtomicFile file(path);
    if (!file.open() || !ScriptsFile::write(file, entries) || !file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace

bool ScriptLibrary::save(QString* message)
{
    if (m_path.isEmpty())
        return true;
    QMutexLocker lock(&m_writes->mutex);
    const quint64 number = ++m_writes->taken;
    return m_writes->run(number, writeFile(m_path, m_entries, m_saveBlocked, message));
}

bool ScriptLibrary::fileBehind() const
{
    QMutexLocker lock(&m_writes->mutex);
    return m_writes->failed > m_writes->written;
}

ScriptLibrary::Write ScriptLibrary::writeLater() const
{
    if (m_path.isEmpty())
        return [](QString*) { return true; };
    quint64 number = 0;
    {
        QMutexLocker lock(&m_writes->mutex);
        number = ++m_writes->taken;
    }
    // The entries share their data with the library's until either changes.
    return [order = m_writes, number, path = m_path, entries = m_entries,
            blocked = m_saveBlocked](QString* message) {
        QMutexLocker lock(&order->mutex);
        return order->taken != number || order->run(number, writeFile(path, entries, blocked, message));
    };
}

void ScriptLibrary::autosave()
{
    QString message;
    if (!save(&message))
        m_lastError = message;
}

} // namespace Script
