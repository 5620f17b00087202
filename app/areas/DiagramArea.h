#pragma once

#include "app/VariantListModel.h"
#include "app/areas/ViewArea.h"

// The method diagram's nodes and edges and the agent strip, refilled from
// the session by row diffing.
class DiagramArea : public ViewArea
{
    Q_OBJECT

public:
    explicit DiagramArea(QObject* parent = nullptr);
    VariantListModel* nodes() const { return m_nodes; }
    VariantListModel* edges() const { return m_edges; }
    VariantListModel* strip() const { return m_strip; }
    bool refresh(const Views::Context& ctx) override;

private:
    VariantListModel* m_nodes;
    VariantListModel* m_edges;
    VariantListModel* m_strip;
};
