#pragma once

#include "engine/RunStatus.h"
#include "research/agents/Chat.h"
#include "services/llm/LlmConfig.h"

#include <QString>

#include <atomic>
#include <memory>

// The research conversation's work away from the GUI thread: everything it
// needs travels by value, it reads the memory file on its own, asks the
// model when it may, and falls back on the rule reply, so it never fails.
namespace Conversation {

struct Request {
    QString state; // ConversationState::stateText
    QString memoryPath;
    QString question;    // trimmed
    bool mayAsk = false; // a key, or the sample model of QX_FAKE_LLM
    LlmConfig config;
    QString history;
    RunStatus runStatus = RunStatus::Idle; // when the question was asked
    QString now; // what the run is doing (ConversationState::now); empty without steps
    QString sessionId;
    int number = 0;
    // Set when the answer is no longer wanted (the program quits); null: never.
    std::shared_ptr<const std::atomic<bool>> cancel;
};

// The research summary: the state, then what the memory file adds (nothing
// when it is missing or unreadable). `leaders` gets the top three.
QString summary(const Request& request, QString* leaders);

// The reply to the request: the model's when it gives one, else the rule
// reply. Blocks while the model answers; any thread.
Agents::ChatReply answer(const Request& request);

} // namespace Conversation
