/*
 * Copies a session into the set-up of a built-in run: its goal and parameters, what was pending
 * for the run, the paths derived from its id, and the usage so far. The session is only read, so
 * its pending files, guidance and hypotheses are still there afterwards.
 */
#include "app/engines/SupervisorSetup.h"

#include "app/sessions/SessionFiles.h"

namespace SupervisorSetup {

Supervisor::Setup from(const Sessions::Session& session, const LlmConfig& config, const QString& openAlexKey,
                       int extraCycles)
{
    Supervisor::Setup setup;
    setup.llmConfig = config;
    setup.openAlexKey = openAlexKey;
    setup.params = session.params;
    setup.goal = session.goal;
    setup.constraints = session.constraints;
    // Goal files go in by name here, whereas ScriptStart::plan prefers their path.
    for (const Sessions::Attachment& file : session.goalFiles)
        setup.attachments.append(file.name);
    setup.attachments.append(session.pendingFiles);
    setup.guidance = session.pendingGuidance;
    setup.hypotheses = session.pendingHypotheses;
    setup.memoryPath = SessionFiles::memoryPath(session.id);
    setup.answersPath = SessionFiles::journalPath(session.id);
    setup.outputDir = SessionFiles::outputDir(session.id);
    setup.extraCycles = extraCycles;
    setup.loop = session.loop;
    // The last usage event of the session holds its totals so far.
    const QVariantMap& usage = session.usage;
    // A missing key converts to 0, so a session without usage starts from zero; with 12 calls
    // recorded, the run starts at 12.
    setup.used.calls = usage.value(QStringLiteral("calls")).toLongLong();
    setup.used.inputTokens = usage.value(QStringLiteral("inputTokens")).toLongLong();
    setup.used.outputTokens = usage.value(QStringLiteral("outputTokens")).toLongLong();
    setup.used.exemptCalls = usage.value(QStringLiteral("exemptCalls")).toLongLong();
    setup.used.openAlexSearches = usage.value(QStringLiteral("openAlexSearches")).toInt();
    return setup;
}

} // namespace SupervisorSetup
