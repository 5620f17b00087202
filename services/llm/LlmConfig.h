#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <stdexcept>

// Provider, model and key of one run, handed to an LlmClient by value.
struct LlmConfig {
    QString provider; // "claude", "openai", "deepseek" or "kimi"
    QString model;
    QString apiKey;
};

// How long a model may think over a reply; the wire words are "low",
// "medium" and "high".
enum class Effort { Low, Medium, High };

// Usage counters of one run, shared by every client of the run.
struct LlmUsage {
    std::atomic<qint64> calls{0};
    std::atomic<qint64> inputTokens{0};
    std::atomic<qint64> outputTokens{0};
};

// What one call cost: the provider replies it was given and their tokens.
struct LlmCost {
    qint64 calls = 0;
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
};

// The model client's failure; a fatal one means trying again cannot help.
class LlmError : public std::runtime_error
{
public:
    LlmError(const QString& message, bool fatal) : std::runtime_error(message.toStdString()), fatal(fatal) {}

    QString message() const { return QString::fromUtf8(what()); }

    bool fatal;
};
