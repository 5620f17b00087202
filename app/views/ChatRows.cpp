#include "app/views/ChatRows.h"

#include "app/sessions/Attachments.h"
#include "app/views/Estimates.h"
#include "app/views/RunState.h"
#include "app/views/ViewMessages.h"

#include <QHash>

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

QVariantMap messageRow(const QString& key, const QString& kind)
{
    // Every role present, in the model's order, so that a row never shows a
    // value left over from the row that stood in its place before.
    return {{"key", key},          {"kind", kind},
            {"node", QString()},   {"nodeTitle", QString()},
            {"icon", QString()},   {"text", QString()},
            {"who", QString()},    {"time", QString()},
            {"typing", false},     {"metrics", QVariantList()},
            {"widget", QString()}, {"files", QVariantList()}};
}

class Builder
{
public:
    explicit Builder(const Views::Context& ctx) : m_ctx(ctx), m_s(ctx.session) {}

    QList<QVariantMap> build()
    {
        const QList<Sessions::LiveEntry> steps = RunState::stepsOf(m_ctx);
        // Chat entries by the step they precede, so that weaving them in is one pass.
        QHash<int, QList<int>> before;
        QList<int> trailing;
        for (int i = 0; i < m_s.extra.size(); ++i) {
            const int at = m_s.extra.at(i).at;
            if (at >= 0 && at < steps.size())
                before[at].append(i);
            else
                trailing.append(i);
        }

        QList<QVariantMap> rows;
        rows.reserve(steps.size() + m_s.extra.size() + 8);
        QVariantMap goal = messageRow("scientist", "user");
        goal["text"] = m_s.goal;
        goal["who"] = ViewMessages::scientist;
        goal["time"] = RunState::timeAt(m_ctx, 0);
        goal["files"] = Attachments::describe(m_s.goalFiles);
        rows.append(goal);
        appendCards(rows);
        const int n = int(rows.size());

        for (int i = 0; i < steps.size(); ++i) {
            for (int entry : before.value(i))
                rows.append(chatRow(m_s.extra.at(entry)));
            const Sessions::LiveEntry& step = steps.at(i);
            if (step.node == u"scientist")
                continue;
            rows.append(stepRow(step));
        }

        if (waitsForCards())
            rows.resize(n);

        if (m_s.scripted) {
            if (m_ctx.scripted)
                m_ctx.scripted->endMessages(m_ctx, rows,
                                            [this](const QString& key, const QString& kind,
                                                   const QString& node) { return nodeRow(key, kind, node); });
        } else {
            appendStop(rows);
            appendEnd(rows);
        }

        for (int entry : trailing)
            rows.append(chatRow(m_s.extra.at(entry)));
        return rows;
    }

private:
    QVariantMap nodeRow(const QString& key, const QString& kind, const QString& node) const
    {
        QVariantMap row = messageRow(key, kind);
        const QVariantMap info = RunState::nodeInfo(m_ctx, node);
        row["node"] = node;
        row["nodeTitle"] = info.value("title").toString();
        row["icon"] = info.value("icon").toString();
        return row;
    }

    QVariantMap chatRow(const Sessions::ChatEntry& entry) const
    {
        QVariantMap row;
        if (entry.user) {
            row = messageRow("u", "user");
            row["who"] = ViewMessages::scientistInLoop;
        } else {
            row = nodeRow(entry.node, "bot", entry.node);
        }
        row["text"] = entry.text;
        row["time"] = entry.time;
        row["files"] = Attachments::describe(entry.files);
        row["typing"] = entry.pending > 0;
        return row;
    }

    QVariantMap stepRow(const Sessions::LiveEntry& step) const
    {
        if (step.user) {
            QVariantMap row = messageRow(step.node, "user");
            row["text"] = step.text;
            row["who"] = ViewMessages::scientistInLoop;
            row["time"] = step.time;
            return row;
        }
        QVariantMap row = nodeRow(step.node, "bot", step.node);
        row["time"] = step.time;
        row["typing"] = step.working;
        row["metrics"] = step.metrics;
        QString text = step.working && m_s.demo ? ViewMessages::working : step.text;
        if (step.working) {
            if (auto it = m_s.progressTexts.constFind(step.node); it != m_s.progressTexts.cend())
                text = step.text + QStringLiteral(" · ") + it.value();
        }
        row["text"] = text;
        return row;
    }

    void appendCards(QList<QVariantMap>& rows) const
    {
        const QString time = RunState::timeAt(m_ctx, 0);
        if (!m_s.scripted) {
            for (const Card& card : builtInCards) {
                QVariantMap row = nodeRow(card.node, "widget", card.node);
                row["widget"] = card.widget;
                row["text"] = card.text;
                row["time"] = time;
                rows.append(row);
            }
            return;
        }
        bool first = true;
        for (const QVariant& element : Views::methodOf(m_ctx).groups) {
            const QString key = element.toMap().value("key").toString();
            QVariantMap row = nodeRow(key, "widget", QString());
            row["widget"] = key;
            row["time"] = time;
            row["text"] = first ? ViewMessages::cardScripted : QString();
            first = false;
            rows.append(row);
        }
    }

    // Only the first unconfirmed group counts, and only before the run began.
    bool waitsForCards() const
    {
        for (auto it = m_s.confirmed.cbegin(); it != m_s.confirmed.cend(); ++it) {
            if (!it.value().toBool())
                return m_s.demo ? m_s.step == 0 : m_s.runStatus == u"idle";
        }
        return false;
    }

    QString now() const { return m_ctx.clock().toString(QStringLiteral("HH:mm")); }

    void appendStop(QList<QVariantMap>& rows) const
    {
        if (m_s.demo || (m_s.runStatus != u"stopped" && m_s.runStatus != u"error"))
            return;
        QVariantMap row = nodeRow("supervisor", "bot", "supervisor");
        row["time"] = now();
        row["text"] =
            m_s.runStatus == u"error" ? ViewMessages::runStoppedWith + m_s.error : ViewMessages::runStopped;
        rows.append(row);
    }

    void appendEnd(QList<QVariantMap>& rows) const
    {
        if (!RunState::isFinished(m_ctx))
            return;
        const QString time = m_s.demo ? RunState::timeAt(m_ctx, int(m_ctx.scenario.steps.size())) : now();
        const int cycle = Estimates::cycle(m_s);
        if (m_s.loop || !m_s.nextPick.isEmpty()) {
            QVariantMap row = nodeRow("next", "widget", "supervisor");
            row["widget"] = "budget";
            row["time"] = time;
            if (m_s.nextPick == u"stop")
                row["text"] = ViewMessages::nextStop;
            else if (m_s.nextPick == u"edit")
                row["text"] = ViewMessages::nextEdit;
            else if (m_s.nextPick == u"next")
                row["text"] = ViewMessages::nextNext.arg(cycle + 1);
            else
                row["text"] = ViewMessages::nextAsk.arg(cycle);
            rows.append(row);
            return;
        }
        QVariantMap row = nodeRow("next", "bot", "supervisor");
        row["time"] = time;
        row["text"] = ViewMessages::runEnded.arg(cycle);
        rows.append(row);
    }

    const Views::Context& m_ctx;
    const Sessions::Session& m_s;
};

} // namespace

QList<QVariantMap> build(const Views::Context& ctx)
{
    return Builder(ctx).build();
}

} // namespace ChatRows
