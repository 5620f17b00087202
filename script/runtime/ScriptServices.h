#pragma once

#include "script/runtime/FileReader.h"
#include "script/runtime/Services.h"
#include "script/runtime/WorkRows.h"
#include "services/literature/OpenAlex.h"
#include "services/literature/OpenAlexUsage.h"
#include "services/llm/LlmClient.h"

#include <QMutex>
#include <QStringList>

#include <atomic>
#include <functional>

namespace Script {
struct RecordData;
}

// The services of one scripted run: the run's model clients and literature
// client behind the script functions, with the run's usage and its cancel.
// call runs on the runner thread and on branch threads at once; the clients
// keep no per-call state and the counters are atomic.
class ScriptServices : public Script::Services
{
public:
    struct Config {
        QString provider;
        QString model;
        QString apiKey;
        QString fastModel; // empty or blank: the main model
        QString openAlexKey;
        int fromYear = 0;
        bool excludeRetracted = true;
        // Extracts the text of attached files for ПРИКАЧЕН; without one the
        // function is not served and attached files are left out of ЦЕЛ.
        // The session passes the application's extractor in one line:
        //     config.readFile = ScriptFileReader::read;
        Script::FileReader readFile;
    };

    explicit ScriptServices(Config config);

    bool call(const QString& name, const std::vector<Script::Value>& args, Script::Value* result) override;
    void setRole(const QString& role) override;
    QVariantMap usage() const override;
    QVariantMap takeCallCost() override;
    void cancel() override;
    void setRequestGate(std::function<void()> gate) override;

    // ПОПИТАЙ(подкана; схема [; настройки]).
    Script::Value ask(const std::vector<Script::Value>& args);
    Script::Value search(const std::vector<Script::Value>& args);
    Script::Value work(const std::vector<Script::Value>& args);
    Script::Value works(const std::vector<Script::Value>& args);
    Script::Value citing(const std::vector<Script::Value>& args);
    Script::Value topics(const std::vector<Script::Value>& args);
    // ПРИКАЧЕН(път): an attached file as a work row with its text.
    Script::Value attached(const std::vector<Script::Value>& args);

    static Script::Bridge::WorkFields workFields(const Work& work);
    static Script::Value worksTable(const QList<Work>& works);
    // 1 to 200 works, `fallback` for nothing; HostError otherwise.
    static int count(const Script::Value& value, int fallback, const QString& function);
    // The short id of a work row, an id or a work's address.
    static QString workId(const Script::Value& value, const QString& function);
    // The error of this thread's last literature request, if it failed.
    static void openAlexFailure(const QString& label);
    static QString styleRules();
    // The readable title of a file name: no folder, no last suffix, "_" and
    // "-" as blanks.
    static QString fileTitle(const QString& path);
    // The settings record of argument `index`, or null when there is none;
    // HostError for anything else or a key not in `allowed`.
    static const Script::RecordData* options(const std::vector<Script::Value>& args, size_t index,
                                             const QString& function, const QStringList& allowed);

private:
    const Config m_config;
    std::atomic<bool> m_cancel{false};
    LlmUsage m_modelUsage;
    OpenAlexUsage m_literatureUsage;
    // A client per question, so that each question's own cost is known.
    const LlmConfig m_mainModel;
    const LlmConfig m_fastModel;
    OpenAlex m_literature;
    mutable QMutex m_roleMutex;
    QString m_role;
    std::function<void()> m_gate;
};
