#pragma once

#include "script/interpreter/Value.h"
#include "script/library/MemoryBound.h"
#include "script/library/ScriptSnapshot.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace Script {

// Everything one scripted run needs, built by the session controller and
// moved into the runner.
struct RunSetup {
    ScriptSnapshot script;
    QString goal;
    QStringList constraints;
    QStringList attachments; // paths of the goal's files
    Value data;              // the attached data table, or nothing
    QString dataName;
    QHash<QString, Value> variables; // the method's parameter values
    // The scientist is in the loop: questions wait for answers and a reached
    // request cap is offered for raising; otherwise both decide at once.
    bool interactive = false;
    QString journalPath; // empty: the journal lives in memory only
    int parallelism = 6;
    // Bytes of lists, records and texts the method may keep alive.
    qint64 memoryBound = methodMemoryBound;
};

} // namespace Script
