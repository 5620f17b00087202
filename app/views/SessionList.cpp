/*
 * Words the state of sessions for the panel and the status bar. The panel's rows are made by
 * sorting indices newest first and putting a heading wherever the day group changes. The three
 * status bar functions each test the session's states in a fixed order and return at the first
 * match, with the demo taking its step and text from the scenario and a real run taking them from
 * its status and live entries. Nothing is stored here, so a changed session shows when the
 * functions are called again.
 */
#include "app/views/SessionList.h"

#include "app/views/Estimates.h"
#include "app/views/RunState.h"
#include "app/views/ViewMessages.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace SessionList {

namespace {

// Monday first, to match QDate::dayOfWeek(), which counts from 1 for Monday.
const QStringList weekdays = {"пн", "вт", "ср", "чт", "пт", "сб", "нд"};

// A status text is cut to this many characters.
constexpr int statusTextChars = 60;
// The built-in method: 11 steps per cycle and 4 more for the run.
constexpr int stepsPerCycle = 11;
constexpr int stepsPerRun = 4;

// Groups by calendar days back: 0 or less is today, 1 yesterday, 2 to 6 this week, 7 and more
// earlier. It returns a reference because rows() keeps the label's address from one session to the
// next; a temporary would be gone by then.
const QString& groupLabel(qint64 days)
{
    if (days < 1)
        return ViewMessages::groupToday;
    if (days == 1)
        return ViewMessages::groupYesterday;
    if (days <= 6)
        return ViewMessages::groupThisWeek;
    return ViewMessages::groupEarlier;
}

QString timeText(const QDateTime& created, qint64 days)
{
    const QDateTime local = created.toLocalTime();
    if (days < 1)
        return local.toString(QStringLiteral("HH:mm"));
    // Six days is the limit for a bare weekday, since the seventh day back has the same name as
    // today.
    if (days <= 6)
        return weekdays.at(local.date().dayOfWeek() - 1);
    return local.toString(QStringLiteral("dd.MM"));
}

bool atLastStep(const Views::Context& ctx)
{
    return ctx.session.demo && ctx.session.step + 1 == ctx.scenario.steps.size();
}

QString activeStepText(const Views::Context& ctx)
{
    const int step = ctx.session.step;
    if (step < 0 || step >= ctx.scenario.steps.size())
        return {};
    return ctx.scenario.steps.at(step).text;
}

} // namespace

QList<SessionRow> rows(const QList<Sessions::Session>& sessions, const Sessions::Scenario& scenario,
                       int current, const QDateTime& now)
{
    // Sorts indices rather than sessions, so that each can still be compared with `current`, an
    // index into the unsorted list. The stable sort leaves sessions with equal times in their
    // given order.
    QList<int> order(sessions.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return sessions.at(a).created > sessions.at(b).created; });

    const QDate today = now.toLocalTime().date();
    QList<SessionRow> out;
    // Room for the four possible headings; the newest-first order makes each group one unbroken
    // stretch.
    out.reserve(sessions.size() + 4);
    const QString* label = nullptr;
    for (int index : order) {
        const Sessions::Session& s = sessions.at(index);
        const qint64 days = s.created.toLocalTime().date().daysTo(today);
        const QString& itemLabel = groupLabel(days);
        if (!label || itemLabel != *label) {
            out.append({.heading = itemLabel});
            label = &itemLabel;
        }
        const Views::Context ctx{s, scenario};
        out.append({.sessionId = s.id,
                    .title = s.title,
                    .status = RunState::runLabel(ctx),
                    .state = RunState::runState(ctx),
                    .time = timeText(s.created, days),
                    .current = index == current});
    }
    return out;
}

QString stepLabel(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    const QString active = RunState::activeNode(ctx);
    if (s.demo) {
        if (atLastStep(ctx))
            return ViewMessages::cycleDone.arg(1);
        // The step is stored from 0 and shown from 1. The title is filled in last, so a "%1"
        // inside it is not taken for a place marker by a later arg().
        return ViewMessages::stepOf.arg(s.step + 1)
            .arg(ctx.scenario.steps.size())
            .arg(ctx.scenario.nodeIndex.value(active).value("title").toString());
    }
    if (RunState::isWaiting(ctx))
        return ViewMessages::labelWaiting;
    if (s.runStatus == RunStatus::Error)
        return ViewMessages::labelError;
    if (s.runStatus == RunStatus::Stopped)
        return ViewMessages::labelStopped;
    if (s.runStatus == RunStatus::Review)
        return s.scripted ? ViewMessages::methodDone : ViewMessages::cycleDone.arg(Estimates::cycle(s));
    const QString label = RunState::runLabel(ctx);
    if (active.isEmpty())
        return label;
    return label + QStringLiteral(" · ") + RunState::nodeTitle(ctx, active);
}

// Outside the demo, 100 is kept for a run in review; the estimates below stop at 99. A stopped or
// failed run has no case of its own and keeps its partial value.
int progress(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    if (s.demo) {
        const int n = int(ctx.scenario.steps.size());
        if (n <= 0 || atLastStep(ctx))
            return 100;
        // Step 3 of 8 gives 37.5, rounded to 38.
        return int(std::round(s.step * 100.0 / n));
    }
    if (s.runStatus == RunStatus::Review)
        return 100;
    if (s.scripted) {
        // Round 2 of 5 gives 40; round 0 is lifted to 1 and round 5 of 5 held at 99.
        if (s.rounds > 0)
            return std::clamp(s.round * 100 / s.rounds, 1, 99);
        const int nodes = Views::methodOf(ctx).diagramNodes;
        if (nodes <= 0)
            return 0;
        return std::min(int(RunState::visits(ctx).size()) * 100 / nodes, 99);
    }
    // A missing or zero cycle count is taken as 1. With 2 cycles, 2 * 11 + 4 = 26 steps are
    // expected, so 13 live entries give 50.
    const int cycles = std::max(s.params.value("cycles").toInt(), 1);
    return std::min(int(s.live.size()) * 100 / (cycles * stepsPerCycle + stepsPerRun), 99);
}

QString statusText(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    if (RunState::isWaiting(ctx))
        return ViewMessages::confirmParams;
    if (s.demo) {
        if (atLastStep(ctx))
            return ViewMessages::overviewReady;
        QString text = activeStepText(ctx);
        // The ellipsis comes on top of the cut, so a long text shows as 61 characters.
        if (text.size() > statusTextChars)
            text = text.left(statusTextChars) + QStringLiteral("…");
        return ctx.scenario.nodeIndex.value(RunState::activeNode(ctx)).value("title").toString()
            + QStringLiteral(" — ") + text;
    }
    if (s.runStatus == RunStatus::Stopped)
        return s.scripted ? ViewMessages::stoppedScripted : ViewMessages::stoppedBuiltIn;
    if (s.runStatus == RunStatus::Review)
        return s.scripted ? ViewMessages::methodDone : ViewMessages::overviewReady;
    if (s.runStatus == RunStatus::Error)
        return s.error;
    // A run without live entries has no last message to quote, so its label stands in.
    if (s.live.isEmpty())
        return RunState::runLabel(ctx);
    const Sessions::LiveEntry& last = s.live.last();
    return RunState::nodeTitle(ctx, last.node) + QStringLiteral(" — ") + last.text;
}

} // namespace SessionList
