/*
 * Answers what a session asks about scripts from the process's library, once the engine's
 * ScriptStore has stored the edit it still holds. Script info, own tasks and snapshots flush
 * first; reading a data file or checking a table does not.
 */
#include "app/scripts/LibraryCatalog.h"

#include "app/RunController.h"
#include "app/scripts/ScriptStore.h"
#include "script/library/DataTable.h"
#include "script/library/ScriptLibrary.h"

#include <QQmlEngine>
#include <QtQml/qqml.h>

LibraryCatalog::LibraryCatalog(FindStore findStore) : m_findStore(std::move(findStore)) {}

bool LibraryCatalog::attach(QQmlEngine& engine)
{
    const int controllerType = qmlTypeId("Velmora", 1, 0, "RunController");
    auto* controller =
        controllerType < 0 ? nullptr : engine.singletonInstance<RunController*>(controllerType);
    if (!controller)
        return false;
    // The catalogue may be asked after the engine is gone: the QPointer is then null, and so is
    // the store.
    controller->setScriptCatalog(std::make_unique<LibraryCatalog>([qml = QPointer<QQmlEngine>(&engine)] {
        const int storeType = qmlTypeId("Velmora", 1, 0, "ScriptStore");
        return !qml || storeType < 0 ? nullptr : qml->singletonInstance<ScriptStore*>(storeType);
    }));
    return true;
}

void LibraryCatalog::flushEdits() const
{
    // The search runs once, and a null result is kept too; without a store the library is read as
    // it stands.
    if (!m_storeFound && m_findStore) {
        m_store = m_findStore();
        m_storeFound = true;
    }
    if (m_store)
        m_store->flushEdits();
}

ScriptCatalog::Info LibraryCatalog::info(const QString& id) const
{
    // The flush also parses headers that a timed save left owed, so the info read next is not the
    // old one.
    flushEdits();
    const Script::ScriptInfo info = ScriptStore::library().info(id);
    return {info.name, info.wantsTask, info.wantsData};
}

QString LibraryCatalog::ownTask(const QString& id) const
{
    flushEdits();
    return ScriptStore::library().ownTask(id);
}

bool LibraryCatalog::snapshot(const QString& id, const QString& taskId, QJsonObject* out,
                              QString* error) const
{
    flushEdits();
    Script::ScriptSnapshot snapshot;
    // On failure `out` keeps what it held.
    if (!ScriptStore::library().snapshot(id, &snapshot, error, taskId))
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
    // The parsed table is dropped; only the message matters.
    Script::DataTable::parse(text, &error);
    return error;
}
