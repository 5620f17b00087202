// The scientist in the loop: ИЗЧАКАЙ and the inbox of ОТ_УЧЕНИЯ.
#include "script/runtime/RunHost.h"

#include "script/interpreter/ValueOps.h"

#include <QMutexLocker>

namespace Script {

// Puts a question to the scientist and collects what they sent unasked. wait journals the answer
// under the node, question and choices, so changing any of them asks again; a run that is not
// interactive takes the first choice, or nothing, without touching the journal. A live question
// blocks in awaitAnswer until an answer or a stop.
Value MethodRunner::RunHost::wait(const QString& node, const QString& question, const Value& choices)
{
    QStringList options;
    if (choices.isList()) {
        for (const Value& item : choices.list()->items)
            options.append(ValueOps::toText(item));
    }
    if (!m_runner->m_setup.interactive)
        return options.isEmpty() ? Value() : Value(options.first());

    QVariantMap askEvent = makeEvent(QStringLiteral("ask"));
    askEvent.insert(QStringLiteral("node"), node);
    askEvent.insert(QStringLiteral("text"), question);
    askEvent.insert(QStringLiteral("options"), options);
    Value answer;
    bool live = false;
    journaledCall(
        QStringLiteral("ИЗЧАКАЙ"), Journal::hash({Value(node), Value(question), choices}, QString{}),
        [&](Value* v) {
            *v = awaitAnswer(askEvent);
            return true;
        },
        &answer, &live);
    // awaitAnswer sends the question only when it is live, so a replayed one is sent here, marked
    // as such.
    if (!live) {
        askEvent.insert(QStringLiteral("replay"), true);
        send(askEvent);
    }
    QVariantMap asked = makeEvent(QStringLiteral("asked"));
    asked.insert(QStringLiteral("node"), node);
    asked.insert(QStringLiteral("answer"), ValueOps::toText(answer));
    send(asked);
    return answer;
}

Value MethodRunner::RunHost::awaitAnswer(const QVariantMap& askEvent)
{
    MethodRunner& r = *m_runner;
    {
        QMutexLocker lock(&r.m_mutex);
        // Cleared before the question is sent; clearing it afterwards could wipe out a quick
        // answer.
        r.m_answered = false;
    }
    send(askEvent);
    QMutexLocker lock(&r.m_mutex);
    // m_wake also serves the request cap, so a wake-up alone does not mean an answer.
    while (!r.m_answered && !r.m_stopRequested)
        r.m_wake.wait(&r.m_mutex);
    // A stop wins even if an answer has arrived too.
    if (r.m_stopRequested)
        throw Cancelled();
    r.m_answered = false;
    return Value(r.m_answerText);
}

// Empty lists still get their fields, so a method can read them without testing.
Value MethodRunner::RunHost::takeInbox()
{
    const Engine::Inbox taken = m_runner->takeInbox();
    const auto texts = [](const QStringList& items) {
        auto list = makeList(0);
        for (const QString& item : items)
            list->items.emplace_back(item);
        return Value(list);
    };
    auto inbox = makeRecord(0);
    inbox->set(QStringLiteral("насоки"), texts(taken.guidance));
    inbox->set(QStringLiteral("хипотези"), texts(taken.hypotheses));
    inbox->set(QStringLiteral("прикачени"), attachmentsTable(taken.attachments));
    return Value(inbox);
}

} // namespace Script
