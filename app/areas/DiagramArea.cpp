#include "app/areas/DiagramArea.h"

#include "app/views/DiagramRows.h"
#include "app/views/StripRows.h"

namespace {

// clang-format off
const QStringList nodeRoles = {"nodeId", "nx", "ny", "w", "h", "icon", "title", "sub", "lines", "kind", "tot",
                               "totOutline", "phase", "selected", "badge"};
const QStringList edgeRoles = {"path", "hot", "dashed", "label", "lx", "ly", "labelStart", "endX", "endY",
                               "endAngle"};
const QStringList stripRoles = {"nodeId", "title", "icon", "phase", "last"};
// clang-format on

} // namespace

DiagramArea::DiagramArea(QObject* parent)
    : ViewArea(parent), m_nodes(new VariantListModel(nodeRoles, this)),
      m_edges(new VariantListModel(edgeRoles, this)), m_strip(new VariantListModel(stripRoles, this))
{}

bool DiagramArea::refresh(const Views::Context& ctx)
{
    m_nodes->sync(DiagramRows::nodes(ctx));
    m_edges->sync(DiagramRows::edges(ctx));
    m_strip->sync(StripRows::build(ctx));
    return true;
}
