// РАБОТИ blocks: the work stack, and the step and detail events of a node.
#include "script/runtime/RunHost.h"

#include "script/interpreter/ValueOps.h"
#include "script/runtime/RuntimeMessages.h"

#include <QHash>
#include <cmath>

#include <QMutexLocker>

namespace Script {

namespace {

// Gathers what a node reports while it works and sends it when the work ends. beginWork pushes a
// block on m_work, the calls for metrics, sections, items and tables fill the top block, and
// endWork pops it and sends a detail event followed by the closing step. With no open block these
// calls do nothing. The stack is pushed and popped under the runner's mutex, because branch
// threads look at its top block. tableOf also serves the node updates made outside a block.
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
        // The lock covers just the push and is gone before the event is sent.
        QMutexLocker lock(&m_runner->m_mutex);
        m_work.append(block);
    }
    send(stepEvent(node, text.isEmpty() ? Messages::working : text, true, QString(), {}));
}

// Closes the innermost block, whatever node it was opened for; the events carry the node passed
// in. The block is moved out of the stack first, so they can be built and sent without the lock.
void MethodRunner::RunHost::endWork(const QString& node, bool failed)
{
    WorkBlock block;
    {
        QMutexLocker lock(&m_runner->m_mutex);
        if (m_work.isEmpty())
            return;
        block = m_work.takeLast();
    }
    // The method's own metrics come first, followed by the counters that are not zero.
    QVariantList metrics = block.metrics;
    if (block.calls > 0)
        metrics.append(metricEntry(QStringLiteral("Заявки"), QString::number(block.calls)));
    if (block.evaluations > 0)
        metrics.append(metricEntry(QStringLiteral("Оценявания"), QString::number(block.evaluations)));
    if (block.runs > 0)
        metrics.append(metricEntry(QStringLiteral("Изпълнения"), QString::number(block.runs)));
    const qint64 elapsed = block.timer.elapsed();
    // Work shorter than a second shows no time, and longer times are cut to whole seconds: 2750 ms
    // gives "2 s".
    if (elapsed >= 1000)
        metrics.append(metricEntry(QStringLiteral("Време"), QStringLiteral("%1 s").arg(elapsed / 1000)));
    QVariantList sections;
    for (const DetailSection& section : block.sections)
        sections.append(sectionMap(section));

    emitDetail(node, metrics, sections);

    // A failed node drops the text and badge set by report, but the detail event above has already
    // delivered what was collected until then.
    if (failed) {
        QVariantMap step = stepEvent(node, Messages::nodeFailed, false, Messages::interrupted, metrics);
        step.insert(QStringLiteral("failed"), true);
        send(step);
    } else {
        send(stepEvent(node, block.closingText.isEmpty() ? Messages::done : block.closingText, false,
                       block.badge, metrics));
    }
}

void MethodRunner::RunHost::emitDetail(const QString& node, const QVariantList& metrics,
                                       const QVariantList& sections)
{
    QVariantMap detail = makeEvent(QStringLiteral("detail"));
    detail.insert(QStringLiteral("node"), node);
    detail.insert(QStringLiteral("metrics"), metrics);
    detail.insert(QStringLiteral("sections"), sections);
    send(detail);
}

// Only stores the text and badge for the closing step that endWork sends, so a later report
// replaces an earlier one.
void MethodRunner::RunHost::report(const QString& text, const QString& badge)
{
    if (m_work.isEmpty())
        return;
    m_work.last().closingText = text;
    m_work.last().badge = badge;
}

void MethodRunner::RunHost::metric(const QString& label, const Value& value, const QString& unit)
{
    if (m_work.isEmpty())
        return;
    QString text = ValueOps::toText(value);
    // A value of 12 with the unit "mm" becomes "12 mm"; without a unit no space is added.
    if (!unit.isEmpty())
        text += u' ' + unit;
    m_work.last().metrics.append(metricEntry(label, text));
}

// Sections form a flat list: one begun inside another is appended after it, and openSections
// merely counts how many are open.
void MethodRunner::RunHost::beginSection(const QString& title, const QString& note)
{
    if (m_work.isEmpty())
        return;
    m_work.last().sections.append(DetailSection{title, note, {}, {}});
    ++m_work.last().openSections;
}

void MethodRunner::RunHost::endSection()
{
    if (m_work.isEmpty())
        return;
    // Stops at zero, so an extra end cannot make a later section look closed while it is open.
    m_work.last().openSections = qMax(0, m_work.last().openSections - 1);
}

// Picks the section for the next item or table; a block must be open. After a section "A" has
// closed, the first item starts a section without a heading and the following items join it, so
// they do not end up under "A". The reference holds only until sections grows again.
MethodRunner::RunHost::DetailSection& MethodRunner::RunHost::targetSection()
{
    WorkBlock& block = m_work.last();
    if (block.sections.isEmpty() || (block.openSections == 0 && !block.sections.last().heading.isEmpty()))
        block.sections.append(DetailSection{});
    return block.sections.last();
}

// Fills in every field an item normally has, so callers override just what they need.
QVariantMap MethodRunner::RunHost::defaultItem(const QString& text)
{
    return {{QStringLiteral("t"), text},
            {QStringLiteral("sub"), QString()},
            {QStringLiteral("lvl"), 0},
            {QStringLiteral("bold"), false},
            {QStringLiteral("cut"), false},
            {QStringLiteral("tag"), QString()},
            {QStringLiteral("tone"), QStringLiteral("muted")},
            {QStringLiteral("val"), QString()}};
}

// Case and outer spaces do not matter, so " Добре " gives "ok". An unknown tone throws instead of
// falling back to a default.
QString MethodRunner::RunHost::toneOf(const QString& text)
{
    static const QHash<QString, QString> tones{{QStringLiteral("добре"), QStringLiteral("ok")},
                                               {QStringLiteral("внимание"), QStringLiteral("warn")},
                                               {QStringLiteral("отрязан"), QStringLiteral("cut")},
                                               {QStringLiteral("инфо"), QStringLiteral("info")},
                                               {QStringLiteral("блед"), QStringLiteral("muted")}};
    const auto it = tones.constFind(text.trimmed().toLower());
    if (it == tones.cend())
        throw HostError{Messages::itemTone.arg(text), false};
    return it.value();
}

void MethodRunner::RunHost::item(const QString& text, const Value& properties)
{
    if (m_work.isEmpty())
        return;
    // The item is completed before targetSection is called, so a bad property throws without
    // leaving an empty section or half an item behind.
    QVariantMap map = defaultItem(text);
    if (!properties.isNothing()) {
        if (!properties.isRecord())
            throw HostError{Messages::itemProperties, false};
        const RecordData& fields = *properties.record();
        for (qsizetype i = 0; i < fields.keys.size(); ++i) {
            const QString& name = fields.keys.at(i);
            const Value& value = fields.values[size_t(i)];
            if (name == u"под") {
                map.insert(QStringLiteral("sub"), ValueOps::toText(value));
            } else if (name == u"стойност") {
                map.insert(QStringLiteral("val"), ValueOps::toText(value));
            } else if (name == u"етикет") {
                map.insert(QStringLiteral("tag"), ValueOps::toText(value));
            } else if (name == u"тон") {
                map.insert(QStringLiteral("tone"), toneOf(ValueOps::toText(value)));
            } else if (name == u"връзка") {
                map.insert(QStringLiteral("url"), ValueOps::toText(value));
            } else if (name == u"ниво") {
                // The level is cut toward zero, 2.7 to 2 and -1.5 to -1; anything but a finite
                // number counts as 0.
                const double level =
                    value.isNumber() && std::isfinite(value.number()) ? std::trunc(value.number()) : 0;
                // The bounds fit into an int, so the conversion cannot overflow.
                map.insert(QStringLiteral("lvl"), int(qBound(-1e9, level, 1e9)));
            } else if (name == u"отрязан") {
                map.insert(QStringLiteral("cut"), ValueOps::isTruthy(value));
            } else if (name == u"дебел") {
                map.insert(QStringLiteral("bold"), ValueOps::isTruthy(value));
            } else {
                throw HostError{Messages::itemUnknownProperty.arg(name), false};
            }
        }
    }
    targetSection().items.append(map);
}

// A section holds one table, so a second one goes into a new section without a heading.
void MethodRunner::RunHost::showTable(const Value& table)
{
    if (m_work.isEmpty())
        return;
    DetailSection* target = &targetSection();
    if (!target->table.isEmpty()) {
        m_work.last().sections.append(DetailSection{});
        // Appending may move the sections in memory, so the pointer is taken again.
        target = &m_work.last().sections.last();
    }
    target->table = tableOf(table);
}

// Turns any value into columns and rows of text. A record becomes one row per field, a list one
// row per item, and a plain value a single cell.
QVariantMap MethodRunner::RunHost::tableOf(const Value& value)
{
    QStringList columns;
    QVariantList rows;
    const auto single = [](const QString& text) { return QVariantList{text}; };
    if (value.isRecord()) {
        columns = {Messages::tableFieldColumn, Messages::tableValueColumn};
        const RecordData& record = *value.record();
        for (qsizetype i = 0; i < record.keys.size(); ++i)
            rows.append(
                QVariant(QVariantList{record.keys.at(i), ValueOps::toText(record.values[size_t(i)])}));
    } else if (value.isList()) {
        const ListData& list = *value.list();
        columns = list.columns;
        // Without columns of its own, a list takes the keys of its records in order of first
        // appearance: records with a, b and with b, c give a, b, c.
        if (columns.isEmpty()) {
            for (const Value& item : list.items) {
                if (!item.isRecord())
                    continue;
                for (const QString& key : std::as_const(item.record()->keys)) {
                    if (!columns.contains(key))
                        columns.append(key);
                }
            }
        }
        // Still empty when no item is a record with fields, so each item goes as text into a
        // single value column.
        if (columns.isEmpty()) {
            columns = {Messages::tableValueColumn};
            for (const Value& item : list.items)
                rows.append(QVariant(single(ValueOps::toText(item))));
        } else {
            for (const Value& item : list.items) {
                QVariantList row;
                for (const QString& column : columns) {
                    const Value* field = item.isRecord() ? item.record()->find(column) : nullptr;
                    // A key the record lacks gives an empty cell, which keeps each row as long as
                    // the column list.
                    row.append(field ? ValueOps::toText(*field) : QString());
                }
                // The QVariant wrapper keeps the row as one element; appending the list itself
                // would spill its cells into rows.
                rows.append(QVariant(row));
            }
        }
    } else {
        columns = {Messages::tableValueColumn};
        rows.append(QVariant(single(ValueOps::toText(value))));
    }
    return {{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}};
}

} // namespace Script
