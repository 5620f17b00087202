#include "app/RunController.h"

#include "app/chat/ChatRouting.h"
#include "app/chat/Conversation.h"
#include "app/chat/ConversationState.h"
#include "app/engines/WorkPool.h"
#include "app/sessions/Attachments.h"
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

    const int steps = int(session.live.size());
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
        converse(session, trimmed, time);
        placeFrom(session.extra, first, steps);
        session.selectedNode = QStringLiteral("supervisor");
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

void RunController::converse(Session& session, const QString& question, const QString& time)
{
    Conversation::Request request;
    request.number = m_converseCounter++;
    request.state = ConversationState::stateText(session, m_scenario);
    if (!session.live.isEmpty())
        request.lastStep = ConversationState::stepLine(session.live.last(), m_scenario);
    request.history = ConversationState::history(session.extra);
    request.memoryPath = SessionFiles::memoryPath(session.id);
    request.question = question;
    request.runStatus = session.runStatus;
    request.sessionId = session.id;
    request.cancel = m_conversationsCancel;
    if (const SettingsController* settings = this->settings())
        request.config = settings->llmConfig(session.provider, session.model);
    request.mayAsk = !request.config.apiKey.isEmpty() || qEnvironmentVariableIsSet("QX_FAKE_LLM");

    ChatEntry placeholder;
    placeholder.node = QStringLiteral("supervisor");
    placeholder.time = time;
    placeholder.pending = request.number;
    session.extra.append(placeholder);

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
                    if (entry.pending != number)
                        continue;
                    entry.pending = 0;
                    entry.text = reply.reply;
                    entry.time = now;
                }
                self->applyChatAction(*session, reply.action, reply.payload);
                if (session == &self->current())
                    self->rebuild();
                else
                    self->scheduleSave();
            },
            Qt::QueuedConnection);
    });
}
