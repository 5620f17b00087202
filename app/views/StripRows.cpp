/*
 * Builds the agent strip and the extra sections that some nodes show from the session's own data.
 * The strip of a built-in method follows a fixed list of node ids and takes titles and icons from
 * the scenario, while a scripted session hands the work to the context's scripted views. The
 * sections are plain maps of heading, note and items, chosen by node id, or by node kind for a
 * scripted method. Details stored for a node take the place of its goal sections.
 */
#include "app/views/StripRows.h"

#include "app/chat/ChatRouting.h"
#include "app/sessions/Attachments.h"
#include "app/views/DetailItems.h"
#include "app/views/RunState.h"
#include "app/views/ViewMessages.h"

#include <QUrl>

namespace StripRows {

namespace {

// The built-in method's phases, in the order the strip shows them.
const QStringList builtinNodeIds = {"goal", "config", "supervisor", "tools", "gen",     "refl",
                                    "prox", "rank",   "evol",       "meta",  "overview"};

QVariantMap section(const QString& heading, const QString& note, const QVariantList& items)
{
    return {{"h", heading}, {"note", note}, {"items", items}};
}

// The goal always gets a section, the constraints only if there are some, so no empty heading
// appears.
void appendGoal(const Sessions::Session& s, QVariantList& out)
{
    out.append(section(ViewMessages::sectionGoal, {}, {DetailItems::item(s.goal, {{"bold", true}})}));
    if (s.constraints.isEmpty())
        return;
    QVariantList items;
    for (const QString& constraint : s.constraints)
        items.append(DetailItems::item(constraint));
    out.append(section(ViewMessages::sectionConstraints, {}, items));
}

void appendFiles(const QString& heading, const QList<Sessions::Attachment>& files, QVariantList& out)
{
    if (files.isEmpty())
        return;
    out.append(section(heading, ViewMessages::countNote.arg(files.size()), DetailItems::fileItems(files)));
}

// Lists what the user sent in the chat; other entries are skipped. Text and files become separate
// items, so a message with text and two files gives three, all with the time of that message.
QVariantList loopSections(const Sessions::Session& s)
{
    QVariantList items;
    for (const Sessions::ChatEntry& entry : s.extra) {
        if (!entry.user)
            continue;
        if (!entry.text.isEmpty()) {
            items.append(DetailItems::item(
                entry.text,
                {{"sub", entry.time},
                 {"tag",
                  !ChatRouting::hypothesisIn(entry.text).isEmpty() ? ViewMessages::tagHypothesis
                                                                   : ViewMessages::tagGuidance},
                 {"tone", "info"}}));
        }
        for (const Sessions::Attachment& file : entry.files) {
            // fromLocalFile turns the path into a file URL and takes care of characters a URL
            // would read otherwise.
            items.append(DetailItems::item(file.name,
                                           {{"sub", entry.time},
                                            {"tag", ViewMessages::tagPaper},
                                            {"tone", "info"},
                                            {"url", QUrl::fromLocalFile(file.path).toString()}}));
        }
    }
    if (items.isEmpty())
        return {};
    return {section(ViewMessages::sectionFromChat, {}, items)};
}

} // namespace

QList<StripRow> build(const Views::Context& ctx)
{
    // A scripted session without scripted views in the context gets an empty strip, not the
    // built-in phases.
    if (ctx.session.scripted)
        return ctx.scripted ? ctx.scripted->strip(ctx) : QList<StripRow>();
    const QHash<QString, int> visits = RunState::visits(ctx);
    QList<StripRow> rows;
    rows.reserve(builtinNodeIds.size());
    for (const QString& id : builtinNodeIds) {
        const QVariantMap node = ctx.scenario.nodeIndex.value(id);
        // Active is tested first, so a node visited before and now running again shows as active,
        // not done.
        const QString phase = RunState::isActive(ctx, id) ? QStringLiteral("active")
            : visits.value(id) > 0                        ? QStringLiteral("done")
                                                          : QStringLiteral("idle");
        rows.append({id, node.value("title").toString(), node.value("icon").toString(), phase,
                     id == builtinNodeIds.last()});
    }
    return rows;
}

QVariantList customSections(const Views::Context& ctx, const QString& node)
{
    const Sessions::Session& s = ctx.session;
    const bool hasDetails = s.details.contains(node);
    QVariantList out;
    if (s.scripted) {
        // In a scripted method the goal and files belong to the node of kind "human", and only
        // while it has no details of its own.
        if (RunState::nodeInfo(ctx, node).value("kind").toString() != u"human" || hasDetails)
            return out;
        appendGoal(s, out);
        appendFiles(ViewMessages::sectionFiles, Attachments::allOf(s), out);
        return out;
    }
    if (node == u"scientist") {
        if (!s.demo && !hasDetails)
            out.append(section(ViewMessages::sectionFromScientist, {},
                               {DetailItems::item(s.goal, {{"bold", true}})}));
        return out;
    }
    if (node == u"goal") {
        // A demo, or a node with stored details, does not get the goal and constraints added here.
        const bool ownSections = !s.demo && !hasDetails;
        if (ownSections)
            appendGoal(s, out);
        QList<Sessions::Attachment> files = Attachments::allOf(s);
        // Drops the goal's own files and leaves those added later; this relies on allOf() listing
        // the goal files first. With 2 goal files out of 5, mid(2) keeps the last 3, and if none
        // are left appendFiles() adds no section.
        if (!ownSections)
            files = files.mid(s.goalFiles.size());
        appendFiles(ownSections ? ViewMessages::sectionFiles : ViewMessages::sectionAddedFiles, files, out);
        return out;
    }
    if (node == u"loop")
        return loopSections(s);
    return out;
}

} // namespace StripRows
