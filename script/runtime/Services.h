#pragma once

#include "script/interpreter/Value.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace Script {

// The models, literature and files a method run reaches, by function name.
// One object per run, shared by the runner and its host; call may run on the
// runner thread and on branch threads at the same time.
class Services
{
public:
    virtual ~Services();

    // False, with `result` untouched, for a name these services do not serve.
    // Throws HostError for a failed call and Cancelled after cancel().
    virtual bool call(const QString& name, const std::vector<Value>& args, Value* result) = 0;
    virtual void setRole(const QString& role) = 0;
    // "inputTokens", "outputTokens", "openAlexSearches", "openAlexLimited".
    virtual QVariantMap usage() const = 0;
    // What the calling thread's last call cost in model tokens
    // ("inputTokens", "outputTokens"), once: a run counts it when the call
    // has ended, not while other calls are in flight.
    virtual QVariantMap takeCallCost();
    // Ends a request in flight; the services stay cancelled.
    virtual void cancel() = 0;
    // Services that send more than one model request for one call (a reply
    // asked for again) run `gate` before each further request, on the calling
    // thread, so that the run's request cap bounds every request actually
    // sent; the gate may throw HostError or Cancelled. An empty gate removes it.
    virtual void setRequestGate(std::function<void()> gate);
};

} // namespace Script
