#include "app/engines/ScriptMethod.h"

#include "app/views/SchemaView.h"
#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/library/Bundle.h"
#include "script/runtime/ValueVariant.h"

#include <algorithm>
#include <vector>

namespace ScriptMethod {

namespace {

QString kindName(Script::WidgetKind kind)
{
    static const char* const names[] = {"choice", "number", "text", "slider", "check"};
    const int index = int(kind);
    return index >= 0 && index < int(std::size(names)) ? QLatin1String(names[index]) : QStringLiteral("text");
}

QVariantMap fieldMap(const Script::ParamDescription& field)
{
    QVariantList options;
    for (const Script::Value& option : field.options)
        options.append(Script::toVariant(option));
    return {{"name", field.name},     {"kind", kindName(field.kind)}, {"label", field.label},
            {"hasMin", field.hasMin}, {"hasMax", field.hasMax},       {"min", field.min},
            {"max", field.max},       {"step", field.step},           {"options", options}};
}

// The cards and their first values, by a dry run of the ПАРАМЕТРИ blocks
// with a host that reaches nothing.
void describeCards(const Script::Bundle& bundle, Info& info)
{
    Script::Host host;
    const std::unique_ptr<Script::Interpreter> interpreter = bundle.createInterpreter(host);
    if (!interpreter)
        return;
    std::vector<Script::ParamDescription> fields;
    Script::Diagnostic failure;
    if (!interpreter->describeParams(&fields, &failure)) {
        info.error = failure.toString();
        return;
    }
    QList<QVariantList> cardFields;
    QStringList cardTitles;
    for (const Script::ParamDescription& field : fields) {
        while (field.card >= cardFields.size()) {
            cardFields.append(QVariantList());
            cardTitles.append(QString());
        }
        if (field.card < 0)
            continue;
        cardTitles[field.card] = field.cardTitle;
        cardFields[field.card].append(fieldMap(field));
        info.initialValues.insert(field.name, Script::toVariant(field.initial));
    }
    for (qsizetype i = 0; i < cardFields.size(); ++i) {
        if (cardFields.at(i).isEmpty())
            continue; // keeps its index: keys may skip numbers
        info.groups.append(QVariantMap{{"key", QStringLiteral("g%1").arg(i)},
                                       {"title", cardTitles.at(i)},
                                       {"fields", cardFields.at(i)}});
    }
}

} // namespace

Info describe(const Script::ScriptSnapshot& snapshot)
{
    Info info;
    const std::unique_ptr<Script::Bundle> bundle = Script::Bundle::load(snapshot);
    const Script::Header& header = bundle->program->header;
    info.name = header.name.isEmpty() ? snapshot.name : header.name;
    info.requirements = header.requirements;
    info.schemaReason = header.schemaOnlyReason();
    for (const Script::Diagnostic& diagnostic : std::as_const(bundle->diagnostics)) {
        if (diagnostic.severity == Script::Diagnostic::Error) {
            info.error = diagnostic.toString();
            break;
        }
    }
    const Script::SchemaView view =
        Script::SchemaView::build(bundle->program->schema, Script::SchemaView::cardOptions());
    info.nodes = view.nodes;
    info.edges = view.edges;
    for (const QVariantMap& stage : view.stages)
        info.stages.append(stage);
    info.width = std::max(view.width, minWidth);
    info.height = std::max(view.height, minHeight);
    for (const QVariantMap& node : std::as_const(info.nodes))
        info.nodeById.insert(node.value(QStringLiteral("nodeId")).toString(), node);
    if (info.error.isEmpty())
        describeCards(*bundle, info);
    return info;
}

Views::MethodInfo forViews(const Info& info)
{
    Views::MethodInfo out;
    out.name = info.name;
    out.nodes = info.nodes;
    out.edges = info.edges;
    out.groups = info.groups;
    out.diagramNodes = int(info.nodes.size());
    out.stages = info.stages;
    out.width = info.width;
    out.height = info.height;
    return out;
}

QVariantMap nodeInfo(const Info& info, const QString& id)
{
    if (const auto it = info.nodeById.constFind(id); it != info.nodeById.cend())
        return it.value();
    return {{"nodeId", id}, {"title", info.name}, {"icon", "tune"}, {"kind", "agent"}};
}

} // namespace ScriptMethod
