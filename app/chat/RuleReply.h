#pragma once

#include "engine/RunStatus.h"
#include "research/agents/Chat.h"

#include <QString>

// The conversation's answer when no model answers: the kind of the message
// read from its words, a fixed reply by kind and run status, and the action
// that goes with it.
namespace RuleReply {

enum class Kind { Question, Finish, Guidance };

// A question by its first word or its final "?"; a finish only for a clear
// request to stop or finish ("спри", "приключвай", "стига толкова"), never
// for guidance that merely uses such words ("стига да…", "достатъчно е
// да…", "не спирай", "докато монтажът приключи"); anything else is guidance.
Kind kindOf(const QString& message);

// `leaders` follow a question's reply when not empty; `now`, a sentence of
// what the run is doing, follows the reply to a question about a running run.
Agents::ChatReply reply(const QString& message, RunStatus runStatus, const QString& now,
                        const QString& leaders);

} // namespace RuleReply
