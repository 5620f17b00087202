#pragma once

// What the session controller's tests reach behind its interface: the store,
// the view refreshes, the engines and the seams that give runs engines and
// services of their own (header only; the controller's friend).

#include "app/RunController.h"
#include "app/areas/ViewBatch.h"
#include "app/engines/EngineFactories.h"
#include "app/engines/EngineRegistry.h"
#include "app/sessions/SessionStore.h"
#include "app/views/ViewContext.h"

class RunControllerProbe
{
public:
    explicit RunControllerProbe(RunController& controller) : m_rc(controller) {}

    SessionStore& store() { return m_rc.m_store; }
    ViewBatch& views() { return *m_rc.m_views; }
    // The snapshot the views are built from.
    Views::Context context() const { return m_rc.ctx(); }
    EngineRegistry& engines() { return m_rc.m_engines; }
    // Shortens the wait for an engine that does not end.
    void setStopWait(int ms) { m_rc.m_stopWaitMs = ms; }
    void setSupervisorFactory(EngineFactories::Supervisors factory)
    {
        m_rc.m_factories->supervisor = std::move(factory);
    }
    void setServicesFactory(EngineFactories::Services factory) { m_rc.m_factories->services = std::move(factory); }

    // One engine event, taken in as the engines' are; its views follow at the
    // next free turn of the event loop, with those of the events after it.
    void takeEvent(const QString& id, const QVariantMap& event) { m_rc.takeEvent(id, event); }
    // One engine event with its views refreshed before this returns.
    void onEngineEvent(const QString& id, const QVariantMap& event)
    {
        m_rc.takeEvent(id, event);
        m_rc.m_views->flush();
    }

private:
    RunController& m_rc;
};
