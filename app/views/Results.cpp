/*
 * Builds the results panel's rows and summary, the full record of one hypothesis and the overview
 * text, from a source that depends on whether the session is demo, scripted or built-in. For a
 * built-in session build() refreshes the caller's MemoryCache from the memory file, and
 * currentHyps() lays newer live hypotheses over it before they are ranked. hypothesis() and
 * overview() read that cache without refreshing it, so build() has to run first for the same
 * session; hypothesis() also takes its rank from the View passed in. Building a demo or scripted
 * session clears the cache.
 */
#include "app/views/Results.h"

#include "app/sessions/SessionFiles.h"
#include "app/views/DetailItems.h"
#include "app/views/RunState.h"
#include "app/views/ViewMessages.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Results {

namespace {

// The demo's recorded tournament: its figures once the ranking is shown.
constexpr int demoMatches = 40;
constexpr int shownAuthors = 3;

// Decides who is ranked: hypotheses of other statuses go to the view's dropped rows with rank 0.
bool isActive(const Hypothesis& h)
{
    return h.status == u"new" || h.status == u"reviewed";
}

QString verdictLabel(const QString& verdict)
{
    if (verdict == u"accept")
        return ViewMessages::verdictAccept;
    if (verdict == u"revise")
        return ViewMessages::verdictRevise;
    if (verdict == u"reject")
        return ViewMessages::verdictReject;
    return {};
}

QString statusLabel(const QString& status)
{
    if (status == u"merged")
        return ViewMessages::statusMerged;
    if (status == u"reviewed")
        return ViewMessages::statusReviewed;
    if (status == u"rejected")
        return ViewMessages::statusRejected;
    // An unknown status reads as new, whereas verdictLabel() leaves an unknown verdict blank.
    return ViewMessages::statusNew;
}

QString originLabel(const QString& origin)
{
    static const QString evolution = QStringLiteral("evolution:");
    if (origin == u"scientist")
        return ViewMessages::originScientist;
    // The text after the prefix is kept: "evolution:x" shows the evolution label followed by x.
    if (origin.startsWith(evolution))
        return ViewMessages::originEvolution + origin.mid(evolution.size());
    return ViewMessages::originGeneration;
}

QString titleOf(const QList<Hypothesis>& hyps, const QString& id)
{
    for (const Hypothesis& h : hyps) {
        if (h.id == id)
            return h.title;
    }
    return {};
}

QString authorsText(const QStringList& authors)
{
    QStringList names;
    for (qsizetype i = 0; i < authors.size() && i < shownAuthors; ++i) {
        const QString& author = authors.at(i);
        // "Name (Institute)" is shown as "Name". The count below is of all authors, so a fourth
        // one brings the ending for more.
        const qsizetype cut = author.indexOf(QStringLiteral(" ("));
        names.append(cut < 0 ? author : author.left(cut));
    }
    QString text = names.join(QStringLiteral(", "));
    if (authors.size() > shownAuthors)
        text += ViewMessages::moreAuthors;
    return text;
}

QVariantMap workEntry(const Views::Context& ctx, const Work& work)
{
    return {{"id", work.id},
            {"title", work.title},
            {"year", work.year},
            {"cited", work.cited},
            {"authors", authorsText(work.authors)},
            {"url", DetailItems::safeLink(ctx, work.link())},
            {"oa", !work.oaUrl.isEmpty()},
            {"pdf", work.oaPdf}};
}

QVariantMap gameEntry(const QList<Hypothesis>& hyps, const Match& match, const QString& id)
{
    // Expects id to be one of the two sides, which hypothesis() checks before it calls; for a
    // stranger the first side would be named as opponent.
    const QString opponent = match.a == id ? match.b : match.a;
    return {{"opponent", opponent},      {"opponentTitle", titleOf(hyps, opponent)},
            {"won", match.winner == id}, {"debate", match.debate},
            {"cycle", match.cycle},      {"rationale", match.rationale}};
}

// Reads the memory file again only when it is another file or changed. A file
// that no longer loads leaves no memory behind: the ranking must never show
// what was read for another session.
void refreshCache(MemoryCache& cache, const QString& path)
{
    const QFileInfo info(path);
    // No path or no file yet means no memory, and currentHyps() then has the live hypotheses
    // alone.
    if (path.isEmpty() || !info.exists()) {
        cache.clear();
        cache.path = path;
        return;
    }
    const QDateTime modified = info.lastModified();
    if (cache.path == path && cache.modified.isValid() && cache.modified == modified)
        return; // unchanged, whether it loaded or not
    // Loading into a fresh object keeps a failed load from leaving half-read data in the cache.
    // The time is stored below in either case, so a file that does not load is not parsed again
    // until it changes.
    ContextMemory memory;
    if (memory.load(path))
        cache.memory = std::move(memory);
    else
        cache.memory.reset();
    cache.path = path;
    cache.modified = modified;
}

// Parses the live list and reuses earlier work at two levels: the whole list when it is the same
// one, otherwise each hypothesis whose map equals the one last seen under its id. It updates
// cache.live despite the const reference, and the returned reference is good until a later call
// replaces the parsed list.
const QList<Hypothesis>& parsedLive(const MemoryCache& cache, const QVariantList& liveHyps)
{
    MemoryCache::Live& live = cache.live;
    // Qt lists share their data until written to. live.source holds on to its block, so an equal
    // pointer and size mean equal content without comparing the maps.
    if (live.source.constData() == liveHyps.constData() && live.source.size() == liveHyps.size())
        return live.parsed;
    MemoryCache::Live next;
    next.parsed.reserve(liveHyps.size());
    next.indexOf.reserve(liveHyps.size());
    for (const QVariant& element : liveHyps) {
        const QVariantMap map = element.toMap();
        const QString id = map.value(QStringLiteral("id")).toString();
        const auto before = live.indexOf.constFind(id);
        if (before != live.indexOf.cend() && live.source.at(*before).toMap() == map)
            next.parsed.append(live.parsed.at(*before));
        else
            next.parsed.append(Hypothesis::fromJson(QJsonObject::fromVariantMap(map)));
        // One entry is appended per element, so an index fits source and parsed alike; skipping an
        // element would break the lookup of the next call.
        next.indexOf.insert(id, next.parsed.size() - 1);
    }
    next.source = liveHyps;
    live = std::move(next);
    return live.parsed;
}

// The rating as the row shows it, a whole number.
int shownElo(double elo)
{
    // Halves go away from zero: 1284.5 becomes 1285 and -0.5 becomes -1. The ranking compares
    // these values, so 1284.6 and 1285.2 tie at 1285 and the review's score decides.
    return int(elo >= 0 ? std::trunc(elo + 0.5) : std::trunc(elo - 0.5));
}

View builtInResults(const Views::Context& ctx, const MemoryCache& cache)
{
    int cycle = 0;
    const QList<Hypothesis> hyps = currentHyps(ctx, cache, &cycle);
    // Holds pointers into hyps, which must therefore stay unchanged until the rows are built.
    QList<const Hypothesis*> active;
    int matches = 0;
    for (const Hypothesis& h : hyps) {
        matches += h.matches;
        if (isActive(h))
            active.append(&h);
    }
    // Ratings that read the same are ranked by the review's score (an
    // unreviewed one, -1, last); equal in both they keep their list order.
    std::stable_sort(active.begin(), active.end(), [](const Hypothesis* a, const Hypothesis* b) {
        const int eloA = shownElo(a->elo);
        const int eloB = shownElo(b->elo);
        return eloA != eloB ? eloA > eloB : a->score > b->score;
    });
    View view;
    view.rows.reserve(active.size());
    for (const Hypothesis* h : active) {
        // The rank is the number of rows so far plus one, so ranks run 1, 2, 3 without gaps or
        // shared places, even for ties.
        view.rows.append(hypothesisRow(*h, int(view.rows.size()) + 1, cycle));
        view.summary.reviewed += h->status == u"reviewed";
    }
    for (const Hypothesis& h : hyps) {
        if (!isActive(h))
            view.dropped.append(hypothesisRow(h, 0, cycle));
    }
    view.summary.cycle = cycle;
    // A match counts once for both of its sides, so the sum is halved: three hypotheses with 2
    // matches each give 6 / 2 = 3. Dropped ones are in the sum too, since their opponents'
    // counters include those games.
    view.summary.matches = matches / 2;
    view.summary.hasOverview = cache.memory && !cache.memory->overview.trimmed().isEmpty();
    view.summary.running = ctx.session.runStatus == RunStatus::Running;
    return view;
}

View scriptedResults(const Views::Context& ctx)
{
    // Without a script's view provider the panel gets an empty list that is still marked as
    // scripted.
    if (ctx.scripted)
        return ctx.scripted->results(ctx);
    View view;
    view.summary.scripted = true;
    return view;
}

} // namespace

View build(const Views::Context& ctx, MemoryCache& cache)
{
    const Sessions::Session& s = ctx.session;
    // These sessions do not read a memory file, so no path is worked out for them.
    if (s.demo || s.scripted)
        return build(ctx, cache, QString());
    return build(ctx, cache, SessionFiles::memoryPath(s.id));
}

View build(const Views::Context& ctx, MemoryCache& cache, const QString& memoryPath)
{
    const Sessions::Session& s = ctx.session;
    View view;
    if (s.demo || s.scripted) {
        cache.clear();
        view = s.demo ? demoResults(ctx) : scriptedResults(ctx);
    } else {
        refreshCache(cache, memoryPath);
        view = builtInResults(ctx, cache);
    }
    // Set after the branches because each of them assigns a whole new View, which would overwrite
    // these fields.
    view.summary.sessionId = s.id;
    view.summary.demo = s.demo;
    return view;
}

ResultRow hypothesisRow(const Hypothesis& h, int rank, int cycle)
{
    ResultRow row;
    row.id = h.id;
    row.title = h.title;
    row.rank = rank;
    row.elo = shownElo(h.elo);
    // A negative score marks an unreviewed hypothesis, shown as blank rather than "-1.0".
    row.score = h.score >= 0 ? QString::number(h.score, 'f', 1) : QString();
    row.verdict = h.verdict;
    row.verdictLabel = verdictLabel(h.verdict);
    row.status = h.status;
    row.statusLabel = statusLabel(h.status);
    row.wins = h.wins;
    row.matches = h.matches;
    row.origin = originLabel(h.origin);
    row.scientist = h.origin == u"scientist";
    // Cycle 0 means that no cycle is known, and then nothing is marked as fresh.
    row.fresh = cycle > 0 && h.cycle == cycle;
    return row;
}

// Gives the hypotheses as they stand now, from the loaded memory with newer live ones laid over
// it. cycle may be null when the caller does not need the number.
QList<Hypothesis> currentHyps(const Views::Context& ctx, const MemoryCache& cache, int* cycle)
{
    const Sessions::Session& s = ctx.session;
    QList<Hypothesis> hyps;
    int current = 0;
    if (cache.memory) {
        hyps = cache.memory->hyps;
        current = cache.memory->cycle;
    }
    // Live data counts when no memory is loaded or when it is newer than the file. Once a file of
    // the same or a later time has loaded, the live list is ignored.
    const bool overlay = !s.liveHyps.isEmpty() && (!cache.memory || s.liveAt > cache.modified);
    if (overlay) {
        QHash<QString, qsizetype> index;
        for (qsizetype i = 0; i < hyps.size(); ++i)
            index.insert(hyps.at(i).id, i);
        for (const Hypothesis& h : parsedLive(cache, s.liveHyps)) {
            // Replacing in place keeps the file's order, which settles full ties in the ranking;
            // hypotheses the file does not have yet go to the end.
            if (auto it = index.constFind(h.id); it != index.cend())
                hyps[*it] = h;
            else
                hyps.append(h);
        }
        current = std::max(current, s.liveCycle);
    }
    if (cycle)
        *cycle = current;
    return hyps;
}

View demoResults(const Views::Context& ctx)
{
    // Takes the number of wins out of running text, for example 5 from "5 победи".
    static const QRegularExpression winsPattern(QStringLiteral("(\\d+)\\s+побед"));
    static const QString separator = QStringLiteral(" · ");
    View view;
    // Until the demo has visited its rank node the list stays empty, and the cycle and match count
    // below stay 0 with it.
    if (RunState::visits(ctx).value(QStringLiteral("rank")) > 0) {
        const QJsonArray sections = ctx.scenario.details.value("rank").toObject().value("sections").toArray();
        const QJsonArray items =
            sections.isEmpty() ? QJsonArray() : sections.first().toObject().value("items").toArray();
        for (const QJsonValue& value : items) {
            const QJsonObject item = value.toObject();
            // Going through QVariant reads a JSON number as text too; QJsonValue::toString() alone
            // would give an empty string for it.
            const QString t = item.value("t").toVariant().toString();
            const QString sub = item.value("sub").toVariant().toString();
            const qsizetype cut = t.indexOf(separator);
            bool ok = false;
            const int elo = item.value("val").toVariant().toString().toInt(&ok, 10);
            const QRegularExpressionMatch wins = winsPattern.match(sub);
            ResultRow row;
            // "H3 · Title" gives the id "H3" and the title "Title"; without the separator the
            // whole text is the id and the title is empty.
            row.id = cut < 0 ? t : t.left(cut);
            row.title = cut < 0 ? QString() : t.mid(cut + separator.size());
            row.rank = int(view.rows.size()) + 1;
            row.elo = ok ? elo : 0;
            row.status = QStringLiteral("reviewed");
            row.wins = wins.hasMatch() ? wins.captured(1).toInt() : 0;
            row.scientist = sub.contains(QStringLiteral("учения"));
            row.origin = row.scientist ? ViewMessages::originScientist : ViewMessages::originGeneration;
            view.rows.append(row);
        }
    }
    const bool any = !view.rows.isEmpty();
    view.summary.reviewed = int(view.rows.size());
    view.summary.cycle = any ? 1 : 0;
    view.summary.matches = any ? demoMatches : 0;
    view.summary.running = ctx.session.playing;
    return view;
}

QVariantMap hypothesis(const Views::Context& ctx, const MemoryCache& cache, const View& results,
                       const QString& id)
{
    const Sessions::Session& s = ctx.session;
    if (s.scripted)
        return ctx.scripted ? ctx.scripted->hypothesis(ctx, id) : QVariantMap();
    if (s.demo) {
        // The demo's shown rows are its whole record, so an id that is not among them gives an
        // empty map, and all rows share one statement.
        for (const ResultRow& shown : results.rows) {
            if (shown.id != id)
                continue;
            QVariantMap row = RowRoles::toMap(shown);
            row.insert("statement", ViewMessages::demoStatement);
            row.insert("demo", true);
            return row;
        }
        return {};
    }

    // Before the first memory file the live hypotheses are all there is:
    // their own texts are shown, without works and games.
    int cycle = 0;
    const QList<Hypothesis> hyps = currentHyps(ctx, cache, &cycle);
    const Hypothesis* found = nullptr;
    for (const Hypothesis& h : hyps) {
        if (h.id == id)
            found = &h;
    }
    if (!found)
        return {};
    const Hypothesis& h = *found;
    // Stays 0 for a hypothesis that is not among the ranked rows, matching the rank of its dropped
    // row.
    int rank = 0;
    for (const ResultRow& row : results.rows) {
        if (row.id == id) {
            rank = row.rank;
            break;
        }
    }

    // Starts from the same row the list is made of, so the reader's heading and the panel agree on
    // rating, labels and rank.
    QVariantMap out = RowRoles::toMap(hypothesisRow(h, rank, cycle));
    QVariantList parents;
    for (const QString& parent : h.parents)
        parents.append(QVariantMap{{"id", parent}, {"title", titleOf(hyps, parent)}});
    QVariantList evidence;
    QVariantList games;
    int losses = 0;
    if (cache.memory) {
        for (const QString& workId : h.evidence) {
            // A work the memory does not know, or one stored without an id, is left out instead of
            // showing as an empty entry.
            const auto it = cache.memory->works.constFind(workId);
            if (it != cache.memory->works.cend() && !it->id.isEmpty())
                evidence.append(workEntry(ctx, *it));
        }
        const QList<Match>& matches = cache.memory->matches;
        // Walks backwards, so the match stored last is listed first.
        for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
            if (it->a != id && it->b != id)
                continue;
            const QVariantMap game = gameEntry(hyps, *it, id);
            // Counts the listed games that id did not win. Wins come from the hypothesis's own
            // counter instead, so without a loaded memory losses is 0 whatever wins says.
            losses += !game.value("won").toBool();
            games.append(game);
        }
    }
    out.insert("statement", h.statement);
    out.insert("rationale", h.rationale);
    out.insert("test", h.test);
    out.insert("effect", h.effect);
    out.insert("assumptions", h.assumptions);
    out.insert("direction", h.direction);
    out.insert("review", h.review);
    out.insert("similarWorks", h.similarWorks);
    out.insert("cycleBorn", h.cycle);
    out.insert("losses", losses);
    out.insert("parents", parents);
    out.insert("evidence", evidence);
    out.insert("games", games);
    out.insert("demo", false);
    return out;
}

QString overview(const Views::Context& ctx, const MemoryCache& cache)
{
    const Sessions::Session& s = ctx.session;
    if (s.scripted) {
        // The last document in the session's list serves as a scripted run's overview.
        if (s.documents.isEmpty() || !ctx.scripted)
            return {};
        return ctx.scripted->document(ctx, s.documents.last().toMap().value("name").toString());
    }
    if (s.demo || !cache.memory)
        return {};
    // "(H12) (H12)" is reduced to "(H12)". The back-reference asks for the same id twice, so "(H1)
    // (H2)" stays.
    static const QRegularExpression doubled(QStringLiteral("\\((H\\d+)\\)\\s*\\(\\1\\)"));
    QString text = cache.memory->overview.trimmed();
    // Drops a top-level heading at the start, and a text that is nothing but that heading becomes
    // empty. A "## " heading does not match and stays.
    if (text.startsWith(QStringLiteral("# "))) {
        const qsizetype lineEnd = text.indexOf(u'\n');
        text = lineEnd < 0 ? QString() : text.mid(lineEnd + 1).trimmed();
    }
    text.replace(doubled, QStringLiteral("(\\1)"));
    return text;
}

} // namespace Results
