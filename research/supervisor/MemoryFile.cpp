#include "research/supervisor/MemoryFile.h"

#include "research/records/ContextMemory.h"
#include "research/supervisor/SupervisorMessages.h"
#include "services/files/KeptAside.h"

#include <QDateTime>
#include <QFileInfo>

namespace MemoryFile {

namespace {

Outcome keptAside(const QString& path, Opened why)
{
    Outcome outcome;
    outcome.keptAs = keepAside(path, &outcome.error);
    outcome.opened = outcome.keptAs.isEmpty() ? Opened::NotKeptAside : why;
    return outcome;
}

} // namespace

QString keepAside(const QString& path, QString* error)
{
    const KeptAside::Kept kept =
        KeptAside::move(path, KeptAside::stem(path, QStringLiteral(".bad-"), QDateTime::currentDateTime()));
    if (kept.path.isEmpty() && error)
        *error = kept.error.isEmpty() ? SupervisorMessages::renameFailed : kept.error;
    return kept.path;
}

Outcome open(const QString& path, ContextMemory& memory)
{
    memory = ContextMemory();
    if (!QFileInfo::exists(path))
        return {};
    if (!memory.load(path))
        return keptAside(path, Opened::Damaged);
    if (!memory.directions.isEmpty())
        return {Opened::Resumed, {}, {}};
    // A run stopped during its configuration left only the goal: start over.
    const bool research = !memory.hyps.isEmpty() || memory.cycle > 0;
    memory = ContextMemory();
    return research ? keptAside(path, Opened::NoDirections) : Outcome{};
}

} // namespace MemoryFile
