#include "script/library/ScriptLibrary.h"

#include "script/library/LibraryMessages.h"
#include "script/library/ScriptsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

namespace Script {

bool ScriptLibrary::load(QString* message)
{
    m_lastError.clear();
    m_saveBlocked.clear();
    m_entries.removeIf([](const Entry& entry) { return !entry.builtin; });
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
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
    const ScriptsFile::Verdict verdict = ScriptsFile::read(file, &read);
    if (verdict != ScriptsFile::Verdict::Read) {
        file.reset(); // let go of the file before it is moved
        keepAside(verdict == ScriptsFile::Verdict::Newer ? LibraryMessages::newerKept
                                                         : LibraryMessages::damagedKept);
        if (message)
            *message = m_lastError;
        return false;
    }

    QSet<QString> ids;
    for (const Entry& entry : std::as_const(m_entries))
        ids.insert(entry.id);
    QList<Entry> loaded;
    for (Entry& entry : read) {
        if (entry.id.isEmpty() || ids.contains(entry.id))
            continue;
        ids.insert(entry.id);
        loaded.append(std::move(entry));
    }
    // Reading a header parses the whole script; spread that over the pool.
    QtConcurrent::blockingMap(loaded, [](Entry& entry) { parseHeader(entry); });
    m_entries += loaded;
    return true;
}

void ScriptLibrary::keepAside(const QString& message)
{
    const QString stamp = now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".bad-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".bad-") + stamp + QStringLiteral("-%1").arg(n);
    const QString asideName = QFileInfo(aside).fileName();
    if (!QFile::rename(m_path, aside) && !QFile::copy(m_path, aside)) {
        // Neither moved nor copied: the damaged file must then stay as it is.
        m_saveBlocked = LibraryMessages::notMovedAside.arg(QFileInfo(m_path).fileName());
    }
    m_lastError = message.arg(asideName);
}

bool ScriptLibrary::save(QString* message)
{
    if (m_path.isEmpty())
        return true;
    auto fail = [message](const QString& reason) {
        if (message)
            *message = LibraryMessages::cannotWrite.arg(reason);
        return false;
    };
    if (!m_saveBlocked.isEmpty())
        return fail(m_saveBlocked);

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (!ScriptsFile::write(file, m_entries)) {
        file.cancelWriting();
        return fail(file.errorString());
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

void ScriptLibrary::autosave()
{
    QString message;
    if (!save(&message))
        m_lastError = message;
}

} // namespace Script
