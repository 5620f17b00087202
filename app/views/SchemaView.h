#pragma once
// The records the diagram screens draw for a method's schema: one map per
// node card, stage frame and drawable link, plus the size of the picture.
// Run state (phase, selection, badges, hot links) is added by the session rows.

#include "app/views/SchemaLayout.h"
#include "script/frontend/Schema.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace Script {

struct SchemaView {
    QList<QVariantMap> nodes;  // one per schema node, in schema order
    QList<QVariantMap> edges;  // one per link that has a route, in schema order
    QList<QVariantMap> stages; // one per schema stage, in schema order
    double width = 0;
    double height = 0;

    // The card sizes both the session diagram and the editor preview use.
    static LayoutOptions cardOptions();
    static SchemaView build(const Schema& schema, const LayoutOptions& options);

    static QString iconOf(NodeKind kind);
    // A tool's icon also says what kind of tool it is.
    static QString iconOf(const SchemaNode& node);
    static QString cardOf(NodeKind kind);
    static QString roleOf(NodeKind kind);
};

} // namespace Script
