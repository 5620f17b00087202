#include "app/scripts/LibraryCatalog.h"

#include "app/scripts/ScriptStore.h"
#include "script/library/DataTable.h"
#include "script/library/ScriptLibrary.h"

LibraryCatalog::LibraryCatalog(Script::ScriptLibrary& library, ScriptStore* store)
    : m_library(library), m_store(store)
{}

void LibraryCatalog::flushEdits() const
{
    if (m_store)
        m_store->flushEdits();
}

ScriptCatalog::Info LibraryCatalog::info(const QString& id) const
{
    flushEdits();
    const Script::ScriptInfo info = m_library.info(id);
    return {info.name, info.wantsTask, info.wantsData};
}

QString LibraryCatalog::ownTask(const QString& id) const
{
    flushEdits();
    return m_library.ownTask(id);
}

bool LibraryCatalog::snapshot(const QString& id, const QString& taskId, QJsonObject* out,
                              QString* error) const
{
    flushEdits();
    Script::ScriptSnapshot snapshot;
    if (!m_library.snapshot(id, &snapshot, error, taskId))
        return false;
    *out = snapshot.toJson();
    return true;
}

QString LibraryCatalog::readDataFile(const QUrl& url, QString* name, QString* error) const
{
    return ScriptStore::readDataFile(url, name, error);
}

QString LibraryCatalog::tableError(const QString& text) const
{
    QString error;
    Script::DataTable::parse(text, &error);
    return error;
}
