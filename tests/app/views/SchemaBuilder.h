/*
 * Chained calls fill one Script::Schema in place, with a single offset counter shared by nodes,
 * stages and links, and build() turns it into a SchemaView with the card options.
 */
#pragma once

#include "app/views/SchemaView.h"
#include "script/frontend/Program.h"

// Builds method schemas for tests in declaration order: every item gets the
// next source offset, as the parser would give it.
struct SchemaBuilder {
    Script::Schema schema;
    // Raised by 10 before each use: a node, a stage and a link added in that order get 10, 20 and
    // 30.
    int offset = 0;

    SchemaBuilder() { schema.present = true; }

    // A string in second place is the stage and makes an Agent node; the overload taking a kind
    // has the stage last.
    SchemaBuilder& node(const QString& name, const QString& stage = {}, const QString& title = QStringLiteral("Възел"),
                        const QString& note = {})
    {
        return node(name, Script::NodeKind::Agent, title, note, stage);
    }
    SchemaBuilder& node(const QString& name, Script::NodeKind kind, const QString& title = QStringLiteral("Възел"),
                        const QString& note = {}, const QString& stage = {})
    {
        Script::SchemaNode n;
        n.offset = offset += 10;
        n.name = name;
        n.kind = kind;
        n.title = title;
        n.note = note;
        n.stage = stage;
        schema.nodes.append(n);
        return *this;
    }
    SchemaBuilder& stage(const QString& name, const QString& parent = {}, const QString& title = QStringLiteral("Етап"))
    {
        Script::SchemaStage s;
        s.offset = offset += 10;
        s.name = name;
        s.title = title;
        s.parent = parent;
        schema.stages.append(s);
        return *this;
    }
    // The end names are stored unchecked, so a link can be added before its nodes and then has the
    // smaller offset.
    SchemaBuilder& link(const QString& from, const QString& to, Script::EdgeKind kind = Script::EdgeKind::Flow,
                        const QString& label = {})
    {
        Script::SchemaEdge e;
        e.offset = offset += 10;
        e.from = from;
        e.to = to;
        e.kind = kind;
        e.label = label;
        schema.edges.append(e);
        return *this;
    }
    SchemaBuilder& rightward()
    {
        schema.rightward = true;
        return *this;
    }
    // Leaves the schema as it is, so a test can add more items and build again.
    Script::SchemaView build() const { return Script::SchemaView::build(schema, Script::SchemaView::cardOptions()); }
};
