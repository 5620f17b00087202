#pragma once

#include "services/http/Http.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

// Every outside service that takes a key, in the order the settings list
// them: the four language-model providers, the literature index, the web
// search.
enum class Provider { Claude, OpenAi, DeepSeek, Kimi, OpenAlex, Brave };

// How a request carries the key.
enum class KeyStyle {
    AnthropicHeaders, // x-api-key and anthropic-version
    Bearer,           // authorization: Bearer
    QueryParameter,   // api_key in the address
    SubscriptionToken // X-Subscription-Token, asking for JSON
};

// How a language model is asked.
enum class ChatProtocol {
    None,           // not a language model
    Messages,       // the Anthropic Messages API
    ChatCompletions // OpenAI-compatible chat completions
};

struct ProviderRow {
    Provider provider;
    const char* id;           // key name, settings id and LlmConfig id
    const char* name;         // as the interface names it
    const char* baseVariable; // replaces the base address
    const char* defaultBase;  // scheme and host, no trailing slash
    const char* keyVariable;  // the key's fallback in the environment
    KeyStyle keyStyle;
    // The model list of a language model; for the other services the
    // smallest request that proves a key.
    const char* checkRoute;
    ChatProtocol protocol;
    const char* chatRoute;
    bool strictSchema; // takes a strict reply schema; else it goes in the system text
    const char* defaultModel;
};

struct ModelRow {
    QString id;
    QString note;
    QString context;
};

// The one table of the outside services: the endpoints, the model client and
// the settings read it.
namespace ProviderTable {

const QList<ProviderRow>& rows();
const ProviderRow& row(Provider provider);
// The row of an id ("claude" … "brave"); null for any other.
const ProviderRow* find(QStringView id);
// The language-model row of an id; OpenAI's for any other id.
const ProviderRow& model(QStringView id);
// The service as the interface names it ("Claude" for "claude"); an unknown
// id as it is.
QString name(QStringView id);

const QStringList& modelIds(); // "claude", "openai", "deepseek", "kimi"
const QStringList& keyNames(); // the model ids, then "openalex", "brave"

// The headers that carry a key in the row's style (none for a key in the
// address).
Http::Headers keyHeaders(const ProviderRow& row, const QString& key);

// The default model of each language model, by id.
const QVariantMap& defaultModels();
// The built-in model rows of a language model, empty for any other id.
const QList<ModelRow>& builtInModels(QStringView id);

} // namespace ProviderTable
