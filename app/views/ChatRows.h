#pragma once

#include "app/views/ChatRow.h"
#include "app/views/ViewContext.h"

#include <QList>
#include <QString>

// The chat's rows: the goal, the parameter cards, the run's steps with the
// chat messages and a scripted method's own words woven in where each came,
// the closing rows where the run ended, and what was written after the end.
namespace ChatRows {

QList<ChatRow> build(const Views::Context& ctx);

// The time of the rows that close a run: when it ended; when that is not
// known, the time of the last of the rows before them.
QString endTime(const Views::Context& ctx, const QList<ChatRow>& rows);

// The `widget` of the message of a stopped or failed run: what the chat
// offers under it ("stopped": play again; "key": the settings as well).
QString stopActions(const Sessions::Session& session);

} // namespace ChatRows
