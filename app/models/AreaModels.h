#pragma once

#include "app/models/RowModel.h"
#include "app/views/ChatRow.h"
#include "app/views/ResultRow.h"

// The list model of each area, over its row type; QML knows them all as
// RowModel and reads each by its row type's roles.
using ResultRowsModel = RowList<ResultRow>; // a ranking, or the rows that dropped out of it
using ChatModel = RowList<ChatRow>;         // the chat's messages and cards
