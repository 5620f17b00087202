// РАБОТИ blocks: the work stack, and the step and detail events of a node.
#include "script/runtime/RunHost.h"

#include "script/runtime/RuntimeMessages.h"

#include <QMutexLocker>

namespace Script {

namespace {

QVariantMap sectionMap(const MethodRunner::RunHost::DetailSection& section)
{
    QVariantMap map{{QStringLiteral("h"), section.heading},
                    {QStringLiteral("note"), section.note},
                    {QStringLiteral("items"), section.items}};
    if (!section.table.isEmpty())
        map.insert(QStringLiteral("table"), section.table);
    return map;
}

QVariantMap metricEntry(const QString& label, const QString& value)
{
    return {{QStringLiteral("k"), label}, {QStringLiteral("v"), value}};
}

} // namespace

QVariantMap MethodRunner::RunHost::stepEvent(const QString& node, const QString& text, bool working,
                                             const QString& badge, const QVariantList& metrics) const
{
    QVariantMap e = makeEvent(QStringLiteral("step"));
    e.insert(QStringLiteral("node"), node);
    e.insert(QStringLiteral("text"), text);
    e.insert(QStringLiteral("working"), working);
    e.insert(QStringLiteral("badge"), badge);
    e.insert(QStringLiteral("metrics"), metrics);
    e.insert(QStringLiteral("cycle"), m_currentRound);
    return e;
}

void MethodRunner::RunHost::beginWork(const QString& node, const QString& text)
{
    WorkBlock block;
    block.node = node;
    block.timer.start();
    {
        QMutexLocker lock(&m_runner->m_mutex);
        m_work.append(block);
    }
    send(stepEvent(node, text.isEmpty() ? Messages::working : text, true, QString(), {}));
}

void MethodRunner::RunHost::endWork(const QString& node, bool failed)
{
    WorkBlock block;
    {
        QMutexLocker lock(&m_runner->m_mutex);
        if (m_work.isEmpty())
            return;
        block = m_work.takeLast();
    }
    QVariantList metrics = block.metrics;
    if (block.calls > 0)
        metrics.append(metricEntry(QStringLiteral("Заявки"), QString::number(block.calls)));
    if (block.evaluations > 0)
        metrics.append(metricEntry(QStringLiteral("Оценявания"), QString::number(block.evaluations)));
    if (block.runs > 0)
        metrics.append(metricEntry(QStringLiteral("Изпълнения"), QString::number(block.runs)));
    const qint64 elapsed = block.timer.elapsed();
    if (elapsed >= 1000)
        metrics.append(metricEntry(QStringLiteral("Време"), QStringLiteral("%1 s").arg(elapsed / 1000)));
    QVariantList sections;
    for (const DetailSection& section : block.sections)
        sections.append(sectionMap(section));

    QVariantMap detail = makeEvent(QStringLiteral("detail"));
    detail.insert(QStringLiteral("node"), node);
    detail.insert(QStringLiteral("metrics"), metrics);
    detail.insert(QStringLiteral("sections"), sections);
    send(detail);

    if (failed) {
        QVariantMap step = stepEvent(node, Messages::nodeFailed, false, Messages::interrupted, metrics);
        step.insert(QStringLiteral("failed"), true);
        send(step);
    } else {
        send(stepEvent(node, block.closingText.isEmpty() ? Messages::done : block.closingText, false,
                       block.badge, metrics));
    }
}

} // namespace Script
