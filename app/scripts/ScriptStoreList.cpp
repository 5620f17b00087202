/*
 * Turns the library's records into the flat rows of the script list. The first call of
 * scriptList() fills the model behind m_scriptList and raises m_scriptListRead; later calls hand
 * out the same model without building rows again. scriptListRows() walks the libraries in order
 * and takes each script's note from noteOf().
 */
#include "app/models/AreaModels.h"
#include "app/scripts/ScriptStore.h"
#include "app/scripts/ScriptStoreMessages.h"
#include "script/library/ScriptLibrary.h"

namespace {

QString noteOf(const Script::ScriptInfo& info)
{
    // Functions win over task when both flags are set. An own task with 2 errors reads "собствен ·
    // задача · грешки: 2".
    QString note = info.builtin ? ScriptStoreMessages::noteBuiltin : ScriptStoreMessages::noteOwn;
    if (info.isFunctions)
        note += ScriptStoreMessages::noteFunctions;
    else if (info.isTask)
        note += ScriptStoreMessages::noteTask;
    if (info.schemaOnly)
        note += ScriptStoreMessages::noteSchemaOnly;
    if (info.errors > 0)
        note += ScriptStoreMessages::noteErrors.arg(info.errors);
    return note;
}

} // namespace

RowModel* ScriptStore::scriptList() const
{
    if (!m_scriptListRead) {
        // Raised before the sync, so a read made while the rows are being filled gets the model
        // instead of starting a second fill.
        m_scriptListRead = true;
        m_scriptList->sync(scriptListRows());
    }
    return m_scriptList;
}

QList<ScriptListRow> ScriptStore::scriptListRows() const
{
    QList<ScriptListRow> rows;
    const Script::ScriptLibrary& scripts = lib();
    for (const QString& library : scripts.libraries()) {
        rows.append({.kind = QStringLiteral("header"), .name = library});
        const QList<Script::ScriptInfo> infos = scripts.scriptsIn(library);
        if (infos.isEmpty())
            rows.append({.kind = QStringLiteral("empty"), .name = library});
        for (const Script::ScriptInfo& info : infos) {
            rows.append({.kind = QStringLiteral("script"),
                         .scriptId = info.id,
                         .name = info.name.isEmpty() ? ScriptStoreMessages::noName : info.name,
                         .icon = info.isFunctions ? QStringLiteral("function")
                             : info.isTask        ? QStringLiteral("flag")
                                                  : QStringLiteral("account_tree"),
                         .note = noteOf(info),
                         .broken = info.errors > 0});
        }
    }
    return rows;
}
