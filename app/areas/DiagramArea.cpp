/*
 * Builds the diagram's models once and refreshes them, with the values beside them, from a single
 * session context. The result tells whether any row or value changed.
 */
#include "app/areas/DiagramArea.h"

#include "app/VariantListModel.h"
#include "app/models/AreaModels.h"
#include "app/views/DetailPanel.h"
#include "app/views/DiagramRows.h"
#include "app/views/MethodViews.h"
#include "app/views/RunState.h"
#include "app/views/StripRows.h"

namespace {

// clang-format off
const QStringList stripRoles = {"nodeId", "title", "icon", "phase", "last"};
// clang-format on

} // namespace

DiagramArea::DiagramArea(QObject* parent)
    : ViewArea(parent), m_nodes(new NodeRowsModel(this)), m_edges(new EdgeRowsModel(this)),
      m_answers(new AnswerRowsModel(this)), m_strip(new VariantListModel(stripRoles, this))
{}

bool DiagramArea::refresh(const Views::Context& ctx)
{
    // Every model is brought up to date, whatever the others did.
    bool rows = m_nodes->sync(DiagramRows::nodes(ctx));
    // sync stands left of the || on purpose: with rows first, a change already found would skip
    // the call and leave this model stale.
    rows = m_edges->sync(DiagramRows::edges(ctx)) || rows;
    rows = m_strip->sync(StripRows::build(ctx)) || rows;
    rows = m_answers->sync(DetailPanel::answers(ctx)) || rows;
    Values next;
    next.activeNode = RunState::activeNode(ctx);
    next.selectedNode = ctx.session.selectedNode;
    next.detailNode = RunState::detailNode(ctx);
    // Follows the run as long as the session has no node pinned.
    next.following = ctx.session.selectedNode.isEmpty();
    next.detail = DetailPanel::detail(ctx);
    next.stages = MethodViews::stages(ctx);
    next.schemaWidth = MethodViews::schemaWidth(ctx);
    next.schemaHeight = MethodViews::schemaHeight(ctx);
    // keep comes first for the same reason, so the new values are handed over even when rows is
    // already true.
    return keep(m_values, std::move(next)) || rows;
}
