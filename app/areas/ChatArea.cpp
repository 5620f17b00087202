#include "app/areas/ChatArea.h"

#include "app/views/ChatRows.h"

namespace {

// clang-format off
const QStringList messageRoles = {"key", "kind", "node", "nodeTitle", "icon", "text", "who", "time", "typing",
                                  "metrics", "widget", "files"};
// clang-format on

} // namespace

ChatArea::ChatArea(QObject* parent) : ViewArea(parent), m_messages(new VariantListModel(messageRoles, this))
{}

bool ChatArea::refresh(const Views::Context& ctx)
{
    m_messages->sync(ChatRows::build(ctx));
    return true;
}
