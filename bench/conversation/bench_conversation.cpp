// The research conversation's own work for one message of a large run (500
// hypotheses): the state text on the GUI thread and the rule reply must
// together stay within 5 ms. Printed beside python3 formatting the same lines
// and reading the message's kind; the research summary that the thread pool
// reads from the memory file is printed beside python3 loading and ranking
// the same file.
#include "app/chat/Conversation.h"
#include "app/chat/ConversationState.h"
#include "app/chat/RuleReply.h"
#include "app/sessions/Scenario.h"
#include "bench/BenchTiming.h"
#include "research/records/ContextMemory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Builds one large synthetic memory file and one matching running session, then times the steps of
// answering a question about them. The order in main matters: the state step fills the request,
// the summary step reads that request and yields the leaders, and the rule step takes the leaders
// and the request's last step. Each timed lambda writes into variables that outlive it, so the
// results of its last run feed the next stage. The two python scripts get the same file and
// question, and use the same run counts.
constexpr int hypothesisCount = 500;
constexpr int matchCount = 4000;
constexpr double budgetMs = 5.0;

// Every value derives from the loop index, so each run of the benchmark works on identical data.
ContextMemory memoryOf500()
{
    ContextMemory m;
    m.goal = QStringLiteral("Как да намалим закъснението при изграждане на ПСОВ с поне 15%?");
    m.cycle = 6;
    for (int i = 0; i < hypothesisCount; ++i) {
        Hypothesis h;
        h.id = QStringLiteral("H%1").arg(i + 1);
        h.title = QStringLiteral("Буферна зона по срокове на доставка %1").arg(i);
        h.statement = QString(400, u'х');
        h.rationale = QString(700, u'о');
        h.review = QString(600, u'р');
        h.assumptions = {QString(80, u'д'), QString(80, u'е')};
        // Elo stays within 1100 to 1399 and is scattered over the list, so ranking has real
        // sorting to do: H1 gets 1100, H2 1137, and H14 (i = 13) gets 1100 + 481 % 300 = 1281.
        h.elo = 1100 + (i * 37) % 300;
        // Matches run from 8 to 16 and wins from 0 to 7, so wins stay below matches.
        h.matches = 8 + i % 9;
        h.wins = i % 8;
        h.score = (i % 100) / 10.0;
        // The test for 7 comes first, so i = 35 is merged although 5 divides it too. Over 500
        // hypotheses this gives 72 merged, 85 rejected and 343 reviewed.
        h.status = i % 7 == 0 ? QStringLiteral("merged")
            : i % 5 == 0      ? QStringLiteral("rejected")
                              : QStringLiteral("reviewed");
        m.hyps << h;
    }
    for (int i = 0; i < matchCount; ++i) {
        Match match;
        match.a = QStringLiteral("H%1").arg(i % hypothesisCount + 1);
        // The factor 7 varies the opponents: i = 1 pairs H2 with H8, i = 2 pairs H3 with H15.
        match.b = QStringLiteral("H%1").arg((i * 7) % hypothesisCount + 1);
        match.winner = match.a;
        match.rationale = QString(200, u'м');
        m.matches << match;
    }
    for (int i = 0; i < 6; ++i) {
        Direction d;
        d.title = QStringLiteral("Посока %1").arg(i);
        m.directions << d;
    }
    m.guidance = {QStringLiteral("без промяна на проекта")};
    return m;
}

Sessions::Session runningSession(const Sessions::Scenario& scenario)
{
    Sessions::Session s;
    s.id = QStringLiteral("3f0c9a52-2d4b-4f11-9a3e-0b7c51d0e001");
    s.goal = scenario.demoGoal;
    s.constraints = {QStringLiteral("без промяна на проекта"), QStringLiteral("без нов бюджет")};
    s.params = scenario.defaults;
    s.runStatus = RunStatus::Running;
    for (int i = 0; i < 400; ++i) {
        Sessions::LiveEntry e;
        // The scenario's steps are repeated until there are 400 entries. The scenario must hold at
        // least one step, since the index is taken modulo their number.
        e.node = scenario.steps.at(i % scenario.steps.size()).node;
        e.text = scenario.steps.at(i % scenario.steps.size()).text;
        // Minutes are padded to two digits and wrap after an hour: i = 7 gives 10:07, and i = 60
        // gives 10:00 again.
        e.time = QStringLiteral("10:%1").arg(i % 60, 2, 10, QChar(u'0'));
        s.live << e;
    }
    for (int i = 0; i < 200; ++i) {
        Sessions::ChatEntry c;
        // Even entries are the user's, so the chat alternates and ends with an entry that is not.
        c.user = i % 2 == 0;
        c.text = QString(300, u'ч');
        s.extra << c;
    }
    s.usage = {{"type", "usage"}, {"calls", 412}, {"openAlexSearches", 38}};
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("memory.json"));
    if (!memoryOf500().save(path)) {
        std::printf("memory not written\n");
        return 1;
    }
    const Sessions::Scenario scenario =
        Sessions::loadScenario(QStringLiteral(VELMORA_SOURCE_DIR "/resources/scenario.json"));
    const Sessions::Session session = runningSession(scenario);
    // The second id is typed with a Cyrillic letter; the python pattern accepts both alphabets and
    // reads it as H3.
    const QString question =
        QStringLiteral("Защо H14 води пред Н3 и какво да направим, стига да не пипаме бюджета?");

    Conversation::Request request;
    const double state = BenchTiming::medianMs(51, [&] {
        request.state = ConversationState::stateText(session, scenario);
        request.history = ConversationState::history(session.extra);
        request.now = ConversationState::now(session, scenario);
    });
    request.memoryPath = path;
    request.question = question;
    request.runStatus = session.runStatus;
    QString leaders;
    QString summary;
    // Called directly here, so the figure holds the work itself without any wait for a pool
    // thread. It must come before the rule reply, which needs the leaders it fills in.
    const double memory =
        BenchTiming::medianMs(21, [&] { summary = Conversation::summary(request, &leaders); });
    Agents::ChatReply reply;
    const double rule = BenchTiming::medianMs(
        51, [&] { reply = RuleReply::reply(question, request.runStatus, request.now, leaders); });

    // The steps and the chat are built before the clock starts, so only formatting and matching
    // are timed. A doubled backslash reaches python as an escape of its own, while a plain \n ends
    // a line of the script.
    const QString gui = QStringLiteral(
        "import re, sys, time\n"
        "q = sys.argv[2]\n"
        "steps = [('10:%02d' % (i % 60), 'Класиране', 'Elo турнир: 24 мача. Води H9 с 1284.') for i in "
        "range(400)]\n"
        "chat = [('Учен: ' if i % 2 == 0 else 'Асистент: ') + 'ч' * 300 for i in range(200)]\n"
        "times = []\n"
        "for _ in range(51):\n"
        "    t = time.perf_counter()\n"
        "    text = 'Цел: %s\\nОграничения: %s\\n' % ('цел' * 20, '; '.join(['а', 'б']))\n"
        "    text += ''.join('- %s · %s: %s\\n' % s for s in steps[-8:])\n"
        "    history = '\\n'.join(c[:600] for c in chat[-11:-1])\n"
        "    low = q.strip().lower()\n"
        "    kind = re.match(r'^(кога|колко|защо|какво|как|кои|коя|кое|кой|къде|докъде|дали|има "
        "ли|готов[аио]?)\\b', low)\n"
        "    words = [re.split(r'\\W+', c) for c in re.split(r'[,.;:!?]+', low)]\n"
        "    times.append((time.perf_counter() - t) * 1000)\n"
        "times.sort(); print(times[len(times) // 2])\n");
    // Loading is inside the timed loop, so every round parses the file anew. The script reads the
    // keys hyps, status, elo, id, title, statement, rationale and review, so it depends on the
    // names the saved memory uses.
    const QString pool = QStringLiteral(
        "import json, re, sys, time\n"
        "q = sys.argv[2]\n"
        "times = []\n"
        "for _ in range(21):\n"
        "    t = time.perf_counter()\n"
        "    with open(sys.argv[1], encoding='utf-8') as f: m = json.load(f)\n"
        "    hs = m['hyps']\n"
        "    counts = {s: sum(1 for h in hs if h['status'] == s) for s in ('reviewed', 'rejected', "
        "'merged')}\n"
        "    ranked = sorted((h for h in hs if h['status'] in ('new', 'reviewed')), key=lambda h: "
        "-h['elo'])\n"
        "    lines = ['%d. %s „%s“ · Elo %d · %s' % (i + 1, h['id'], h['title'], round(h['elo']), "
        "h['statement'][:300])\n"
        "             for i, h in enumerate(ranked[:8])]\n"
        "    named = {'H' + d for d in re.findall(r'\\b[HhНн](\\d+)\\b', q)}\n"
        "    detail = [h['rationale'][:1500] + h['review'][:1500] for h in hs if h['id'] in named]\n"
        "    times.append((time.perf_counter() - t) * 1000)\n"
        "times.sort(); print(times[len(times) // 2])\n");
    // The path goes first for both scripts, so the question is sys.argv[2] in each, though this
    // one does not open the file.
    const double guiAnchor = BenchTiming::pythonMs(gui, {path, question});
    const double poolAnchor = BenchTiming::pythonMs(pool, {path, question});
    // The summary's time is left out, as it does not run on the GUI thread in the app.
    const double budgeted = state + rule;

    std::printf(
        "Research conversation of a session with 400 steps and 200 chat entries, memory of %d hypotheses and "
        "%d matches (%.1f MB), median:\n",
        hypothesisCount, matchCount, QFileInfo(path).size() / 1e6);
    std::printf("  state text, history and last step (GUI thread): %.3f ms\n", state);
    std::printf("  rule reply:                                      %.3f ms\n", rule);
    // Going over budget changes only the printed word; the exit code stays 0.
    std::printf("  the two together: %.3f ms (budget %.0f ms: %s)\n", budgeted, budgetMs,
                budgeted <= budgetMs ? "within" : "OVER");
    std::printf("  python3 formatting the same lines and reading the kind of the message: %.3f ms\n",
                guiAnchor);
    std::printf("research summary on the thread pool, memory file read and ranked: %.2f ms\n", memory);
    std::printf("  python3 json.load, counts, ranking and named hypotheses of the same file: %.2f ms\n",
                poolAnchor);
    // A summary no longer than the state text also triggers this message, which leaves the exit
    // code at 0.
    if (summary.size() <= request.state.size() || reply.reply.isEmpty())
        std::printf("unexpected: the summary or the reply is empty\n");
    return 0;
}
