#pragma once

#include "app/models/RowModel.h"
#include "app/views/AnswerRow.h"
#include "app/views/ChatRow.h"
#include "app/views/DiagramRow.h"
#include "app/views/ResultRow.h"
#include "app/views/ScriptListRow.h"
#include "app/views/SessionRow.h"

// The list model of each area, over its row type; QML knows them all as
// RowModel and reads each by its row type's roles.
using ResultRowsModel = RowList<ResultRow>;     // a ranking, or the rows that dropped out of it
using NodeRowsModel = RowList<NodeRow>;         // the cards of a method diagram
using EdgeRowsModel = RowList<EdgeRow>;         // the arrows between them
using SessionRowsModel = RowList<SessionRow>;   // the sessions panel
using ScriptListModel = RowList<ScriptListRow>; // the script list, library by library
using AnswerRowsModel = RowList<AnswerRow>;     // the answers of the node the detail panel shows
using ChatModel = RowList<ChatRow>;             // the chat's messages and cards
