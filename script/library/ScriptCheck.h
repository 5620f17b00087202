#pragma once

#include "script/frontend/Diagnostic.h"
#include "script/library/ScriptLibrary.h"
#include "script/library/ScriptSnapshot.h"

#include <QList>
#include <QString>

#include <optional>

namespace Script {

// The checks the editor shows for a script: a method or a task is checked
// with everything it includes, as a run would load it; a function library, or
// a script whose includes cannot be put together, by its own parse. Taking
// the request reads the library (GUI thread); running it touches nothing but
// the request, so it can run on any thread.
namespace ScriptCheck {

struct Request {
    bool found = false; // the library holds the script; nothing is checked otherwise
    QString text;
    std::optional<ScriptSnapshot> bundle; // set when the script is checked as a bundle
};

Request prepare(const ScriptLibrary& library, const QString& id);
// For a script as `entry` holds it, which may be a text not stored yet.
Request prepare(const ScriptLibrary& library, const ScriptLibrary::Entry& entry);
QList<Diagnostic> run(const Request& request);

} // namespace ScriptCheck

} // namespace Script
