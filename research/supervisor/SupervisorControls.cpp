#include "research/supervisor/Supervisor.h"

#include "research/supervisor/SupervisorMessages.h"
#include "services/strings/TextCut.h"

#include <QFileInfo>

#include <algorithm>

namespace Text = SupervisorMessages;

namespace {

constexpr int maxTitleLength = 80;
constexpr int minSearchedTitle = 6;

} // namespace

bool Supervisor::finishing() const
{
    if (!finishRequested())
        return false;
    return std::any_of(m_memory.hyps.cbegin(), m_memory.hyps.cend(),
                       [](const Hypothesis& h) { return h.status == u"reviewed"; });
}

void Supervisor::checkpoint()
{
    if (!holdWhilePaused())
        throw Cancelled();
    consumeInput();
    if (!m_finishAnnounced && finishing()) {
        m_finishAnnounced = true;
        emitStep(QStringLiteral("loop"), Text::finishAnnounced, false, Text::finishBadge, {});
    }
}

void Supervisor::consumeInput()
{
    const Inbox inbox = takeInbox();
    for (const QString& text : inbox.guidance) {
        m_memory.guidance.append(text);
        emitStep(QStringLiteral("loop"), Text::guidanceStep + text, false, Text::guidanceBadge, {});
        emitAnswer(QStringLiteral("loop"), Text::guidanceAnswer);
    }
    for (const QString& text : inbox.hypotheses) {
        Hypothesis h;
        h.id = newId();
        h.title = TextCut::left(text, maxTitleLength);
        h.statement = text;
        h.origin = QStringLiteral("scientist");
        h.cycle = m_memory.cycle;
        h.elo = double(m_params.elo);
        m_memory.hyps.append(h);
        emitStep(QStringLiteral("loop"), Text::hypothesisStep + text, false, h.id, {});
        emitAnswer(QStringLiteral("loop"), Text::hypothesisAnswer.arg(h.id));
    }
    if (!inbox.attachments.isEmpty())
        lookupAttachments(inbox.attachments);
}

QString Supervisor::newId()
{
    return QStringLiteral("H%1").arg(m_memory.nextId++);
}

void Supervisor::lookupAttachments(const QStringList& files)
{
    int found = 0;
    const AgentContext ctx = context();
    for (const QString& file : files) {
        m_memory.attachments.append(file);
        QString title = QFileInfo(file).completeBaseName();
        title.replace(u'_', u' ').replace(u'-', u' ');
        title = title.simplified();
        if (title.size() < minSearchedTitle)
            continue;
        const OpenAlex::WorksPage page = m_agents->findWork(ctx, title);
        if (page.works.isEmpty())
            continue;
        const Work& work = page.works.first();
        m_memory.seedWorks.append(work);
        m_memory.works.insert(work.id, work);
        ++found;
    }
    if (m_memory.cycle > 0)
        emitAnswer(QStringLiteral("goal"), Text::attachmentsAnswer.arg(files.size()).arg(found));
}

void Supervisor::liveReset()
{
    QMutexLocker lock(&m_mutex);
    m_live.clear();
    for (const Hypothesis& h : std::as_const(m_memory.hyps))
        m_live.insert(h.id, h);
}

void Supervisor::admitLive(QList<Hypothesis>& hyps)
{
    for (Hypothesis& h : hyps) {
        h.id = newId();
        h.cycle = m_memory.cycle;
        h.elo = double(m_params.elo);
        m_live.insert(h.id, h);
    }
    emitLive();
}
