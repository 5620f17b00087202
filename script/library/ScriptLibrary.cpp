#include "script/library/ScriptLibrary.h"

#include "script/frontend/Parser.h"
#include "script/library/LibraryMessages.h"
#include "script/library/ScriptText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace Script {

namespace {

// Name and kind, the key under which a user script hides a built-in one.
QString kindKey(const ScriptInfo& info)
{
    return QString(QChar(info.isFunctions ? u'f' : info.isTask ? u't' : u'm')) + info.name;
}

bool sameKind(const ScriptInfo& a, const ScriptInfo& b)
{
    return a.name == b.name && a.isFunctions == b.isFunctions && a.isTask == b.isTask;
}

} // namespace

ScriptLibrary::ScriptLibrary(const QString& path) : m_path(path) {}

QString ScriptLibrary::myLibrary()
{
    return LibraryMessages::myLibrary;
}
QString ScriptLibrary::tasksLibrary()
{
    return LibraryMessages::tasksLibrary;
}
QString ScriptLibrary::functionsLibrary()
{
    return LibraryMessages::functionsLibrary;
}

int ScriptLibrary::loadBuiltins(const QString& folder)
{
    const QDir dir(folder);
    QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::NoSort);
    // Code-unit order, not the locale's: ai-scientist-v2 before ai-scientist.
    std::sort(files.begin(), files.end());
    QList<Entry> read;
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        Entry entry;
        entry.id = BuiltinPrefix + QFileInfo(name).completeBaseName();
        entry.text = QString::fromUtf8(file.readAll());
        entry.builtin = true;
        read.append(std::move(entry));
    }
    parseHeaders(read);
    for (Entry& entry : read)
        insertBuiltin(std::move(entry));
    return int(read.size());
}

// Reading a header parses the whole script, so the headers are read in
// parallel; on a pool of their own, since the library itself is read on the
// global pool, where a map queued behind its reader waits for it forever
// when the pool has one thread (a machine with one processor).
void ScriptLibrary::parseHeaders(QList<Entry>& entries)
{
    QThreadPool pool;
    QtConcurrent::blockingMap(&pool, entries, [](Entry& entry) { parseHeader(entry); });
}

ScriptLibrary::Entry& ScriptLibrary::addBuiltin(const QString& id, const QString& text)
{
    Entry entry;
    entry.id = id;
    entry.text = text;
    entry.builtin = true;
    parseHeader(entry);
    return insertBuiltin(std::move(entry));
}

ScriptLibrary::Entry& ScriptLibrary::insertBuiltin(Entry entry)
{
    qsizetype at = 0;
    while (at < m_entries.size() && m_entries.at(at).builtin)
        ++at;
    m_entries.insert(at, std::move(entry));
    return m_entries[at];
}

void ScriptLibrary::parseHeader(Entry& entry)
{
    const auto program = Parser::parse(entry.text, Dialect::scientist());
    const Header& header = program->header;
    ScriptInfo info;
    info.name = header.name;
    info.isFunctions = header.isFunctions;
    info.isTask = header.isTask;
    info.library = header.library;
    if (info.library.isEmpty()) {
        info.library = header.isFunctions ? LibraryMessages::functionsLibrary
            : header.isTask               ? LibraryMessages::tasksLibrary
                                          : LibraryMessages::myLibrary;
    }
    info.version = header.version;
    info.description = header.description;
    info.paper = header.paper;
    info.paperUrl = header.paperUrl;
    info.requirements = header.requirements;
    const bool namedMethod = !header.name.isEmpty() && !header.isFunctions && !header.isTask;
    if (namedMethod) {
        info.unavailable = header.unavailable();
        info.wantsTask = header.requirements.contains(LibraryMessages::wantsTaskWord);
        info.wantsData = header.requirements.contains(LibraryMessages::wantsDataWord);
    }
    info.schemaOnly = header.isSchemaOnly();
    info.schemaReason = header.schemaOnlyReason();
    info.includes = header.includes;
    // What is not text counts as the check counts it.
    for (const Diagnostic& diagnostic : program->diagnostics + ScriptText::nonText(entry.text)) {
        if (diagnostic.severity == Diagnostic::Error)
            ++info.errors;
        else
            ++info.warnings;
    }
    entry.info = std::move(info);
}

ScriptLibrary::Entry* ScriptLibrary::find(const QString& id)
{
    for (Entry& entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

const ScriptLibrary::Entry* ScriptLibrary::find(const QString& id) const
{
    for (const Entry& entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

bool ScriptLibrary::isShadowed(const Entry& entry) const
{
    if (!entry.builtin || entry.info.name.isEmpty())
        return false;
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&entry](const Entry& other) {
        return !other.builtin && sameKind(other.info, entry.info);
    });
}

QList<bool> ScriptLibrary::visibility() const
{
    QSet<QString> userKeys;
    for (const Entry& entry : m_entries) {
        if (!entry.builtin && !entry.info.name.isEmpty())
            userKeys.insert(kindKey(entry.info));
    }
    QList<bool> visible;
    visible.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        visible.append(!entry.builtin || entry.info.name.isEmpty()
                       || !userKeys.contains(kindKey(entry.info)));
    return visible;
}

ScriptInfo ScriptLibrary::infoOf(const Entry& entry) const
{
    ScriptInfo info = entry.info;
    info.id = entry.id;
    info.builtin = entry.builtin;
    info.modified = entry.modified;
    info.versions = int(entry.versions.size());
    if (!entry.builtin && !info.name.isEmpty()) {
        info.replacesBuiltin =
            std::any_of(m_entries.cbegin(), m_entries.cend(), [&entry](const Entry& other) {
                return other.builtin && sameKind(other.info, entry.info);
            });
    }
    return info;
}

QList<ScriptInfo> ScriptLibrary::scripts() const
{
    const QList<bool> visible = visibility();
    QList<ScriptInfo> result;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (visible.at(i))
            result.append(infoOf(m_entries.at(i)));
    }
    return result;
}

QStringList ScriptLibrary::libraries() const
{
    const QList<bool> visible = visibility();
    QSet<QString> names;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (visible.at(i))
            names.insert(m_entries.at(i).info.library);
    }
    QStringList result;
    for (const QString& name : LibraryMessages::fixedLibraryOrder) {
        if (names.contains(name))
            result.append(name);
    }
    QStringList others;
    for (const QString& name : std::as_const(names)) {
        if (!LibraryMessages::fixedLibraryOrder.contains(name) && name != LibraryMessages::myLibrary)
            others.append(name);
    }
    std::sort(others.begin(), others.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    result += others;
    result.append(LibraryMessages::myLibrary);
    return result;
}

QList<ScriptInfo> ScriptLibrary::scriptsIn(const QString& library) const
{
    const QList<bool> visible = visibility();
    QList<ScriptInfo> runnable;
    QList<ScriptInfo> schemaOnly;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries.at(i);
        if (!visible.at(i) || entry.info.library != library)
            continue;
        (entry.info.schemaOnly ? schemaOnly : runnable).append(infoOf(entry));
    }
    return runnable + schemaOnly;
}

ScriptInfo ScriptLibrary::info(const QString& id) const
{
    const Entry* entry = find(id);
    return entry ? infoOf(*entry) : ScriptInfo();
}

QString ScriptLibrary::text(const QString& id) const
{
    const Entry* entry = find(id);
    return entry ? entry->text : QString();
}

QList<Diagnostic> ScriptLibrary::diagnostics(const QString& id) const
{
    const Entry* entry = find(id);
    if (!entry)
        return {};
    return Parser::parse(entry->text, Dialect::scientist())->diagnostics;
}

const ScriptLibrary::Entry* ScriptLibrary::findFunctions(const QString& includeName) const
{
    const Entry* best = nullptr;
    for (const Entry& entry : m_entries) {
        if (!(entry.info.isFunctions || entry.info.isTask) || entry.info.name != includeName)
            continue;
        if (!best) {
            best = &entry;
        } else if (!entry.builtin) {
            // A user script beats a built-in one; between user scripts the
            // later change wins, the earlier entry on a tie.
            if (best->builtin || entry.modified > best->modified)
                best = &entry;
        }
    }
    return best;
}

QList<ScriptInfo> ScriptLibrary::tasks() const
{
    const QList<bool> visible = visibility();
    QList<ScriptInfo> result;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (visible.at(i) && m_entries.at(i).info.isTask)
            result.append(infoOf(m_entries.at(i)));
    }
    return result;
}

QString ScriptLibrary::ownTask(const QString& id) const
{
    const Entry* entry = find(id);
    if (!entry)
        return QString();
    for (const QString& name : entry->info.includes) {
        const Entry* resolved = findFunctions(name);
        if (resolved && resolved->info.isTask)
            return name;
    }
    return QString();
}

} // namespace Script
