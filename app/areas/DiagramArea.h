#pragma once

#include "app/areas/ViewArea.h"
#include "app/models/AreaModels.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

class VariantListModel;

// The method diagram's nodes and edges and the agent strip, kept equal to
// their rows of the session; the node followed or pinned, its detail panel
// and its answers; a scripted method's stage frames and the diagram's size.
class DiagramArea : public ViewArea
{
    Q_OBJECT

public:
    struct Values {
        QString activeNode;
        QString selectedNode;
        QString detailNode;
        bool following = true;
        QVariantMap detail;
        QVariantList stages;
        double schemaWidth = 0;
        double schemaHeight = 0;

        bool operator==(const Values&) const = default;
    };

    explicit DiagramArea(QObject* parent = nullptr);
    NodeRowsModel* nodes() const { return m_nodes; }
    EdgeRowsModel* edges() const { return m_edges; }
    AnswerRowsModel* answers() const { return m_answers; }
    VariantListModel* strip() const { return m_strip; }
    const Values& values() const { return m_values; }
    bool refresh(const Views::Context& ctx) override;

private:
    NodeRowsModel* m_nodes;
    EdgeRowsModel* m_edges;
    AnswerRowsModel* m_answers;
    VariantListModel* m_strip;
    Values m_values;
};
