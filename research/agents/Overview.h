#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

struct AgentContext;
struct Hypothesis;

namespace Agents {

struct OverviewResult {
    QString markdown;     // the whole overview document
    QVariantList rows;    // one map per aim: title, hypothesis, rationale, approach, expected, verification
    QStringList contacts; // at most four "author — „title“ (year)" lines
};

// The research overview of the best hypotheses as a Markdown document in the
// form of a Specific Aims page, with contacts and literature from their
// evidence. Passes LlmError and Cancelled on.
OverviewResult overview(const AgentContext& ctx, const QList<Hypothesis>& top);

} // namespace Agents
