#pragma once

#include "research/agents/Literature.h"
#include "research/records/Hypothesis.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

struct AgentContext;
struct Direction;

namespace Agents {

// How long the tree path may run and how it reports; built by the caller.
struct GenerationRun {
    bool ultraLong = false;     // build trees until the deadline or stop
    QDeadlineTimer deadline;    // read only when ultraLong
    std::function<bool()> stop; // asked after each finished tree; may be empty
    // Asked at every state of the trees after the first; true ends the search
    // there with what the finished trees found. May be empty.
    std::function<bool()> finish;
    std::function<void(int tree, int level, int evaluated)> progress; // may be empty
};

struct GenerationResult {
    QList<Hypothesis> hypotheses; // in the order of the model's reply
    QVariantList rows;            // detail rows, in the order made
    int pruned = 0;               // states the tree search cut off
    int levels = 0;               // depth of the chains: d on the tree path, 1 on the plain path
    int trees = 0;                // trees built
    int evaluated = 0;            // states handed to the state evaluator
};

// New hypotheses for one direction from its literature: one request on the
// plain path, the tree-of-assumptions search with ToT switch 1 on. Ids and
// the cycle are given by the caller. Passes LlmError and Cancelled on.
GenerationResult generate(const AgentContext& ctx, const Direction& direction, const Literature& literature,
                          int count, const GenerationRun& run);

// The goal, the direction and its works: the start of every prompt of the role.
QString literatureBlock(const AgentContext& ctx, const Direction& direction, const Literature& literature);

// Reply schema of the requests that write hypotheses. With `chain` each item
// names a chain of assumptions by number, without it carries its own list.
QJsonObject hypothesisSchema(bool chain);

// Reads the hypotheses of a reply; `chains` are the numbered chains the
// request offered (1-based in the reply).
QList<Hypothesis> parseHypotheses(const QJsonObject& reply, const QList<QStringList>& chains,
                                  const Direction& direction);

} // namespace Agents
