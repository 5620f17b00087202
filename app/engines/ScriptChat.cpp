/*
 * Sorts one message of the scientist into what the run should receive and what the chat should
 * reply, working only from the text, the attached paths and the Facts. An open question takes the
 * text first; otherwise the files are handled, then the text as a hypothesis, a finish request, a
 * question or guidance. Nothing is sent from here: the caller acts on the Route's fields.
 */
#include "app/engines/ScriptChat.h"

#include "app/chat/ChatMessages.h"
#include "app/chat/ChatRouting.h"
#include "app/chat/RuleReply.h"
#include "app/engines/ScriptMessages.h"

namespace ScriptChat {

namespace {

QString statusReply(const Facts& facts)
{
    // The two-argument arg() fills both markers in one pass, so a "%2" inside the method's name
    // stays as it is. Just one of the four additions below follows, and a replay comes before the
    // working step: with replayMet 3 and replayOf 8 the reply names 3 and 8 and no step.
    QString reply = ScriptMessages::status.arg(facts.methodName, facts.runLabel.toLower());
    if (facts.replayOf > 0 && facts.paused)
        reply += ScriptMessages::statusReplayPaused.arg(facts.replayMet).arg(facts.replayOf);
    else if (facts.replayOf > 0)
        reply += QLatin1Char(' ') + ChatMessages::nowReplaying.arg(facts.replayMet).arg(facts.replayOf);
    else if (facts.working)
        reply += ScriptMessages::statusWorking.arg(facts.working->title,
                                                   ChatRouting::sentence(facts.working->text));
    else if (facts.lastStep)
        reply += ScriptMessages::statusLastStep.arg(facts.lastStep->title,
                                                    ChatRouting::sentence(facts.lastStep->text));
    if (facts.ranked > 0)
        reply += ScriptMessages::statusRanked.arg(facts.ranked);
    return reply;
}

} // namespace

Route route(const QString& text, const QStringList& paths, const Facts& facts)
{
    Route out;
    // A text with files attached is not taken as the answer: it is routed below like any other
    // message.
    if (facts.live && facts.asking && !text.isEmpty() && paths.isEmpty()) {
        out.answer = true;
        return out;
    }
    const QString when = facts.live ? ScriptMessages::whenLive : ScriptMessages::whenIdle;
    // A method that never reads them gets none of them, now or at its next
    // start: the scientist is told so.
    const bool reads = facts.readsScientist;
    // Holds at most two sentences, one for the files and one for the text.
    QStringList replies;
    if (!paths.isEmpty()) {
        if (reads) {
            out.files = paths;
            const QString count =
                paths.size() == 1 ? ScriptMessages::oneFile : ScriptMessages::manyFiles.arg(paths.size());
            replies << ScriptMessages::filesAdded.arg(count, when);
        } else {
            replies << (paths.size() == 1 ? ScriptMessages::fileUnread : ScriptMessages::filesUnread)
                           .arg(facts.methodName);
        }
    }
    // The same reading of a proposed hypothesis and of a request to finish as
    // in every other session.
    const QString hypothesis = ChatRouting::hypothesisIn(text);
    // Tested before kindOf(), so a text that reads as a hypothesis is never taken for a finish
    // request or a question.
    if (!hypothesis.isEmpty()) {
        if (reads) {
            out.hypothesis = hypothesis;
            replies << ScriptMessages::hypothesisTaken.arg(when);
        } else {
            replies << ScriptMessages::hypothesisUnread.arg(facts.methodName);
        }
    } else if (!text.isEmpty()) {
        switch (RuleReply::kindOf(text)) {
        case RuleReply::Kind::Finish:
            // Needs both facts. When no run is live, the reply is finishIdle whatever
            // finishesEarly says.
            out.finish = facts.live && facts.finishesEarly;
            if (!facts.live)
                replies << ScriptMessages::finishIdle;
            else
                replies << (facts.finishesEarly ? ScriptMessages::finishLive
                                                : ScriptMessages::finishUnsupported.arg(facts.methodName));
            break;
        // Answered from the facts alone, so it works even for a method that doesn't read the
        // scientist.
        case RuleReply::Kind::Question:
            replies << statusReply(facts);
            break;
        case RuleReply::Kind::Guidance:
            if (reads) {
                out.guidance = text;
                replies << ScriptMessages::guidanceTaken.arg(when);
            } else {
                replies << ScriptMessages::guidanceUnread.arg(facts.methodName);
            }
            break;
        }
    }
    // Empty when there was neither text nor a file, and then no reply entry is made.
    out.reply = replies.join(QLatin1Char(' '));
    return out;
}

} // namespace ScriptChat
