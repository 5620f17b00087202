#include "app/views/ChatRows.h"

#include "app/engines/EngineMessages.h"
#include "app/sessions/Attachments.h"
#include "app/sessions/ChatPlaces.h"
#include "app/sessions/EarlierRun.h"
#include "app/views/Estimates.h"
#include "app/views/RunState.h"
#include "app/views/ViewMessages.h"
#include "services/llm/LlmMessages.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace ChatRows {

namespace {

struct Card {
    const char* node;
    const char* widget;
    const QString& text;
};

const Card builtInCards[] = {
    {"config", "tot", ViewMessages::cardTot},
    {"supervisor", "alg", ViewMessages::cardAlg},
    {"goal", "crit", ViewMessages::cardCrit},
};

// A run refused or ended for want of an API key, or because the provider
// refused the key: only the settings mend either. A scripted run puts the
// script's line before the model client's words.
bool isKeyProblem(const QString& error)
{
    const auto lead = [](const QString& text) { return text.left(text.indexOf(QLatin1String("%1"))); };
    const auto says = [&error](const QString& words) {
        return error.startsWith(words) || error.contains(QStringLiteral(": ") + words);
    };
    return says(lead(EngineMessages::noApiKey)) || says(lead(LlmMessages::noKey))
        || says(lead(LlmMessages::keyRejected));
}

ChatRow messageRow(const QString& key, const QString& kind)
{
    ChatRow row;
    row.key = key;
    row.kind = kind;
    return row;
}

class Builder
{
public:
    explicit Builder(const Views::Context& ctx) : m_ctx(ctx), m_s(ctx.session) {}

    QList<ChatRow> build()
    {
        const QList<Sessions::LiveEntry> steps = RunState::stepsOf(m_ctx);
        const int stepCount = int(steps.size());
        // Chat entries by the step they precede, so that weaving them in is
        // one pass; those after the last step (the run's last stretch, and
        // what came after its end) and those of no step (the demo's) follow.
        QHash<int, QList<int>> before;
        QList<int> last;
        QList<int> unplaced;
        for (int i = 0; i < m_s.extra.size(); ++i) {
            const int at = m_s.extra.at(i).at;
            if (at < 0)
                unplaced.append(i);
            else if (at < stepCount)
                before[at].append(i);
            else
                last.append(i);
        }
        // A scripted method's words outside its work blocks, likewise; those
        // of a file that kept no place end the steps.
        QHash<int, QVariantList> saidBefore;
        QVariantList saidLast;
        if (m_s.scripted) {
            for (const QVariant& said : EarlierRun::shownAnswers(m_s).value(QString())) {
                bool placed = false;
                const int at = said.toMap().value(QStringLiteral("at")).toInt(&placed);
                if (placed && at >= 0 && at < stepCount)
                    saidBefore[at].append(said);
                else
                    saidLast.append(said);
            }
        }

        QList<ChatRow> rows;
        rows.reserve(steps.size() + m_s.extra.size() + 8);
        ChatRow goal = messageRow("scientist", "user");
        goal.text = m_s.goal;
        goal.who = ViewMessages::scientist;
        goal.time = RunState::timeAt(m_ctx, 0);
        goal.files = Attachments::describe(m_s.goalFiles);
        rows.append(std::move(goal));
        appendCards(rows);
        const int n = int(rows.size());

        // A step still at work stands under what came while it works, as a
        // typing row does: once finished, it moves to the end of the steps
        // (ChatPlaces::finishStep) and stands there.
        QList<ChatRow> working;
        for (int i = 0; i < steps.size(); ++i) {
            weave(rows, before.value(i), saidBefore.value(i));
            const Sessions::LiveEntry& step = steps.at(i);
            if (step.node == u"scientist")
                continue;
            (step.working ? working : rows).append(stepRow(step));
        }

        // Before the run nothing stands but the goal and the cards, and what
        // the scientist writes meanwhile.
        const bool waiting = waitsForCards();
        if (waiting) {
            rows.resize(n);
            working.clear();
        }

        // The last stretch up to the run's end, the closing rows, and what
        // the scientist wrote after the end.
        const qsizetype endsAfter = entriesBeforeEnd();
        const auto split = std::partition_point(last.cbegin(), last.cend(),
                                                [endsAfter](int entry) { return entry < endsAfter; });
        weave(rows, QList<int>(last.cbegin(), split), waiting ? QVariantList() : saidLast);
        rows.append(working);
        appendClosing(rows);
        for (auto it = split; it != last.cend(); ++it)
            rows.append(chatRow(m_s.extra.at(*it)));

        for (int entry : unplaced)
            rows.append(chatRow(m_s.extra.at(entry)));
        return rows;
    }

private:
    ChatRow nodeRow(const QString& key, const QString& kind, const QString& node) const
    {
        ChatRow row = messageRow(key, kind);
        const QVariantMap info = RunState::nodeInfo(m_ctx, node);
        row.node = node;
        row.nodeTitle = info.value("title").toString();
        row.icon = info.value("icon").toString();
        return row;
    }

    ChatRow chatRow(const Sessions::ChatEntry& entry) const
    {
        ChatRow row;
        if (entry.user) {
            row = messageRow("u", "user");
            row.who = ViewMessages::scientistInLoop;
        } else {
            row = nodeRow(entry.node, "bot", entry.node);
        }
        row.text = entry.text;
        row.time = entry.time;
        if (!entry.files.isEmpty())
            row.files = Attachments::describe(entry.files);
        row.typing = entry.pending > 0;
        if (Sessions::leftUnanswered(entry))
            row.widget = ViewMessages::actionsAskAgain;
        return row;
    }

    // The chat entries before one step, and the method's words among them
    // where they came.
    void weave(QList<ChatRow>& rows, const QList<int>& entries, const QVariantList& said) const
    {
        qsizetype next = 0;
        for (const QVariant& element : said) {
            const QVariantMap words = element.toMap();
            const int after = words.value(QStringLiteral("after")).toInt();
            while (next < entries.size() && entries.at(next) < after)
                rows.append(chatRow(m_s.extra.at(entries.at(next++))));
            rows.append(saidRow(words));
        }
        for (; next < entries.size(); ++next)
            rows.append(chatRow(m_s.extra.at(entries.at(next))));
    }

    // Said by the method itself, as its replies to the scientist are.
    ChatRow saidRow(const QVariantMap& said) const
    {
        ChatRow row = nodeRow(QString(), "bot", QString());
        row.text = said.value(QStringLiteral("text")).toString();
        row.time = said.value(QStringLiteral("time")).toString();
        return row;
    }

    ChatRow stepRow(const Sessions::LiveEntry& step) const
    {
        if (step.user) {
            ChatRow row = messageRow(step.node, "user");
            row.text = step.text;
            row.who = ViewMessages::scientistInLoop;
            row.time = step.time;
            return row;
        }
        ChatRow row = nodeRow(step.node, "bot", step.node);
        row.time = step.time;
        row.typing = step.working;
        row.metrics = step.metrics;
        row.text = step.working && m_s.demo ? ViewMessages::working : step.text;
        if (step.working) {
            if (auto it = m_s.progressTexts.constFind(step.node); it != m_s.progressTexts.cend())
                row.text = step.text + QStringLiteral(" · ") + it.value();
        }
        return row;
    }

    void appendCards(QList<ChatRow>& rows) const
    {
        const QString time = RunState::timeAt(m_ctx, 0);
        if (!m_s.scripted) {
            for (const Card& card : builtInCards) {
                ChatRow row = nodeRow(card.node, "widget", card.node);
                row.widget = card.widget;
                row.text = card.text;
                row.time = time;
                rows.append(std::move(row));
            }
            return;
        }
        bool first = true;
        for (const QVariant& element : Views::methodOf(m_ctx).groups) {
            const QString key = element.toMap().value("key").toString();
            ChatRow row = nodeRow(key, "widget", QString());
            row.widget = key;
            row.time = time;
            row.text = first ? ViewMessages::cardScripted : QString();
            first = false;
            rows.append(std::move(row));
        }
    }

    // Only the first unconfirmed group counts, and only before the run began.
    bool waitsForCards() const
    {
        for (auto it = m_s.confirmed.cbegin(); it != m_s.confirmed.cend(); ++it) {
            if (!it.value().toBool())
                return m_s.demo ? m_s.step == 0 : m_s.runStatus == RunStatus::Idle;
        }
        return false;
    }

    // The chat entries that came before the run's end. A file that kept no
    // end has the closing rows before every entry of the last stretch.
    qsizetype entriesBeforeEnd() const
    {
        const qsizetype kept = ChatPlaces::entriesBeforeEnd(m_s);
        if (kept >= 0)
            return kept;
        return ChatPlaces::hasEnded(m_s) && !m_s.demo ? 0 : m_s.extra.size();
    }

    void appendClosing(QList<ChatRow>& rows) const
    {
        if (m_s.scripted) {
            if (m_ctx.scripted)
                m_ctx.scripted->endMessages(m_ctx, rows,
                                            [this](const QString& key, const QString& kind,
                                                   const QString& node) { return nodeRow(key, kind, node); });
            return;
        }
        appendStop(rows);
        appendEnd(rows);
    }

    void appendStop(QList<ChatRow>& rows) const
    {
        if (m_s.demo || (m_s.runStatus != RunStatus::Stopped && m_s.runStatus != RunStatus::Error))
            return;
        ChatRow row = nodeRow("supervisor", "bot", "supervisor");
        row.time = endTime(m_ctx, rows);
        row.text = m_s.runStatus == RunStatus::Error ? ViewMessages::runStoppedWith + m_s.error
                                                     : ViewMessages::runStopped;
        // What the scientist can do about it, right under the message.
        row.widget = stopActions(m_s);
        rows.append(std::move(row));
    }

    void appendEnd(QList<ChatRow>& rows) const
    {
        if (!RunState::isFinished(m_ctx))
            return;
        const QString time =
            m_s.demo ? RunState::timeAt(m_ctx, int(m_ctx.scenario.steps.size())) : endTime(m_ctx, rows);
        const int cycle = Estimates::cycle(m_s);
        if (m_s.loop || !m_s.nextPick.isEmpty()) {
            ChatRow row = nodeRow("next", "widget", "supervisor");
            row.widget = QStringLiteral("budget");
            row.time = time;
            if (m_s.nextPick == u"stop")
                row.text = ViewMessages::nextStop;
            else if (m_s.nextPick == u"edit")
                row.text = ViewMessages::nextEdit;
            else if (m_s.nextPick == u"next")
                row.text = ViewMessages::nextNext.arg(cycle + 1);
            else
                row.text = ViewMessages::nextAsk.arg(cycle);
            rows.append(std::move(row));
            return;
        }
        ChatRow row = nodeRow("next", "bot", "supervisor");
        row.time = time;
        row.text = ViewMessages::runEnded.arg(cycle);
        rows.append(std::move(row));
    }

    const Views::Context& m_ctx;
    const Sessions::Session& m_s;
};

} // namespace

QString endTime(const Views::Context& ctx, const QList<ChatRow>& rows)
{
    const QString kept = ChatPlaces::endTime(ctx.session);
    if (!kept.isEmpty())
        return kept;
    // Not kept (a run the program did not see end): no later than the last
    // row that came before it.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (!it->time.isEmpty())
            return it->time;
    }
    return ctx.clock().toString(QStringLiteral("HH:mm"));
}

QString stopActions(const Sessions::Session& session)
{
    return session.runStatus == RunStatus::Error && isKeyProblem(session.error)
        ? ViewMessages::actionsKey
        : ViewMessages::actionsStopped;
}

QList<ChatRow> build(const Views::Context& ctx)
{
    return Builder(ctx).build();
}

} // namespace ChatRows
