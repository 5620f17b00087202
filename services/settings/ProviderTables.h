#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The fixed tables of the settings: providers, key names, their environment
// fallbacks, default models and the built-in model list.
namespace ProviderTables {

struct ModelRow {
    QString id;
    QString note;
    QString context;
};

const QStringList& providerIds();     // "claude", "openai", "deepseek", "kimi"
const QStringList& keyNames();        // the providers, then "openalex", "brave"
QString keyEnvVar(const QString& name); // empty for an unknown name
const QVariantMap& defaultModels();
// The built-in rows of a provider, empty for an unknown one.
const QList<ModelRow>& modelTable(const QString& provider);

} // namespace ProviderTables
