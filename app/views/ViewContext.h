#pragma once

#include "app/sessions/Scenario.h"
#include "app/sessions/Session.h"
#include "app/views/ChatRow.h"
#include "app/views/DiagramRow.h"
#include "app/views/ResultsView.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// What the views read: the session shown and the built-in method's scenario
// (diagram, demo steps, details and answers). Views are pure functions of it.
namespace Views {

struct Context;

// The described method of a scripted session, as the views read it.
struct MethodInfo {
    QString name;
    // Schema nodes in order; each has at least "nodeId", "title", "icon" and
    // "kind" ("human" for a node that stands for the scientist).
    QList<QVariantMap> nodes;
    // Schema links in order, as the schema view draws them ("from", "to", "path", ...).
    QList<QVariantMap> edges;
    // Parameter groups in card order: {"key" ("g" + index), "title", "fields"}.
    QVariantList groups;
    // The laid-out diagram: its node rows (progress divides by their number),
    // its stage frames {"name", "title", "x", "y", "w", "h", "depth"} and size.
    int diagramNodes = 0;
    QVariantList stages;
    double width = 0;
    double height = 0;
};

// Makes one chat row: key, kind, node.
using RowMaker = std::function<ChatRow(const QString&, const QString&, const QString&)>;

// The scripted sessions' own rows. The views hand a scripted session to it
// where its rows differ from the built-in method's; without one a scripted
// session shows an empty method.
class ScriptedRows
{
public:
    virtual ~ScriptedRows() = default;
    virtual const MethodInfo& method(const Sessions::Session& session) const = 0;
    virtual QList<NodeRow> nodes(const Context& ctx) const = 0;
    virtual QList<EdgeRow> edges(const Context& ctx) const = 0;
    virtual QList<QVariantMap> strip(const Context& ctx) const = 0;
    virtual Results::View results(const Context& ctx) const = 0;
    virtual QVariantMap hypothesis(const Context& ctx, const QString& id) const = 0;
    virtual QString document(const Context& ctx, const QString& name) const = 0;
    // Appends the stop or error row, the limit and question cards and the
    // closing row of the run.
    virtual void endMessages(const Context& ctx, QList<ChatRow>& rows, const RowMaker& makeRow) const = 0;
};

struct Context {
    const Sessions::Session& session;
    const Sessions::Scenario& scenario;
    const ScriptedRows* scripted = nullptr;
    // The wall clock of the rows timed "now"; invalid reads the system clock.
    QDateTime now = {};

    QDateTime clock() const { return now.isValid() ? now : QDateTime::currentDateTime(); }
};

// The method of a scripted session; an empty method without scripted rows.
const MethodInfo& methodOf(const Context& ctx);

} // namespace Views
