#include "research/supervisor/Supervisor.h"

#include "research/agents/DetailRows.h"
#include "research/supervisor/EventRows.h"
#include "research/supervisor/SupervisorMessages.h"

namespace Text = SupervisorMessages;
using Agents::resultItem;
using Agents::resultSection;
using EventRows::countText;
using EventRows::metricItem;

namespace {

constexpr int criteriaCount = 4;

} // namespace

// The first phase of a new run: the goal, the attached files and whatever the
// scientist queued before the start. No checkpoint, no model call.
void Supervisor::phaseGoal()
{
    emitStep(QStringLiteral("scientist"), m_memory.goal, false, Text::goalBadge, {});
    emitStep(QStringLiteral("goal"), Text::goalReading, true, QString(), {});

    lookupAttachments(m_setup.attachments);
    consumeInput();

    QVariantList attachmentRows, workRows, constraintRows;
    for (const QString& file : std::as_const(m_memory.attachments))
        attachmentRows.append(resultItem(
            file,
            {{QStringLiteral("tag"), Text::fileTag}, {QStringLiteral("tone"), QStringLiteral("info")}}));
    for (const Work& work : std::as_const(m_memory.seedWorks))
        workRows.append(EventRows::workItem(work, false));
    for (const QString& constraint : std::as_const(m_memory.constraints))
        constraintRows.append(resultItem(constraint));
    const QVariantMap goalRow = resultItem(m_memory.goal, {{QStringLiteral("bold"), true}});

    QVariantList sections{resultSection(Text::goalSection, {goalRow})};
    if (!constraintRows.isEmpty())
        sections.append(resultSection(Text::constraintsSection, constraintRows));
    if (!attachmentRows.isEmpty())
        sections.append(resultSection(Text::attachmentsSection, attachmentRows,
                                      Text::attachmentsNote.arg(attachmentRows.size())));
    if (!workRows.isEmpty())
        sections.append(resultSection(Text::seedWorksSection, workRows));

    const QVariantList metrics{
        metricItem(Text::constraintsMetric, int(m_memory.constraints.size())),
        metricItem(Text::articlesMetric, int(m_memory.attachments.size())),
        metricItem(Text::criteriaMetric, criteriaCount),
    };
    emitDetail(QStringLiteral("goal"), metrics, sections);

    const QString text =
        Text::goalRead.arg(countText(m_memory.constraints.size(), Text::constraintOne, Text::constraintMany),
                           countText(m_memory.attachments.size(), Text::attachmentOne, Text::attachmentMany));
    emitStep(QStringLiteral("goal"), text, false, Text::goalBadge, metrics);
    savePhase();
}
