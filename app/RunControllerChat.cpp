#include "app/RunController.h"

#include "app/chat/ChatMessages.h"
#include "app/chat/ChatRouting.h"
#include "app/chat/Conversation.h"
#include "app/chat/ConversationState.h"
#include "app/engines/WorkPool.h"
#include "app/sessions/Attachments.h"
#include "app/sessions/ChatPlaces.h"
#include "app/sessions/SessionFiles.h"
#include "services/settings/SettingsController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTime>

// The scientist's messages: recorded in the session's chat and routed to the
// demo's fixed replies, a scripted run, the research conversation, or the
// built-in run (at once while it runs, else kept for its next start).

namespace {

// Every entry one message added stands before the step the run reports next.
void placeFrom(QList<Sessions::ChatEntry>& chat, qsizetype from, int at)
{
    for (qsizetype i = from; i < chat.size(); ++i)
        chat[i].at = at;
}

} // namespace

QString RunController::parseHypothesisPrefix(const QString& text)
{
    return ChatRouting::hypothesisIn(text);
}

void RunController::sendMessage(const QString& text, const QVariantList& fileUrls)
{
    const QString trimmed = text.trimmed();
    const QList<Attachment> files = Attachments::fromUrls(fileUrls);
    if (trimmed.isEmpty() && files.isEmpty())
        return;

    Session& session = current();
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm"));
    const QString hypothesis = parseHypothesisPrefix(trimmed);
    const qsizetype first = session.extra.size();
    ChatEntry own;
    own.user = true;
    own.text = trimmed;
    own.time = time;
    own.files = files;
    session.extra.append(own);

    if (session.demo) {
        session.extra.append(ChatRouting::demoReplies(int(files.size()), !trimmed.isEmpty(), time));
        session.selectedNode = trimmed.isEmpty() ? QStringLiteral("goal") : QStringLiteral("loop");
        rebuild();
        return;
    }

    const int steps = ChatPlaces::placeNow(session);
    if (session.scripted) {
        QStringList paths;
        for (const Attachment& file : files)
            paths << (file.path.isEmpty() ? file.name : file.path);
        scriptMessage(session, trimmed, paths, time);
        placeFrom(session.extra, first, steps);
        rebuild();
        return;
    }

    if (files.isEmpty() && hypothesis.isEmpty()) {
        placeFrom(session.extra, first, steps);
        session.selectedNode = QStringLiteral("supervisor");
        converse(session, session.extra.size() - 1, time);
        rebuild();
        return;
    }

    QStringList names;
    for (const Attachment& file : files)
        names << file.name;
    Engine* engine = m_engines.engine(session.id);
    const bool guidance = hypothesis.isEmpty() && !trimmed.isEmpty();
    if (engine) {
        if (!names.isEmpty())
            engine->addAttachments(names);
        if (!hypothesis.isEmpty())
            engine->addHypothesis(hypothesis);
        else if (guidance)
            engine->addGuidance(trimmed);
    } else {
        session.pendingFiles.append(names);
        if (!hypothesis.isEmpty())
            session.pendingHypotheses.append(hypothesis);
        else if (guidance)
            session.pendingGuidance.append(trimmed);
    }
    session.extra.append(ChatRouting::builtInReplies(int(files.size()), !hypothesis.isEmpty(), guidance,
                                                     engine != nullptr, time));
    placeFrom(session.extra, first, steps);
    session.selectedNode = QStringLiteral("loop");
    rebuild();
}

void RunController::applyChatAction(Session& session, const QString& action, const QString& payload)
{
    Engine* engine = m_engines.engine(session.id);
    if (action == u"finish") {
        if (engine)
            engine->finishEarly(); // a finish is not kept for a later run
    } else if (action == u"hypothesis" && !payload.isEmpty()) {
        if (engine)
            engine->addHypothesis(payload);
        else
            session.pendingHypotheses.append(payload);
    } else if (action == u"guidance" && !payload.isEmpty()) {
        if (engine)
            engine->addGuidance(payload);
        else
            session.pendingGuidance.append(payload);
    }
}

void RunController::askAgain(const QString& text, const QString& time)
{
    Session& session = current();
    if (session.demo || session.scripted)
        return;
    // The last of the questions left unanswered that the row shows: two
    // alike are one question to the scientist.
    for (qsizetype i = session.extra.size() - 1; i >= 0; --i) {
        const ChatEntry& entry = session.extra.at(i);
        if (!Sessions::leftUnanswered(entry) || entry.text != text || entry.time != time)
            continue;
        session.selectedNode = QStringLiteral("supervisor");
        converse(session, i, QTime::currentTime().toString(QStringLiteral("HH:mm")));
        rebuild();
        return;
    }
}

void RunController::converse(Session& session, qsizetype question, const QString& time)
{
    ChatEntry& asked = session.extra[question];
    Conversation::Request request;
    request.number = m_converseCounter++;
    request.state = ConversationState::stateText(session, m_scenario);
    request.now = ConversationState::now(session, m_scenario);
    request.history = ConversationState::history(session.extra.mid(0, question + 1));
    request.memoryPath = SessionFiles::memoryPath(session.id);
    request.question = asked.text;
    request.runStatus = session.runStatus;
    request.sessionId = session.id;
    request.cancel = m_conversationsCancel;
    if (const SettingsController* settings = this->settings())
        request.config = settings->llmConfig(session.provider, session.model);
    request.mayAsk = !request.config.apiKey.isEmpty() || qEnvironmentVariableIsSet("QX_FAKE_LLM");

    // Saved with the question until its reply is in, so that a quit or a
    // crash before then leaves it marked.
    asked.unanswered = true;
    asked.asking = request.number;
    // The reply stands right under its question, also when asked again.
    ChatEntry placeholder;
    placeholder.node = QStringLiteral("supervisor");
    placeholder.time = time;
    placeholder.pending = request.number;
    placeholder.at = asked.at;
    ChatPlaces::insertUnder(session, question, placeholder);

    // On disk, marked, before the request leaves: the delayed save may wait
    // a second while a run is busy, and a crash then would lose a question
    // already paid for. Saving may move the sessions in memory: the session
    // is looked up again.
    const QString id = session.id;
    if (!m_store.save() && request.mayAsk) {
        // The road of a run that cannot be saved: nothing is asked whose
        // answer could be lost. Without a model the rule reply costs nothing.
        Session& now = *m_store.byId(id);
        const QString reason = m_store.saveError().isEmpty() ? m_store.status() : m_store.saveError();
        ChatEntry& unsent = now.extra[question];
        unsent.unanswered = false;
        unsent.asking = 0;
        ChatEntry& note = now.extra[question + 1];
        note.pending = 0;
        note.text = ChatMessages::questionNotSent.arg(reason);
        return;
    }

    // The controller or the session may be gone when the answer comes back.
    QPointer<RunController> self(this);
    WorkPool::instance()->start([request = std::move(request), self]() {
        Agents::ChatReply reply = Conversation::answer(request);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id = request.sessionId, number = request.number, reply = std::move(reply)]() {
                if (!self)
                    return;
                Session* session = self->sessionById(id);
                if (!session)
                    return;
                const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm"));
                for (ChatEntry& entry : session->extra) {
                    if (entry.asking == number) {
                        entry.asking = 0;
                        entry.unanswered = false;
                    }
                    if (entry.pending != number)
                        continue;
                    entry.pending = 0;
                    entry.text = reply.reply;
                    entry.time = now;
                }
                self->applyChatAction(*session, reply.action, reply.payload);
                // On disk at once, as its question was: the reply is paid
                // for, and the delayed save may wait a second while a run is
                // busy. A failed save is in the store's status, and the save
                // scheduled below tries again. The session may move in
                // memory when saved.
                const bool isCurrent = session == &self->current();
                self->m_store.save();
                if (isCurrent)
                    self->rebuild();
                else
                    self->scheduleSave();
            },
            Qt::QueuedConnection);
    });
}
