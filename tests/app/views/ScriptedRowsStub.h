#pragma once

#include "app/views/ViewContext.h"

// A scripted method for the views' tests: its description and the rows it
// hands back are set by the test; its closing rows are one "method" row.
class ScriptedRowsStub : public Views::ScriptedRows
{
public:
    Views::MethodInfo info;
    QList<NodeRow> nodeRows;
    QList<EdgeRow> edgeRows;
    QList<QVariantMap> stripRows;

    const Views::MethodInfo& method(const Sessions::Session&) const override { return info; }
    QList<NodeRow> nodes(const Views::Context&) const override { return nodeRows; }
    QList<EdgeRow> edges(const Views::Context&) const override { return edgeRows; }
    QList<QVariantMap> strip(const Views::Context&) const override { return stripRows; }
    Results::View results(const Views::Context&) const override { return {}; }
    QVariantMap hypothesis(const Views::Context&, const QString&) const override { return {}; }
    QString document(const Views::Context&, const QString&) const override { return {}; }
    void endMessages(const Views::Context&, QList<ChatRow>& rows, const Views::RowMaker& make) const override
    {
        rows.append(make("method", "bot", QString()));
    }
};
