#pragma once

// Fixtures of the scripted-session tests (header only): scripts served by id,
// services that count and can hold calls, and a controller in a home of its own.

#include "app/ControllerProbe.h"
#include "app/ControllerTestKit.h"
#include "app/RunController.h"
#include "app/sessions/ScriptCatalog.h"
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"
#include "script/library/ScriptSnapshot.h"
#include "script/runtime/Services.h"
#include "services/settings/SettingsController.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QWaitCondition>

#include <memory>

namespace ScriptedTestKit {

// Scripts by id; the id is also the snapshot's name.
class FixtureCatalog : public ScriptCatalog
{
public:
    explicit FixtureCatalog(QHash<QString, QString> scripts) : m_scripts(std::move(scripts)) {}
    Info info(const QString& id) const override { return {m_scripts.contains(id) ? id : QString(), false, false}; }
    QString ownTask(const QString&) const override { return {}; }
    bool snapshot(const QString& id, const QString&, QJsonObject* out, QString* error) const override
    {
        if (!m_scripts.contains(id)) {
            *error = QStringLiteral("няма го");
            return false;
        }
        *out = Script::ScriptSnapshot{id, m_scripts.value(id), {}}.toJson();
        return true;
    }
    QString readDataFile(const QUrl&, QString*, QString*) const override { return {}; }
    QString tableError(const QString&) const override { return {}; }

private:
    QHash<QString, QString> m_scripts;
};

// Answers every model and literature call with a text naming the call; counts
// what it was asked; holds the call numbered `holdAt` until cancelled or
// let go.
class CountingServices : public Script::Services
{
public:
    bool call(const QString& name, const std::vector<Script::Value>& args, Script::Value* result) override
    {
        static const QStringList served{"ПОПИТАЙ", "ТЪРСИ", "ТРУД", "ТРУДОВЕ", "ЦИТИРАЩИ", "ТЕМИ"};
        if (!served.contains(name))
            return false;
        QMutexLocker lock(&m_mutex);
        const int n = ++m_count;
        const QString prompt = args.empty() ? QString() : Script::ValueOps::toText(args[0]);
        m_asked.append(prompt);
        if (n == holdAt) {
            m_held = true;
            m_changed.wakeAll();
            while (!m_cancelled && !m_released)
                m_changed.wait(&m_mutex);
        }
        if (m_cancelled)
            throw Script::Cancelled();
        *result = Script::Value(QStringLiteral("ответ на „%1“").arg(prompt));
        return true;
    }
    void setRole(const QString&) override {}
    QVariantMap usage() const override { return {}; }
    void cancel() override
    {
        QMutexLocker lock(&m_mutex);
        m_cancelled = true;
        m_changed.wakeAll();
    }
    // The held call goes on and is answered.
    void release()
    {
        QMutexLocker lock(&m_mutex);
        m_released = true;
        m_changed.wakeAll();
    }
    QStringList asked() const
    {
        QMutexLocker lock(&m_mutex);
        return m_asked;
    }
    bool waitHeld()
    {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < 300 && !m_held; ++i)
            m_changed.wait(&m_mutex, 100);
        return m_held;
    }

    int holdAt = 0;

private:
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    QStringList m_asked;
    int m_count = 0;
    bool m_cancelled = false;
    bool m_released = false;
    bool m_held = false;
};

// A controller in a home of its own, with no key and no network, and the
// fixture scripts as its catalogue.
struct Fixture {
    explicit Fixture(QHash<QString, QString> scripts)
    {
        QCoreApplication::setOrganizationName("QX");
        QCoreApplication::setApplicationName("Velmora");
        ControllerTestKit::isolate(home);
        home.unsetEnv("QX_WORKERS");
        settings = std::make_unique<SettingsController>();
        controller = std::make_unique<RunController>(settings.get());
        controller->setScriptCatalog(std::make_unique<FixtureCatalog>(std::move(scripts)));
        probe().setStopWait(10000);
    }
    ~Fixture()
    {
        controller.reset();
        settings.reset();
    }

    RunController& rc() { return *controller; }
    RunControllerProbe probe() { return RunControllerProbe(*controller); }
    RunController::Session& session(const QString& id) { return *controller->sessionById(id); }
    // A new session of the script `id`, in the loop unless asked otherwise.
    QString create(const QString& id, bool loop = true, const QString& provider = QStringLiteral("claude"))
    {
        return controller->createSession({}, QStringLiteral("Цел на теста"), {}, {}, loop, id, {}, {}, provider);
    }

    TempHome home;
    std::unique_ptr<SettingsController> settings;
    std::unique_ptr<RunController> controller;
};

} // namespace ScriptedTestKit
