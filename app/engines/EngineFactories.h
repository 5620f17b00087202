#pragma once

#include "research/supervisor/Supervisor.h"
#include "script/runtime/ScriptServices.h"

#include <QObject>

#include <functional>
#include <memory>

// What the controller makes a run's engine and services with: the real ones,
// unless a test gives its own.
struct EngineFactories {
    // The engine of one built-in run.
    using Supervisors = std::function<Supervisor*(Supervisor::Setup setup, QObject* parent)>;
    // The services of one scripted run, made from what the settings give it.
    using Services = std::function<std::shared_ptr<Script::Services>(const ScriptServices::Config&)>;

    Supervisors supervisor = [](Supervisor::Setup setup, QObject* parent) {
        return new Supervisor(std::move(setup), parent);
    };
    Services services = [](const ScriptServices::Config& config) -> std::shared_ptr<Script::Services> {
        return std::make_shared<ScriptServices>(config);
    };
};
