/*
 * Turns the data of a scripted session into reader text and the closing rows of its chat. The
 * method description comes from the function given at construction, a document is found by name
 * and passes through Tidy before display, and the closing rows follow from the run's status, its
 * limit, its question and whether it finished. The object keeps nothing between calls except that
 * function.
 */
#include "app/views/ScriptedViews.h"

#include "app/views/ChatRows.h"
#include "app/views/RunState.h"
#include "app/views/ScriptedMessages.h"
#include "app/views/Tidy.h"
#include "app/views/ViewMessages.h"

#include <utility>

namespace Views {

ScriptedViews::ScriptedViews(MethodSource method) : m_method(std::move(method)) {}

// The caller gets a reference, so the fallback has to outlive the call. With no source set,
// calling the empty std::function would throw, hence the test.
const MethodInfo& ScriptedViews::method(const Sessions::Session& session) const
{
    static const MethodInfo none;
    return m_method ? m_method(session) : none;
}

QString ScriptedViews::document(const Context& ctx, const QString& name) const
{
    for (const QVariant& element : ctx.session.documents) {
        const QVariantMap document = element.toMap();
        if (document.value("name").toString() != name)
            continue;
        QString text = document.value("text").toString().trimmed();
        // The reader shows the document's name as its title already.
        if (text.startsWith(QStringLiteral("# "))) {
            // The first trim puts the heading at position 0. In "# Plan\n\nAim" the break is at 6,
            // so mid(7) trimmed leaves "Aim"; a text that is nothing but the heading becomes
            // empty.
            const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
            text = lineEnd < 0 ? QString() : text.mid(lineEnd + 1).trimmed();
        }
        return Tidy::document(text);
    }
    return {};
}

void ScriptedViews::endMessages(const Context& ctx, QList<ChatRow>& rows, const RowMaker& makeRow) const
{
    const Sessions::Session& s = ctx.session;
    // The cards wait now; the stop and the closing word stand when the run ended.
    const QString now = ctx.clock().toString(QStringLiteral("HH:mm"));
    // Taken before the first append, so the rows added below have no part in it.
    const QString ended = ChatRows::endTime(ctx, rows);
    const auto append = [&](const QString& time, const QString& key, const QString& kind, const QString& node,
                            const QString& text, const QString& widget) {
        ChatRow row = makeRow(key, kind, node);
        row.time = time;
        row.text = text;
        row.widget = widget;
        rows.append(std::move(row));
    };

    // One status can hold at a time, so the key "method" is used at most once per call.
    if (s.runStatus == RunStatus::Error)
        append(ended, QStringLiteral("method"), QStringLiteral("bot"), {},
               ViewMessages::runStoppedWith + s.error, ChatRows::stopActions(s));
    else if (s.runStatus == RunStatus::Stopped)
        append(ended, QStringLiteral("method"), QStringLiteral("bot"), {}, ScriptedMessages::runStopped,
               ChatRows::stopActions(s));

    if (!s.limit.isEmpty()) {
        append(now, QStringLiteral("limit"), QStringLiteral("widget"), {},
               ScriptedMessages::limitReached.arg(s.limit.value("limit").toLongLong()),
               QStringLiteral("limit"));
    }
    // Checked apart from the limit: both cards can appear, the limit first.
    if (!s.ask.isEmpty()) {
        append(now, QStringLiteral("ask"), QStringLiteral("widget"), s.ask.value("node").toString(),
               s.ask.value("text").toString(), QStringLiteral("ask"));
    }
    // The closing word names the last document in the list, and mentions a ranking only if that
    // has rows.
    if (RunState::isFinished(ctx)) {
        QString text = ScriptedMessages::doneNoDocument;
        if (!s.documents.isEmpty()) {
            const QString name = s.documents.last().toMap().value("name").toString();
            const bool ranked = !s.ranking.value("rows").toList().isEmpty();
            text =
                (ranked ? ScriptedMessages::doneDocumentRanking : ScriptedMessages::doneDocument).arg(name);
        }
        append(ended, QStringLiteral("next"), QStringLiteral("bot"), {}, text, {});
    }
}

} // namespace Views
