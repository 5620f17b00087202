/*
 * Refreshes the chat's rows and values from one context, both before the results are combined, and
 * reports whether either changed.
 */
#include "app/areas/ChatArea.h"

#include "app/views/ChatRows.h"
#include "app/views/MethodViews.h"

ChatArea::ChatArea(QObject* parent) : ViewArea(parent), m_messages(new ChatModel(this)) {}

bool ChatArea::refresh(const Views::Context& ctx)
{
    const bool rows = m_messages->sync(ChatRows::build(ctx));
    const bool values = keep(m_values, {MethodViews::paramGroups(ctx), ctx.session.ask, ctx.session.limit});
    return rows || values;
}
