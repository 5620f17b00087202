/*
 * Asks for one overview of the leading hypotheses, keeps it in the memory, writes it as a file and
 * closes the run. topList picks the hypotheses and writeFile reports an error as text. Either a
 * failed task or a failed write fills the string failure, which then decides the file row, the
 * closing step, the answer, the review text and the path given to emitFinished. The memory is
 * saved before the events are built, in both cases.
 */
#include "research/supervisor/Supervisor.h"

#include "research/agents/DetailRows.h"
#include "research/supervisor/EventRows.h"
#include "research/supervisor/SupervisorMessages.h"
#include "services/files/AtomicFile.h"
#include "services/files/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace Text = SupervisorMessages;
using Agents::resultItem;
using Agents::resultSection;
using EventRows::countText;
using EventRows::metricItem;

namespace {

constexpr int topSize = 3;

// The best reviewed hypotheses when any is reviewed, else the best active.
QList<Hypothesis> topList(const ContextMemory& memory)
{
    QList<Hypothesis> ranked = memory.ranked();
    const auto reviewed = [](const Hypothesis& h) { return h.status == u"reviewed"; };
    // The check comes first because the filter would otherwise empty the list when nothing is
    // reviewed. Unreviewed hypotheses do not fill free places: from new A, reviewed B, new C,
    // reviewed D the list is B, D, even though A ranks first.
    if (std::any_of(ranked.cbegin(), ranked.cend(), reviewed))
        ranked.removeIf([&](const Hypothesis& h) { return !reviewed(h); });
    // mid stops at the end of the list, so fewer than topSize hypotheses, or none, need no special
    // case.
    return ranked.mid(0, topSize);
}

// Empty on success, else why the file could not be written.
QString writeFile(const QString& folder, const QString& path, const QString& markdown)
{
    // The folder has to exist before the file can be put in it, so a failure here ends the attempt
    // with its own message.
    if (!PrivateFiles::makeFolder(folder))
        return Text::folderNotCreated;
    return AtomicFile::replace(path, markdown.toUtf8());
}

} // namespace

// Ends a completed run: the overview of the best hypotheses, in the memory and
// as a Markdown file, then "finished". A failed overview keeps the earlier one
// and says so.
void Supervisor::phaseOverview()
{
    checkpoint();
    emitStep(QStringLiteral("overview"), Text::writingOverview, true, QString(), {});

    const QList<Hypothesis> top = topList(m_memory);
    const AgentContext ctx = context();
    // Taken before the task starts, so that cycleNotesSince can later give the notes added from
    // here on and leave out older errors.
    const qsizetype notesBefore = cycleNotesCount();
    const QList<std::optional<Agents::OverviewResult>> results =
        parallel<Agents::OverviewResult>(1, [&](int) { return m_agents->overview(ctx, top); });
    const std::optional<Agents::OverviewResult>& result = results.first();

    const QString folder = m_setup.outputDir;
    // The cycle number is part of the file name, so a later overview of the same cycle goes to the
    // same path.
    const QString path = QDir(folder).filePath(Text::overviewFile.arg(m_memory.cycle));
    QString failure; // the overview was not written: why
    if (result) {
        // The memory takes the overview before the file is tried. If writing fails, the text is
        // still kept and only the file is reported as missing.
        m_memory.overview = result->markdown;
        m_memory.contacts = result->contacts;
        const QString error = writeFile(folder, path, result->markdown);
        if (!error.isEmpty())
            failure = Text::overviewNotWritten.arg(QDir::toNativeSeparators(path), error);
    } else {
        // The last new note serves as the reason. As many characters as taskError has are cut from
        // its start, which relies on the note beginning with that prefix.
        const QStringList errors = cycleNotesSince(notesBefore);
        const QString why =
            errors.isEmpty() ? Text::overviewFailedUnknown : errors.last().mid(Text::taskError.size());
        failure = Text::overviewFailed.arg(why);
    }
    // After a failed task the overview and the contacts in the memory are still the earlier ones,
    // and those are what is saved.
    savePhase();

    QVariantList aimRows;
    if (result) {
        for (int i = 0; i < result->rows.size(); ++i) {
            // A key that is absent from the map yields an empty string, so an incomplete aim still
            // gets its numbered row.
            const QVariantMap aim = result->rows.at(i).toMap();
            aimRows.append(resultItem(
                Text::aimRow.arg(QString::number(i + 1), aim.value(QStringLiteral("title")).toString(),
                                 aim.value(QStringLiteral("hypothesis")).toString()),
                {{QStringLiteral("bold"), true},
                 {QStringLiteral("sub"), aim.value(QStringLiteral("expected")).toString()}}));
        }
    }
    const QString fileName = QFileInfo(path).fileName();
    // Only the row of a written file carries a url, so the failure row does not link to a file
    // that may not exist.
    const QVariantMap fileRow = failure.isEmpty()
        ? resultItem(fileName,
                     {{QStringLiteral("sub"), path},
                      {QStringLiteral("tag"), Text::readyTag},
                      {QStringLiteral("tone"), QStringLiteral("ok")},
                      {QStringLiteral("url"), QUrl::fromLocalFile(path).toString()}})
        : resultItem(fileName,
                     {{QStringLiteral("sub"), failure},
                      {QStringLiteral("tag"), Text::notSavedTag},
                      {QStringLiteral("tone"), QStringLiteral("warn")}});
    QVariantList contactRows;
    // Taken from this result and not from m_memory, so contacts of an earlier overview are not
    // shown as new after a failure.
    const QStringList contacts = result ? result->contacts : QStringList();
    for (const QString& contact : contacts)
        contactRows.append(resultItem(contact));

    QVariantList sections{resultSection(Text::aimsSection, aimRows),
                          resultSection(Text::filesSection, {fileRow})};
    if (!contactRows.isEmpty())
        sections.append(resultSection(Text::contactsSection, contactRows));
    const QVariantList metrics{
        metricItem(Text::topMetric, int(top.size())),
        metricItem(Text::aimsMetric, int(aimRows.size())),
        metricItem(Text::contactsMetric, int(contactRows.size())),
    };
    emitDetail(QStringLiteral("overview"), metrics, sections);

    if (failure.isEmpty()) {
        emitStep(QStringLiteral("overview"),
                 Text::overviewReady.arg(countText(top.size(), Text::hypothesisOne, Text::hypothesisMany)),
                 false, Text::topBadge.arg(top.size()), metrics);
        emitAnswer(QStringLiteral("overview"), Text::overviewSaved + path);
    } else {
        emitStep(QStringLiteral("overview"), failure, false, Text::overviewFailedBadge, metrics);
        emitAnswer(QStringLiteral("overview"), failure);
    }

    QVariantList reviewRows;
    // These rows are sent after a failure too, since the ranking does not depend on the overview.
    // Ratings are rounded to whole numbers: 1203.5 is shown as 1204.
    for (const Hypothesis& h : top) {
        reviewRows.append(resultItem(
            Text::idTitle.arg(h.id, h.title),
            {{QStringLiteral("sub"), h.test}, {QStringLiteral("val"), QString::number(std::lround(h.elo))}}));
    }
    emitDetail(QStringLiteral("review"), {}, {resultSection(Text::forReviewSection, reviewRows)});
    // A failure takes precedence over the loop setting in the text, while the badge below depends
    // on the loop setting alone.
    const QString reviewText = !failure.isEmpty() ? Text::reviewWithoutOverview
        : m_setup.loop                            ? Text::reviewWaiting
                                                  : Text::reviewReady;
    emitStep(QStringLiteral("review"), reviewText, false,
             m_setup.loop ? Text::reviewWaitingBadge : Text::reviewReadyBadge, {});

    emitUsage();
    // An empty path tells the receiver that no overview file was written.
    emitFinished(top, failure.isEmpty() ? path : QString());
}
