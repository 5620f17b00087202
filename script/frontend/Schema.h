#pragma once

#include "script/frontend/Node.h"

#include <QList>
#include <QString>

// A method's diagram as its СХЕМА section describes it: stages, nodes of
// their kinds and the links between them. Also all that the screens drawing
// a method need of its parse.
namespace Script {

enum class NodeKind : int { Human, Agent, Tool, Evaluation, Experiment, Data, Result };
enum class EdgeKind : int { Flow, Cycle, Critique, Data, Optional };

struct SchemaStage : Node {
    QString name;
    QString title;
    QString parent;
};

struct SchemaNode : Node {
    NodeKind kind = NodeKind::Agent;
    QString name;
    QString title;
    QString note;
    QString stage;
};

struct SchemaEdge : Node {
    QString from;
    QString to;
    EdgeKind kind = EdgeKind::Flow;
    QString label;
};

// The diagram a method draws of itself.
struct Schema : Node {
    bool present = false;
    bool rightward = false;
    QList<SchemaStage> stages;
    QList<SchemaNode> nodes;
    QList<SchemaEdge> edges;

    const SchemaNode* node(const QString& name) const;
    const SchemaStage* stage(const QString& name) const;
};

} // namespace Script
