#pragma once

#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"
#include "script/runtime/MethodRunner.h"
#include "script/runtime/Services.h"
#include "support/EventLog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <utility>

// Fakes and a driver for method runs in tests.
namespace RuntimeTestKit {

// Services that answer every journaled function from a counter, count what
// they were asked, and can hold a call until the run is cancelled.
class FakeServices : public Script::Services
{
public:
    bool call(const QString& name, const std::vector<Script::Value>& args, Script::Value* result) override
    {
        static const QStringList served{"ПОПИТАЙ", "ТЪРСИ", "ТРУД", "ТРУДОВЕ", "ЦИТИРАЩИ", "ТЕМИ", "ПРИКАЧЕН", "КРАТКО"};
        if (!served.contains(name))
            return false;
        std::function<void()> gate;
        int n = 0;
        {
            QMutexLocker lock(&m_mutex);
            gate = m_gate;
            n = ++m_count;
            m_asked.append(name + u' ' + (args.empty() ? QString() : Script::ValueOps::toText(args[0])));
        }
        lastCost() = {qint64(10), qint64(1)}; // as usage() counts each call
        if (name == u"ПОПИТАЙ") {
            // The first request of the call is admitted by the host; further
            // tries pass the gate as a real client's retries would.
            for (int i = 1; i < triesPerQuestion; ++i) {
                if (gate)
                    gate();
            }
        }
        if (holdCalls) {
            QMutexLocker lock(&m_mutex);
            m_held = true;
            m_changed.wakeAll();
            while (!m_cancelled)
                m_changed.wait(&m_mutex);
        }
        if (m_cancelled)
            throw Script::Cancelled();
        if (name == u"ПРИКАЧЕН") {
            auto row = Script::makeRecord(0);
            const QString path = args.empty() ? QString() : Script::ValueOps::toText(args[0]);
            row->set(QStringLiteral("път"), path);
            for (int i = 0; i < path.count(u'+'); ++i)
                row->set(QStringLiteral("поле%1").arg(i), i);
            *result = Script::Value(row);
            return true;
        }
        *result = Script::Value(QStringLiteral("%1 #%2: %3").arg(name).arg(n).arg(
            args.empty() ? QString() : Script::ValueOps::toText(args[0])));
        return true;
    }
    void setRole(const QString& role) override
    {
        QMutexLocker lock(&m_mutex);
        m_role = role;
    }
    QVariantMap usage() const override
    {
        QMutexLocker lock(&m_mutex);
        return {{"inputTokens", qint64(10) * m_count}, {"outputTokens", qint64(m_count)},
                {"openAlexSearches", 0}, {"openAlexLimited", false}};
    }
    QVariantMap takeCallCost() override
    {
        const std::pair<qint64, qint64> cost = std::exchange(lastCost(), {0, 0});
        return {{"inputTokens", cost.first}, {"outputTokens", cost.second}};
    }
    void cancel() override
    {
        QMutexLocker lock(&m_mutex);
        m_cancelled = true;
        m_changed.wakeAll();
    }
    void setRequestGate(std::function<void()> gate) override
    {
        QMutexLocker lock(&m_mutex);
        m_gate = std::move(gate);
    }

    QStringList asked() const
    {
        QMutexLocker lock(&m_mutex);
        return m_asked;
    }
    int count() const
    {
        QMutexLocker lock(&m_mutex);
        return m_count;
    }
    // Waits until a call is being held; false when none came.
    bool waitHeld()
    {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < 200 && !m_held; ++i)
            m_changed.wait(&m_mutex, 100);
        return m_held;
    }

    int triesPerQuestion = 1;
    bool holdCalls = false;

private:
    // The calling thread's last call's tokens, until taken.
    static std::pair<qint64, qint64>& lastCost()
    {
        thread_local std::pair<qint64, qint64> cost{0, 0};
        return cost;
    }

    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    std::function<void()> m_gate;
    QStringList m_asked;
    QString m_role;
    int m_count = 0;
    bool m_cancelled = false;
    bool m_held = false;
};

// The keys of the result lines of a journal file, in file order.
inline QStringList journalKeys(const QString& path)
{
    QStringList keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains("k"))
            keys.append(object.value("k").toString());
    }
    return keys;
}

// The texts of the run's ЛОГ lines, in order.
inline QStringList logTexts(const EventLog& log)
{
    QStringList out;
    for (const QVariantMap& e : log.ofType("log"))
        out.append(e.value("text").toString());
    return out;
}

inline Script::RunSetup setupFor(const QString& text, const QString& journalPath = QString())
{
    Script::RunSetup setup;
    setup.script.text = text;
    setup.journalPath = journalPath;
    return setup;
}

// A runner with its events collected directly on the emitting threads.
struct Run {
    explicit Run(Script::RunSetup setup, std::shared_ptr<Script::Services> services = {})
        : runner(std::move(setup), std::move(services))
    {
        QObject::connect(&runner, &Script::MethodRunner::event, &runner,
                         [this](const QVariantMap& e) { log.append(e); }, Qt::DirectConnection);
    }
    // Starts and waits for the end; false when the run did not end.
    bool finish()
    {
        runner.start();
        return runner.wait(60000);
    }
    QStringList types() const
    {
        QStringList out;
        for (const QVariantMap& e : log.all())
            out.append(e.value("type").toString());
        return out;
    }

    EventLog log; // declared first: it outlives the runner's last events
    Script::MethodRunner runner;
};

} // namespace RuntimeTestKit
