// Every view of the current session rebuilt after one engine event must fit
// in a frame (16 ms) for a large built-in run: 500 hypotheses, 2,000 chat
// rows, a 40-node diagram. Printed beside its anchor from the same run: a
// plain copy of the same data into rows of the same shape, with none of the
// views' rules.
#include "app/VariantListModel.h"
#include "app/models/AreaModels.h"
#include "app/views/ChatRows.h"
#include "app/views/DetailPanel.h"
#include "app/views/DiagramRows.h"
#include "app/views/Results.h"
#include "app/views/RunState.h"
#include "app/views/SessionList.h"
#include "app/views/StripRows.h"
#include "bench/BenchTiming.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <cstdio>

namespace {

constexpr int hypothesisCount = 500;
constexpr int chatRows = 2000; // half steps of the run, half messages
constexpr int diagramNodes = 40;
constexpr int sessionCount = 60;
// A 60 Hz frame lasts about 16.7 ms; rounding down makes the limit slightly stricter.
constexpr double frameMs = 16.0;

const QStringList stripRoles = {"nodeId", "title", "icon", "phase", "last"};

// Depends on i alone, so the session's live hypotheses and the ones main saves to the memory file
// are the same 500 under the same ids. The index is zero-based while ids start at H1: i = 0 gives
// H1, i = 499 gives H500.
Hypothesis hypothesis(int i)
{
    Hypothesis h;
    h.id = QStringLiteral("H%1").arg(i + 1);
    h.title = QStringLiteral("Буферна зона по срокове на доставка %1").arg(i);
    h.statement = QString(300, u'х');
    // 37 shares no factor with 200, so 200 consecutive indexes take every value from 1200 to 1399
    // once in scattered order: i = 1 gives 1237, i = 6 gives 1222. With 500 hypotheses each rating
    // occurs two or three times, so ranking meets ties as well as unsorted input.
    h.elo = 1200 + (i * 37) % 200;
    h.matches = i % 9;
    // Indexes 0, 7, ... 497 are merged: 72 of the 500, leaving 428 reviewed.
    h.status = i % 7 == 0 ? QStringLiteral("merged") : QStringLiteral("reviewed");
    h.score = 6.5;
    return h;
}

// The built-in diagram grown to 40 nodes, each new one tied to the one before.
Sessions::Scenario bigScenario()
{
    Sessions::Scenario scenario = Sessions::loadScenario();
    // Starts at the loaded size, so a diagram that already has 40 nodes or more is left as it is.
    // The loaded diagram needs at least one node, because the first new edge reads the node at i -
    // 1.
    for (qsizetype i = scenario.nodes.size(); i < diagramNodes; ++i) {
        const QString id = QStringLiteral("extra%1").arg(i);
        const QVariantMap node{{"id", id},    {"x", 40.0 * i},  {"y", 620.0 + 10 * (i % 3)},
                               {"w", 120},    {"h", 60},        {"icon", "bolt"},
                               {"title", id}, {"sub", "Extra"}, {"lines", "още един възел"}};
        scenario.nodes.append(node);
        // The index holds its own copy of each node under its id; a node added to the list must be
        // added here too, or a lookup by id would miss it.
        scenario.nodeIndex.insert(id, node);
        // Odd and even nodes use different end strings, so edges with and without a number after
        // the colon both occur. For i = 12 the edge goes from "b:0.3" to "t:0.6" and is dashed,
        // for i = 13 from "r" to "l" and is solid.
        scenario.edges.append(QVariantMap{{"a", scenario.nodes.at(i - 1).value("id")},
                                          {"sa", i % 2 ? "r" : "b:0.3"},
                                          {"b", id},
                                          {"sb", i % 2 ? "l" : "t:0.6"},
                                          {"label", "връзка"},
                                          {"dashed", i % 4 == 0}});
    }
    return scenario;
}

Sessions::Session bigSession()
{
    Sessions::Session s;
    s.id = Sessions::newId();
    s.title = QStringLiteral("Как да намалим закъснението при изграждане на ПСОВ");
    s.goal = s.title + QStringLiteral(" с поне 15% без промяна на проекта и бюджета?");
    s.created = QDateTime::currentDateTime();
    s.params = {{"k", 3}, {"b", 2}, {"d", 3}, {"hyps", 8}, {"cycles", 3}};
    s.confirmed = {{"tot", true}, {"alg", true}, {"crit", true}};
    s.runStatus = RunStatus::Running;
    const QVariantList metrics{QVariantMap{{"k", "Хипотези"}, {"v", "8"}}};
    const QStringList nodes = {"gen", "refl", "rank", "evol", "meta", "prox", "tools"};
    // These entries are all finished steps, which matters to the timed loop in main: its first
    // pass finds no working step at the end of the list and therefore appends one.
    for (int i = 0; i < chatRows / 2; ++i)
        s.live.append({nodes.at(i % nodes.size()), QStringLiteral("Генерирах 8 хипотези (%1).").arg(i),
                       "8 хипотези", "10:12", false, false, metrics});
    for (int i = 0; i < chatRows / 2; ++i)
        s.extra.append({i % 2 == 0,
                        i % 2 ? "gen" : "",
                        QStringLiteral("Съобщение %1 в чата").arg(i),
                        "10:20",
                        {},
                        0,
                        i});
    const QVariantList items{
        QVariantMap{{"t", "H9 · Ранен пуск"}, {"sub", "5 победи"}, {"url", "https://a.b/c"}}};
    // Each node that has steps above also gets details and an answer, so the panel has content to
    // build for any of them.
    for (const QString& node : nodes) {
        s.details.insert(node,
                         {{"metrics", metrics},
                          {"sections", QVariantList{QVariantMap{{"h", "Раздел"}, {"items", items}}}}});
        s.answers.insert(node, {QVariantMap{{"text", "Отговор на агента"}, {"time", "10:30"}}});
    }
    // Live hypotheses are kept as variant maps, so each one goes through its JSON form here,
    // whereas the memory file is written from Hypothesis objects.
    for (int i = 0; i < hypothesisCount; ++i)
        s.liveHyps.append(hypothesis(i).toJson().toVariantMap());
    s.liveCycle = 3;
    // main saves the memory file after this session is built. The extra hour keeps liveAt later
    // than that file, just as liveCycle 3 is ahead of the file's cycle 2.
    s.liveAt = QDateTime::currentDateTime().addSecs(3600);
    return s;
}

// The models and the memory cache outlive a single rebuild, so each sync after the first meets the
// rows left by the previous one, not an empty model.
struct AllViews {
    ChatModel messages;
    NodeRowsModel nodes;
    EdgeRowsModel edges;
    SessionRowsModel sessionRows;
    VariantListModel strip{stripRoles, nullptr};
    ResultRowsModel ranking;
    ResultRowsModel dropped;
    Results::Summary summary;
    Results::MemoryCache memory;
    // Sums the sizes of results that go into no model. It is printed at the end, so those calls
    // have a visible use.
    int reads = 0;

    // What one rebuild and one round of the interface's reads cost.
    void rebuild(const QList<Sessions::Session>& sessions, const Sessions::Scenario& scenario,
                 const QString& memoryPath)
    {
        // The first session is taken as the current one, so the list must not be empty.
        const ::Views::Context ctx{sessions.first(), scenario};
        messages.sync(ChatRows::build(ctx));
        nodes.sync(DiagramRows::nodes(ctx));
        edges.sync(DiagramRows::edges(ctx));
        strip.sync(StripRows::build(ctx));
        Results::View next = Results::build(ctx, memory, memoryPath);
        ranking.sync(std::move(next.rows));
        dropped.sync(std::move(next.dropped));
        // An equal summary is left in place and costs only the comparison. Moving the two row
        // lists out of next beforehand does not touch its summary.
        if (!(next.summary == summary))
            summary = std::move(next.summary);
        reads += DetailPanel::detail(ctx).size() + int(DetailPanel::answers(ctx).size());
        sessionRows.sync(SessionList::rows(sessions, scenario, 0, QDateTime::currentDateTime()));
        reads += SessionList::stepLabel(ctx).size() + SessionList::statusText(ctx).size();
        reads += SessionList::progress(ctx) + RunState::runLabel(ctx).size() + RunState::runState(ctx).size();
    }
};

// The anchor: the same data copied into maps of the same shapes, no rules.
int plainCopy(const Sessions::Session& s, const Sessions::Scenario& scenario, const QList<Hypothesis>& hyps)
{
    QList<QVariantMap> rows;
    for (const Sessions::LiveEntry& e : s.live)
        rows.append({{"key", e.node},
                     {"kind", "bot"},
                     {"node", e.node},
                     {"nodeTitle", e.node},
                     {"icon", QString()},
                     {"text", e.text},
                     {"who", QString()},
                     {"time", e.time},
                     {"typing", e.working},
                     {"metrics", e.metrics},
                     {"widget", QString()},
                     {"files", QVariantList()}});
    // Every entry becomes a user row here, even those that name an agent; choosing the kind is a
    // rule, and the anchor leaves rules out.
    for (const Sessions::ChatEntry& e : s.extra)
        rows.append({{"key", "u"},
                     {"kind", "user"},
                     {"node", e.node},
                     {"nodeTitle", QString()},
                     {"icon", QString()},
                     {"text", e.text},
                     {"who", QString()},
                     {"time", e.time},
                     {"typing", false},
                     {"metrics", QVariantList()},
                     {"widget", QString()},
                     {"files", QVariantList()}});
    for (const QVariantMap& n : scenario.nodes) {
        // Qt maps share their data until one is changed, so it is the insert that makes this a
        // real copy of the node's map.
        QVariantMap row = n;
        row.insert("phase", "idle");
        rows.append(row);
    }
    for (const QVariant& e : scenario.edges)
        rows.append(e.toMap());
    QVariantList results;
    for (const Hypothesis& h : hyps)
        results.append(QVariantMap{{"id", h.id},
                                   {"title", h.title},
                                   {"rank", 0},
                                   {"elo", int(h.elo)},
                                   {"score", h.score},
                                   {"verdict", h.verdict},
                                   {"verdictLabel", ""},
                                   {"status", h.status},
                                   {"statusLabel", ""},
                                   {"wins", h.wins},
                                   {"matches", h.matches},
                                   {"origin", h.origin},
                                   {"scientist", false},
                                   {"fresh", false}});
    // The row count gives the caller something to add up and print, so the copying has a visible
    // result.
    return int(rows.size() + results.size());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TempHome home;
    const Sessions::Scenario scenario = bigScenario();
    QList<Sessions::Session> sessions{bigSession()};
    // Starts at 1 because the large session already holds the first place. The other 59 have only
    // an id and a creation time, each a day older than the one before.
    for (int i = 1; i < sessionCount; ++i) {
        Sessions::Session other;
        other.id = Sessions::newId();
        other.created = QDateTime::currentDateTime().addDays(-i);
        sessions.append(other);
    }
    ContextMemory memory;
    for (int i = 0; i < hypothesisCount; ++i)
        memory.hyps.append(hypothesis(i));
    memory.cycle = 2;
    const QString memoryPath = home.filePath("memory.json");
    memory.save(memoryPath);

    AllViews views;
    // An untimed first rebuild fills the models and the cache, so the loop below measures updates,
    // not the initial fill. The memory file must be saved before this.
    views.rebuild(sessions, scenario, memoryPath);
    bool working = true;
    const double ours = BenchTiming::medianMs(101, [&] {
        Sessions::Session& s = sessions.first();
        // One step event: the working step of "refl" is replaced or appended.
        if (!s.live.isEmpty() && s.live.last().working)
            s.live.last().working = false;
        else
            s.live.append({"refl", "Рецензирах 4 хипотези.", "12 рецензии", "10:40", false, working, {}});
        // Flips together with the branch above, so it is true whenever a step is appended. Calls
        // alternate: the first appends a working "refl" step, the second marks it finished, the
        // third appends another. The chat thus gains one row every two calls.
        working = !working;
        views.rebuild(sessions, scenario, memoryPath);
    });
    // Where the frame goes, view by view, on the session as it stands now.
    {
        const ::Views::Context ctx{sessions.first(), scenario};
        // A separate cache, filled by one untimed build, so the results part is timed with a cache
        // that has been used, as in the loop above.
        Results::MemoryCache cache;
        Results::build(ctx, cache, memoryPath);
        // The session no longer changes between passes, so repeated syncs here get the same chat
        // rows. The synced line includes building the rows; subtract the line before it to
        // estimate the sync alone. The parts do not add up to the full figure, since the other
        // models' syncs and the run labels are not among them.
        const QList<std::pair<const char*, std::function<void()>>> parts = {
            {"chat rows", [&] { ChatRows::build(ctx); }},
            {"chat rows synced", [&] { views.messages.sync(ChatRows::build(ctx)); }},
            {"diagram", [&] { DiagramRows::nodes(ctx), DiagramRows::edges(ctx); }},
            {"strip", [&] { StripRows::build(ctx); }},
            {"results", [&] { Results::build(ctx, cache, memoryPath); }},
            {"detail and answers", [&] { DetailPanel::detail(ctx), DetailPanel::answers(ctx); }},
            {"session list and status",
             [&] {
                 SessionList::rows(sessions, scenario, 0, QDateTime::currentDateTime());
                 SessionList::statusText(ctx), SessionList::stepLabel(ctx), SessionList::progress(ctx);
             }},
        };
        for (const auto& [name, work] : parts)
            std::printf("  %-26s %.2f ms\n", name, BenchTiming::medianMs(21, work));
    }
    QList<Hypothesis> hyps = memory.hyps;
    int copied = 0;
    // Runs after the timed loop, so it copies the session with the steps that loop added. The
    // printed total covers all passes, not one.
    const double anchor =
        BenchTiming::medianMs(101, [&] { copied += plainCopy(sessions.first(), scenario, hyps); });

    // Counts come from the models as they stand now, so the chat figure includes rows added during
    // timing.
    std::printf(
        "all views after one event, %d hypotheses, %d chat rows, %d-node diagram: %.2f ms (frame %.0f ms: "
        "%s)\n",
        hypothesisCount, int(views.messages.count()), int(views.nodes.count()), ours, frameMs,
        ours <= frameMs ? "within" : "OVER");
    std::printf("  anchor, a plain copy of the same data into rows of the same shape: %.2f ms\n", anchor);
    std::printf("  rows now: %d messages, %d edges, %d strip, %d ranked (%d reads, %d copied)\n",
                int(views.messages.count()), int(views.edges.count()), int(views.strip.count()),
                int(views.ranking.count()), views.reads, copied);
    // The frame verdict is only printed; the exit code is 0 either way.
    return 0;
}
