/*
 * Flattens library records, diagnostics and schemas into variant maps and lists. The functions are
 * static and keep no state, so a result is a snapshot that later changes of the library do not
 * reach. The keys are the contract with QML: a key renamed here gives no compile error, it just
 * reads as undefined there.
 */
#include "app/scripts/ScriptStore.h"

#include "app/scripts/ScriptStoreMessages.h"
#include "app/views/SchemaView.h"

// Records of the library as the maps and lists QML reads.

QVariantMap ScriptStore::infoMap(const Script::ScriptInfo& info)
{
    // An empty name goes out as noName, so this map cannot tell an unnamed script from one that
    // bears that very name. The modification time is text with the day first, so sorting by it
    // does not sort by time; for a built-in script it is empty.
    return {
        {QStringLiteral("id"), info.id},
        {QStringLiteral("name"), info.name.isEmpty() ? ScriptStoreMessages::noName : info.name},
        {QStringLiteral("isFunctions"), info.isFunctions},
        {QStringLiteral("isTask"), info.isTask},
        {QStringLiteral("builtin"), info.builtin},
        {QStringLiteral("replacesBuiltin"), info.replacesBuiltin},
        {QStringLiteral("library"), info.library},
        {QStringLiteral("version"), info.version},
        {QStringLiteral("description"), info.description},
        {QStringLiteral("paper"), info.paper},
        {QStringLiteral("paperUrl"), info.paperUrl},
        {QStringLiteral("requirements"), info.requirements},
        {QStringLiteral("schemaOnly"), info.schemaOnly},
        {QStringLiteral("schemaReason"), info.schemaReason},
        {QStringLiteral("wantsTask"), info.wantsTask},
        {QStringLiteral("wantsData"), info.wantsData},
        {QStringLiteral("includes"), info.includes},
        {QStringLiteral("errors"), info.errors},
        {QStringLiteral("warnings"), info.warnings},
        // Shown as stored, in UTC.
        {QStringLiteral("modified"),
         info.builtin ? QString() : info.modified.toString(QStringLiteral("dd.MM.yyyy HH:mm"))},
        {QStringLiteral("versions"), info.versions},
    };
}

QVariantList ScriptStore::diagnosticsList(const QList<Script::Diagnostic>& diagnostics)
{
    QVariantList list;
    list.reserve(diagnostics.size());
    for (const Script::Diagnostic& diagnostic : diagnostics) {
        // The warning flag is false for every severity other than Warning.
        list.append(QVariantMap{
            {QStringLiteral("line"), diagnostic.line},
            {QStringLiteral("column"), diagnostic.column},
            {QStringLiteral("offset"), diagnostic.offset},
            {QStringLiteral("length"), diagnostic.length},
            {QStringLiteral("message"), diagnostic.message},
            {QStringLiteral("text"), diagnostic.toString()},
            {QStringLiteral("fix"), diagnostic.fix},
            {QStringLiteral("warning"), diagnostic.severity == Script::Diagnostic::Warning},
        });
    }
    return list;
}

QVariantMap ScriptStore::schemaMap(const Script::Schema& schema)
{
    const Script::SchemaView view = Script::SchemaView::build(schema, Script::SchemaView::cardOptions());
    // A list of QVariantMap is a different type from QVariantList, so each row is wrapped in a
    // QVariant of its own.
    const auto toList = [](const QList<QVariantMap>& rows) {
        QVariantList list;
        list.reserve(rows.size());
        for (const QVariantMap& row : rows)
            list.append(row);
        return list;
    };
    // The present flag is copied from the schema; everything else comes from the view built above.
    return {
        {QStringLiteral("nodes"), toList(view.nodes)},   {QStringLiteral("edges"), toList(view.edges)},
        {QStringLiteral("stages"), toList(view.stages)}, {QStringLiteral("width"), view.width},
        {QStringLiteral("height"), view.height},         {QStringLiteral("present"), schema.present},
    };
}
