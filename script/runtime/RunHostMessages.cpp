// What a method says and steers directly: answers, node updates, rankings,
// documents, rounds, views, its role and its progress.
#include "script/runtime/RunHost.h"

#include "script/interpreter/ValueOps.h"
#include "script/runtime/RuntimeMessages.h"
#include "script/runtime/ValueVariant.h"

#include <QMutexLocker>

namespace Script {

// Turns what a method says into events for send. Answers and progress take their node from the
// innermost work block, while update names its own. The round number is kept for later rankings,
// and the role is kept because it enters the key of ПОПИТАЙ. Views are held back while a resumed
// run replays, and the last one goes out when journaledCall first finds no recorded answer.
QString MethodRunner::RunHost::innermostNode()
{
    // Branch threads read it while the runner thread waits; the runner's mutex
    // orders the read with the branch ends that change the block.
    QMutexLocker lock(&m_runner->m_mutex);
    return m_work.isEmpty() ? QString() : m_work.last().node;
}

void MethodRunner::RunHost::say(const QString& text)
{
    QVariantMap e = makeEvent(QStringLiteral("answer"));
    e.insert(QStringLiteral("node"), innermostNode());
    e.insert(QStringLiteral("text"), text);
    send(e);
}

// Sends the value as a detail event and then a badge event. A list also gives its length as a
// metric and, if no badge was passed, as the badge: 12 items show "12". Lists and records become a
// table, anything else a single item.
void MethodRunner::RunHost::update(const QString& node, const Value& value, const QString& badge)
{
    DetailSection section;
    QVariantList metrics;
    QString shownBadge = badge;
    if (value.isList()) {
        const QString count = QString::number(value.list()->items.size());
        section.table = tableOf(value);
        metrics.append(
            QVariantMap{{QStringLiteral("k"), Messages::updateItems}, {QStringLiteral("v"), count}});
        if (shownBadge.isEmpty())
            shownBadge = count;
    } else if (value.isRecord()) {
        section.table = tableOf(value);
    } else {
        section.items.append(defaultItem(ValueOps::toText(value)));
    }
    QVariantMap map{{QStringLiteral("h"), QString()},
                    {QStringLiteral("note"), QString()},
                    {QStringLiteral("items"), section.items}};
    if (!section.table.isEmpty())
        map.insert(QStringLiteral("table"), section.table);
    emitDetail(node, metrics, {map});
    QVariantMap e = makeEvent(QStringLiteral("badge"));
    e.insert(QStringLiteral("node"), node);
    e.insert(QStringLiteral("badge"), shownBadge);
    send(e);
}

void MethodRunner::RunHost::ranking(const Value& list, const QString& field, const QString& unit)
{
    QVariantMap e = makeEvent(QStringLiteral("live"));
    e.insert(QStringLiteral("hyps"), toVariant(list).toList());
    e.insert(QStringLiteral("field"), field);
    e.insert(QStringLiteral("unit"), unit);
    e.insert(QStringLiteral("cycle"), m_currentRound);
    send(e);
}

void MethodRunner::RunHost::document(const QString& name, const QString& text)
{
    // Each name is kept once, in order of first appearance, while the event is sent every time
    // with the full text.
    if (!m_documentNames.contains(name))
        m_documentNames.append(name);
    QVariantMap e = makeEvent(QStringLiteral("document"));
    e.insert(QStringLiteral("name"), name);
    e.insert(QStringLiteral("text"), text);
    send(e);
}

void MethodRunner::RunHost::round(int number, int total)
{
    // Stored because ranking and stepEvent send it as the cycle.
    m_currentRound = number;
    QVariantMap e = makeEvent(QStringLiteral("round"));
    e.insert(QStringLiteral("number"), number);
    e.insert(QStringLiteral("total"), total);
    send(e);
}

void MethodRunner::RunHost::view(ViewKind kind)
{
    if (!m_resumed || m_pastJournal.load()) {
        emitView(kind);
        return;
    }
    // A replay does not switch the interface back and forth: the last wish
    // is shown when new work begins.
    m_pendingView = kind == ViewKind::Chat ? 1 : 2;
    // Another thread may have ended the replay after the first test and found nothing held.
    // Testing again after the store keeps this view from being stranded.
    if (m_pastJournal.load())
        sendHeldView();
}

void MethodRunner::RunHost::emitView(ViewKind kind)
{
    QVariantMap e = makeEvent(QStringLiteral("view"));
    e.insert(QStringLiteral("view"),
             kind == ViewKind::Chat ? QStringLiteral("chat") : QStringLiteral("schema"));
    send(e);
}

void MethodRunner::RunHost::sendHeldView()
{
    // 0 stands for no held view. The exchange empties the slot in one step, so two threads cannot
    // both send the same view.
    const int held = m_pendingView.exchange(0);
    if (held != 0)
        emitView(held == 1 ? ViewKind::Chat : ViewKind::Schema);
}

void MethodRunner::RunHost::role(const QString& text)
{
    {
        // Branch threads read the role under this mutex when they build a key. It is released
        // before the services are called.
        QMutexLocker lock(&m_runner->m_mutex);
        m_role = text;
    }
    if (m_runner->m_services)
        m_runner->m_services->setRole(text);
}

// Sends the same event type as endBranch, but with a percentage and text in place of the done and
// total counts.
void MethodRunner::RunHost::progress(double percent, const QString& text)
{
    QVariantMap e = makeEvent(QStringLiteral("progress"));
    e.insert(QStringLiteral("node"), innermostNode());
    e.insert(QStringLiteral("percent"), percent);
    e.insert(QStringLiteral("text"), text);
    send(e);
}

} // namespace Script
