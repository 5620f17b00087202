#include "app/scripts/ScriptStore.h"

#include "app/scripts/ScriptStoreMessages.h"

// Records of the library as the maps and lists QML reads.

QVariantMap ScriptStore::infoMap(const Script::ScriptInfo& info)
{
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
    // The diagram's layout belongs to the scripted sessions; until it is
    // there, the map says only whether the script draws a diagram at all.
    return {
        {QStringLiteral("nodes"), QVariantList()},
        {QStringLiteral("edges"), QVariantList()},
        {QStringLiteral("stages"), QVariantList()},
        {QStringLiteral("width"), 0.0},
        {QStringLiteral("height"), 0.0},
        {QStringLiteral("present"), schema.present},
    };
}
