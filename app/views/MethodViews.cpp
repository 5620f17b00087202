/*
 * Answers what the interface shows of a session's method, taking a scripted session's name,
 * stages, size and parameter groups from Views::methodOf() and giving fixed or empty values for
 * the others. Results are built from the context on each call and nothing is kept.
 */
#include "app/views/MethodViews.h"

#include "app/views/RunState.h"

namespace MethodViews {

namespace {

// The built-in method's drawing: its size and the frame around the
// asynchronous workers.
constexpr double builtInWidth = 1160;
constexpr double builtInHeight = 700;
// The same rectangle as workerFrame in DiagramRows.cpp, where edges end on it under the key
// "frame"; change both together, or arrows miss the drawn frame.
const QVariantMap workerStage{
    {"name", "frame"}, {"title", "Асинхронни работници · пускат се отново и отново"},
    {"x", 200},        {"y", 140},
    {"w", 940},        {"h", 410},
    {"depth", 0}};

} // namespace

QString methodName(const Views::Context& ctx)
{
    return ctx.session.scripted ? Views::methodOf(ctx).name : QString();
}

QString sessionModel(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    if (s.demo)
        return {};
    // The provider stands alone when no model is set, so no separator is left hanging.
    return s.model.isEmpty() ? s.provider : s.provider + QStringLiteral(" · ") + s.model;
}

QVariantList stages(const Views::Context& ctx)
{
    return ctx.session.scripted ? Views::methodOf(ctx).stages : QVariantList{workerStage};
}

double schemaWidth(const Views::Context& ctx)
{
    return ctx.session.scripted ? Views::methodOf(ctx).width : builtInWidth;
}

double schemaHeight(const Views::Context& ctx)
{
    return ctx.session.scripted ? Views::methodOf(ctx).height : builtInHeight;
}

QVariantList paramGroups(const Views::Context& ctx)
{
    if (!ctx.session.scripted)
        return {};
    QVariantList out;
    for (const QVariant& element : Views::methodOf(ctx).groups) {
        // A copy, so the flag goes into the returned group and not into the method's own. A key
        // the session has not confirmed reads as false.
        QVariantMap group = element.toMap();
        group.insert("confirmed", ctx.session.confirmed.value(group.value("key").toString()).toBool());
        out.append(group);
    }
    return out;
}

QStringList documents(const Views::Context& ctx)
{
    QStringList out;
    for (const QVariant& element : ctx.session.documents)
        out.append(element.toMap().value("name").toString());
    return out;
}

QList<LogRow> logRows(const Views::Context& ctx)
{
    QList<LogRow> out;
    out.reserve(ctx.session.logs.size());
    for (const QVariant& element : ctx.session.logs) {
        const QVariantMap line = element.toMap();
        // Filled by position: line, text, time, as LogRow declares them.
        out.append(
            {line.value("line").toInt(), line.value("text").toString(), line.value("time").toString()});
    }
    return out;
}

} // namespace MethodViews
