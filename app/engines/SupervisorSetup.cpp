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
    for (const Sessions::Attachment& file : session.goalFiles)
        setup.attachments.append(file.name);
    setup.attachments.append(session.pendingFiles);
    setup.guidance = session.pendingGuidance;
    setup.hypotheses = session.pendingHypotheses;
    setup.memoryPath = SessionFiles::memoryPath(session.id);
    setup.outputDir = SessionFiles::outputDir(session.id);
    setup.extraCycles = extraCycles;
    setup.loop = session.loop;
    return setup;
}

} // namespace SupervisorSetup
