#include "script/library/ScriptLibrary.h"
#include "script/library/ScriptText.h"

#include "script/library/LibraryMessages.h"

#include <QSet>

#include <algorithm>

namespace Script {

namespace {

// A text that can stand inside a quoted header value on one line.
QString headerSafe(const QString& text)
{
    QString safe = text.simplified();
    for (const QChar quote : {u'„', u'“', u'”', u'"'})
        safe.replace(quote, u'\'');
    safe.replace(u'{', u'(').replace(u'}', u')');
    return safe;
}

} // namespace

bool ScriptLibrary::snapshot(const QString& id, ScriptSnapshot* out, QString* error,
                             const QString& taskId) const
{
    const Entry* entry = find(id);
    if (!entry) {
        if (error)
            *error = LibraryMessages::scriptGone;
        return false;
    }
    return snapshotOf(*entry, out, error, taskId);
}

bool ScriptLibrary::snapshotOf(const Entry& entry, ScriptSnapshot* out, QString* error,
                               const QString& taskId) const
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    ScriptSnapshot snapshot;
    snapshot.name = entry.info.name;
    snapshot.text = entry.text;
    // Breadth-first, each name once; a function library never includes itself.
    QStringList queue = entry.info.includes;
    QSet<QString> done;
    if (entry.info.isFunctions)
        done.insert(entry.info.name);
    while (!queue.isEmpty()) {
        const QString name = queue.takeFirst();
        if (done.contains(name))
            continue;
        done.insert(name);
        if (const Entry* resolved = findFunctions(name)) {
            snapshot.includes.append({name, resolved->text});
            queue += resolved->info.includes;
            continue;
        }
        const bool isMethod = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                          [&name](const Entry& other) { return other.info.name == name; });
        return fail(
            (isMethod ? LibraryMessages::includeIsMethod : LibraryMessages::includeMissing).arg(name));
    }

    if (!taskId.isEmpty() && ownTask(entry.id).isEmpty()) {
        const Entry* task = find(taskId);
        if (!task || !task->info.isTask)
            return fail(LibraryMessages::chosenTaskGone);
        snapshot.includes.append({task->info.name, task->text});
    }
    if (out)
        *out = std::move(snapshot);
    return true;
}

QString ScriptLibrary::createFunctions(const QString& name, const QString& description, const QString& code)
{
    const QString safeName = headerSafe(name);
    const QString safeDescription = headerSafe(description);
    const QString unique = uniqueName(safeName.isEmpty() ? LibraryMessages::newFunctionsName : safeName);
    QString text = LibraryMessages::functionsHeader.arg(unique);
    if (!safeDescription.isEmpty())
        text += LibraryMessages::descriptionHeader.arg(safeDescription);
    text += QLatin1Char('\n') + code.trimmed() + QLatin1Char('\n');

    Entry entry;
    entry.text = ScriptText::withLineFeeds(text);
    parseHeader(entry);
    const QString id = appendUser(std::move(entry)).id;
    autosave();
    return id;
}

} // namespace Script
