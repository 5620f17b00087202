#pragma once
// The rows of a session whose method is a script: diagram, strip, results,
// reader, document text and the closing chat rows. Pure functions of the
// session and of the method description that the controller supplies.

#include "app/views/ViewContext.h"

#include <QStringList>
#include <QVariant>

#include <functional>

namespace Views {

class ScriptedViews : public ScriptedRows
{
public:
    using MethodSource = std::function<const MethodInfo&(const Sessions::Session&)>;

    explicit ScriptedViews(MethodSource method);

    const MethodInfo& method(const Sessions::Session& session) const override;
    QList<NodeRow> nodes(const Context& ctx) const override;
    QList<EdgeRow> edges(const Context& ctx) const override;
    QList<QVariantMap> strip(const Context& ctx) const override;
    Results::View results(const Context& ctx) const override;
    QVariantMap hypothesis(const Context& ctx, const QString& id) const override;
    QString document(const Context& ctx, const QString& name) const override;
    void endMessages(const Context& ctx, QList<ChatRow>& rows, const RowMaker& makeRow) const override;

private:
    MethodSource m_method;
};

// How a scripted ranking's records name their id, title and statement, and
// how their values read as text.
namespace ScriptedRecords {

enum class Alias { Id, Title, Statement };
// Field names of that role in order of preference.
const QStringList& columnAliases(Alias alias);
// The value under the first alias the record has; invalid when it has none.
QVariant aliasValue(const QVariantMap& record, const QStringList& aliases);
// Markdown text of one field value: yes/no, rounded numbers, records and lists.
QString valueText(const QVariant& value);
// A script number as the views show it: 2 decimals below 100, else whole.
double displayRounded(double value);

} // namespace ScriptedRecords

} // namespace Views
