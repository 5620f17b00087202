#pragma once

#include "script/frontend/Diagnostic.h"
#include "script/library/ScriptCheck.h"
#include "script/library/ScriptInfo.h"
#include "script/library/ScriptLibrary.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

class QThreadPool;

// The check of a script while it is typed: its header read again and its
// whole text checked as a run would load it. Both parse the whole text, so
// they run away from the GUI thread, on threads of their own that give way
// to it, and touch nothing but what they are given.
namespace LiveCheck {

using CancelFlag = std::shared_ptr<std::atomic_bool>;

struct Result {
    Script::ScriptInfo header; // the header facts of the text
    QList<Script::Diagnostic> diagnostics;
};

// The threads the checks run on.
QThreadPool& pool();

// `entry` holding `text`, checked against `library`: a copy taken on the GUI
// thread, which shares the library's data until either side changes. Once
// `cancelled` is set the result is of no use and may be empty.
QFuture<Result> start(Script::ScriptLibrary library, Script::ScriptLibrary::Entry entry,
                      CancelFlag cancelled);

} // namespace LiveCheck
